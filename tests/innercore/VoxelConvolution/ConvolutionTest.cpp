// The voxel convolution against a dense separable reference with zero padding beyond the data
// window, the filter choice, and the line kernels' stated cases.
#include "VoxelConvolution/ConvolutionBase.h"
#include "VoxelConvolution/LineFilters.h"

#include "DensityField/FieldAccessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace Kv;

namespace
{

// A convolution that only accumulates: the test reads the accumulation field itself.
class CAccumulateOnly final : public CConvolutionBase
{
public:
    bool bPostProcessBrick(const CDensityField::CBrick*, const TAccumulator::CBrick*,
                           CDensityField::CWriteAccessor&, uint32_t) override
    {
        return true;
    }
    // Box mode with five passes whatever the sigma.
    void ForceBoxes(float fSigma)
    {
        m_aKernel.clear();
        m_nPasses = 5;
        m_aBoxWidths.assign(5, 0);
        BoxBlurWidths(fSigma, 5, m_aBoxWidths.data(), nullptr);
    }
};

uint32_t nWide(unsigned short t)
{
    return (uint32_t(t) << 16) | ((t & 1) ? 0xFFFFu : 0u);
}

// A dense box of widened values with its origin, for the reference.
struct SDense
{
    TY3IntVector<int> vecMin, vecSize;
    std::vector<uint32_t> a;
    uint32_t& at(int x, int y, int z)
    {
        return a[size_t(x - vecMin.x) +
                 size_t(vecSize.x) * (size_t(y - vecMin.y) + size_t(vecSize.y) * size_t(z - vecMin.z))];
    }
};

// One filter step along an axis over the whole dense box, zeros beyond it.
void DenseLinePass(SDense& o, int iAxis, const CAccumulateOnly& oFilter, uint32_t nWidth)
{
    SDense oOut = o;
    const TY3IntVector<int> vecMax = o.vecMin + o.vecSize;
    const int n = o.vecSize[iAxis];
    std::vector<uint32_t> aLine(size_t(n), 0);
    TY3IntVector<int> v;
    const int b = (iAxis + 1) % 3, c = (iAxis + 2) % 3;
    for (v[c] = o.vecMin[c]; v[c] < vecMax[c]; ++v[c])
        for (v[b] = o.vecMin[b]; v[b] < vecMax[b]; ++v[b])
        {
            for (int i = 0; i < n; ++i)
            {
                TY3IntVector<int> p = v;
                p[iAxis] = o.vecMin[iAxis] + i;
                aLine[size_t(i)] = o.at(p.x, p.y, p.z);
            }
            for (int i = 0; i < n; ++i)
            {
                uint32_t nOut = 0;
                if (!oFilter.m_aKernel.empty())
                {
                    const int r = int(oFilter.m_aKernel.size()) / 2;
                    uint64_t A = 0;
                    for (int k = -r; k <= r; ++k)
                        if (i + k >= 0 && i + k < n)
                            A += uint64_t(uint32_t(oFilter.m_aKernel[size_t(k + r)])) * aLine[size_t(i + k)];
                    nOut = uint32_t(A >> 16);
                }
                else
                {
                    const int r = int(nWidth) / 2;
                    uint64_t S = 0;
                    for (int k = -r; k <= r; ++k)
                        if (i + k >= 0 && i + k < n)
                            S += aLine[size_t(i + k)];
                    const uint64_t s = (65536 + uint64_t(r)) / uint64_t(2 * r + 1);
                    nOut = uint32_t(std::min<uint64_t>((S * s + 32767) >> 16, 0xFFFFFFFFu));
                }
                TY3IntVector<int> p = v;
                p[iAxis] = o.vecMin[iAxis] + i;
                oOut.at(p.x, p.y, p.z) = nOut;
            }
        }
    o = std::move(oOut);
}

// The reference accumulation over the content box grown by a margin that the blur cannot
// cross; after each axis everything outside the window is dropped.
SDense oReference(const CDensityField& oField, const TYIntegerBox<int>& oContent,
                  const CAccumulateOnly& oFilter)
{
    SDense o;
    o.vecMin = oContent.vecMin - TY3IntVector<int>(24, 24, 24);
    o.vecSize = oContent.vecSize() + TY3IntVector<int>(48, 48, 48);
    o.a.assign(size_t(o.vecSize.x) * o.vecSize.y * o.vecSize.z, 0);
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    const TY3IntVector<int> vecMax = o.vecMin + o.vecSize;
    auto Crop = [&]
    {
        for (int z = o.vecMin.z; z < vecMax.z; ++z)
            for (int y = o.vecMin.y; y < vecMax.y; ++y)
                for (int x = o.vecMin.x; x < vecMax.x; ++x)
                    if (!oWindow.bContains({x, y, z}))
                        o.at(x, y, z) = 0;
    };
    for (int z = o.vecMin.z; z < vecMax.z; ++z)
        for (int y = o.vecMin.y; y < vecMax.y; ++y)
            for (int x = o.vecMin.x; x < vecMax.x; ++x)
                o.at(x, y, z) = oWindow.bContains({x, y, z}) ? nWide(oField.tGetValue({x, y, z})) : 0;
    for (int iAxis = 0; iAxis < 3; ++iAxis)
    {
        const size_t nPasses = oFilter.m_aKernel.empty() ? oFilter.m_nPasses : 1;
        for (size_t p = 0; p < nPasses; ++p)
            DenseLinePass(o, iAxis, oFilter, uint32_t(oFilter.m_aBoxWidths[p]));
        Crop();
    }
    return o;
}

// Random content in each box (values from the whole range and both halves), on a field of
// nBricksX x 1 x 1 bricks at 10 voxels per unit.
std::shared_ptr<CDensityField> poRandomField(int nBricksX, const std::vector<TYIntegerBox<int>>& aoBoxes,
                                             uint32_t nSeed)
{
    auto po = std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256 * nBricksX, 256, 256}),
                                              CVoxelSize(10.0f));
    po->Clear(0);
    std::mt19937 oRandom(nSeed);
    {
        CDensityField::CWriteAccessor oWrite(*po);
        for (const auto& o : aoBoxes)
            for (int z = o.vecMin.z; z < o.vecMax.z; ++z)
                for (int y = o.vecMin.y; y < o.vecMax.y; ++y)
                    for (int x = o.vecMin.x; x < o.vecMax.x; ++x)
                        oWrite.bSetValue({x, y, z},
                                         static_cast<unsigned short>(oRandom() % 3 ? oRandom() : 0xFFFF));
    }
    po->Simplify(nullptr, false);
    return po;
}

