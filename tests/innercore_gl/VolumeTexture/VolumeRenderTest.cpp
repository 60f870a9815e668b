// The visibility pass of volume textures against a ray cast on the CPU: the same camera's
// rays through the field's trilinear 0x8000 level give the covered pixels and the surface
// points the pass writes.

#include "../../innercore/VolumeTexture/TextureFields.h"
#include "../OffscreenFrame.h"

#include "Viewport/Camera.h"
#include "Viewport/TriangleBatch.h"
#include "VolumeTexture/3DTexture.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using Kv::C3DTexture;

namespace
{

// Side of the square frame in pixels. Check casts a reference ray for each pixel, so its cost
// grows with the square of this.
constexpr int nVolumeFrame = 72;

// The field's density at a world point, trilinear over voxel centres at (v + 0.5) / V, 0..1.
float fTrilinear(const Kv::CDensityField& oField, float fVoxelsPerUnit, const TY3Vector<float>& p)
{
    float u[3];
    int i[3];
    for (int a = 0; a < 3; ++a)
    {
        // The half shift makes i the voxel centre at or below the point: with 8 voxels per unit,
        // 1.0 gives f = 7.5, so voxels 7 and 8 weigh one half each. floor is needed below zero,
        // where a cast alone would round -0.3 to 0 and leave a negative weight.
        const float f = p[a] * fVoxelsPerUnit - 0.5f;
        i[a] = int(std::floor(f));
        u[a] = f - float(i[a]);
    }
    float fSum = 0;
    for (int k = 0; k < 8; ++k)
    {
        // The bits of k pick the corner, so k = 5 is the neighbour one up in x and z. The eight
        // weights add up to 1.
        const int dx = k & 1, dy = (k >> 1) & 1, dz = (k >> 2) & 1;
        const float w = (dx ? u[0] : 1 - u[0]) * (dy ? u[1] : 1 - u[1]) * (dz ? u[2] : 1 - u[2]);
        fSum += w * float(oField.tGetValue({i[0] + dx, i[1] + dy, i[2] + dz})) / 65535.0f;
    }
    return fSum;
}

// The first point of the ray inside the box where the density reaches one half.
std::optional<TY3Vector<float>> oCast(const Kv::CDensityField& oField, float V, const TYRay<float>& oRay,
                                      const TY3Vector<float>& vecLow, const TY3Vector<float>& vecHigh)
{
    // Clips the ray to the box axis by axis. t counts in lengths of vecDirection, so 0..1 runs
    // from the origin to the tip of that vector and nothing beyond is searched.
    float t0 = 0, t1 = 1;
    for (int a = 0; a < 3; ++a)
    {
        const float o = oRay.vecOrigin[a], d = oRay.vecDirection[a];
        // A ray parallel to this pair of faces would divide by zero. It misses if it starts
        // outside them; otherwise this axis sets no limit.
        if (std::fabs(d) < 1e-12f)
        {
            if (o < vecLow[a] || o > vecHigh[a])
                return std::nullopt;
            continue;
        }
        float ta = (vecLow[a] - o) / d, tb = (vecHigh[a] - o) / d;
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (t0 >= t1)
        return std::nullopt;
    const float fLength = oRay.vecDirection.rLength();
    // A distance becomes a step in t by dividing by the direction's length: V = 2 and length 10
    // give 0.0025, which is 0.025 units along the ray.
    const float fStep = 0.05f / V / fLength; // a twentieth of a voxel
    const auto fnAt = [&](float t) { return fTrilinear(oField, V, oRay.vecOrigin + oRay.vecDirection * t); };
    float tPrev = t0;
    // A ray that enters the box in dense matter hits at the box face itself. This gives the
    // reference points on the cut when Check lowers the box to the splitting plane.
    if (fnAt(t0) >= 0.5f)
        return oRay.vecOrigin + oRay.vecDirection * t0;
    for (float t = t0 + fStep; t <= t1; t += fStep)
    {
        if (fnAt(t) < 0.5f)
        {
            tPrev = t;
            continue;
        }
        // The density is below one half at a and at least one half at b, and each halving keeps it
        // so. Returning b therefore gives a point on the dense side.
        float a = tPrev, b = t;
        for (int k = 0; k < 20; ++k)
        {
            const float m = 0.5f * (a + b);
            (fnAt(m) >= 0.5f ? b : a) = m;
        }
        return oRay.vecOrigin + oRay.vecDirection * b;
    }
    return std::nullopt;
}

struct SCase
{
    const char* szName;
    uint32_t nPrecision;
    uint32_t eForced; // 9 dense, else the block configuration
    bool bSplit;
};

class VolumeRender : public OffscreenFrameTest
{
protected:
    // Check needs the context and m_poGL from this, but draws into a float framebuffer of its own,
    // not into m_poFrame.
    void SetUp() override
    {
        StartFrame(nVolumeFrame, "#version 330\nvoid main() { gl_Position = vec4(0.0); }\n",
                   "#version 330\nout vec4 c;\nvoid main() { c = vec4(0.0); }\n");
    }

    // Renders the visibility pass and compares it with the ray cast.
    // dAllowed: the share of covered pixels that may differ, for fields with sheets thinner
    // than the slice spacing, which slices can step over or graze where a ray finds them.
    void Check(const std::shared_ptr<Kv::CDensityField>& poField, const SCase& c, double dAllowed = 0)
    {
        SCOPED_TRACE(c.szName);
        C3DTexture t;
        t.m_poDensityField = poField;
        t.m_eForcedDensityConfig = c.eForced;
        t.m_bDiscardMode = c.bSplit;
        t.m_iState = 1;
        ASSERT_TRUE(t.bBuild(2048, c.nPrecision, 0, 0));
        // Makes sure the forced configuration took effect, so that a case tests the storage its
        // name tells of.
        ASSERT_EQ(t.m_bDensityCompressed, c.eForced != C3DTexture::nDenseConfig);
        ASSERT_TRUE(t.bUploadTextures());
        EXPECT_FALSE(t.bReleaseTextures(false)); // nothing bound yet
        ASSERT_TRUE(t.bCreateShaders());
        EXPECT_FALSE(t.bCreateShaders());
        // Half way along z, the same plane as fPlane below. Cases without bSplit set it too and
        // are still compared with the uncut box.
        t.m_fSplitFraction = 0.5f;
        t.m_iSplitMode = 2;
        ASSERT_TRUE(t.bBindTextures(6, 0));

        // The density box is kept in voxels: a minimum of 4 and a size of 32 at V = 8 span 0.5 to
        // 4.5 units.
        const float V = t.m_fDensityVoxelsPerUnit;
        TY3Vector<float> vecLow, vecHigh;
        for (int a = 0; a < 3; ++a)
        {
            vecLow[a] = float(t.m_vecDensityBoxMin[a]) / V;
            vecHigh[a] = float(t.m_vecDensityBoxMin[a] + t.m_vecDensitySize[a]) / V;
        }
        const float fPlane = 0.5f * (vecLow.z + vecHigh.z);
        // The part below the plane is what stays. The camera is aimed after this, so it frames the
        // remaining half.
        if (c.bSplit)
            vecHigh.z = fPlane;
        Kv::CCamera oCamera;
        oCamera.SetViewport(nVolumeFrame, nVolumeFrame, 45, -20, 20);
        oCamera.SetTarget((vecLow + vecHigh) * 0.5f, true);
        oCamera.SetRotation(-35, 25, true);
        oCamera.SetDistance(2.2f * (vecHigh - vecLow).rLength(), true);

        // The pass writes positions as colours. Float channels keep them precise enough to compare
        // within a voxel, where 8-bit ones would clamp and round them.
        QOpenGLFramebufferObject oFrame(nVolumeFrame, nVolumeFrame, QOpenGLFramebufferObject::Depth, GL_TEXTURE_2D,
                                        GL_RGBA32F);
        ASSERT_TRUE(oFrame.bind());
        m_poGL->glViewport(0, 0, nVolumeFrame, nVolumeFrame);
        // Zero alpha marks a pixel as not drawn when the frame is evaluated below.
        m_poGL->glClearColor(0, 0, 0, 0);
        m_poGL->glClearDepthf(1);
        m_poGL->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_poGL->glEnable(GL_DEPTH_TEST);
        m_poGL->glDepthFunc(GL_LESS);
        m_poGL->glDisable(GL_BLEND);
        m_poGL->glDisable(GL_CULL_FACE);
        Kv::CTriangleBatch oBatch(100000, 1);
        ASSERT_TRUE(t.bRender(oCamera, &oBatch, false));
        EXPECT_GT(oBatch.lnDrawCount(), 0);
        std::vector<float> afPixels(size_t(nVolumeFrame) * nVolumeFrame * 4);
        // Reads the bound framebuffer, so it has to come before release(). Rows arrive bottom
        // first, which is why r counts upwards in the loops below.
        m_poGL->glReadPixels(0, 0, nVolumeFrame, nVolumeFrame, GL_RGBA, GL_FLOAT, afPixels.data());
        m_poGL->glDisable(GL_DEPTH_TEST);
        oFrame.release();
        EXPECT_TRUE(t.bReleaseTextures(false));

        // The reference: rays through the centres of the pixels the rasteriser shades.
        const int N = nVolumeFrame;
        std::vector<std::optional<TY3Vector<float>>> aoReference(size_t(N) * N);
        for (int r = 0; r < N; ++r)
            for (int x = 0; x < N; ++x)
            {
                const float fNdcX = (2.0f * float(x) + 1) / float(N) - 1;
                const float fNdcY = (2.0f * float(r) + 1) / float(N) - 1;
                // Maps -1..1 onto 0..N-1 with y pointing down: pixel 0 has its centre at -0.986
                // and is passed as 0.49, not 0.5.
                const TYRay<float> oRay = oCamera.oScreenRay((fNdcX + 1) * float(N - 1) / 2,
                                                             (1 - fNdcY) * float(N - 1) / 2);
                aoReference[size_t(r) * N + x] = oCast(*poField, V, oRay, vecLow, vecHigh);
            }
        const auto bCovered = [&](int x, int r) { return aoReference[size_t(r) * N + x].has_value(); };
        // True where a neighbour differs in coverage. On the silhouette, rounding alone can decide
        // whether a pixel is drawn, so the comparison leaves these out. Clamping makes pixels
        // beyond the frame count as its border pixels.
        const auto bRim = [&](int x, int r)
        {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int xx = std::clamp(x + dx, 0, N - 1), rr = std::clamp(r + dy, 0, N - 1);
                    if (bCovered(xx, rr) != bCovered(x, r))
                        return true;
                }
            return false;
        };
        int nCovered = 0, nMaskErrors = 0, nDepthErrors = 0, nOnPlane = 0;
        float fWorst = 0;
        for (int r = 0; r < N; ++r)
            for (int x = 0; x < N; ++x)
            {
                const float* p = &afPixels[(size_t(r) * N + x) * 4];
                const bool bDrawn = p[3] > 0.5f;
                // Counted before the rim is left out, so the allowed share refers to the whole
                // silhouette.
                nCovered += bCovered(x, r);
                if (bRim(x, r))
                    continue;
                if (bDrawn != bCovered(x, r))
                {
                    ++nMaskErrors;
                    continue;
                }
                if (!bDrawn)
                    continue;
                TY3Vector<float> w;
                // Brings the written colour back to world units.
                for (int a = 0; a < 3; ++a)
                    w[a] = p[a] * t.m_vecWorldScale[a] + t.m_vecWorldOffset[a];
                // Only pixels both drawn and covered get here, so the optional holds a point. The
                // distance is in voxels.
                const float fError = (w - *aoReference[size_t(r) * N + x]).rLength() * V;
                fWorst = std::max(fWorst, fError);
                nDepthErrors += fError >= 1.0f;
                if (c.bSplit)
                {
                    EXPECT_LE(w.z, fPlane + 0.5f / V);
                    nOnPlane += std::fabs(w.z - fPlane) < 0.5f / V;
                }
            }
        // Without this an empty picture and an empty reference would agree. At 72 pixels a side
        // more than 259 must be covered.
        EXPECT_GT(nCovered, N * N / 20);
        // With dAllowed 0 not one pixel may differ; with 0.02 and 1000 covered pixels up to 20
        // may.
        EXPECT_LE(nMaskErrors, int(dAllowed * nCovered));
        EXPECT_LE(nDepthErrors, int(dAllowed * nCovered)) << "worst " << fWorst << " voxels";
        if (c.bSplit)
        {
            // Shows that the cut face is really in view: more than 103 pixels must lie within half
            // a voxel of the plane.
            EXPECT_GT(nOnPlane, N * N / 50);
        }
        // HasFailure looks at the whole test, so after one failing case the later ones print their
        // figures too.
        if (HasFailure())
            std::printf("%s: covered %d, mask errors %d, depth errors %d, worst %.2f voxels\n", c.szName, nCovered,
                        nMaskErrors, nDepthErrors, double(fWorst));
    }
};

} // namespace

