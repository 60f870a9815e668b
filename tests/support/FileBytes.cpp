/*
 * Reads and writes whole files in binary mode, so no newline is translated; each QFile closes on
 * return.
 */
#include "support/FileBytes.h"

#include <QFile>

namespace TestSupport
{

QByteArray abReadFile(const QString& strPath)
{
    QFile o(strPath);
    // An unreadable file and an empty one give the same result.
    return o.open(QIODevice::ReadOnly) ? o.readAll() : QByteArray();
}

bool bWriteFile(const QString& strPath, const QByteArray& ab)
{
    QFile o(strPath);
    return o.open(QIODevice::WriteOnly) && o.write(ab) == ab.size();
}

} // namespace TestSupport