// Compares the content box grown by nMargin (where the reference domain holds all that reaches
// there: the blurs here reach less than 16 voxels).
void ExpectAccumulation(CAccumulateOnly& oFilter, const CDensityField& oField,
                        const TYIntegerBox<int>& oContent, int nMargin = 16)
{
    SDense o = oReference(oField, oContent, oFilter);
    const TY3IntVector<int> vecLow = oContent.vecMin - TY3IntVector<int>(nMargin, nMargin, nMargin);
    const TY3IntVector<int> vecHigh = oContent.vecMax + TY3IntVector<int>(nMargin, nMargin, nMargin);
    size_t nDiffer = 0;
    for (int z = vecLow.z; z < vecHigh.z; ++z)
        for (int y = vecLow.y; y < vecHigh.y; ++y)
            for (int x = vecLow.x; x < vecHigh.x; ++x)
            {
                if (!oField.oDataWindow().bContains({x, y, z}))
                    continue;
                const uint32_t nGot = oFilter.m_poAccumulator->tGetValue({x, y, z});
                if (nGot != o.at(x, y, z) && nDiffer++ < 5)
                    ADD_FAILURE() << "at " << x << " " << y << " " << z << ": " << nGot << " expected "
                                  << o.at(x, y, z);
            }
    EXPECT_EQ(0u, nDiffer);
}

} // namespace

