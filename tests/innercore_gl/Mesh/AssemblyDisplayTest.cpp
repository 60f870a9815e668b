// Drawing assemblies into an offscreen framebuffer of a compatibility-profile context:
// shared GL objects, face culling by watertightness, and defect lines that land on their
// own solid's vertices.

#include "GeometryInstance/AssemblyInstance.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"

#include "../OffscreenFrame.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

constexpr int nFrameSize = 64;

// A flat solid in clip space (z = 0), its triangles listed as given.
std::shared_ptr<Kv::CSolid> poFlat(const std::vector<float>& aXY, const std::vector<uint32_t>& aTriangles,
                                   bool bWatertight)
{
    auto po = std::make_shared<Kv::CSolid>(0, 0);
    for (size_t i = 0; i < aXY.size(); i += 2)
        po->aVertices.insert(po->aVertices.end(), {aXY[i], aXY[i + 1], 0.0f});
    po->aTriangles = aTriangles;
    po->aTriangleInfos.resize(aTriangles.size() / 3);
    po->bWatertight = bWatertight;
    return po;
}

// A square over [x0, x1] x [y0, y1] wound clockwise as seen by the camera: a back face.
std::shared_ptr<Kv::CSolid> poBackFacingSquare(float x0, float x1, float y0, float y1, bool bWatertight)
{
    return poFlat({x0, y0, x1, y0, x1, y1, x0, y1}, {0, 2, 1, 0, 3, 2}, bWatertight);
}

class AssemblyDisplay : public OffscreenFrameTest
{
protected:
    void SetUp() override
    {
        StartFrame(nFrameSize,
                   "#version 120\n"
                   "attribute vec3 vecPosition;\n"
                   "void main() { gl_Position = vec4(vecPosition, 1.0); }\n",
                   "#version 120\n"
                   "uniform vec4 vec4FillColor;\n"
                   "void main() { gl_FragColor = vec4FillColor; }\n",
                   "vecPosition");
    }

    // Pixels of the colour in the left and the right half of the frame.
    std::pair<int, int> anCount(QRgb nColor)
    {
        const QImage oImage = m_poFrame->toImage();
        std::pair<int, int> an{0, 0};
        for (int y = 0; y < oImage.height(); ++y)
            for (int x = 0; x < oImage.width(); ++x)
                if ((oImage.pixel(x, y) & 0xFFFFFF) == (nColor & 0xFFFFFF))
                    (x < oImage.width() / 2 ? an.first : an.second) += 1;
        return an;
    }
};

} // namespace

TEST_F(AssemblyDisplay, InstancesShareOneSetOfObjects)
{
    Kv::CAssembly o;
    o.AddSolid(poBackFacingSquare(-1, 1, -1, 1, false));
    int iFirst = 0, iSecond = 0, iStranger = 0;
    o.CreateGLObjects(&iFirst);
    const QOpenGLBuffer* poBuffer = o.poGLVertexBuffer();
    ASSERT_TRUE(poBuffer);
    o.CreateGLObjects(&iSecond);
    EXPECT_EQ(o.poGLVertexBuffer(), poBuffer);
    EXPECT_EQ(o.nGLUserCount(), 2u);
    o.DestroyGLObjects(&iStranger);
    EXPECT_EQ(o.nGLUserCount(), 2u);
    o.DestroyGLObjects(&iFirst);
    EXPECT_EQ(o.poGLVertexBuffer(), poBuffer);
    o.DestroyGLObjects(&iSecond);
    EXPECT_FALSE(o.poGLVertexBuffer());

    // Null frees the objects whoever is registered; the next draw builds them again.
    o.CreateGLObjects(&iFirst);
    o.CreateGLObjects(&iSecond);
    o.DestroyGLObjects(nullptr);
    EXPECT_FALSE(o.poGLVertexBuffer());
    EXPECT_EQ(o.nGLUserCount(), 0u);
    m_poProgram->setUniformValue("vec4FillColor", 1.0f, 1.0f, 1.0f, 1.0f);
    Clear();
    o.Draw(&iFirst);
    EXPECT_TRUE(o.poGLVertexBuffer());
    EXPECT_GT(anCount(qRgb(255, 255, 255)).first, 0);
    o.DestroyGLObjects(nullptr);

    // An empty assembly draws nothing and makes no vertex array.
    Kv::CAssembly oEmpty;
    oEmpty.Draw(&iFirst);
    oEmpty.DestroyGLObjects(nullptr);
}

