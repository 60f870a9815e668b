// Drawing instances into an offscreen framebuffer: the matrices the instances set place
// their content where the camera sees it, and the GL objects of shared content live as long
// as some instance uses them.

#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "LatticeInstance/Lattice.h"
#include "LatticeInstance/OrientedPointCloud.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Viewport/Camera.h"

#include "../OffscreenFrame.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Kv;

namespace
{

// Odd, so that the frame's centre, 65 / 2 = 32.5, is the centre of pixel 32; with an even size it
// would fall on the border between two pixels.
constexpr int nFrameSize = 65;

class InstanceDisplay : public OffscreenFrameTest
{
protected:
    void SetUp() override
    {
        // Red is 1 on whatever is drawn, which is what aLit() looks for; green carries the size of
        // the normal's z, so a test can tell whether normals arrive.
        StartFrame(nFrameSize,
                   "#version 120\n"
                   "attribute vec4 vec4InVertex;\n"
                   "attribute vec4 vec4InNormal;\n"
                   "uniform mat4 mat4ObjectToScreen;\n"
                   "varying vec3 vecNormal;\n"
                   "void main() { vecNormal = vec4InNormal.xyz;\n"
                   "  gl_Position = mat4ObjectToScreen * vec4(vec4InVertex.xyz, 1.0); }\n",
                   "#version 120\n"
                   "varying vec3 vecNormal;\n"
                   "void main() { gl_FragColor = vec4(1.0, abs(vecNormal.z), 0.0, 1.0); }\n");
        // A skip or a failed assertion in StartFrame() returns only from that function, so SetUp()
        // has to stop here itself before it uses the GL functions.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Also leaves black as the clear colour, on which the bare glClear() between two draws
        // relies.
        Clear();
        // Straight down the Z axis onto the origin.
        m_oCamera.SetViewport(nFrameSize, nFrameSize, 45, -200, 200);
        m_oCamera.SetRotation(0, 0, true);
        m_oCamera.SetTarget(TY3Vector<float>(0, 0, 0), true);
        m_oCamera.SetDistance(100, true);
    }

    // The lit pixels, in image coordinates (y down).
    std::vector<QPoint> aLit()
    {
        const QImage oImage = m_poFrame->toImage();
        std::vector<QPoint> a;
        for (int y = 0; y < oImage.height(); ++y)
            for (int x = 0; x < oImage.width(); ++x)
                if (qRed(oImage.pixel(x, y)) > 128)
                    a.push_back({x, y});
        return a;
    }

    CCamera m_oCamera;
};

} // namespace

TEST_F(InstanceDisplay, PointCloudLandsWhereTheDisplayMatrixPutsIt)
{
    // One point at the camera's target with its normal along z: it has to light the centre pixel,
    // and abs(1) gives full green.
    auto poCloud = std::make_shared<COrientedPointCloud>();
    poCloud->m_aPoints.push_back({TY3Vector<float>(0, 0, 0), TY3Vector<float>(0, 0, 1), 0});
    COrientedPointCloudInstance o(poCloud);
    o.Draw(m_oCamera, m_poProgram.get(), nullptr, {}, false);
    auto a = aLit();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], QPoint(32, 32));
    EXPECT_EQ(qGreen(m_poFrame->toImage().pixel(a[0])), 255); // the normal reached the shader

    // A post offset to +x moves the point right on screen; only the display matrix has it.
    m_poGL->glClear(GL_COLOR_BUFFER_BIT);
    o.SetPostOffset(TY3Vector<float>(20, 0, 0), 0);
    o.Draw(m_oCamera, m_poProgram.get(), nullptr, {}, false);
    // The frame was cleared before this draw, or the first point's pixel would still be lit and
    // the count would be 2.
    a = aLit();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_GT(a[0].x(), 32);
    EXPECT_EQ(a[0].y(), 32);
    o.DestroyGLObjects();
}

TEST_F(InstanceDisplay, SharedContentKeepsItsObjectsWhileUsed)
{
    auto poCloud = std::make_shared<COrientedPointCloud>();
    poCloud->m_aPoints.push_back({TY3Vector<float>(0, 0, 0), TY3Vector<float>(0, 0, 1), 0});
    COrientedPointCloudInstance a(poCloud), b(poCloud);
    a.CreateGLObjects();
    b.CreateGLObjects();
    EXPECT_TRUE(poCloud->bHasGLObjects());
    EXPECT_EQ(poCloud->nGLUserCount(), 2u);
    // Users go 2, 1, 0: the objects survive the first release and go with the second.
    a.DestroyGLObjects();
    EXPECT_TRUE(poCloud->bHasGLObjects());
    b.DestroyGLObjects();
    EXPECT_FALSE(poCloud->bHasGLObjects());
    // Only a is registered at this point, yet refreshing through b, which has already left, frees
    // a's objects too.
    a.CreateGLObjects();
    b.RefreshGLObjects(); // drops every user's objects
    EXPECT_FALSE(poCloud->bHasGLObjects());

    auto poLattice = CLattice::poTestLattice();
    CLatticeInstance l1(poLattice), l2(poLattice);
    l1.CreateGLObjects();
    l2.CreateGLObjects();
    // A second creation by the same instance registers no further user: the count stays 2, not 3.
    l1.CreateGLObjects();
    EXPECT_EQ(poLattice->nGLUserCount(), 2u);
    l1.DestroyGLObjects();
    EXPECT_EQ(poLattice->nGLUserCount(), 1u);
    l2.RefreshGLObjects();
    EXPECT_EQ(poLattice->nGLUserCount(), 0u);

    auto poAssembly = std::make_shared<CAssembly>();
    auto poSolid = std::make_shared<CSolid>(0, 0);
    poSolid->aVertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    poSolid->aTriangles = {0, 1, 2};
    poSolid->aTriangleInfos.resize(1);
    poAssembly->AddSolid(poSolid);
    CAssemblyInstance s1(poAssembly), s2(poAssembly);
    s1.CreateGLObjects();
    s2.CreateGLObjects();
    EXPECT_EQ(poAssembly->nGLUserCount(), 2u);
    s1.DestroyGLObjects();
    // The assembly is asked for its vertex buffer instead: still there while s2 is registered,
    // null after the last user leaves.
    EXPECT_TRUE(poAssembly->poGLVertexBuffer());
    s2.DestroyGLObjects();
    EXPECT_FALSE(poAssembly->poGLVertexBuffer());
}
