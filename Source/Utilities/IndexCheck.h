#pragma once

// The index checks of the geometry families: an index not below the count is reported as
// three pieces, each passed through translation (the name part, the decimal index, the
// closing part), and the export answers its fallback.

#include <cstdint>

namespace Kv::FlatInterface
{

// True when nIndex < nCount; else reports "<szName><index><szClosing>".
bool bIndexInRange(uint64_t nIndex, uint64_t nCount, const char* szName,
                   const char* szClosing = ") out of range");

} // namespace Kv::FlatInterface
