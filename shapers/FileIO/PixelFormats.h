#pragma once

// The names of the slice-image pixel formats: the enumerator names that recipes and apps
// pass, and the display names shown beside them, both in the formats' list order.

#include <QString>
#include <QStringList>

namespace Kv
{

const QStringList& oPixelFormatEnums();
const QStringList& oPixelFormatNames();
// The code of the enumerator named (in any letter case); 4095 (PF_NONE) for an unknown name.
int iPixelFormatFromEnum(const QString& strName);

} // namespace Kv
