#include "Platform/WholeFileRead.h"

#include "Platform/HeapReuse.h"

#include <limits>

namespace Kv::Platform
{

QByteArray abReadWholeFile(QFileDevice& oFile)
{
    // Below a few large pages the advice gains nothing.
    constexpr qint64 nLargeFile = qint64(8) << 20;
    // Devices without a size (pipes, files the system makes up as they are read) and files
    // larger than a byte array can hold go the usual way.
    const qint64 nLeft = oFile.isSequential() ? 0 : oFile.size() - oFile.pos();
    if (nLeft < nLargeFile || nLeft >= qint64(std::numeric_limits<int>::max()) - 64)
        return oFile.readAll();
    QByteArray ab(int(nLeft), Qt::Uninitialized);
    AdviseLargePages(ab.data(), size_t(nLeft));
    qint64 nRead = 0;
    while (nRead < nLeft)
    {
        const qint64 n = oFile.read(ab.data() + nRead, nLeft - nRead);
        if (n <= 0)
            break;
        nRead += n;
    }
    ab.truncate(int(nRead));
    // A file that grew since its size was taken: the rest as it comes.
    if (nRead == nLeft)
        ab += oFile.readAll();
    return ab;
}

} // namespace Kv::Platform
