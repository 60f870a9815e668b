/*
 * Builds density and colour textures from small painted fields and checks them voxel by voxel,
 * both as dense textures and as block atlases read through their maps. Some tests force a
 * configuration with poBuild and hand the result to the decoders in TextureFields; others use
 * poAnalysed and read the octant classes, block counts and costs the build leaves in the texture.
 * The rest cover thread independence, the layout search, refused builds, failed allocations and
 * Clear. A texture must have its field attached and state 1 before bBuild, which moves it to state
 * 2.
 */
#include "../Voxelization/BunnyField.h"
#include "TextureFields.h"

#include "Runtime/Error.h"
#include "VolumeTexture/3DTexture.h"

#include <gtest/gtest.h>

#include <cstring>

using Kv::C3DTexture;
using Kv::CDensityField;

namespace
{

// An eForced of 0 leaves the configuration to the build, 1 to 8 select a block size, and
// nDenseConfig gives a texture without a map. A failed build is only recorded by EXPECT_TRUE, so
// the caller still receives the texture and runs on with it.
std::unique_ptr<C3DTexture> poBuild(std::shared_ptr<CDensityField> po, uint32_t eForced, uint32_t nPrecision = 8,
                                    std::shared_ptr<Kv::C8BitColorField> poColor = nullptr,
                                    uint32_t eForcedColor = 0, bool bThreads = true)
{
    auto pt = std::make_unique<C3DTexture>();
    pt->m_poDensityField = std::move(po);
    pt->m_poColorField = std::move(poColor);
    pt->m_eForcedDensityConfig = eForced;
    pt->m_eForcedColorConfig = eForcedColor;
    pt->m_bMultiThreaded = bThreads;
    // The fields are assigned directly, so the state that marks them as attached has to be set by
    // hand; bBuild refuses without it.
    pt->m_iState = 1;
    EXPECT_TRUE(pt->bBuild(2048, nPrecision, 0, 0));
    return pt;
}

struct SNamedField
{
    const char* szName;
    std::shared_ptr<CDensityField> po;
};

std::vector<SNamedField> aoRoundTripFields()
{
    std::vector<SNamedField> ao;
    ao.push_back({"sphere shell", TextureFields::poSphereShell(3, -20, 11, 30, 6)});
    ao.push_back({"gyroid", TextureFields::poGyroid()});
    auto poBunny = VoxelizationTest::poBunnyField(0.4f);
    // A missing bunny is still pushed as a null entry, so that the ASSERT_TRUE on the field fails
    // visibly instead of the round trip quietly running on two fields.
    if (poBunny)
        poBunny->Simplify(nullptr, false);
    ao.push_back({"bunny", poBunny});
    return ao;
}

} // namespace

