#pragma once

// Turning outside text (an app's name from its configuration) into one file-name component.

#include <QString>

// strName as one safe path component: separators, "..", control characters and a leading
// dot become "_", the length is bounded; an empty result gives strFallback.
QString strYSafePathComponent(const QString& strName, const QString& strFallback);
