#pragma once

// Whether a pass writes past the cache: stores of a working set larger than the processor's
// cache go around it (streaming stores), so that the cache keeps what the pass reads.

#include "Simd/CPUInfo.h"

#include <cstdint>

namespace YSimd
{
// True when nBytes written once exceed the cache the processor reports.
inline bool bStreamStores(int64_t nBytes)
{
    return nBytes > int64_t(YCPUInfo::oGlobal().iCacheSize);
}
} // namespace YSimd
