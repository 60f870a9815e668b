#pragma once

// Names of numbered files (slice stacks and the like), shared by the start-up's argument
// handling and the importers of image stacks.

#include <QString>

namespace Kv
{

// prefix + the number left-padded with "0" to at least nDigits digits + suffix.
QString strYNumberedFileName(int iNumber, int nDigits, const QString& strPrefix, const QString& strSuffix);

} // namespace Kv
