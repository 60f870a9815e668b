// The lattice display: beams tessellated into strips and discs within their vertex budget,
// node spheres, chunks, buffers shared by instances, and a rendered image of two beams
// against their silhouette computed here.

#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"

#include "../OffscreenFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <random>

using namespace Kv;

namespace
{

using V3 = TY3Vector<float>;

constexpr int nLatticeFrame = 64;

std::shared_ptr<CLattice> poBeams(std::initializer_list<CLattice::SBeam> aBeams,
                                  std::initializer_list<V3> aNodes)
{
    auto po = std::make_shared<CLattice>();
    for (const V3& v : aNodes)
        po->AddNode(v, 0.5f);
    po->m_aBeams = aBeams;
    return po;
}

CLattice::SBeam oBeam(uint32_t a, uint32_t b, float ra, float rb, bool bRoundA, bool bRoundB)
{
    CLattice::SBeam o;
    o.nStartNode = a;
    o.nEndNode = b;
    o.fStartRadius = ra;
    o.fEndRadius = rb;
    o.bStartRounded = bRoundA;
    o.bEndRounded = bRoundB;
    return o;
}

class LatticeDisplayGL : public OffscreenFrameTest
{
protected:
    void SetUp() override
    {
        // Straight down z, one unit per pixel, the origin at the frame's centre.
        StartFrame(nLatticeFrame,
                   "#version 120\n"
                   "attribute vec4 vec4InVertex;\n"
                   "void main() { gl_Position = vec4(vec4InVertex.xy / 32.0, 0.0, 1.0); }\n",
                   "#version 120\n"
                   "void main() { gl_FragColor = vec4(1.0); }\n");
        if (IsSkipped() || HasFatalFailure())
            return;
        m_poGL->glDisable(GL_CULL_FACE);
        m_poGL->glDisable(GL_DEPTH_TEST);
        Clear();
    }
    bool bLit(const QImage& o, int x, int y) const { return qRed(o.pixel(x, y)) > 128; }
};

std::vector<V3> aVerticesOf(const CLattice& o, size_t nChunk = 0)
{
    const std::vector<float> af = o.afGLVertices(nChunk);
    std::vector<V3> a;
    for (size_t i = 0; i + 2 < af.size(); i += 3)
        a.emplace_back(af[i], af[i + 1], af[i + 2]);
    return a;
}

} // namespace

TEST_F(LatticeDisplayGL, BeamKindsTakeTheirStripsAndDiscs)
{
    struct SCase
    {
        const char* szKind;
        std::shared_ptr<CLattice> po;
        std::vector<int32_t> anCounts;
    };
    const std::vector<int32_t> anRoundCylinder = {16, 34, 34, 34, 34, 34, 34, 34, 16};
    SCase aCases[] = {
        {"flat cylinder",
         poBeams({oBeam(0, 1, 1, 1, false, false)}, {V3(0, 0, 0), V3(10, 0, 0)}),
         {16, 34, 16}},
        // Three rings on either cap: 270 vertices.
        {"rounded cylinder", poBeams({oBeam(0, 1, 1, 1, true, true)}, {V3(0, 0, 0), V3(10, 0, 0)}),
         anRoundCylinder},
        // The large rounded end holds the small one: its sphere alone, 236 vertices.
        {"contained small end",
         poBeams({oBeam(0, 1, 1, 5, true, true)}, {V3(0, 0, 0), V3(0, 0, 2)}),
         {16, 34, 34, 34, 34, 34, 34, 16}},
        // A flat large end without tangent circle: a frustum between the end discs.
        {"flat large end",
         poBeams({oBeam(0, 1, 0.5f, 5, true, false)}, {V3(0, 0, 0), V3(0, 0, 1)}),
         {16, 34, 34, 34, 34, 16}},
        // Zero beam radii take the nodes' (0.5).
        {"node radii", poBeams({oBeam(0, 1, 0, 0, false, false)}, {V3(0, 0, 0), V3(0, 3, 0)}), {16, 34, 16}},
    };
    for (SCase& c : aCases)
    {
        CLatticeInstance o(c.po);
        o.CreateGLObjects();
        ASSERT_TRUE(c.po->bHasGLObjects()) << c.szKind;
        EXPECT_EQ(c.po->nGLDrawMode(), uint32_t(GL_TRIANGLE_STRIP));
        EXPECT_EQ(c.po->anGLDrawCounts(), c.anCounts) << c.szKind;
        EXPECT_EQ(aVerticesOf(*c.po).size(), size_t(std::accumulate(c.anCounts.begin(), c.anCounts.end(), 0)))
            << c.szKind;
        o.DestroyGLObjects();
        EXPECT_FALSE(c.po->bHasGLObjects());
    }

    // The contained end's sphere: every vertex on the large sphere.
    auto po = poBeams({oBeam(0, 1, 1, 5, true, true)}, {V3(0, 0, 0), V3(0, 0, 2)});
    CLatticeInstance o(po);
    o.CreateGLObjects();
    for (const V3& v : aVerticesOf(*po))
        ASSERT_NEAR((v - V3(0, 0, 2)).rLength(), 5, 1e-4f);
    o.DestroyGLObjects();
}