TEST_F(VolumeRender, SphereAndGyroidMatchTheRayCast)
{
    auto poSphere = ShapeFields::poField({{0, 0, 0}, {40, 40, 40}});
    ShapeFields::AddSphere(*poSphere, 19, 21, 20, 14);
    poSphere->Simplify(nullptr, false);
    const auto poGyroid = TextureFields::poGyroid();
    const SCase aCases[] = {
        {"precision 8 dense", 8, C3DTexture::nDenseConfig, false},
        {"precision 8 compressed", 8, 1, false},
        {"precision 5 dense", 5, C3DTexture::nDenseConfig, false},
        {"precision 5 compressed", 5, 4, false},
        {"precision 4 dense", 4, C3DTexture::nDenseConfig, false},
        {"precision 4 compressed", 4, 8, false},
    };
    // A failed ASSERT inside Check leaves only that call, so the remaining cases still run. The
    // gyroid alone gets an allowance, for its thin sheets.
    for (const SCase& c : aCases)
    {
        Check(poSphere, c);
        Check(poGyroid, c, 0.02);
    }
}

TEST_F(VolumeRender, TheSplittingPlaneCutsAtItsPosition)
{
    auto poSphere = ShapeFields::poField({{0, 0, 0}, {40, 40, 40}});
    ShapeFields::AddSphere(*poSphere, 19, 21, 20, 14);
    poSphere->Simplify(nullptr, false);
    for (const SCase& c : {SCase{"split dense", 8, C3DTexture::nDenseConfig, true},
                           SCase{"split compressed", 8, 1, true}})
        Check(poSphere, c);
}

// Runs without the fixture, so no context is started, and the object has nothing built when
// binding and uploading are expected to refuse. The property calls probe the limits: 10 and 5 pass
// where 11 and 6 are refused, and equal first values clear the quality flag.
TEST(VolumeRenderSettings, RenderingPropertiesAndStates)
{
    C3DTexture t;
    EXPECT_FALSE(t.bSetRenderingProperties(2, 3, 1)); // fast above normal
    EXPECT_TRUE(t.bSetRenderingProperties(10, 1, 5));
    EXPECT_FLOAT_EQ(t.m_fQualityRatio, 9);
    EXPECT_TRUE(t.m_bQualityFlag);
    EXPECT_TRUE(t.bSetRenderingProperties(2, 2, 1));
    EXPECT_FALSE(t.m_bQualityFlag);
    EXPECT_FALSE(t.bSetRenderingProperties(11, 2, 1));
    EXPECT_FALSE(t.bSetRenderingProperties(2, 2, 6));
    // Binding before an upload fails.
    EXPECT_FALSE(t.bBindTextures(6, 0));
    EXPECT_FALSE(t.bUploadTextures());
}
