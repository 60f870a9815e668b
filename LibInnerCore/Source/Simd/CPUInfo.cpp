/*
 * Reads the processor's CPUID leaves and the register state the operating system has enabled, and
 * turns them into one flag byte per feature plus a few tuning values. Detect fills the raw tables
 * through ReadLeaves, and DeriveFeatures then works from those tables, so the order of the two is
 * fixed. oGlobal does this once per process and starts the active flags as a copy of the detected
 * ones. LimitToLevel may later clear active flags, while the detected ones stay as the record of
 * the hardware and feed strFeatures.
 */
#include "Simd/CPUInfo.h"

#include <cpuid.h>

#include <algorithm>
#include <cstring>

namespace
{

// Indexed by feature number, in step with abDetected, so the order here must be that of the
// feature enumeration. A name too many fails to compile, but a missing one compiles and leaves a
// null pointer at the end of the table.
const char* const s_apszNames[YCPUInfo::FeatureCount] = {"x64",
                                                         "apx",
                                                         "pae",
                                                         "x87",
                                                         "mmx",
                                                         "mmxext",
                                                         "3dnow",
                                                         "3dnowext",
                                                         "3dnowprefetch",
                                                         "prefetchwt1",
                                                         "prefetchi",
                                                         "cmov",
                                                         "cmpxchg8b",
                                                         "cmpxchg16b",
                                                         "cmpccxadd",
                                                         "tsc",
                                                         "tscinv",
                                                         "invpcid",
                                                         "rdpid",
                                                         "htt",
                                                         "tsx",
                                                         "tsxldtrk",
                                                         "sgx",
                                                         "page1gb",
                                                         "pconfig",
                                                         "clflush",
                                                         "clflushopt",
                                                         "clzero",
                                                         "clwb",
                                                         "cldemote",
                                                         "lahfsahf",
                                                         "misalignsse",
                                                         "enhrepmovs",
                                                         "fastrepmovs",
                                                         "fastrepstos",
                                                         "fastrepcmpsscas",
                                                         "movdir",
                                                         "movu",
                                                         "monitor",
                                                         "hypervisor",
                                                         "lwp",
                                                         "nx",
                                                         "mpx",
                                                         "fxsave",
                                                         "xsave",
                                                         "osxsave",
                                                         "rdtscp",
                                                         "popcnt",
                                                         "abm",
                                                         "tbm",
                                                         "pclmulqdq",
                                                         "vpclmulqdq",
                                                         "aes",
                                                         "vaes",
                                                         "gfni",
                                                         "tse",
                                                         "sha",
                                                         "sha512",
                                                         "sm3",
                                                         "sm4",
                                                         "rao_int",
                                                         "rdrand",
                                                         "rdseed",
                                                         "f16c",
                                                         "bmi",
                                                         "bmi2",
                                                         "adx",
                                                         "movbe",
                                                         "sse",
                                                         "sse2",
                                                         "sse3",
                                                         "ssse3",
                                                         "sse4a",
                                                         "sse41",
                                                         "sse42",
                                                         "xop",
                                                         "fma",
                                                         "fma4",
                                                         "avx",
                                                         "avx2",
                                                         "avx_ifma",
                                                         "avx_vnni",
                                                         "avx_vnni_int8",
                                                         "avx_vnni_int16",
                                                         "avx_ne_convert",
                                                         "avx512f",
                                                         "avx512cd",
                                                         "avx512bw",
                                                         "avx512dq",
                                                         "avx512vl",
                                                         "avx512vnni",
                                                         "avx512ifma",
                                                         "avx512vbmi",
                                                         "avx512vbmi2",
                                                         "avx512er",
                                                         "avx512pf",
                                                         "avx512_4fmaps",
                                                         "avx512_4vnniw",
                                                         "avx512vpopcntdq",
                                                         "avx512bitalg",
                                                         "avx512vp2intersect",
                                                         "avx512bf16",
                                                         "avx512fp16",
                                                         "avx10_512",
                                                         "avx101",
                                                         "avx102",
                                                         "amx_int8",
                                                         "amx_bf16",
                                                         "amx_fp16",
                                                         "amx_complex"};

// Column numbers of a stored leaf. ReadLeaves writes the four registers in this same order, so the
// values must stay 0 to 3.
enum ERegister
{
    EAX,
    EBX,
    ECX,
    EDX
};

// The flags that LimitToLevel clears, by group 1 to 15.
struct SGroup
{
    int aiFeatures[11];
    // Slots past nCount are zero, and zero is a valid feature index too, so a count that is too
    // high would clear the feature with index 0.
    int nCount;
};

// The index is the level number. Group 0 is empty because level 0 means no limit.
const SGroup s_aGroups[16] = {
    {{}, 0},
    {{YCPUInfo::ssse3}, 1},
    {{YCPUInfo::sse41}, 1},
    {{YCPUInfo::sse42, YCPUInfo::popcnt}, 2},
    {{YCPUInfo::aes, YCPUInfo::pclmulqdq}, 2},
    {{YCPUInfo::avx}, 1},
    {{YCPUInfo::f16c, YCPUInfo::rdrand}, 2},
    {{YCPUInfo::fma, YCPUInfo::avx2, YCPUInfo::bmi, YCPUInfo::bmi2, YCPUInfo::movbe, YCPUInfo::abm}, 6},
    {{YCPUInfo::rdseed, YCPUInfo::adx}, 2},
    {{YCPUInfo::mpx, YCPUInfo::sgx, YCPUInfo::tsx}, 3},
    {{YCPUInfo::avx512f, YCPUInfo::avx512cd, YCPUInfo::avx512bw, YCPUInfo::avx512dq, YCPUInfo::avx512vl}, 5},
    {{YCPUInfo::avx512ifma, YCPUInfo::avx512vbmi, YCPUInfo::sha}, 3},
    {{YCPUInfo::avx512vbmi2, YCPUInfo::avx512vpopcntdq, YCPUInfo::avx512bitalg, YCPUInfo::avx512vnni,
      YCPUInfo::vaes, YCPUInfo::gfni, YCPUInfo::vpclmulqdq, YCPUInfo::fastrepmovs},
     8},
    {{YCPUInfo::avx512vp2intersect}, 1},
    {{YCPUInfo::avx512bf16, YCPUInfo::avx512fp16, YCPUInfo::avx101}, 3},
    {{YCPUInfo::avx512er, YCPUInfo::avx512pf, YCPUInfo::avx512_4fmaps, YCPUInfo::avx512_4vnniw,
      YCPUInfo::avx102, YCPUInfo::xop, YCPUInfo::fma4, YCPUInfo::tbm, YCPUInfo::sse4a, YCPUInfo::f3dnow,
      YCPUInfo::f3dnowext},
     11},
};

// iBit must be 0 to 31, since shifting a 32-bit value by more is undefined. For example,
// 0x10000000 with iBit 28 shifts down to 1 and gives true.
bool bBit(uint32_t uRegister, int iBit)
{
    return ((uRegister >> iBit) & 1u) != 0;
}

} // namespace

