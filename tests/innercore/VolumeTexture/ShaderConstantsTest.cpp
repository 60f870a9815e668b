#include "TextureFields.h"

#include "VolumeTexture/3DTexture.h"

#include <gtest/gtest.h>

#include <cmath>

using Kv::C3DTexture;

namespace
{

std::unique_ptr<C3DTexture> poBuilt(std::shared_ptr<Kv::CDensityField> po, uint32_t eForced, uint32_t nBits)
{
    auto pt = std::make_unique<C3DTexture>();
    pt->m_poDensityField = std::move(po);
    pt->m_eForcedDensityConfig = eForced;
    pt->m_iState = 1;
    EXPECT_TRUE(pt->bBuild(2048, nBits, 0, 0));
    return pt;
}

// The texture coordinate of a voxel centre on one axis, as a shader derives it from a world
// position with the model scale and offset.
float fModelCoordinate(const C3DTexture& t, int a, int i)
{
    const float fWorld = (float(i) + 0.5f) / t.m_fDensityVoxelsPerUnit;
    return fWorld * t.m_oConstants.vec3DensityModelScale[a] + t.m_oConstants.vec3DensityModelOffset[a];
}

} // namespace

// Sampling a dense texture at the coordinates the constants give (half a texel in, scaled back
// from voxels per texel) reaches each voxel's own texel; at 4 and 5 bits the x coordinate runs
// over segments: its whole part picks the channel, its fraction the texel.
TEST(VolumeTextureConstants, DenseCoordinatesReachEachVoxel)
{
    auto po = TextureFields::poGyroid();
    for (uint32_t nBits : {8u, 5u, 4u})
    {
        SCOPED_TRACE(nBits);
        auto pt = poBuilt(po, C3DTexture::nDenseConfig, nBits);
        const auto& c = pt->m_oConstants;
        EXPECT_EQ(0.0f, c.fDiscardLevel);
        const auto W = pt->m_vecDensityTexSize;
        uint64_t nBad = 0;
        const TYIntegerBox<int> oBox = po->oBoundingBox();
        for (int z = oBox.vecMin.z; z < oBox.vecMax.z; z += 3)
            for (int y = oBox.vecMin.y; y < oBox.vecMax.y; y += 2)
                for (int x = oBox.vecMin.x; x < oBox.vecMax.x; ++x)
                {
                    const int ty = int(std::floor(fModelCoordinate(*pt, 1, y) * float(W.y)));
                    const int tz = int(std::floor(fModelCoordinate(*pt, 2, z) * float(W.z)));
                    const float fx = fModelCoordinate(*pt, 0, x);
                    uint32_t nValue;
                    if (nBits == 8)
                        nValue = pt->m_pbDensityTexels[int(std::floor(fx * float(W.x))) +
                                                       uint64_t(W.x) * (ty + uint64_t(W.y) * tz)];
                    else
                    {
                        const int k = int(std::floor(fx));
                        const int T = pt->m_vecDensityStorageSize.x;
                        const float fTexel = (fx - float(k)) * c.fDensityXCoordPostScale * float(T);
                        const uint16_t* pRow = reinterpret_cast<const uint16_t*>(pt->m_pbDensityTexels) +
                                               uint64_t(T) * (ty + uint64_t(W.y) * tz);
                        const uint32_t nShift = nBits == 4 ? 12 - 4 * k : 11 - 5 * k;
                        nValue = ((pRow[int(std::floor(fTexel))] >> nShift) & ((1u << nBits) - 1)) << (8 - nBits);
                    }
                    nBad += nValue != (TextureFields::nHigh(*po, x, y, z) & (0xFF00u >> nBits));
                }
        EXPECT_EQ(0u, nBad);
    }
}

// Through the map: the block is the whole part of coordinate times map size, and the atlas
// texel is slot byte / 255 times the position scale plus the offset plus the fraction times
// the block scale.
TEST(VolumeTextureConstants, AtlasCoordinatesReachEachVoxel)
{
    auto po = TextureFields::poSphereShell(7, 3, -5, 30, 6);
    for (uint32_t k : {1u, 4u, 8u})
    {
        SCOPED_TRACE(k);
        auto pt = poBuilt(po, k, 8);
        const auto& c = pt->m_oConstants;
        EXPECT_EQ(0.75f, c.fDiscardLevel);
        const auto M = pt->m_vecDensityMapSize;
        const auto S = pt->m_vecDensityTexSize;
        EXPECT_FLOAT_EQ(1.0f / float(M.x), c.vec3RcpDensityBlockCount.x);
        uint64_t nBad = 0, nOwn = 0;
        const TYIntegerBox<int> oBox = po->oBoundingBox();
        for (int z = oBox.vecMin.z; z < oBox.vecMax.z; z += 2)
            for (int y = oBox.vecMin.y; y < oBox.vecMax.y; y += 2)
                for (int x = oBox.vecMin.x; x < oBox.vecMax.x; ++x)
                {
                    const int ai[3] = {x, y, z};
                    int aBlock[3];
                    float afFrac[3];
                    for (int a = 0; a < 3; ++a)
                    {
                        const float f = fModelCoordinate(*pt, a, ai[a]) * c.vec3DensityBlockCount[a];
                        aBlock[a] = int(std::floor(f));
                        afFrac[a] = f - float(aBlock[a]);
                    }
                    const uint32_t e = pt->m_pnDensityMap[aBlock[0] + uint64_t(M.x) * (aBlock[1] + uint64_t(M.y) * aBlock[2])];
                    if ((e >> 24) != 0xFF)
                        continue;
                    ++nOwn;
                    int aTexel[3];
                    for (int a = 0; a < 3; ++a)
                    {
                        const float fSlot = float((e >> (8 * a)) & 255) / 255.0f;
                        const float f = fSlot * c.vec3DensityPosScale[a] + c.vec3DensityBConvOffset[a] +
                                        afFrac[a] * c.vec3DensityBConvScale[a];
                        aTexel[a] = int(std::floor(f * float(S[a])));
                    }
                    nBad += pt->m_pbDensityTexels[aTexel[0] + uint64_t(S.x) * (aTexel[1] + uint64_t(S.y) * aTexel[2])] !=
                            TextureFields::nHigh(*po, x, y, z);
                }
        EXPECT_GT(nOwn, 1000u);
        EXPECT_EQ(0u, nBad);
    }
}
