// The streaming triangle batch: draws when full and on flush, and stops when its buffer
// cannot be mapped.

#include "Viewport/GeometryStreamer.h"
#include "Viewport/TriangleBatch.h"

#include "../OffscreenFrame.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

static_assert(std::is_same_v<Kv::CGeometryStreamer, Kv::CTriangleBatch>);

namespace
{

constexpr int nBatchFrame = 32;

// n triangles of zero area, except that triangle iLeft lies in the left half of the frame
// and triangle iRight in the right half (-1 for none).
std::vector<float> afTriangles(int n, int iLeft, int iRight)
{
    std::vector<float> af(size_t(n) * 9, 0.0f);
    auto fnSet = [&](int i, float fSide)
    {
        const float a[9] = {fSide, -1, 0, 0, -1, 0, fSide, 1, 0};
        std::copy(a, a + 9, &af[size_t(i) * 9]);
    };
    if (iLeft >= 0)
        fnSet(iLeft, -1.0f);
    if (iRight >= 0)
        fnSet(iRight, 1.0f);
    return af;
}

int s_iMapsAllowed = 0;

class TriangleBatch : public OffscreenFrameTest
{
protected:
    void SetUp() override
    {
        StartFrame(nBatchFrame,
                   "#version 330\n"
                   "layout(location = 0) in vec3 vecPosition;\n"
                   "void main() { gl_Position = vec4(vecPosition, 1.0); }\n",
                   "#version 330\n"
                   "out vec4 vec4Color;\n"
                   "void main() { vec4Color = vec4(1.0); }\n");
    }

    // Lit pixels in the left and right halves.
    std::pair<int, int> anLit()
    {
        const QImage oImage = m_poFrame->toImage();
        std::pair<int, int> an{0, 0};
        for (int y = 0; y < oImage.height(); ++y)
            for (int x = 0; x < oImage.width(); ++x)
                if (qRed(oImage.pixel(x, y)) > 128)
                    (x < nBatchFrame / 2 ? an.first : an.second)++;
        return an;
    }
};

} // namespace

TEST_F(TriangleBatch, DrawsWhenFullAndLeavesTheRestForFlush)
{
    Clear();
    Kv::CTriangleBatch oBatch(100000, 1);
    EXPECT_EQ(oBatch.iTag(), 1);
    // Nothing streamed: the buffer is made and mapped, and nothing is drawn.
    oBatch.AddTriangles(nullptr, 0);
    oBatch.Flush();
    EXPECT_EQ(oBatch.lnDrawCount(), 0);

    // The right half comes in the first full buffer, the left half among the last 50000.
    const std::vector<float> af = afTriangles(250000, 249999, 7);
    oBatch.AddTriangles(af.data(), 250000);
    EXPECT_EQ(oBatch.lnDrawCount(), 2);
    EXPECT_EQ(anLit().first, 0);
    EXPECT_GT(anLit().second, nBatchFrame * nBatchFrame / 8);
    oBatch.Flush();
    EXPECT_EQ(oBatch.lnDrawCount(), 3);
    EXPECT_GT(anLit().first, nBatchFrame * nBatchFrame / 8);
    oBatch.Flush();
    EXPECT_EQ(oBatch.lnDrawCount(), 3);
}

TEST_F(TriangleBatch, AFailedMapEndsTheStream)
{
    Clear();
    s_iMapsAllowed = 1;
    const Kv::CTriangleBatch::FMapGate pfnPrevious = Kv::CTriangleBatch::pfnSetMapGate([] { return s_iMapsAllowed-- > 0; });
    {
        Kv::CTriangleBatch oBatch(1000, 0);
        const std::vector<float> af = afTriangles(2500, 2400, 3);
        oBatch.AddTriangles(af.data(), 2500); // returns: the second map fails
        EXPECT_EQ(oBatch.lnDrawCount(), 1);
        oBatch.AddTriangles(af.data(), 10);
        oBatch.Flush();
        EXPECT_EQ(oBatch.lnDrawCount(), 1);
        EXPECT_EQ(anLit().first, 0);
        EXPECT_GT(anLit().second, 0);
    }
    Kv::CTriangleBatch::pfnSetMapGate(pfnPrevious);
}