// The first call detects the processor. Initialising a function-local static is thread-safe in
// C++, so concurrent first callers wait for one detection and then share the same record.
YCPUInfo& YCPUInfo::oGlobal()
{
    static YCPUInfo& s_oRecord = []() -> YCPUInfo&
    {
        // Never freed: kernels may run on threads that outlive static destruction.
        YCPUInfo* poRecord = new YCPUInfo;
        // Detection has to come before the copy below, which would otherwise take flags that are
        // not derived yet.
        poRecord->Detect();
        std::memcpy(poRecord->abActive, poRecord->abDetected, FeatureCount);
        return *poRecord;
    }();
    // The static is only a reference, so no destructor runs for the record at exit.
    return s_oRecord;
}

// The two maxima are the highest row indices of the tables, not their row counts, which is why
// Detect passes each count less one. Rows above the processor's own highest leaf are not written,
// so the caller has to clear the tables first.
void YCPUInfo::ReadLeaves(uint32_t aBasic[][4], uint32_t aExt[][4], uint32_t uMaxBasic, uint32_t uMaxExt,
                          uint64_t& lnXCR0Out, uint32_t aLeaf7Sub1Out[4])
{
    uint32_t a[4];
    __cpuid_count(0, 0, a[0], a[1], a[2], a[3]);
    // Clipped both to what the processor reports and to the table. A reported 0x16 with a bound of
    // 0x24 reads leaves 0 to 0x16 and leaves the rows above untouched.
    uint32_t uHighBasic = std::min(a[0], uMaxBasic);
    __cpuid_count(0x80000000u, 0, a[0], a[1], a[2], a[3]);
    // Extended leaves are numbered from 0x80000000. Masking the top bit turns a reported
    // 0x80000008 into 8, which is directly the row index.
    uint32_t uHighExt = std::min(a[0] & 0x7FFFFFFFu, uMaxExt);

    lnXCR0Out = 0;
    if (uHighBasic >= 1)
    {
        __cpuid_count(1, 0, a[0], a[1], a[2], a[3]);
        // Bit 27 of ECX says that the operating system has enabled XSAVE. Without it xgetbv raises
        // an invalid-opcode fault, so lnXCR0Out stays 0 and the AVX flags later come out as
        // absent.
        if (bBit(a[2], 27))
        {
            // With ECX at 0, xgetbv returns XCR0 split over EDX and EAX. A low half of 7 and a
            // high half of 0 join to 7, so bits 0, 1 and 2 are set.
            uint32_t uLow, uHigh;
            __asm__ volatile("xgetbv" : "=a"(uLow), "=d"(uHigh) : "c"(0));
            lnXCR0Out = (uint64_t(uHigh) << 32) | uLow;
        }
    }
    // The counter is signed so that the countdown can pass 0 and end; an unsigned one would wrap
    // around and never fail the test.
    for (int64_t i = uHighBasic; i >= 0; --i)
        __cpuid_count(uint32_t(i), 0, aBasic[i][0], aBasic[i][1], aBasic[i][2], aBasic[i][3]);
    __cpuid_count(7, 1, aLeaf7Sub1Out[0], aLeaf7Sub1Out[1], aLeaf7Sub1Out[2], aLeaf7Sub1Out[3]);
    for (int64_t i = uHighExt; i >= 0; --i)
        __cpuid_count(0x80000000u + uint32_t(i), 0, aExt[i][0], aExt[i][1], aExt[i][2], aExt[i][3]);
}

