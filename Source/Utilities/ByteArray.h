#pragma once

// The flat interface's byte buffer: a growable block of bytes owned by the engine, which
// app code fills or reads through its data pointer and other families take or return.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "Utilities/ByteArrayExports.inc"
#include "Utilities/FlatDeclare.inc"
KV_API void ByteArray__Dispose(void* pBuffer) noexcept;
KV_API bool ByteArray__bIsObject(void* pBuffer) noexcept;