TEST(Convolution, BoxWidthsAndKernelSizes)
{
    int32_t a[5];
    float fAchieved = 0;
    EXPECT_EQ(5u, BoxBlurWidths(2.5f, 5, a, &fAchieved));
    EXPECT_EQ(std::vector<int32_t>({3, 3, 3, 5, 5}), std::vector<int32_t>(a, a + 5));
    EXPECT_NEAR(std::sqrt((3 * 9 + 2 * 25 - 5) / 12.0), fAchieved, 1e-6);
    // Sigma -> kernel size; above 2.2 box mode; below 1 the identity.
    const std::pair<float, size_t> aSizes[] = {{0.5f, 3}, {0.8f, 3},  {1.0f, 7},  {1.39f, 7},
                                               {1.4f, 9}, {1.8f, 11}, {2.2f, 11}, {2.21f, 0}};
    for (const auto& [f, n] : aSizes)
    {
        CAccumulateOnly o;
        o.SetRadius(f, 5);
        EXPECT_EQ(n, o.m_aKernel.size()) << f;
        if (n)
        {
            EXPECT_EQ(1, o.m_aBoxWidths[0]);
        }
        EXPECT_EQ(f >= 1.0f, o.bHasFilter()) << f;
        if (!o.m_aKernel.empty())
        {
            int64_t nSum = 0;
            for (int32_t w : o.m_aKernel)
                nSum += w;
            EXPECT_EQ(65536, nSum);
        }
    }
    // The line kernels' own cases: width 1 copies, width 3 of a constant v gives (65535 v + 32767) >> 16.
    std::vector<uint32_t> aSrc(16 * 8, 0xFFFFFFFFu), aDst(16 * 8);
    BoxBlurLine(aDst.data(), aSrc.data(), 8, 1);
    EXPECT_EQ(aSrc, aDst);
    BoxBlurLine(aDst.data(), aSrc.data(), 8, 3);
    EXPECT_EQ(0xFFFEFFFFu, aDst[40]);
}

TEST(Convolution, AgainstDenseSeparableReference)
{
    // A blob at the window's low corner, one across a brick border, one at the high ends, and a
    // thin full slab whose surface lies on a grain border.
    const std::vector<TYIntegerBox<int>> aoBlobs = {TYIntegerBox<int>({0, 3, 0}, {19, 30, 21}),
                                                    TYIntegerBox<int>({240, 100, 120}, {275, 131, 140}),
                                                    TYIntegerBox<int>({490, 237, 200}, {512, 256, 256})};
    auto poField = poRandomField(2, aoBlobs, 11);
    for (const float fSigma : {0.5f, 1.2f, 2.2f, 2.21f, 4.0f})
        for (const bool bBoxes : {false, true})
        {
            SCOPED_TRACE(std::string("sigma ") + std::to_string(fSigma) + (bBoxes ? " boxes" : " kernel"));
            CAccumulateOnly oFilter;
            oFilter.SetRadius(fSigma, 5);
            if (bBoxes)
                oFilter.ForceBoxes(fSigma);
            auto poResult = std::make_shared<CDensityField>(poField->oDataWindow(), poField->oVoxelSize());
            ASSERT_TRUE(oFilter.bConvolve(poField, poResult, nullptr));
            if (!oFilter.bHasFilter())
            {
                // Nothing to blur: the result is a copy.
                EXPECT_EQ(poField->strContentHash(), oFilter.m_poResult->strContentHash());
                continue;
            }
            for (const auto& o : aoBlobs)
                ExpectAccumulation(oFilter, *poField, o);
            ASSERT_FALSE(::testing::Test::HasFailure());
        }
}