TEST_F(LatticeDisplayGL, CoincidentEndsUseTheZAxis)
{
    auto po = poBeams({oBeam(0, 1, 2, 2, false, false)}, {V3(1, 2, 3), V3(1, 2, 3)});
    CLatticeInstance o(po);
    o.CreateGLObjects();
    ASSERT_EQ(po->anGLDrawCounts(), (std::vector<int32_t>{16, 34, 16}));
    // Every vertex on the circle of radius 2 about the z axis through the node.
    for (const V3& v : aVerticesOf(*po))
    {
        ASSERT_NEAR(v.z, 3, 1e-5f);
        ASSERT_NEAR(std::hypot(v.x - 1, v.y - 2), 2, 1e-5f);
    }
    o.DestroyGLObjects();
}

TEST_F(LatticeDisplayGL, NoBeamStaysWithinItsBudgetOrOffItsEnds)
{
    std::mt19937 oRandom(7);
    std::uniform_real_distribution<float> oPos(-5, 5), oRadius(0.01f, 6);
    for (int i = 0; i < 300; ++i)
    {
        const V3 a(oPos(oRandom), oPos(oRandom), oPos(oRandom));
        const V3 b = i % 10 == 0 ? a : V3(oPos(oRandom), oPos(oRandom), oPos(oRandom));
        const float ra = oRadius(oRandom), rb = i % 7 == 0 ? ra : oRadius(oRandom);
        auto po = poBeams({oBeam(0, 1, ra, rb, i % 2 == 0, i % 3 == 0)}, {a, b});
        CLatticeInstance o(po);
        o.CreateGLObjects();
        const std::vector<int32_t> an = po->anGLDrawCounts();
        ASSERT_LE(std::accumulate(an.begin(), an.end(), 0), int(CLattice::nGLBeamVertices)) << i;
        // Nothing reaches beyond the two end spheres' hull.
        for (const V3& v : aVerticesOf(*po))
        {
            const V3 d = b - a;
            const float t =
                d.rLengthSqr() > 0 ? std::clamp((v - a).rDot(d) / d.rLengthSqr(), 0.0f, 1.0f) : 0.0f;
            ASSERT_LE((v - (a + d * t)).rLength(), std::max(ra, rb) * 1.0001f + 1e-4f) << i;
        }
        o.DestroyGLObjects();
    }
}

TEST_F(LatticeDisplayGL, NodesAloneAreSpheresUntilABeamComes)
{
    auto po = std::make_shared<CLattice>();
    po->AddNode(V3(1, 2, 3), 1.5f);
    CLatticeInstance o(po);
    o.CreateGLObjects();
    EXPECT_EQ(po->nGLDrawMode(), uint32_t(GL_TRIANGLES));
    EXPECT_EQ(po->anGLDrawCounts(), std::vector<int32_t>{960});
    const std::vector<V3> a = aVerticesOf(*po);
    ASSERT_EQ(a.size(), 960u);
    for (const V3& v : a)
        ASSERT_NEAR((v - V3(1, 2, 3)).rLength(), 1.5f, 1e-5f);
    // The icosahedron's twenty faces, each split into sixteen triangles of positive area.
    for (size_t i = 0; i < a.size(); i += 3)
        ASSERT_GT((a[i + 1] - a[i]).vecCross(a[i + 2] - a[i]).rLength(), 1e-3f) << i;

    // With a beam the whole lattice is drawn as beams; the nodes are no spheres any more.
    po->AddNode(V3(5, 2, 3), 1.5f);
    po->m_aBeams.push_back(oBeam(0, 1, 1, 1, false, false));
    o.RefreshGLObjects();
    o.CreateGLObjects();
    EXPECT_EQ(po->nGLDrawMode(), uint32_t(GL_TRIANGLE_STRIP));
    EXPECT_EQ(po->anGLDrawCounts(), (std::vector<int32_t>{16, 34, 16}));
    o.DestroyGLObjects();
}

