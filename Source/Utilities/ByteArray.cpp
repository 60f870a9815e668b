#include "Utilities/ByteArray.h"

#include "Runtime/Error.h"
#include "Utilities/Handle.h"

#include <QByteArray>

#include <new>

using namespace Kv::FlatInterface;

void* ByteArray_ByteArray()
{
    return pCallHandle("ByteArray_ByteArray", [] { return std::make_shared<QByteArray>(); });
}

void ByteArray_Resize(void* pBuffer, int nSize)
{
    CallOn<QByteArray>("ByteArray_Resize", pBuffer,
                       [&](QByteArray& oBuffer)
                       {
                           if (nSize < 0)
                           {
                               YSetError(QStringLiteral("ByteArray_Resize: invalid size %1").arg(nSize));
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
                               YSetError(
                                   QStringLiteral("ByteArray_Resize: out of memory for %1 bytes").arg(nSize));
                           }
                       });
}

int ByteArray_nSize(void* pBuffer)
{
    return tCallOn<QByteArray>("ByteArray_nSize", pBuffer, 0,
                               [](QByteArray& oBuffer) { return int(oBuffer.size()); });
}

char* ByteArray_pData(void* pBuffer)
{
    return tCallOn<QByteArray>("ByteArray_pData", pBuffer, static_cast<char*>(nullptr),
                               [](QByteArray& oBuffer) { return oBuffer.data(); });
}
