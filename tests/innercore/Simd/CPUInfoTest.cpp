/*
 * Checks how YCPUInfo turns raw CPUID leaves into feature flags, vector width and cache size, and
 * what YSystemInfo reports about the machine. Tests of the derivation fill an invented processor
 * record, change leaves or the saved-state mask, and only then derive the flags. Others use the
 * global record of the real processor and compare it with the Linux kernel's own list. That record
 * is shared, so the test that limits its level ends by restoring the full set. The remaining tests
 * cover the text output for features and brand.
 */
#include "Simd/CPUInfo.h"
#include "Simd/SystemInfo.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace
{

// The order matches how each leaf stores its registers, so the names serve directly as the second
// index.
enum
{
    EAX,
    EBX,
    ECX,
    EDX
};

// A record fed with the leaves of an invented processor: SSE to SSE4.2, AVX, AVX2, FMA and
// F16C, with the OS saving the vector state up to 256 bits.
struct SFakeCPU
{
    YCPUInfo o;

    explicit SFakeCPU(bool bIntel)
    {
        // Highest basic leaf the record claims to have. It must be at least 7 for AVX2 to count
        // and 0x24 for the leaf that some tests fill in later.
        o.aBasicLeaves[0][EAX] = 0x24;
        // EBX and EDX carry the first eight characters of the CPUID vendor string, lowest byte
        // first. The last four belong in ECX, which is not set here.
        o.aBasicLeaves[0][EBX] = bIntel ? 0x756E6547u : 0x68747541u;
        o.aBasicLeaves[0][EDX] = bIntel ? 0x49656E69u : 0x69746E65u;
        o.aExtLeaves[0][EAX] = 0x80000008u;
        for (int iBit : {0, 23, 25, 26})
            Set(1, EDX, iBit);
        for (int iBit : {0, 9, 19, 20, 23, 26, 27, 28, 12, 29})
            Set(1, ECX, iBit);
        Set(7, EBX, 5);
        // Bits 0 to 2 of XCR0 state that the OS saves x87, SSE and AVX registers. Without bits 5
        // to 7 the 512-bit features stay off, whatever the leaves say.
        o.lnXCR0 = 0x7;
    }
    void Set(int iLeaf, int iRegister, int iBit) { o.aBasicLeaves[iLeaf][iRegister] |= 1u << iBit; }
    void SetExt(int iLeaf, int iRegister, int iBit) { o.aExtLeaves[iLeaf][iRegister] |= 1u << iBit; }
    // Sets the feature bits together with the OS state they depend on; 0x7 | 0xE0 gives 0xE7.
    // Tests that want one without the other adjust lnXCR0 afterwards.
    void SetAvx512()
    {
        for (int iBit : {16, 17, 30, 31})
            Set(7, EBX, iBit);
        o.lnXCR0 |= 0xE0;
    }
    // Call this after all changes to the leaves, since the flags are worked out here. The
    // reference points into this object, so a later call updates what earlier references show, and
    // the object must outlive them.
    YCPUInfo& oDerived()
    {
        o.DeriveFeatures();
        return o;
    }
};

std::set<std::string> aProcFlags()
{
    std::ifstream oFile("/proc/cpuinfo");
    std::string strLine;
    // Takes the first line that begins with "flags" and ignores those of further processors. If
    // the file or the line is absent the set is empty, which the caller treats as a reason to
    // skip.
    while (std::getline(oFile, strLine))
        if (strLine.rfind("flags", 0) == 0)
        {
            std::istringstream oWords(strLine.substr(strLine.find(':') + 1));
            return {std::istream_iterator<std::string>(oWords), std::istream_iterator<std::string>()};
        }
    return {};
}

} // namespace

