/*
 * Checks how rows of 8-bit density voxels are packed into 16-bit texels at 4 or 5 bits each. A row
 * is cut into segments of c voxels, one per channel, so a texel gathers voxels that lie c apart,
 * and two extra texels repeat voxels from across the segment ends. One test runs the packing task
 * on a short row and compares exact bytes; the other builds whole textures and reads them back
 * beside an 8-bit reference.
 */
#include "TextureFields.h"

#include "VolumeTexture/3DTexture.h"
#include "VolumeTexture/LowBitLayout.h"

#include <gtest/gtest.h>

#include <vector>

using Kv::C3DTexture;

namespace
{

// Packs one row of bytes at 4 or 5 bits through the packing task.
std::vector<uint8_t> abPackRow(const std::vector<uint8_t>& abRow, uint32_t nBits)
{
    C3DTexture t;
    std::vector<uint8_t> abSource(abRow);
    t.m_pbDensityTexels = abSource.data();
    t.m_vecDensityTexSize = {int(abRow.size()), 1, 1};
    C3DTexture::SSharedLowBitConvConsts o;
    o.nSegment = Kv::LowBitLayout::nSegmentLength(uint32_t(abRow.size()), nBits);
    o.nPackedRow = 2 * Kv::LowBitLayout::nRowTexels(uint32_t(abRow.size()), nBits);
    o.nLineSize = (2 * o.nPackedRow + 255) / 256 * 256;
    o.nEdgeOffset = 4 * o.nSegment;
    o.lnSourceLayer = abRow.size();
    o.lnDestinationLayer = o.nPackedRow;
    o.nPrecision = nBits;
    // The filler makes a byte that the task leaves unwritten show up in the comparison.
    std::vector<uint8_t> abOut(o.nPackedRow, 0xEE);
    o.pbDestination = abOut.data();
    EXPECT_TRUE(t.ConvertSlicesToLowBit(0, 1, &o));
    // The bytes belong to abSource, which is destroyed before t, so t must let go of them first.
    t.m_pbDensityTexels = nullptr;
    return abOut;
}

} // namespace

TEST(VolumeTextureLowBit, TenVoxelRowsPackToTheirBytes)
{
    const std::vector<uint8_t> abRow = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9};
    // 4 bits: c = 3, texels 0x147A 0x2580 0x3690, then the next segments' first voxels 0x47A0
    // and (voxel 4, voxel 2, voxel 5, voxel 8) 0x5369.
    EXPECT_EQ((std::vector<uint8_t>{0x7A, 0x14, 0x80, 0x25, 0x90, 0x36, 0xA0, 0x47, 0x69, 0x53}),
              abPackRow(abRow, 4));
    // 5 bits: c = 4, six texels.
    EXPECT_EQ((std::vector<uint8_t>{0xA6, 0x12, 0x2A, 0x23, 0x80, 0x33, 0x00, 0x44, 0xC0, 0x54, 0x20, 0x62}),
              abPackRow(abRow, 5));
    // Two more than c: 3 + 2 and 4 + 2.
    EXPECT_EQ(5u, Kv::LowBitLayout::nRowTexels(10, 4));
    EXPECT_EQ(6u, Kv::LowBitLayout::nRowTexels(10, 5));
}

// A built low-bit texture read by the shader's rule (texel x mod c, channel x / c) gives the
// dense 8-bit texture's top bits, and the two edge texels hold their neighbours.
TEST(VolumeTextureLowBit, ShaderRuleReadsBackTheTopBits)
{
    auto po = TextureFields::poGyroid();
    for (uint32_t nBits : {4u, 5u})
    {
        SCOPED_TRACE(nBits);
        C3DTexture tRef, t;
        for (C3DTexture* pt : {&tRef, &t})
        {
            pt->m_poDensityField = po;
            pt->m_eForcedDensityConfig = C3DTexture::nDenseConfig;
            pt->m_iState = 1;
        }
        ASSERT_TRUE(tRef.bBuild(2048, 8, 0, 0));
        ASSERT_TRUE(t.bBuild(2048, nBits, 0, 0));
        const uint32_t W = uint32_t(tRef.m_vecDensityTexSize.x);
        const uint32_t c = Kv::LowBitLayout::nSegmentLength(W, nBits);
        const uint32_t nTexels = c + 2;
        ASSERT_EQ(int(nTexels), t.m_vecDensityStorageSize.x);
        EXPECT_FLOAT_EQ(float(W) / float(c), t.m_fLowBitXScale);
        // Shrinks the x coordinate so that it spans the c regular texels and leaves out the two
        // edge texels.
        EXPECT_FLOAT_EQ(float(nTexels - 2) / float(nTexels), t.m_oConstants.fDensityXCoordPostScale);
        const uint32_t nMask = (1u << nBits) - 1;
        // Channel 0 sits in the highest bits. The shifts are 12, 8, 4, 0 at 4 bits and 11, 6, 1 at
        // 5 bits, which leaves bit 0 over.
        auto fnChannel = [&](const uint16_t* pRow, uint32_t i, uint32_t k)
        { return (pRow[i] >> (nBits == 4 ? 12 - 4 * k : 11 - 5 * k)) & nMask; };
        uint64_t nBad = 0;
        const uint32_t nRows = uint32_t(tRef.m_vecDensityTexSize.y * tRef.m_vecDensityTexSize.z);
        for (uint32_t r = 0; r < nRows; ++r)
        {
            const uint8_t* pbRef = tRef.m_pbDensityTexels + uint64_t(r) * W;
            const uint16_t* pRow = reinterpret_cast<const uint16_t*>(t.m_pbDensityTexels) + uint64_t(r) * nTexels;
            // Positions past the row read as 0, since the last segment may be only partly filled:
            // 10 voxels at 4 bits fill 3 + 3 + 3 + 1.
            auto fnTop = [&](uint32_t x) { return x < W ? uint32_t(pbRef[x]) >> (8 - nBits) : 0u; };
            for (uint32_t x = 0; x < W; ++x)
                nBad += fnChannel(pRow, x % c, x / c) != fnTop(x);
            for (uint32_t k = 0; k < Kv::LowBitLayout::nSegments(nBits); ++k)
            {
                // Texel c repeats the first voxel of the following segment.
                nBad += fnChannel(pRow, c, k) != fnTop((k + 1) * c);
                // Texel c + 1 repeats the last voxel of the preceding segment; segment 0 has none
                // and holds voxel c + 1 instead.
                nBad += fnChannel(pRow, c + 1, k) != (k == 0 ? fnTop(c + 1) : fnTop(k * c - 1));
            }
            // Three 5-bit channels use 15 bits, and the spare lowest bit must stay 0.
            if (nBits == 5)
                for (uint32_t i = 0; i < nTexels; ++i)
                    nBad += pRow[i] & 1;
        }
        EXPECT_EQ(0u, nBad);
    }
}