void YCPUInfo::Detect()
{
    // Leaves the processor does not have keep these zeros, and a zero register reads as feature
    // absent in DeriveFeatures.
    std::memset(aBasicLeaves, 0, sizeof aBasicLeaves);
    std::memset(aExtLeaves, 0, sizeof aExtLeaves);
    std::memset(aLeaf7Sub1, 0, sizeof aLeaf7Sub1);
    lnXCR0 = 0;
    ReadLeaves(aBasicLeaves, aExtLeaves, BasicLeafCount - 1, ExtLeafCount - 1, lnXCR0, aLeaf7Sub1);
    DeriveFeatures();
    // Leaves the vector unit clean for the SSE code that may run next.
    if (abDetected[avx])
        YSimd::ZeroUpper();
}

// Works from the stored tables, lnXCR0 and bIntel() and runs no CPUID itself. Many flags build on
// flags set earlier in the body, such as popcnt for abm and sse42, or osxsave for avx. Moving such
// a line above its prerequisite would make it read the zero from the memset and switch the feature
// off.
void YCPUInfo::DeriveFeatures()
{
    std::memset(abDetected, 0, sizeof abDetected);
    bPrefer128 = 0;
    bFast256 = 0;
    iSIMDWidth = 0;
    iCacheSize = 0;

    const uint32_t uHighBasic = aBasicLeaves[0][EAX];
    const uint32_t* L1 = aBasicLeaves[1];
    const uint32_t* L7 = aBasicLeaves[7];
    const uint32_t* L24 = aBasicLeaves[0x24];
    // Sub-leaf 1 of leaf 7 is always read, but a processor without leaf 7 returns whatever it
    // returns for unknown leaves: nothing taken from it may count then.
    const uint32_t aNone[4] = {};
    const uint32_t* L71 = uHighBasic >= 7 ? aLeaf7Sub1 : aNone;
    const uint32_t* E1 = aExtLeaves[1];
    const uint32_t* E7 = aExtLeaves[7];
    const uint32_t* E8 = aExtLeaves[8];
    const uint32_t* E1A = aExtLeaves[0x1A];
    uint8_t* f = abDetected;
    // Tests whether the operating system saves a register set on a context switch: bit 1 covers
    // the XMM registers, bit 2 the upper YMM halves, and bits 5 to 7 the AVX-512 mask and ZMM
    // state. An instruction set whose registers are not saved must count as absent even if CPUID
    // reports it.
    auto xcr0 = [&](int iBit) { return ((lnXCR0 >> iBit) & 1u) != 0; };

    f[x64] = 1;
    f[apx] = bBit(L71[EDX], 21);
    f[pae] = bBit(E1[EDX], 6);
    f[x87] = bBit(L1[EDX], 0);
    f[mmx] = bBit(L1[EDX], 23);
    // Two sources count, because SSE brought these integer instructions with it while some
    // processors without SSE report them through the extended leaf.
    f[mmxext] = f[mmx] && (bBit(L1[EDX], 25) || bBit(E1[EDX], 22));
    f[f3dnow] = bBit(E1[EDX], 31);
    f[f3dnowext] = f[f3dnow] && bBit(E1[EDX], 30);
    f[f3dnowprefetch] = bBit(E1[ECX], 8);
    f[prefetchwt1] = bBit(L7[ECX], 0);
    f[prefetchi] = bBit(L71[EDX], 14);
    f[cmov] = bBit(L1[EDX], 15);
    f[cmpxchg8b] = bBit(L1[EDX], 8);
    f[cmpxchg16b] = bBit(L1[ECX], 13);
    f[cmpccxadd] = bBit(L71[EAX], 7);
    f[tsc] = bBit(L1[EDX], 4);
    f[tscinv] = bBit(E7[EDX], 8);
    f[invpcid] = bBit(L7[EBX], 10);
    f[rdpid] = bBit(L7[ECX], 22);
    f[htt] = bBit(L1[EDX], 28);
    // Both halves of the transactional extension are needed, lock elision in bit 4 and restricted
    // transactions in bit 11. One alone leaves the flag off.
    f[tsx] = bBit(L7[EBX], 4) && bBit(L7[EBX], 11);
    f[tsxldtrk] = bBit(L7[EDX], 16);
    f[sgx] = bBit(L7[EBX], 2);
    f[page1gb] = bBit(E1[EDX], 26);
    f[pconfig] = bBit(L7[EDX], 18);
    f[clflush] = bBit(L1[EDX], 19);
    f[clflushopt] = bBit(L7[EBX], 23);
    f[clzero] = bBit(E8[EBX], 0);
    f[clwb] = bBit(L7[EBX], 24);
    f[cldemote] = bBit(L7[ECX], 25);
    f[lahfsahf] = bBit(E1[ECX], 0);
    f[enhrepmovs] = bBit(L7[EBX], 9);
    // The short-move bit counts only on top of the enhanced rep movs bit, so this flag implies
    // enhrepmovs.
    f[fastrepmovs] = bBit(L7[EBX], 9) && bBit(L7[EDX], 4);
    f[fastrepstos] = bBit(L71[EAX], 11);
    f[fastrepcmpsscas] = bBit(L71[EAX], 12);
    // One flag stands for two instructions, the direct store of a register and that of 64 bytes,
    // so both bits must be set.
    f[movdir] = bBit(L7[ECX], 27) && bBit(L7[ECX], 28);
    f[monitor] = bBit(L1[ECX], 3);
    f[hypervisor] = bBit(L1[ECX], 31);
    f[lwp] = bBit(E1[ECX], 15);
    f[nx] = bBit(E1[EDX], 20);
    f[mpx] = bBit(L7[EBX], 14);
    f[fxsave] = bBit(L1[EDX], 24);
    f[xsave] = bBit(L1[ECX], 26);
    // Has to stand before avx, which relies on it: only with this bit was XCR0 read at all.
    f[osxsave] = f[xsave] && bBit(L1[ECX], 27);
    f[rdtscp] = bBit(E1[EDX], 27);
    f[popcnt] = bBit(L1[ECX], 23);
    // Covers lzcnt as well as popcnt, hence the second bit from the extended leaf.
    f[abm] = f[popcnt] && bBit(E1[ECX], 5);
    f[tbm] = bBit(E1[ECX], 21);
    f[pclmulqdq] = bBit(L1[ECX], 1);
    f[aes] = bBit(L1[ECX], 25);
    f[gfni] = bBit(L7[ECX], 8);
    f[tse] = bBit(L71[EBX], 1);
    f[sha] = bBit(L7[EBX], 29);
    f[rao_int] = bBit(L71[EAX], 3);
    f[rdrand] = bBit(L1[ECX], 30);
    f[rdseed] = bBit(L7[EBX], 18);
    f[bmi] = bBit(L7[EBX], 3);
    f[bmi2] = f[bmi] && bBit(L7[EBX], 8);
    f[adx] = bBit(L7[EBX], 19);
    f[movbe] = bBit(L1[ECX], 22);

    // The SSE chain, then the flags that need it.
    f[sse] = bBit(L1[EDX], 25);
    f[sse2] = f[sse] && bBit(L1[EDX], 26);
    f[sse3] = f[sse2] && bBit(L1[ECX], 0);
    f[ssse3] = f[sse3] && bBit(L1[ECX], 9);
    f[sse4a] = f[sse3] && bBit(E1[ECX], 6);
    f[sse41] = f[ssse3] && bBit(L1[ECX], 19);
    // Requires popcnt too, so code that tests sse42 alone may also use popcnt.
    f[sse42] = f[sse41] && f[popcnt] && bBit(L1[ECX], 20);
    f[misalignsse] = f[sse] && bBit(E1[ECX], 7);
    f[movu] = f[sse] && bBit(E1A[EAX], 1);

    // AVX and what needs it.
    f[avx] = f[sse41] && f[osxsave] && xcr0(1) && xcr0(2) && bBit(L1[ECX], 28);
    f[xop] = f[avx] && bBit(E1[ECX], 11);
    f[fma] = f[avx] && bBit(L1[ECX], 12);
    f[fma4] = f[avx] && bBit(E1[ECX], 16);
    f[f16c] = f[avx] && bBit(L1[ECX], 29);
    f[sha512] = f[avx] && bBit(L71[EAX], 0);
    f[sm3] = f[avx] && bBit(L71[EAX], 1);
    f[sm4] = f[avx] && bBit(L71[EAX], 2);
    // The vector forms of carry-less multiply and AES need the legacy form, AVX with its saved
    // state, and their own bit.
    f[vpclmulqdq] = f[pclmulqdq] && f[avx] && bBit(L7[ECX], 10);
    f[vaes] = f[aes] && f[avx] && bBit(L7[ECX], 9);

    // AVX2 and what needs it.
    f[avx2] = f[fma] && f[f16c] && bBit(L7[EBX], 5);
    f[avx_ifma] = f[avx2] && bBit(L71[EAX], 23);
    f[avx_vnni] = f[avx2] && bBit(L71[EAX], 4);
    f[avx_vnni_int8] = f[avx_vnni] && bBit(L71[EDX], 4);
    f[avx_vnni_int16] = f[avx_vnni] && bBit(L71[EDX], 10);
    f[avx_ne_convert] = f[avx] && bBit(L71[EDX], 5);

    // The converged vector ISA, then the AVX-512 chain, which the 512-bit form implies.
    const bool bZmmState = xcr0(5) && xcr0(6) && xcr0(7);
    // The low byte of EBX holds the version. If leaf 0x24 was not read, the row is zero, the
    // version is 0 and the three flags below stay off.
    const uint32_t uAvx10Version = L24[EBX] & 0xFFu;
    // Bits 16 and 17 report the 128-bit and 256-bit vector lengths. Both are demanded here, while
    // the 512-bit length in bit 18 only decides avx10_512.
    f[avx101] = f[avx2] && bZmmState && bBit(L71[EDX], 19) && uAvx10Version >= 1 && bBit(L24[EBX], 16) &&
                bBit(L24[EBX], 17);
    f[avx102] = f[avx101] && uAvx10Version >= 2;
    f[avx10_512] = f[avx101] && bBit(L24[EBX], 18);
    if (f[avx10_512])
    {
        // Sets these flags without looking at their own leaf 7 bits, because the 512-bit form
        // includes them. Flags not in this list, such as avx512er, are still tested after the
        // branch.
        for (int i : {avx512f, avx512cd, avx512bw, avx512dq, avx512vl, avx512vnni, avx512ifma, avx512vbmi,
                      avx512vbmi2, avx512vpopcntdq, avx512bitalg, avx512bf16, avx512fp16})
            f[i] = 1;
    }
    else
    {
        // A chain in which f leads to bw, then dq, then vl, and most later flags hang on vl. If
        // bit 30 is clear, bw is off and so are dq, vl and vnni, whatever their own bits say,
        // while cd and vpopcntdq need only f.
        f[avx512f] = f[avx2] && bZmmState && bBit(L7[EBX], 16);
        f[avx512cd] = f[avx512f] && bBit(L7[EBX], 28);
        f[avx512bw] = f[avx512f] && bBit(L7[EBX], 30);
        f[avx512dq] = f[avx512bw] && bBit(L7[EBX], 17);
        f[avx512vl] = f[avx512dq] && bBit(L7[EBX], 31);
        f[avx512vnni] = f[avx512vl] && bBit(L7[ECX], 11);
        f[avx512ifma] = f[avx512vl] && bBit(L7[EBX], 21);
        f[avx512vbmi] = f[avx512vl] && bBit(L7[ECX], 1);
        f[avx512vbmi2] = f[avx512vbmi] && bBit(L7[ECX], 6);
        f[avx512vpopcntdq] = f[avx512f] && bBit(L7[ECX], 14);
        f[avx512bitalg] = f[avx512vl] && bBit(L7[ECX], 12);
        f[avx512bf16] = f[avx512vl] && bBit(L71[EAX], 5);
        f[avx512fp16] = f[avx512vl] && bBit(L7[EDX], 23);
    }
    // These need avx512f from whichever branch set it, so they must follow both.
    f[avx512er] = f[avx512f] && bBit(L7[EBX], 27);
    f[avx512pf] = f[avx512f] && bBit(L7[EBX], 26);
    f[avx512_4fmaps] = f[avx512f] && bBit(L7[EDX], 3);
    f[avx512_4vnniw] = f[avx512f] && bBit(L7[EDX], 2);
    f[avx512vp2intersect] = f[avx512f] && bBit(L7[EDX], 8);
    // Bit 24 reports the tile registers, which each of the four AMX flags needs besides the bit
    // for its own data type.
    f[amx_int8] = bBit(L7[EDX], 24) && bBit(L7[EDX], 25);
    f[amx_bf16] = bBit(L7[EDX], 24) && bBit(L7[EDX], 22);
    f[amx_fp16] = bBit(L7[EDX], 24) && bBit(L71[EAX], 21);
    f[amx_complex] = bBit(L7[EDX], 24) && bBit(L71[EDX], 8);

    const bool bIsIntel = bIntel();
    if (f[avx])
    {
        // Set for a processor that has AVX and XOP but not AVX2. bStepHolds then refuses the steps
        // that exclude such processors. Without AVX this and bFast256 keep the zero from the top.
        bPrefer128 = f[xop] && !f[avx2];
        // On processors other than Intel's, AVX2 alone is not enough: XOP must be absent, and one
        // of clwb, rdpid or avx512f present.
        bFast256 = (bIsIntel && !f[avx512er]) || (!f[xop] && (f[clwb] || f[rdpid] || f[avx512f]));
    }

    // Tested from the widest down, since a processor with AVX-512 also passes the narrower tests.
    if (f[avx512f] || f[avx10_512])
        iSIMDWidth = 512;
    else if (f[avx])
        iSIMDWidth = 256;
    else if (f[ssse3])
        iSIMDWidth = 128;
    else
        iSIMDWidth = 64;
    // Bits 0 and 2 of this leaf tell whether the floating-point unit works on 128 or 256 bits at a
    // time. An EAX of 1 cuts 256 to 128, as wider operations would be split in two, while 5 keeps
    // the width. A processor without the leaf reads as 0 and keeps it as well.
    if (iSIMDWidth > 128 && (f[xop] || (bBit(E1A[EAX], 0) && !bBit(E1A[EAX], 2))))
        iSIMDWidth = 128;

    // The size is an estimate chosen from the feature flags; no cache leaf is read for it.
    if (bIsIntel)
    {
        // The first match wins, so the order matters. With avx512vbmi2 and clwb both set the
        // result is 1310720; tested after the next case, the same processor would get 524288.
        if (f[avx512vp2intersect] || (f[avx512vbmi2] && f[clwb]) || f[avx512fp16])
            iCacheSize = 1310720;
        else if (f[avx512vbmi2])
            iCacheSize = 524288;
        else if (f[avx512f] && !f[avx512vbmi])
            iCacheSize = 1048576;
        else if (f[sse42] && !f[movbe])
            iCacheSize = 262144;
        else if (f[sse42])
            iCacheSize = 2097152;
        else if (f[sse41])
            iCacheSize = 6291456;
        else
            iCacheSize = 2097152;
    }
    else if (f[avx512f])
    {
        // Narrowing to 256 leaves the avx512f flag set. Steps tested with FlagsWidth512 then fail
        // on such a processor, while steps that ask only for the flags still hold.
        iCacheSize = 1048576;
        // Only ever lowers the width: an XOP processor keeps the 128 bits set above.
        if (!f[avx512fp16] && iSIMDWidth > 256)
            iSIMDWidth = 256;
    }
    else if (f[xop])
        iCacheSize = 2097152;
    else if (f[avx2])
        iCacheSize = 524288;
    else if (f[avx])
        iCacheSize = 1048576;
    else
        iCacheSize = 6291456;
}