TEST(CPUInfo, DetectionAgreesWithTheKernel)
{
    YCPUInfo& oCPU = YCPUInfo::oGlobal();
    const std::set<std::string> aFlags = aProcFlags();
    if (aFlags.empty())
        GTEST_SKIP() << "no /proc/cpuinfo";
    // The kernel spells some names differently, such as sse4_1 and sha_ni, so each feature is
    // paired with its Linux name.
    const std::pair<int, const char*> aPairs[] = {{YCPUInfo::sse2, "sse2"},
                                                  {YCPUInfo::ssse3, "ssse3"},
                                                  {YCPUInfo::sse41, "sse4_1"},
                                                  {YCPUInfo::sse42, "sse4_2"},
                                                  {YCPUInfo::avx, "avx"},
                                                  {YCPUInfo::avx2, "avx2"},
                                                  {YCPUInfo::fma, "fma"},
                                                  {YCPUInfo::bmi2, "bmi2"},
                                                  {YCPUInfo::avx512f, "avx512f"},
                                                  {YCPUInfo::avx512bw, "avx512bw"},
                                                  {YCPUInfo::avx512vbmi, "avx512vbmi"},
                                                  {YCPUInfo::sha, "sha_ni"},
                                                  {YCPUInfo::popcnt, "popcnt"},
                                                  {YCPUInfo::aes, "aes"},
                                                  {YCPUInfo::hypervisor, "hypervisor"}};
    // Works in both directions: a feature missed by the detection fails, and so does one the
    // kernel does not list.
    for (auto [iFeature, pszLinux] : aPairs)
        EXPECT_EQ(oCPU.bDetected(iFeature), aFlags.count(pszLinux) == 1)
            << YCPUInfo::pszFeatureName(iFeature);
    EXPECT_TRUE(oCPU.bDetected(YCPUInfo::x64));
    // Goes to the test log only. The indent of 13 blanks equals the width of the "[ cpu      ] "
    // prefix, so wrapped feature lines stay aligned.
    std::printf(
        "[ cpu      ] %s\n[ cpu      ] %s\n[ cpu      ] width %d, cache %d, fast256 %d, prefer128 %d\n",
        qPrintable(oCPU.strBrand()), qPrintable(oCPU.strFeatures(15, QString(13, QLatin1Char(' ')))),
        oCPU.iSIMDWidth, oCPU.iCacheSize, oCPU.bFast256, oCPU.bPrefer128);
}

TEST(CPUInfo, LimitToLevelClearsGroupsAndRestores)
{
    YCPUInfo& oCPU = YCPUInfo::oGlobal();
    oCPU.LimitToLevel(1);
    // Compared with the detected flag instead of true, because the machine running the test may
    // lack the feature.
    EXPECT_EQ(oCPU.bActive(YCPUInfo::sse3), oCPU.bDetected(YCPUInfo::sse3));
    for (int i : {YCPUInfo::ssse3, YCPUInfo::sse41, YCPUInfo::popcnt, YCPUInfo::avx, YCPUInfo::avx2,
                  YCPUInfo::avx512f, YCPUInfo::sha, YCPUInfo::avx101, YCPUInfo::xop})
        EXPECT_FALSE(oCPU.bActive(i)) << YCPUInfo::pszFeatureName(i);
    // Going up from 1 to 10 must bring AVX2 back where it was detected, so each limit has to start
    // from the detected set and not from the previous limit.
    oCPU.LimitToLevel(10);
    EXPECT_EQ(oCPU.bActive(YCPUInfo::avx2), oCPU.bDetected(YCPUInfo::avx2));
    EXPECT_FALSE(oCPU.bActive(YCPUInfo::avx512f));
    EXPECT_FALSE(oCPU.bActive(YCPUInfo::avx512vl));
    // Both 0 and 16 leave every detected feature active. Ending on 16 also hands the shared record
    // back unrestricted to later tests.
    for (unsigned uLevel : {0u, 16u})
    {
        oCPU.LimitToLevel(uLevel);
        EXPECT_EQ(0, std::memcmp(oCPU.abActive, oCPU.abDetected, YCPUInfo::FeatureCount));
    }
}

TEST(CPUInfo, LeafSevenCountsOnlyWhenReported)
{
    SFakeCPU oFake(true);
    // What the reader leaves for a processor whose highest basic leaf is 6: no leaf 7 or 24h,
    // but sub-leaf 1 of leaf 7 holds whatever the processor answered.
    oFake.o.aBasicLeaves[0][EAX] = 6;
    std::memset(oFake.o.aBasicLeaves[7], 0, sizeof oFake.o.aBasicLeaves[7]);
    oFake.o.aLeaf7Sub1[EDX] = (1u << 21) | (1u << 19);
    oFake.o.aLeaf7Sub1[EAX] = 0xFFFFFFFFu;
    YCPUInfo& o = oFake.oDerived();
    for (int i :
         {YCPUInfo::apx, YCPUInfo::avx_vnni, YCPUInfo::fastrepstos, YCPUInfo::sha512, YCPUInfo::avx101})
        EXPECT_FALSE(o.bDetected(i)) << YCPUInfo::pszFeatureName(i);
    // AVX is reported in leaf 1, so a missing leaf 7 must not take it away.
    EXPECT_TRUE(o.bDetected(YCPUInfo::avx));

    // The counterpart: the same bit 21 counts once the highest leaf is 0x24, which shows that the
    // leaf limit caused the result above.
    SFakeCPU oWith7(true);
    oWith7.o.aLeaf7Sub1[EDX] = 1u << 21;
    EXPECT_TRUE(oWith7.oDerived().bDetected(YCPUInfo::apx));
}