// The strongest check: every forced configuration, decoded through its map at every voxel of
// the active area, gives the field's own high bytes; the dense texture likewise.
TEST(VolumeTexture, AtlasOfEveryConfigurationDecodesToTheField)
{
    for (const SNamedField& o : aoRoundTripFields())
    {
        SCOPED_TRACE(o.szName);
        ASSERT_TRUE(o.po);
        auto ptDense = poBuild(o.po, C3DTexture::nDenseConfig);
        EXPECT_FALSE(ptDense->m_bDensityCompressed);
        EXPECT_EQ(0u, TextureFields::nDenseMismatches(*ptDense, *o.po));
        for (uint32_t k = 1; k <= 8; ++k)
        {
            SCOPED_TRACE(k);
            auto pt = poBuild(o.po, k);
            ASSERT_TRUE(pt->m_bDensityCompressed);
            EXPECT_EQ(k, pt->m_eDensityConfig);
            EXPECT_EQ(0u, TextureFields::nDensityAtlasMismatches(*pt, *o.po));
            // The slots used are the slots counted.
            uint32_t nOwn = 0, nFull = 0;
            for (uint64_t i = 0; i < pt->m_nDensityMapCount; ++i)
            {
                // The top byte of a map entry tells the block's kind: 0xFF has a slot of its own,
                // 0x80 is the first full block, and 0x7F marks later full blocks that share that
                // slot and are not counted here.
                nOwn += (pt->m_pnDensityMap[i] >> 24) == 0xFF;
                nFull += (pt->m_pnDensityMap[i] >> 24) == 0x80;
            }
            // The extra one is the shared full slot. It is part of the count even when no block is
            // full, so the sum uses a fixed 1 rather than nFull.
            EXPECT_EQ(pt->m_anDensityBlocks[k], nOwn + 1);
            EXPECT_LE(nFull, 1u);
            if (k == 1)
            {
                // The decoding notices a single wrong texel of an own block.
                for (uint64_t i = 0; i < pt->m_nDensityMapCount; ++i)
                    if ((pt->m_pnDensityMap[i] >> 24) == 0xFF)
                    {
                        const uint32_t e = pt->m_pnDensityMap[i];
                        const uint64_t W = uint64_t(pt->m_vecDensityTexSize.x);
                        // The stride of 10 holds for configuration 1 only: 8 voxels and an apron
                        // texel on either side. Adding 5 lands on voxel 4 of the block, away from
                        // the apron; slot coordinate 3, for example, gives texel 35 on that axis.
                        uint8_t& b = pt->m_pbDensityTexels[10 * (e & 255) + 5 + W * (10 * ((e >> 8) & 255) + 5) +
                                                           W * uint64_t(pt->m_vecDensityTexSize.y) * (10 * ((e >> 16) & 255) + 5)];
                        // Flipping the lowest bit is the smallest possible error. An own slot
                        // belongs to exactly one map entry, so the decoder must count one
                        // mismatch, not more; the second flip restores the texel.
                        b ^= 1;
                        EXPECT_EQ(1u, TextureFields::nDensityAtlasMismatches(*pt, *o.po));
                        b ^= 1;
                        break;
                    }
            }
        }
    }
}

TEST(VolumeTexture, ColourAtlasOfEveryConfigurationDecodesToTheField)
{
    auto poDensity = TextureFields::poSphereShell(20, 20, 20, 18, 5);
    // The colour box is smaller than the density field's box, which spans -2 to 43 on each axis,
    // and its corners lie off the 16-voxel grain lattice, so the colour atlas needs an origin of
    // its own.
    auto poColor = TextureFields::poPaintedColors({{4, 6, 2}, {40, 36, 38}});
    for (uint32_t k = 1; k <= 8; ++k)
    {
        SCOPED_TRACE(k);
        auto pt = poBuild(poDensity, 0, 8, poColor, k);
        ASSERT_TRUE(pt->m_bColorCompressed);
        EXPECT_EQ(0u, TextureFields::nColorAtlasMismatches(*pt, *poColor));
        // Both kinds of own storage and shared uniform colours occur.
        bool bMixed = false, bShell = false;
        // Mixed octants hold several indices themselves, while shell-mixed ones are uniform inside
        // and differ only in the apron. If either were absent, the decoding above would have
        // passed without testing that case.
        for (uint16_t c : pt->m_awColorClass)
        {
            bMixed = bMixed || c == C3DTexture::nColorMixed;
            bShell = bShell || c == C3DTexture::nColorShellMixed;
        }
        EXPECT_TRUE(bMixed && bShell);
        // A top byte of 0 marks a block that reuses the slot of an earlier block with the same
        // uniform colour, so at least one such entry shows that sharing took place.
        uint32_t nLater = 0;
        for (uint64_t i = 0; i < pt->m_nColorMapCount; ++i)
            nLater += (pt->m_pnColorMap[i] >> 24) == 0;
        EXPECT_GT(nLater, 0u);
    }
    // The dense colour texture is the colour field over the colour active area.
    auto pt = poBuild(poDensity, 0, 8, poColor, C3DTexture::nDenseConfig);
    ASSERT_FALSE(pt->m_bColorCompressed);
    uint64_t nBad = 0;
    const auto s = pt->m_vecColorTexSize;
    // A dense texture has no map, so texel (0, 0, 0) is the voxel at the active origin and the
    // other texels follow by plain offset.
    const auto o = pt->m_vecColorActiveOrigin;
    for (int z = 0; z < s.z; ++z)
        for (int y = 0; y < s.y; ++y)
            for (int x = 0; x < s.x; ++x)
                nBad += pt->m_pbColorTexels[x + uint64_t(s.x) * (y + uint64_t(s.y) * z)] !=
                        poColor->tGetValue({o.x + x, o.y + y, o.z + z});
    EXPECT_EQ(0u, nBad);
}

