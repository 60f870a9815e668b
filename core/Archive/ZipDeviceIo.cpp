/*
 * Lets minizip work on a QIODevice through its table of 64-bit file functions. The table carries
 * the device as its opaque pointer, Open returns that pointer as the stream, and the other
 * callbacks that do work receive it from there. The device must already be open and must outlive
 * the table's use.
 */
#include "Archive/ZipDeviceIo.h"

#include <QIODevice>

namespace
{
QIODevice* Device(voidpf pStream)
{
    return static_cast<QIODevice*>(pStream);
}

voidpf ZCALLBACK Open(voidpf pOpaque, const void*, int)
{
    return pOpaque;
}

uLong ZCALLBACK Read(voidpf, voidpf pStream, void* pBuffer, uLong nSize)
{
    const qint64 nRead = Device(pStream)->read(static_cast<char*>(pBuffer), static_cast<qint64>(nSize));
    // A device error becomes a count of 0, since the unsigned result cannot carry -1.
    return nRead < 0 ? 0 : static_cast<uLong>(nRead);
}

uLong ZCALLBACK Write(voidpf, voidpf pStream, const void* pBuffer, uLong nSize)
{
    const qint64 nWritten =
        Device(pStream)->write(static_cast<const char*>(pBuffer), static_cast<qint64>(nSize));
    return nWritten < 0 ? 0 : static_cast<uLong>(nWritten);
}

ZPOS64_T ZCALLBACK Tell(voidpf, voidpf pStream)
{
    return static_cast<ZPOS64_T>(Device(pStream)->pos());
}

long ZCALLBACK Seek(voidpf, voidpf pStream, ZPOS64_T nOffset, int iOrigin)
{
    QIODevice* poDevice = Device(pStream);
    qint64 nBase = 0;
    switch (iOrigin)
    {
    case ZLIB_FILEFUNC_SEEK_SET:
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        nBase = poDevice->pos();
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        nBase = poDevice->size();
        break;
    default:
        return -1;
    }
    // The cast turns a negative offset wrapped into the unsigned type back into a negative one:
    // -22 from the end of 100 bytes gives 78.
    const qint64 nTarget = nBase + static_cast<qint64>(nOffset);
    // A reader must not seek past the end: that only happens on a damaged archive.
    if (nTarget < 0 || (!(poDevice->openMode() & QIODevice::WriteOnly) && nTarget > poDevice->size()))
        return -1;
    return poDevice->seek(nTarget) ? 0 : -1;
}

// The device stays open, as it belongs to the caller.
int ZCALLBACK Close(voidpf, voidpf)
{
    return 0;
}

// Reports no error state; failures show only as short counts or a failed seek.
int ZCALLBACK Error(voidpf, voidpf)
{
    return 0;
}
} // namespace

zlib_filefunc64_def YZipDeviceIo(QIODevice* poDevice)
{
    zlib_filefunc64_def oFunctions{};
    oFunctions.zopen64_file = Open;
    oFunctions.zread_file = Read;
    oFunctions.zwrite_file = Write;
    oFunctions.ztell64_file = Tell;
    oFunctions.zseek64_file = Seek;
    oFunctions.zclose_file = Close;
    oFunctions.zerror_file = Error;
    oFunctions.opaque = poDevice;
    return oFunctions;
}