TEST_F(AssemblyDisplay, WatertightSolidsCullBackFaces)
{
    // Two back-facing squares: the left one watertight (culled), the right one open.
    Kv::CAssembly o;
    o.AddSolid(poBackFacingSquare(-0.9f, -0.1f, -0.5f, 0.5f, true));
    o.AddSolid(poBackFacingSquare(0.1f, 0.9f, -0.5f, 0.5f, false));
    int iUser = 0;
    m_poProgram->setUniformValue("vec4FillColor", 1.0f, 1.0f, 1.0f, 1.0f);
    Clear();
    m_poGL->glEnable(GL_CULL_FACE);
    o.Draw(&iUser);
    EXPECT_FALSE(m_poGL->glIsEnabled(GL_CULL_FACE));
    const auto an = anCount(qRgb(255, 255, 255));
    EXPECT_EQ(an.first, 0);
    EXPECT_GT(an.second, 100);
    EXPECT_EQ(m_poGL->glGetError(), GLenum(GL_NO_ERROR));
    o.DestroyGLObjects(&iUser);
}

TEST_F(AssemblyDisplay, DefectsLandOnTheirOwnSolid)
{
    // The first solid (left) has no defect lists; the second (right) is a lone triangle
    // with three boundary edges and one unfixed vertex.
    Kv::CAssembly o;
    o.AddSolid(poBackFacingSquare(-0.9f, -0.1f, -0.5f, 0.5f, true));
    auto poTriangle = poFlat({0.1f, -0.5f, 0.9f, -0.5f, 0.5f, 0.5f}, {0, 1, 2}, false);
    ASSERT_TRUE(poTriangle->EnforceManifoldness());
    ASSERT_EQ(poTriangle->aBoundaryEdges.size(), 3u);
    o.AddSolid(poTriangle);
    int iUser = 0;
    Clear();
    o.DrawErrors(&iUser, m_poProgram.get());
    const auto an = anCount(qRgb(0, 255, 0));
    EXPECT_EQ(an.first, 0);
    // Three edges of a triangle some 26 pixels wide.
    EXPECT_GT(an.second, 60);

    // Fixed and unfixed lists in their own colours.
    poTriangle->aFixedEdges = {Kv::CSolid::nEdgeKey(0, 1)};
    poTriangle->aUnfixedEdges = {Kv::CSolid::nEdgeKey(1, 2)};
    poTriangle->aBoundaryEdges.clear();
    poTriangle->aUnfixedVertices = {2};
    Clear();
    o.DrawErrors(&iUser, m_poProgram.get());
    EXPECT_GT(anCount(qRgb(255, 255, 0)).second, 15);
    EXPECT_GT(anCount(qRgb(255, 0, 0)).second, 15);
    EXPECT_EQ(anCount(qRgb(0, 255, 0)).second, 0);
    EXPECT_EQ(m_poGL->glGetError(), GLenum(GL_NO_ERROR));
    o.DestroyGLObjects(&iUser);
}

TEST_F(AssemblyDisplay, TwoInstancesOfOneAssemblyShareItsObjects)
{
    auto poAssembly = std::make_shared<Kv::CAssembly>();
    poAssembly->AddSolid(poBackFacingSquare(-1, 1, -1, 1, false));
    Kv::CAssemblyInstance oFirst(poAssembly), oSecond(poAssembly);
    oFirst.CreateGLObjects();
    const QOpenGLBuffer* poBuffer = poAssembly->poGLVertexBuffer();
    ASSERT_TRUE(poBuffer);
    oSecond.CreateGLObjects();
    EXPECT_EQ(poAssembly->poGLVertexBuffer(), poBuffer);
    EXPECT_EQ(poAssembly->nGLUserCount(), 2u);
    oFirst.DestroyGLObjects();
    EXPECT_EQ(poAssembly->poGLVertexBuffer(), poBuffer);
    // A refresh through either instance frees the shared objects for all.
    oSecond.RefreshGLObjects();
    EXPECT_FALSE(poAssembly->poGLVertexBuffer());
    EXPECT_EQ(poAssembly->nGLUserCount(), 0u);
}
