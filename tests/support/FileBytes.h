#pragma once

// Whole files as bytes, for tests that check what a writer left on disk.

#include <QByteArray>
#include <QString>

namespace TestSupport
{

// The file's bytes; empty when it cannot be read.
QByteArray abReadFile(const QString& strPath);
// Replaces the file with the bytes; false when any of it could not be written.
bool bWriteFile(const QString& strPath, const QByteArray& ab);

} // namespace TestSupport