TEST(Convolution, SurfaceOnAGrainBorderAndEmptyField)
{
    // A full slab x in [96, 128): its far surface lies on a grain border.
    auto poSlab =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(10.0f));
    poSlab->Clear(0);
    {
        CDensityField::CWriteAccessor oWrite(*poSlab);
        std::vector<unsigned short> aRow(32, 0xFFFF);
        for (int z = 100; z < 116; ++z)
            for (int y = 120; y < 140; ++y)
                oWrite.bSetRow({96, y, z}, 32, aRow.data());
    }
    poSlab->Simplify(nullptr, false);
    for (const float fSigma : {2.0f, 3.0f})
    {
        CAccumulateOnly oFilter;
        oFilter.SetRadius(fSigma, 5);
        auto poResult = std::make_shared<CDensityField>(poSlab->oDataWindow(), poSlab->oVoxelSize());
        ASSERT_TRUE(oFilter.bConvolve(poSlab, poResult, nullptr));
        ExpectAccumulation(oFilter, *poSlab, TYIntegerBox<int>({96, 120, 100}, {128, 140, 116}));
        // Alike on both sides of the slab's centre plane.
        for (int d = 0; d < 12; ++d)
            EXPECT_EQ(oFilter.m_poAccumulator->tGetValue({111 - d, 130, 108}),
                      oFilter.m_poAccumulator->tGetValue({112 + d, 130, 108}))
                << d;
    }
    // All zero stays all zero, its accumulation grains constant.
    auto poEmpty =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(10.0f));
    poEmpty->Clear(0);
    CAccumulateOnly oFilter;
    oFilter.SetRadius(3.0f, 5);
    ASSERT_TRUE(oFilter.bConvolve(
        poEmpty, std::make_shared<CDensityField>(poEmpty->oDataWindow(), poEmpty->oVoxelSize()), nullptr));
    const auto& oBrick = oFilter.m_poAccumulator->oBrick(0);
    for (uint32_t g = 0; g < 4096; ++g)
        ASSERT_FALSE(oBrick.oGrain(g).bHasData()) << g;
    EXPECT_EQ(0u, oBrick.oGrain(0).tConstant());
}

TEST(Convolution, FullBlockBlursAlikeAtBothEnds)
{
    auto poFull =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(10.0f));
    poFull->Clear(0xFFFF);
    poFull->SetBorderValue(0);
    poFull->Simplify(nullptr, false);
    for (const float fSigma : {1.5f, 4.0f})
    {
        CAccumulateOnly oFilter;
        oFilter.SetRadius(fSigma, 5);
        ASSERT_TRUE(oFilter.bConvolve(
            poFull, std::make_shared<CDensityField>(poFull->oDataWindow(), poFull->oVoxelSize()), nullptr));
        const CConvolutionBase::TAccumulator& o = *oFilter.m_poAccumulator;
        // Falls off towards both ends of every axis alike (the axes differ only by the order in
        // which their passes round); the middle stays nearly full.
        for (int d = 0; d < 20; ++d)
        {
            EXPECT_EQ(o.tGetValue({d, 128, 128}), o.tGetValue({255 - d, 128, 128})) << d;
            EXPECT_EQ(o.tGetValue({128, d, 128}), o.tGetValue({128, 255 - d, 128})) << d;
            EXPECT_EQ(o.tGetValue({128, 128, d}), o.tGetValue({128, 128, 255 - d})) << d;
            EXPECT_NEAR(double(o.tGetValue({d, 128, 128})), double(o.tGetValue({128, 128, d})), 64.0) << d;
        }
        EXPECT_LT(o.tGetValue({0, 128, 128}), 0xC0000000u);
        EXPECT_GT(o.tGetValue({0, 128, 128}), 0x40000000u);
        EXPECT_GT(o.tGetValue({128, 128, 128}), 0xFFE00000u);
        // And it matches the dense reference near a corner.
        ExpectAccumulation(oFilter, *poFull, TYIntegerBox<int>({0, 0, 0}, {8, 8, 8}), 0);
    }
}