TEST_F(LatticeDisplayGL, InstancesShareTheBuffersAndChunksSplitTheBeams)
{
    auto po = poBeams(
        {oBeam(0, 1, 1, 1, false, false), oBeam(1, 2, 1, 1, false, false), oBeam(2, 3, 1, 1, false, false)},
        {V3(0, 0, 0), V3(10, 0, 0), V3(10, 10, 0), V3(0, 10, 0)});
    po->m_nGLBeamsPerChunk = 2;
    CLatticeInstance a(po), b(po);
    a.CreateGLObjects();
    b.CreateGLObjects();
    EXPECT_EQ(po->nGLUserCount(), 2u);
    EXPECT_EQ(po->nGLChunkCount(), 2u);
    EXPECT_EQ(aVerticesOf(*po, 0).size(), 132u);
    EXPECT_EQ(aVerticesOf(*po, 1).size(), 66u);
    a.DestroyGLObjects();
    ASSERT_TRUE(po->bHasGLObjects());
    // What is left draws as before.
    po->Draw(&b, m_poProgram.get());
    const QImage oImage = m_poFrame->toImage();
    EXPECT_TRUE(bLit(oImage, 32 + 5, 32));      // the first beam, (5, 0)
    EXPECT_TRUE(bLit(oImage, 32 + 5, 31 - 10)); // the third, (5, 10)
    b.DestroyGLObjects();
    EXPECT_FALSE(po->bHasGLObjects());
    EXPECT_EQ(po->nGLChunkCount(), 0u);
}

TEST_F(LatticeDisplayGL, TwoBeamsRenderTheirSilhouette)
{
    // A rounded beam of radius 4 along y = -10 and a flat one of radius 3 along y = 12;
    // seen from above, a stadium and a rectangle.
    auto po = poBeams({oBeam(0, 1, 4, 4, true, true), oBeam(2, 3, 3, 3, false, false)},
                      {V3(-20, -10, 0), V3(20, -10, 0), V3(-15, 12, 0), V3(15, 12, 0)});
    // Signed distance to the silhouette (negative inside).
    const auto fDistance = [](float x, float y)
    {
        const float fStadium = std::hypot(x - std::clamp(x, -20.0f, 20.0f), y + 10) - 4;
        const float dx = std::fabs(x) - 15, dy = std::fabs(y - 12) - 3;
        const float fBox =
            std::max(dx, dy) < 0 ? std::max(dx, dy) : std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
        return std::min(fStadium, fBox);
    };
    for (const uint32_t nPerChunk : {CLattice::nGLMaxBeamsPerChunk, 1u})
    {
        Clear();
        po->m_nGLBeamsPerChunk = nPerChunk;
        CLatticeInstance o(po);
        o.CreateGLObjects();
        po->Draw(&o, m_poProgram.get());
        const QImage oImage = m_poFrame->toImage();
        // Away from the outline by more than the polygon's sag and a pixel, the pixel agrees.
        const float fTolerance = 4 * (1 - std::cos(float(M_PI) / 8)) + 0.75f;
        int nInside = 0, nWrong = 0;
        for (int py = 0; py < nLatticeFrame; ++py)
            for (int px = 0; px < nLatticeFrame; ++px)
            {
                const float x = float(px) + 0.5f - 32, y = 32 - (float(py) + 0.5f);
                const float d = fDistance(x, y);
                if (std::fabs(d) <= fTolerance)
                    continue;
                nInside += d < 0;
                nWrong += (d < 0) != bLit(oImage, px, py);
            }
        EXPECT_EQ(nWrong, 0) << nPerChunk;
        EXPECT_GT(nInside, 300);
        o.DestroyGLObjects();
    }
}