TEST(VolumeTexture, OneThreadAndManyGiveTheSameBytes)
{
    auto po = TextureFields::poSphereShell(0, 0, 0, 40, 6);
    auto poColor = TextureFields::poPaintedColors({{-30, -30, -30}, {10, 20, 30}});
    for (uint32_t nPrecision : {8u, 5u})
    {
        // The two textures share their fields and differ only in the threading flag, so any
        // difference in the bytes comes from how the work was divided or ordered.
        auto ptOne = poBuild(po, 0, nPrecision, poColor, 0, false);
        auto ptMany = poBuild(po, 0, nPrecision, poColor, 0, true);
        // The sizes are asserted before the memory is compared, because memcmp reads the first
        // texture's length from both buffers.
        ASSERT_EQ(ptOne->m_lnDensityBytes, ptMany->m_lnDensityBytes);
        EXPECT_EQ(0, std::memcmp(ptOne->m_pbDensityTexels, ptMany->m_pbDensityTexels, ptOne->m_lnDensityBytes));
        ASSERT_EQ(ptOne->m_nDensityMapCount, ptMany->m_nDensityMapCount);
        EXPECT_EQ(0, std::memcmp(ptOne->m_pnDensityMap, ptMany->m_pnDensityMap, ptOne->m_nDensityMapCount * 4));
        ASSERT_EQ(ptOne->m_lnColorBytes, ptMany->m_lnColorBytes);
        EXPECT_EQ(0, std::memcmp(ptOne->m_pbColorTexels, ptMany->m_pbColorTexels, ptOne->m_lnColorBytes));
        ASSERT_EQ(ptOne->m_nColorMapCount, ptMany->m_nColorMapCount);
        // The build may choose a dense colour texture, which has no map to compare; memcmp needs
        // valid pointers even for a length of zero.
        if (ptOne->m_nColorMapCount)
        {
            EXPECT_EQ(0, std::memcmp(ptOne->m_pnColorMap, ptMany->m_pnColorMap, ptOne->m_nColorMapCount * 4));
        }
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 would count as different
        // here.
        EXPECT_EQ(0, std::memcmp(&ptOne->m_oConstants, &ptMany->m_oConstants, sizeof(C3DTexture::SShaderConstants)));
    }
}

TEST(VolumeTexture, BlockLayoutSearch)
{
    // A map entry keeps each slot coordinate in one byte, which is why a layout is limited to 255
    // slots per axis in these cases.
    const TY3IntVector<uint32_t> vecMax(255, 255, 255);
    struct SCase
    {
        uint32_t nSlots;
        TY3IntVector<uint32_t> vecLayout;
    };
    // 300 slots exceed one row of 255 and fill 150 x 2 exactly. 257 is prime, so the closest
    // layout is 129 x 2 = 258 with one slot to spare. Zero slots still give a layout of one.
    for (const SCase& o : {SCase{300, {150, 2, 1}}, SCase{257, {129, 2, 1}}, SCase{100, {100, 1, 1}},
                           SCase{0, {1, 1, 1}}, SCase{255, {255, 1, 1}}})
    {
        const auto oLayout = C3DTexture::oBlockLayout(o.nSlots, vecMax);
        ASSERT_TRUE(oLayout) << o.nSlots;
        EXPECT_EQ(o.vecLayout.x, oLayout->x) << o.nSlots;
        EXPECT_EQ(o.vecLayout.y, oLayout->y) << o.nSlots;
        EXPECT_EQ(o.vecLayout.z, oLayout->z) << o.nSlots;
    }
    // The limit holds 2 x 2 x 2 = 8 slots: nine return an empty result and eight just fit.
    EXPECT_FALSE(C3DTexture::oBlockLayout(9, {2, 2, 2}));
    EXPECT_TRUE(C3DTexture::oBlockLayout(8, {2, 2, 2}));
}