TEST(CPUInfo, SavedStateGatesVectorFlags)
{
    SFakeCPU oNoSave(true);
    // Clears OSXSAVE, the bit saying that the OS has enabled extended state saving. The AVX, AVX2
    // and FMA bits remain set in the leaves, yet all three must be reported as missing and the
    // width falls to 128.
    oNoSave.o.aBasicLeaves[1][ECX] &= ~(1u << 27);
    YCPUInfo& o = oNoSave.oDerived();
    EXPECT_FALSE(o.bDetected(YCPUInfo::avx));
    EXPECT_FALSE(o.bDetected(YCPUInfo::avx2));
    EXPECT_FALSE(o.bDetected(YCPUInfo::fma));
    EXPECT_EQ(o.iSIMDWidth, 128);

    SFakeCPU oNoZmm(true);
    oNoZmm.SetAvx512();
    // 0x67 has bits 0, 1, 2, 5 and 6. AVX-512 needs 5, 6 and 7 together, so both its own flags and
    // the AVX10 ones must go, while AVX2 and a width of 256 remain.
    oNoZmm.o.lnXCR0 = 0x67; // bit 7 missing
    oNoZmm.Set(0x24, EBX, 0);
    oNoZmm.Set(0x24, EBX, 16);
    oNoZmm.Set(0x24, EBX, 17);
    oNoZmm.Set(0x24, EBX, 18);
    oNoZmm.o.aLeaf7Sub1[EDX] = 1u << 19;
    YCPUInfo& o2 = oNoZmm.oDerived();
    for (int i :
         {YCPUInfo::avx512f, YCPUInfo::avx512bw, YCPUInfo::avx512vl, YCPUInfo::avx101, YCPUInfo::avx10_512})
        EXPECT_FALSE(o2.bDetected(i)) << YCPUInfo::pszFeatureName(i);
    EXPECT_TRUE(o2.bDetected(YCPUInfo::avx2));
    EXPECT_EQ(o2.iSIMDWidth, 256);
}

TEST(CPUInfo, ConvergedIsaImpliesTheAvx512Set)
{
    SFakeCPU oFake(true);
    // Only the saved state is extended; the AVX-512 bits of leaf 7 stay clear. The avx512 flags
    // expected below must therefore follow from AVX10 alone.
    oFake.o.lnXCR0 |= 0xE0;
    oFake.Set(0x24, EBX, 1); // version 2
    oFake.Set(0x24, EBX, 16);
    oFake.Set(0x24, EBX, 17);
    oFake.Set(0x24, EBX, 18);
    oFake.o.aLeaf7Sub1[EDX] = 1u << 19;
    YCPUInfo& o = oFake.oDerived();
    for (int i : {YCPUInfo::avx101, YCPUInfo::avx102, YCPUInfo::avx10_512, YCPUInfo::avx512f,
                  YCPUInfo::avx512vl, YCPUInfo::avx512fp16, YCPUInfo::avx512vbmi2})
        EXPECT_TRUE(o.bDetected(i)) << YCPUInfo::pszFeatureName(i);
    // avx512er is not part of the implied set, so it stays off without a bit of its own.
    EXPECT_FALSE(o.bDetected(YCPUInfo::avx512er));
    EXPECT_EQ(o.iSIMDWidth, 512);
}