// Clears the active flags of group uLevel and of the groups above it, so the level names the first
// group to lose. Level 8 clears rdseed, adx and groups 9 to 15 but keeps avx2 and fma from group
// 7. The width, cache size and 128/256-bit preferences stay as detected.
void YCPUInfo::LimitToLevel(unsigned uLevel)
{
    // Starting from the detected flags keeps calls from adding up: level 5 followed by level 10
    // brings avx and avx2 back where the processor has them.
    std::memcpy(abActive, abDetected, FeatureCount);
    // Level 0 and levels above 15 leave the full copy in place, which also serves to lift an
    // earlier limit.
    if (uLevel == 0 || uLevel > 15)
        return;
    for (unsigned g = uLevel; g <= 15; ++g)
        for (int i = 0; i < s_aGroups[g].nCount; ++i)
            abActive[s_aGroups[g].aiFeatures[i]] = 0;
}

// Lists the detected features, not the active ones, so a limit does not show here. With nPerLine 3
// and five features the result is three names, a line break, strIndent and two names. The first
// line gets no indent and the last no line break.
QString YCPUInfo::strFeatures(unsigned nPerLine, const QString& strIndent) const
{
    // A zero would otherwise be the divisor of the remainder below.
    if (nPerLine < 1)
        nPerLine = 1;
    QString strText;
    unsigned nWritten = 0;
    for (int i = 0; i < FeatureCount; ++i)
    {
        if (!abDetected[i])
            continue;
        // The separator goes in front of every name but the first, so the text never ends in one.
        if (nWritten > 0)
        {
            if (nWritten % nPerLine == 0)
                strText += QLatin1Char('\n') + strIndent;
            else
                strText += QLatin1Char(' ');
        }
        strText += QLatin1String(s_apszNames[i]);
        ++nWritten;
    }
    return strText;
}