namespace
{
// A field of 16-aligned constant boxes, simplified so that they are constant grains.
std::shared_ptr<CDensityField> poBoxes(std::initializer_list<std::pair<TYIntegerBox<int>, unsigned short>> ao)
{
    auto po = ShapeFields::poField({{0, 0, 0}, {256, 256, 256}});
    // Alignment is up to the caller. A box that cuts through a 16-voxel grain leaves two values in
    // it, and the grain can then not become constant.
    for (const auto& o : ao)
        ShapeFields::AddBox(*po, o.first, o.second);
    po->Simplify(nullptr, false);
    return po;
}

// Both forced configurations stay at their defaults, so the build weighs the block sizes itself.
// The tests then read its intermediate results, such as m_anDensityClass and m_alnDensityCost,
// rather than the texels.
std::unique_ptr<C3DTexture> poAnalysed(std::shared_ptr<CDensityField> po, uint32_t nPrecision,
                                       std::shared_ptr<Kv::C8BitColorField> poColor = nullptr)
{
    auto pt = std::make_unique<C3DTexture>();
    pt->m_poDensityField = std::move(po);
    pt->m_poColorField = std::move(poColor);
    pt->m_iState = 1;
    EXPECT_TRUE(pt->bBuild(2048, nPrecision, 0, 0));
    return pt;
}
} // namespace

TEST(VolumeTexture, OctantClassesOfConstantGrains)
{
    struct SCase
    {
        unsigned short tValue;
        uint32_t nPrecision;
        uint32_t nClass;
    };
    // The class depends on the bits that survive the precision. 0x0F00 has its top four bits
    // clear, so it is empty (1) at 4 bits, but at 8 bits its byte 0x0F is nonzero and below half
    // (4). 0xF800 has its top five bits set, so it is full (16) at 5 bits, while at 8 bits 0xF8
    // falls short of 0xFF (64).
    for (const SCase& o : {SCase{0x00FF, 8, 1}, SCase{0x9000, 8, 64}, SCase{0xFF00, 8, 16}, SCase{0xFFFF, 8, 16},
                           SCase{0x0F00, 4, 1}, SCase{0x0F00, 8, 4}, SCase{0xF800, 5, 16}, SCase{0xF800, 8, 64}})
    {
        SCOPED_TRACE(o.tValue);
        auto pt = poAnalysed(poBoxes({{{{16, 16, 16}, {32, 32, 32}}, o.tValue}}), o.nPrecision);
        // One 16-voxel grain splits into 2 x 2 x 2 octants of 8 voxels.
        ASSERT_EQ(8u, pt->m_anDensityClass.size());
        for (uint32_t c : pt->m_anDensityClass)
            EXPECT_EQ(o.nClass, c);
    }
    // All empty: every configuration needs only the shared full block: one padded block and
    // the map.
    auto pt = poAnalysed(poBoxes({{{{16, 16, 16}, {48, 32, 32}}, 0x00FF}}), 8);
    // The active area is 32 x 16 x 16 voxels. For a cubic block of 8 the expected cost is 10 x 10
    // x 10 = 1000 texels plus 4 x 2 x 2 map entries of 4 bytes, 1064 in all. Larger blocks save
    // map entries but pay more for the padded block, so configuration 1 wins.
    for (uint32_t k = 1; k <= 8; ++k)
    {
        const auto b = C3DTexture::vecBlockSize(k);
        EXPECT_EQ(1u, pt->m_anDensityBlocks[k]);
        EXPECT_EQ(uint64_t(b.x + 2) * (b.y + 2) * (b.z + 2) + uint64_t(32 / b.x) * (16 / b.y) * (16 / b.z) * 4,
                  pt->m_alnDensityCost[k]);
    }
    EXPECT_EQ(1u, pt->m_eBestDensityConfig);
}

