#pragma once

// The flat interface's byte buffer: a growable block of bytes owned by the engine, which
// app code fills or reads through its data pointer and other families take or return.

#include "Utilities/FlatInterface.h"

KV_API void* ByteArray_ByteArray();
// New bytes are not initialised. A negative size, or one the allocator refuses, is reported
// and leaves the buffer as it was.
KV_API void ByteArray_Resize(void* pBuffer, int nSize);
KV_API int ByteArray_nSize(void* pBuffer);
// The first byte, writable, followed by a zero byte; valid until the next resize or the
// release of the buffer's last share. Null for an invalid handle.
KV_API char* ByteArray_pData(void* pBuffer);
KV_API void ByteArray__Dispose(void* pBuffer);
KV_API bool ByteArray__bIsObject(void* pBuffer);