// Joins extended leaves 2 to 4, each holding 16 characters of the brand text, so leaf 3 lands at
// offset 16. Gives an empty string if the processor reports no leaf that high.
QString YCPUInfo::strBrand() const
{
    // Three leaves fill 48 bytes; the last one stays zero as terminator.
    char acBrand[49] = {};
    if ((aExtLeaves[0][EAX] & 0x7FFFFFFFu) >= 4)
        for (int iLeaf = 2; iLeaf <= 4; ++iLeaf)
            std::memcpy(acBrand + (iLeaf - 2) * 16, aExtLeaves[iLeaf], 16);
    // The text may be shorter than 48 characters and padded, so it is cut at the first zero and
    // its outer blanks are trimmed.
    return QString::fromLatin1(acBrand, int(strnlen(acBrand, 48))).trimmed();
}

// An index out of range gives an empty string and not null, so the result can be printed directly.
const char* YCPUInfo::pszFeatureName(int iFeature)
{
    return iFeature >= 0 && iFeature < FeatureCount ? s_apszNames[iFeature] : "";
}

// Callers must know that AVX is present, as Detect checks before its call; elsewhere the
// instruction faults.
void YSimd::ZeroUpper()
{
    // The memory clobber keeps the compiler from moving loads and stores across the instruction.
    __asm__ volatile("vzeroupper" ::: "memory");
}