TEST(VolumeTexture, OctantShellAndFaceMasks)
{
    // A grain below half density whose neighbour holds one inside voxel on their shared face:
    // only the octants that touch that voxel become 8.
    auto po = poBoxes({{{{16, 16, 16}, {48, 32, 32}}, 0x4000}});
    // This voxel is the lowest corner of the second grain and touches x = 31 of the first. Only
    // octant 1, covering x 24 to 31 and y and z 16 to 23, has it in its apron; octant 8 contains
    // it and becomes 64.
    po->bSetValue({32, 16, 16}, 0x9000);
    po->Simplify(nullptr, false);
    auto pt = poAnalysed(po, 8);
    ASSERT_EQ(16u, pt->m_anDensityClass.size());
    for (uint32_t k = 0; k < 8; ++k)
        EXPECT_EQ((k == 1) ? 8u : 4u, pt->m_anDensityClass[k]) << k;
    EXPECT_EQ(64u, pt->m_anDensityClass[8]);
    // Face masks are worked out only when a colour field is attached.
    EXPECT_TRUE(pt->m_abDensityFaceMask.empty());

    // With a colour field: face masks, empty octants refined to 2, full octants beside an open
    // face to 32. A full grain, then a surface grain, then an empty one along x.
    auto poFull = poBoxes({{{{16, 16, 16}, {32, 32, 32}}, 0xFFFF}, {{{32, 16, 16}, {48, 32, 32}}, 0x9000}});
    // The value is nonzero, which brings the grain at x = 48 into the active area and makes 24
    // octants, but its high byte is 0, so the grain still counts as empty at 8 bits.
    poFull->bSetValue({48, 16, 16}, 0x0010);
    poFull->Simplify(nullptr, false);
    auto poColor = std::make_shared<Kv::C8BitColorField>(TYIntegerBox<int>({0, 0, 0}, {64, 64, 64}),
                                                         ShapeFields::oVoxelSize());
    poColor->Clear(0);
    poColor->bSetValue({20, 20, 20}, 3);
    poColor->Simplify(nullptr, true);
    auto ptColor = poAnalysed(poFull, 8, poColor);
    ASSERT_EQ(24u, ptColor->m_anDensityClass.size());
    ASSERT_EQ(24u, ptColor->m_abDensityFaceMask.size());
    for (uint32_t k = 0; k < 8; ++k)
    {
        // Bit 0 of k is the x half of a grain. In the first grain odd k covers x 24 to 31 and
        // borders the surface grain at 32; in the third, even k covers 48 to 55 and borders its
        // last voxels at 47.
        EXPECT_EQ((k & 1) ? 32u : 16u, ptColor->m_anDensityClass[k]) << k;
        EXPECT_EQ(64u, ptColor->m_anDensityClass[8 + k]) << k;
        // The 0x9000 grain gets none of the six face bits although it lies above half density
        // throughout, while the 0xFFFF grain gets all six, 63.
        EXPECT_EQ(0, ptColor->m_abDensityFaceMask[8 + k]) << k;
        EXPECT_EQ(63, ptColor->m_abDensityFaceMask[k]) << k;
        // The empty grain's octants that face the surface grain see its inside voxels.
        EXPECT_EQ((k & 1) ? 1u : 2u, ptColor->m_anDensityClass[16 + k]) << k;
    }
}

