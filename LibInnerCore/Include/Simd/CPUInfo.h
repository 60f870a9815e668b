#pragma once

// What the processor and the operating system let the engine's vector kernels use.
//
// One record per process, filled on first use from CPUID and XCR0. It keeps the flags twice:
// as detected, and as active; the kernel resolvers read the active copy, which start-up (or a
// test) may reduce with LimitToLevel before any kernel runs.

#include <QString>

#include <cstdint>

class YCPUInfo
{
public:
    // Positions of the feature flags in abDetected and abActive, in the order of the names
    // that strFeatures prints (f3dnow, f3dnowext and f3dnowprefetch print as 3dnow...).
    enum EFeature : int
    {
        x64,
        apx,
        pae,
        x87,
        mmx,
        mmxext,
        f3dnow,
        f3dnowext,
        f3dnowprefetch,
        prefetchwt1,
        prefetchi,
        cmov,
        cmpxchg8b,
        cmpxchg16b,
        cmpccxadd,
        tsc,
        tscinv,
        invpcid,
        rdpid,
        htt,
        tsx,
        tsxldtrk,
        sgx,
        page1gb,
        pconfig,
        clflush,
        clflushopt,
        clzero,
        clwb,
        cldemote,
        lahfsahf,
        misalignsse,
        enhrepmovs,
        fastrepmovs,
        fastrepstos,
        fastrepcmpsscas,
        movdir,
        movu,
        monitor,
        hypervisor,
        lwp,
        nx,
        mpx,
        fxsave,
        xsave,
        osxsave,
        rdtscp,
        popcnt,
        abm,
        tbm,
        pclmulqdq,
        vpclmulqdq,
        aes,
        vaes,
        gfni,
        tse,
        sha,
        sha512,
        sm3,
        sm4,
        rao_int,
        rdrand,
        rdseed,
        f16c,
        bmi,
        bmi2,
        adx,
        movbe,
        sse,
        sse2,
        sse3,
        ssse3,
        sse4a,
        sse41,
        sse42,
        xop,
        fma,
        fma4,
        avx,
        avx2,
        avx_ifma,
        avx_vnni,
        avx_vnni_int8,
        avx_vnni_int16,
        avx_ne_convert,
        avx512f,
        avx512cd,
        avx512bw,
        avx512dq,
        avx512vl,
        avx512vnni,
        avx512ifma,
        avx512vbmi,
        avx512vbmi2,
        avx512er,
        avx512pf,
        avx512_4fmaps,
        avx512_4vnniw,
        avx512vpopcntdq,
        avx512bitalg,
        avx512vp2intersect,
        avx512bf16,
        avx512fp16,
        avx10_512,
        avx101,
        avx102,
        amx_int8,
        amx_bf16,
        amx_fp16,
        amx_complex,
        FeatureCount
    };
    static_assert(FeatureCount == 110);

    static constexpr int BasicLeafCount = 37;
    static constexpr int ExtLeafCount = 31;

    // The process-wide record, detected on the first call from any thread.
    static YCPUInfo& oGlobal();

    // A blank record; only the process-wide one and tests that feed chosen leaves make one.
    YCPUInfo() = default;
    YCPUInfo(const YCPUInfo&) = delete;
    YCPUInfo& operator=(const YCPUInfo&) = delete;

    // Reads the processor and fills the whole record except abActive.
    void Detect();

    // Derives abDetected and the preferences from the leaves and XCR0 already in the record;
    // the second half of Detect, open so that tests can feed the leaves of other processors.
    void DeriveFeatures();

    // Executes CPUID and XGETBV: leaf 0 and 80000000h first, XCR0 when the OS saves the
    // extended state, then the basic leaves from the highest down, leaf 7 sub-leaf 1, and the
    // extended leaves from the highest down. Each highest index is clamped to its bound.
    static void ReadLeaves(uint32_t aBasic[][4], uint32_t aExt[][4], uint32_t uMaxBasic, uint32_t uMaxExt,
                           uint64_t& lnXCR0Out, uint32_t aLeaf7Sub1Out[4]);

    // Copies abDetected into abActive, then clears the active flags of the groups from uLevel
    // up to 15. Level 0, or above 15, keeps the plain copy. Only operations that have not been
    // called yet see the change.
    void LimitToLevel(unsigned uLevel);

    // The detected feature names in table order, one blank apart; after every full line of
    // nPerLine names a line feed and strIndent take the place of the blank.
    QString strFeatures(unsigned nPerLine, const QString& strIndent) const;

    // The processor's brand text without surrounding white space.
    QString strBrand() const;

    // The lower-case name of a flag.
    static const char* pszFeatureName(int iFeature);

    bool bDetected(int iFeature) const { return abDetected[iFeature] != 0; }
    bool bActive(int iFeature) const { return abActive[iFeature] != 0; }
    bool bIntel() const { return aBasicLeaves[0][3] == 0x49656E69u; }

    uint32_t aBasicLeaves[BasicLeafCount][4] = {};
    uint32_t aExtLeaves[ExtLeafCount][4] = {};
    uint32_t aLeaf7Sub1[4] = {};
    uint64_t lnXCR0 = 0;
    uint8_t abActive[FeatureCount] = {};
    uint8_t abDetected[FeatureCount] = {};
    uint8_t bPrefer128 = 0;
    uint8_t bFast256 = 0;
    int32_t iSIMDWidth = 0;
    int32_t iCacheSize = 0;
};

namespace YSimd
{
// Clears the upper halves of the vector registers (VZEROUPPER); call only when avx is set.
void ZeroUpper();
} // namespace YSimd