TEST(CPUInfo, VendorShapesWidthAndCache)
{
    SFakeCPU oAmd(false);
    oAmd.SetAvx512();
    oAmd.Set(7, EBX, 24); // clwb
    YCPUInfo& o = oAmd.oDerived();
    EXPECT_TRUE(o.bDetected(YCPUInfo::avx512vl));
    // 512-bit support is detected, yet the width stays at 256 for this record. The Intel record
    // below, with the same AVX-512 bits, gets 512.
    EXPECT_EQ(o.iSIMDWidth, 256);
    EXPECT_EQ(o.iCacheSize, 1048576);
    EXPECT_TRUE(o.bFast256);
    EXPECT_FALSE(o.bPrefer128);

    SFakeCPU oIntel(true);
    oIntel.SetAvx512();
    YCPUInfo& oI = oIntel.oDerived();
    EXPECT_EQ(oI.iSIMDWidth, 512);
    EXPECT_EQ(oI.iCacheSize, 1048576);
    EXPECT_TRUE(oI.bFast256);

    SFakeCPU oXop(false);
    oXop.SetAvx512();
    oXop.SetExt(1, ECX, 11);
    YCPUInfo& oX = oXop.oDerived();
    EXPECT_TRUE(oX.bDetected(YCPUInfo::xop));
    EXPECT_EQ(oX.iSIMDWidth, 128);
    EXPECT_FALSE(oX.bPrefer128); // avx2 is set
    // Removes AVX2 along with the AVX-512 bits and derives again from the same record. bPrefer128
    // flips from false to true, so the result has to be computed anew each time.
    oXop.o.aBasicLeaves[7][EBX] = 0;
    EXPECT_TRUE(oXop.oDerived().bPrefer128);
    EXPECT_EQ(oXop.o.iCacheSize, 2097152);
}

TEST(CPUInfo, FeatureListBreaksAfterFullLines)
{
    // A private record with flags set by hand; no derivation runs, since strFeatures reads
    // abDetected directly.
    YCPUInfo o;
    for (int i = 0; i < 16; ++i)
        o.abDetected[i] = 1;
    QString strText = o.strFeatures(15, QStringLiteral("  "));
    QStringList aLines = strText.split(QLatin1Char('\n'));
    ASSERT_EQ(aLines.size(), 2);
    // Exactly 15 parts means no blank at the end of the line and no indent on the first one. The
    // sixteenth name moves to a second line, which does get the indent.
    EXPECT_EQ(aLines[0].split(QLatin1Char(' ')).size(), 15);
    EXPECT_TRUE(aLines[0].startsWith(QStringLiteral("x64 apx pae ")));
    EXPECT_EQ(aLines[1], QStringLiteral("  tsc"));
    // Exactly 15 names fill one line, and no break may follow when nothing comes after it.
    o.abDetected[15] = 0;
    EXPECT_FALSE(o.strFeatures(15, QStringLiteral("  ")).contains(QLatin1Char('\n')));
    // A C++ identifier cannot start with a digit, so the constant has a leading f that must not
    // appear in the text.
    o.abDetected[YCPUInfo::f3dnow] = 1;
    EXPECT_TRUE(o.strFeatures(100, QString()).contains(QStringLiteral(" 3dnow ")));
}

TEST(CPUInfo, BrandLosesPadding)
{
    YCPUInfo o;
    o.aExtLeaves[0][EAX] = 0x80000004u;
    const char acText[48] = "      Some Processor 9000  ";
    // The brand string spans extended leaves 2 to 4, three leaves of 16 bytes, so this copy runs
    // on into the two rows after the first. Behind the 27 characters given, the array is filled
    // with zeros, which must vanish along with the blanks.
    std::memcpy(o.aExtLeaves[2], acText, 48);
    EXPECT_EQ(o.strBrand(), QStringLiteral("Some Processor 9000"));
    EXPECT_FALSE(YCPUInfo::oGlobal().strBrand().isEmpty());
}

TEST(SystemInfo, MachineFactsAndNoContext)
{
    const YSystemInfo& o = YSystemInfo::oGlobal();
    EXPECT_EQ(o.strOSName(), QStringLiteral("Linux"));
    // Expects a name, a blank and a three-part number at the end, such as "Name 1.2.3"; a version
    // with only two parts fails.
    EXPECT_TRUE(o.strOSVersion().contains(QRegularExpression(QStringLiteral("^\\S.* \\d+\\.\\d+\\.\\d+$"))))
        << qPrintable(o.strOSVersion());
    EXPECT_GT(o.lnTotalRAM(), int64_t(64) << 20);
    // No OpenGL context is current here: every query answers "unknown" instead of crashing.
    EXPECT_EQ(o.strGPU(YSystemInfo::GLVendor), QStringLiteral("Unknown"));
    EXPECT_EQ(o.lnGPUMemory(YSystemInfo::GLGPUMemoryTotalAvailable), -1);
    EXPECT_EQ(o.iMax3DTextureSize(), 0);
    EXPECT_FALSE(o.bHasGLExtension(QStringLiteral("GL_ARB_vertex_array_object")));
}