// Each grain has one index inside, 9 below x = 16 and 11 from there on, so no octant is mixed in
// itself. Only the one-voxel apron makes it need storage of its own: octant 0 covers 0 to 7 and
// meets index 0 at x = -1.
TEST(VolumeTexture, ColourOctantWhoseShellDiffers)
{
    auto poDensity = poBoxes({{{{0, 0, 0}, {32, 16, 16}}, 0x9000}});
    auto poColor = std::make_shared<Kv::C8BitColorField>(TYIntegerBox<int>({0, 0, 0}, {64, 64, 64}),
                                                         ShapeFields::oVoxelSize());
    poColor->Clear(0);
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                poColor->bSetValue({x, y, z}, x < 16 ? 9 : 11);
    poColor->Simplify(nullptr, true);
    auto pt = poAnalysed(poDensity, 8, poColor);
    ASSERT_EQ(16u, pt->m_awColorClass.size());
    for (uint32_t k = 0; k < 8; ++k)
    {
        // Octants on the shared face see the other index; every octant sees the 0 beyond.
        EXPECT_EQ(C3DTexture::nColorShellMixed, pt->m_awColorClass[k]) << k;
        EXPECT_EQ(C3DTexture::nColorShellMixed, pt->m_awColorClass[8 + k]) << k;
    }
}

TEST(VolumeTexture, BuildRefusals)
{
    auto po = TextureFields::poSphereShell(0, 0, 0, 10, 4);
    for (uint32_t nPrecision : {6u, 9u, 0u})
    {
        C3DTexture t;
        t.m_poDensityField = po;
        t.m_iState = 1;
        EXPECT_FALSE(t.bBuild(2048, nPrecision, 0, 0));
        // Refused arguments leave the state at 1, so the same texture can be built again with
        // valid ones. A failed allocation, by contrast, resets it to 0.
        EXPECT_EQ(1, t.m_iState);
    }
    C3DTexture tUnattached;
    tUnattached.m_poDensityField = po;
    EXPECT_FALSE(tUnattached.bBuild(2048, 8, 0, 0));
    // An empty data window, and a maximum texture size below the grain count.
    C3DTexture tEmpty;
    tEmpty.m_poDensityField = ShapeFields::poField({{0, 0, 0}, {64, 64, 64}});
    tEmpty.m_poDensityField->Simplify(nullptr, false);
    tEmpty.m_iState = 1;
    EXPECT_FALSE(tEmpty.bBuild(2048, 8, 0, 0));
    C3DTexture tSmall;
    tSmall.m_poDensityField = po;
    tSmall.m_iState = 1;
    // The shell has density on both sides of 0 on each axis and so spans two grains, more than a
    // maximum size of 1 can hold.
    EXPECT_FALSE(tSmall.bBuild(1, 8, 0, 0));
}

TEST(VolumeTexture, ActiveAreaOfAThinField)
{
    auto po = ShapeFields::poField({{0, 0, 0}, {256, 256, 256}});
    ShapeFields::AddBox(*po, {{0, 0, 0}, {17, 1, 1}}, 0xFFFF);
    po->Simplify(nullptr, false);
    auto pt = poAnalysed(po, 8);
    // The active area is rounded out to whole grains: 17 voxels reach one voxel into a second
    // grain and give 32, and a single voxel gives 16.
    EXPECT_EQ(32, pt->m_vecDensityActiveSize.x);
    EXPECT_EQ(16, pt->m_vecDensityActiveSize.y);
    EXPECT_EQ(16, pt->m_vecDensityActiveSize.z);
    EXPECT_EQ(2u, pt->m_nDensityGrainCount);
}

namespace
{
bool bRefuseAllocation()
{
    return false;
}
} // namespace

