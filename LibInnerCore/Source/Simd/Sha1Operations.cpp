// Operation pointers, resolvers and entries of the SHA-1 block kernels.
#include "Simd/Sha1Kernels.h"

#include "Simd/CPUInfo.h"
#include "Simd/Dispatch.h"
#include "Simd/Kernels/Sha1Kernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_SHA1_OPERATIONS)

YSimd::SSha1LanePlan YSimd::oSha1LanePlan()
{
    const YCPUInfo& oCPU = YCPUInfo::oGlobal();
    const bool bSha = oCPU.bActive(YCPUInfo::sha);
    uint32_t nLanes = 1;
    // Wider levels are tried first and also need a matching iSIMDWidth: with avx512bw active but a
    // width of 256, avx2 gives 8 lanes. Active sha rules out only the 4-lane choice.
    if (oCPU.bActive(YCPUInfo::avx512bw) && oCPU.iSIMDWidth >= 512)
        nLanes = 16;
    else if (oCPU.bActive(YCPUInfo::avx2) && oCPU.iSIMDWidth >= 256)
        nLanes = 8;
    else if (oCPU.bActive(YCPUInfo::ssse3) && !bSha)
        nLanes = 4;
    return {nLanes, bSha ? 3u : 1u};
}
