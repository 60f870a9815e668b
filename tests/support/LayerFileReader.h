#pragma once

// The layer files' own reader, in Python, written from the two layouts (CLI, ASCII and binary,
// and EOS SLI): one JSON object of the header figures and, per layer, its height, polyline
// count, whether every polyline is closed, the signed area and the perimeter (file units,
// 0.01 mm) and the coordinate range.

#include <QJsonObject>
#include <QString>

namespace TestSupport
{

// strKind "cli" or "sli".
QJsonObject oReadLayerFile(const QString& strKind, const QString& strPath);

} // namespace TestSupport