TEST(VolumeTexture, OutOfMemoryClearsTheTexture)
{
    auto po = TextureFields::poSphereShell(0, 0, 0, 20, 4);
    for (uint32_t eForced : {0u, C3DTexture::nDenseConfig})
    {
        C3DTexture t;
        t.m_poDensityField = po;
        t.m_eForcedDensityConfig = eForced;
        t.m_iState = 1;
        // The gate is shared by all textures. The old one is put back straight after the build,
        // before any check, so that later tests can allocate again.
        const auto pfnOld = C3DTexture::pfnSetAllocationGate(bRefuseAllocation);
        EXPECT_FALSE(t.bBuild(2048, 8, 0, 0));
        C3DTexture::pfnSetAllocationGate(pfnOld);
        EXPECT_EQ(QStringLiteral("bAllocateDensity: Out of memory"), strYLastError(false));
        EXPECT_EQ(0, t.m_iState);
        EXPECT_EQ(nullptr, t.m_pbDensityTexels);
        EXPECT_EQ(0u, t.m_lnDensityBytes);
        EXPECT_EQ(0, t.m_vecDensityTexSize.x);
    }
    // The low-bit buffer: the second large allocation of a dense build.
    static int s_nAllowed;
    // The count is set here and not in the declaration, because a static is initialised only once
    // and a repeated run of the test would otherwise start with a used-up count.
    s_nAllowed = 1;
    C3DTexture t;
    t.m_poDensityField = po;
    t.m_eForcedDensityConfig = C3DTexture::nDenseConfig;
    t.m_iState = 1;
    // The lambda can use the counter without a capture because it is static, and so still converts
    // to a plain function pointer. The first request sees 1 and passes, the second sees 0 and is
    // refused.
    const auto pfnOld = C3DTexture::pfnSetAllocationGate([]() { return s_nAllowed-- > 0; });
    EXPECT_FALSE(t.bBuild(2048, 4, 0, 0));
    C3DTexture::pfnSetAllocationGate(pfnOld);
    EXPECT_EQ(QStringLiteral("ConvertToLowBit: Out of memory"), strYLastError(false));
    EXPECT_EQ(0, t.m_iState);
    // The first buffer was granted, so a null pointer here shows that the failure of the second
    // cleared the first as well.
    EXPECT_EQ(nullptr, t.m_pbDensityAlloc);
}

TEST(VolumeTexture, ClearKeepsSettingsAndResetsTheRest)
{
    C3DTexture t;
    t.m_iLogLevel = 3;
    t.m_bMultiThreaded = false;
    t.m_fQualityA = 7.0f;
    t.m_nMax3DTextureSize = 99;
    t.m_bDiscardMode = true;
    t.m_fSplitFraction = 0.5f;
    t.m_poDensityField = TextureFields::poSphereShell(0, 0, 0, 10, 4);
    t.m_iState = 1;
    ASSERT_TRUE(t.bBuild(512, 5, 0, 0));
    EXPECT_EQ(2, t.m_iState);
    // The second call runs on a texture that is already empty and must change nothing.
    t.Clear();
    t.Clear();
    EXPECT_EQ(3, t.m_iLogLevel);
    EXPECT_FALSE(t.m_bMultiThreaded);
    EXPECT_EQ(7.0f, t.m_fQualityA);
    // The value is 512 and not the 99 set above: bBuild stores its own argument in this setting,
    // and Clear keeps it.
    EXPECT_EQ(512u, t.m_nMax3DTextureSize);
    EXPECT_EQ(0, t.m_iState);
    // The build had set the precision to 5; Clear returns it to its default.
    EXPECT_EQ(8, t.m_nPrecision);
    EXPECT_FALSE(t.m_bDiscardMode);
    EXPECT_EQ(1.0f, t.m_fSplitFraction);
    EXPECT_EQ(2, t.m_iSplitMode);
    EXPECT_EQ(4.0f, t.m_fLowBitXScale);
    EXPECT_EQ(nullptr, t.m_pbDensityTexels);
    EXPECT_EQ(nullptr, t.m_poDensityField);
}
