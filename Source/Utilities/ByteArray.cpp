/*
 * Gives app code a byte buffer: it is created empty, sized with Resize, then filled or read
 * through the pointer from pData. Resizing can move the bytes, so the pointer must be fetched
 * again afterwards. A size that is refused is reported and leaves the buffer as it was.
 */
#include "Utilities/ByteArray.h"

#include "Runtime/Error.h"
#include "Utilities/Handle.h"

#include <QByteArray>

#include <new>

using namespace Kv::FlatInterface;

namespace ByteArrayBodies
{
namespace
{

void* New(const char* szExport)
{
    return pCallHandle(szExport, [] { return std::make_shared<QByteArray>(); });
}

void Resize(const char* szExport, void* pBuffer, int nSize)
{
    CallOn<QByteArray>(szExport, pBuffer,
                       [&](QByteArray& oBuffer)
                       {
                           // The size arrives as a signed number, so negative values are stopped
                           // before Qt sees them; 0 is valid and empties the buffer.
                           if (nSize < 0)
                           {
                               YSetError(QLatin1String(szExport) +
                                         QStringLiteral(": invalid size %1").arg(nSize));
                               return;
                           }
                           // Qt throws std::bad_alloc for a size its allocator refuses,
                           // before it changes anything.
                           try
                           {
                               oBuffer.resize(nSize);
                           }
                           catch (const std::bad_alloc&)
                           {
                               YSetError(QLatin1String(szExport) +
                                         QStringLiteral(": out of memory for %1 bytes").arg(nSize));
                           }
                       });
}

int nSize(const char* szExport, void* pBuffer)
{
    return tCallOn<QByteArray>(szExport, pBuffer, 0, [](QByteArray& oBuffer) { return int(oBuffer.size()); });
}

// The pointer leads into the buffer itself, not to a copy, and is good only until the buffer is
// resized or destroyed.
char* pData(const char* szExport, void* pBuffer)
{
    return tCallOn<QByteArray>(szExport, pBuffer, static_cast<char*>(nullptr),
                               [](QByteArray& oBuffer) { return oBuffer.data(); });
}

} // namespace
} // namespace ByteArrayBodies

#define KV_FLAT_LIST "Utilities/ByteArrayExports.inc"
#define KV_FLAT_BODIES ByteArrayBodies
#include "Utilities/FlatDefine.inc"
