/*
 * Draws the small orientation view: three coloured axes, optionally a cube at their origin, and a
 * letter beyond each axis end. The XML attributes set colours, font and cube once, at
 * construction; afterwards Orbit and SetRotation turn the element's own camera and Tick advances
 * its animation. Paint sets that camera's projection from the rectangle, draws axes and cube
 * through one shader program and one vertex stream, and then places the letters with the same
 * matrices. Lengths derive from the smaller side of the rectangle, so the picture scales with the
 * element. The program is built at the first Paint and again after ReleaseGLResources.
 */
#include "ProjectDisplay/CoordinateSystem.h"

#include "ColorSet.h"
#include "GLGuards.h"
#include "Runtime/FatalGPUError.h"
#include "Style/FontSet.h"
#include "Viewport/GLMatrix.h"
#include "Viewport/ShaderFiles.h"

#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QVector4D>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Kv
{

namespace
{

QVector4D oColor(const TYColor<float>& c)
{
    return {c.r, c.g, c.b, c.a};
}

} // namespace

std::shared_ptr<YElement> CCoordinateSystem::CFactory::poCreateElement(QXmlStreamReader& oReader,
                                                                       YElement* poParent)
{
    if (!bIsOwnTag(oReader))
        return nullptr;
    return poBuild(oReader, poParent,
                   [](YElement* po, const QXmlStreamAttributes& o)
                   { return std::make_shared<CCoordinateSystem>(po, o); });
}

CCoordinateSystem::CCoordinateSystem(YElement* poParent, const QXmlStreamAttributes& oAttributes)
    : YElement(poParent, oAttributes)
{
    m_oCamera.SetTarget(m_vecOrigin, true);
    m_oCamera.SetSavedDefaultTarget(m_vecOrigin);
    const auto clrParsed = [](const QXmlStreamAttribute& o, const TYColor<float>& clr)
    { return YColorSet::clrParse(YColorSet::oGlobalPalette(), o.value().toString(), clr); };
    // Names are matched case-sensitively here, unlike the display's own attributes; an unknown
    // name is skipped.
    for (const QXmlStreamAttribute& o : oAttributes)
    {
        const QStringView str = o.name();
        if (str == QLatin1String("drawCube"))
            m_bDrawCube = o.value() != QLatin1String("false");
        else if (str == QLatin1String("cubeColorFill"))
            m_clrCubeFill = clrParsed(o, m_clrCubeFill);
        else if (str == QLatin1String("cubeColorOutline"))
            m_clrCubeOutline = clrParsed(o, m_clrCubeOutline);
        else if (str == QLatin1String("colorX"))
            m_clrAxisX = clrParsed(o, m_clrAxisX);
        else if (str == QLatin1String("colorY"))
            m_clrAxisY = clrParsed(o, m_clrAxisY);
        else if (str == QLatin1String("colorZ"))
            m_clrAxisZ = clrParsed(o, m_clrAxisZ);
        else if (str == QLatin1String("font"))
            m_pxFont = poFontSet(o.value().toString());
    }
    // Set after the loop because drawCube may stand anywhere among the attributes. With the cube
    // its edge is half the axis length, without it the factor 0 lets the axes start at the origin.
    m_fCubeFactor = m_bDrawCube ? 0.5f : 0.0f;
}

CCoordinateSystem::~CCoordinateSystem()
{
    delete m_poProgram;
}

void CCoordinateSystem::ReleaseGLResources()
{
    delete m_poProgram;
    // The null pointer makes the next Paint build the program again and keeps the destructor from
    // deleting it twice.
    m_poProgram = nullptr;
    m_oStream.Release();
}

void CCoordinateSystem::Tick(float fSeconds)
{
    if (m_oCamera.bAnimate(fSeconds))
        RequestRepaint();
}

void CCoordinateSystem::Orbit(int iDx, int iDy)
{
    m_oCamera.Orbit(iDx, iDy);
    // Decided from the goal, the pose the camera is heading for, so the blend does not wait for
    // the turn: a goal of -3 degrees gives the orthographic view, -90 perspective.
    m_oCamera.SetPerspective(bPerspectiveAt(m_oCamera.m_oGoal.rotationX), false);
    RequestRepaint();
}

void CCoordinateSystem::SetRotation(float fRotationX, float fRotationZ)
{
    m_oCamera.SetRotation(fRotationX, fRotationZ, false);
    m_oCamera.SetPerspective(bPerspectiveAt(fRotationX), false);
}

int CCoordinateSystem::iAxisLength(const TYElementRect& rect)
{
    return std::min(iYRectHeight(rect), iYRectWidth(rect));
}

void CCoordinateSystem::SetProjectionFor(const TYElementRect& rect)
{
    // The same 45 as the display's FitProjection passes, but with fixed limits where that one
    // derives them from the print volume.
    m_oCamera.SetViewport(unsigned(iYRectWidth(rect)), unsigned(iYRectHeight(rect)), 45.0f, -500.0f, 500.0f);
}

// Uses the camera as it stands, so SetProjectionFor and UpdateMatrices come first, as in Paint.
std::array<TYElementPoint, 3> CCoordinateSystem::aLabelPositions(const TYElementRect& rect, float fFontSize)
{
    const float m = float(iAxisLength(rect));
    std::array<TYElementPoint, 3> a;
    for (int k = 0; k < 3; ++k)
    {
        TY3Vector<float> p = m_vecOrigin;
        // Moves along one axis only: with an axis length of 80 and a font size of 12 the letter is
        // anchored at 3 * 12 + 80 = 116.
        p[k] += 3 * fFontSize + m;
        const TY3Vector<float> s = m_oCamera.vecWorldToScreen(p);
        // The projected point is relative to the rectangle, hence the added corner. A tenth of the
        // font size is added before the cast cuts the fraction: 50.3 + 1.2 gives 51.
        a[size_t(k)] = {rect.vecMin.x + int(double(s.x) + 0.1 * double(fFontSize)),
                        rect.vecMin.y + int(double(s.y) + 0.1 * double(fFontSize))};
    }
    return a;
}

// The cube of edge e at the origin: filled faces, then its outline. The program is bound.
void CCoordinateSystem::DrawCube(float e)
{
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    std::vector<float> af;
    const TY3Vector<float>& o = m_vecOrigin;
    const auto Put = [&](float x, float y, float z) { af.insert(af.end(), {o.x + x, o.y + y, o.z + z}); };
    {
        m_poProgram->setUniformValue("vec4FillColor", oColor(m_clrCubeFill));
        const YGLDisableCapability oBlend(GL_BLEND);
        const YGLDisableCapability oOffset(GL_POLYGON_OFFSET_FILL);
        poGL->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Pushes the faces slightly back in depth; otherwise the outline, which lies exactly on
        // their edges, would fight with them when depth testing is on.
        poGL->glPolygonOffset(1, 1);
        const float aFaces[6][4][3] = {
            {{0, 0, e}, {0, 0, 0}, {e, 0, e}, {e, 0, 0}}, {{e, 0, 0}, {0, 0, 0}, {e, e, 0}, {0, e, 0}},
            {{0, e, 0}, {0, e, e}, {0, 0, 0}, {0, 0, e}}, {{0, e, 0}, {0, e, e}, {e, e, 0}, {e, e, e}},
            {{e, e, 0}, {e, e, e}, {e, 0, 0}, {e, 0, e}}, {{e, 0, e}, {0, 0, e}, {e, e, e}, {0, e, e}},
        };
        // One strip of four vertices per face, each with its own draw, since a joined strip would
        // add triangles between the faces.
        for (const auto& aFace : aFaces)
        {
            af.clear();
            for (const auto& v : aFace)
                Put(v[0], v[1], v[2]);
            m_oStream.Draw(GL_TRIANGLE_STRIP, af, 3);
        }
    }
    m_poProgram->setUniformValue("vec4FillColor", oColor(m_clrCubeOutline));
    const YGLDisableCapability oBlend(GL_BLEND);
    const YGLDisableCapability oSmooth(GL_LINE_SMOOTH);
    // The buffer still holds the last face. The outline collects 12 edges, 24 vertices, for a
    // single draw.
    af.clear();
    // The first corner is repeated at the end so that edge k can run from k to k + 1 without
    // wrapping.
    const float aSquare[5][2] = {{0, 0}, {e, 0}, {e, e}, {0, e}, {0, 0}};
    for (const float z : {0.0f, e})
        for (int k = 0; k < 4; ++k)
        {
            Put(aSquare[k][0], aSquare[k][1], z);
            Put(aSquare[k + 1][0], aSquare[k + 1][1], z);
        }
    for (int k = 0; k < 4; ++k)
    {
        Put(aSquare[k][0], aSquare[k][1], 0);
        Put(aSquare[k][0], aSquare[k][1], e);
    }
    m_oStream.Draw(GL_LINES, af, 3);
}

void CCoordinateSystem::Paint(const TYElementRect& rect)
{
    if (!m_poProgram)
    {
        // Built here and not in the constructor because it needs a current GL context.
        m_poProgram = new QOpenGLShaderProgram();
        if (!bYBuildShaderProgram(*m_poProgram, "m_poWidgetProgram", QStringLiteral("VS_WorldPos.glsl"),
                                  QStringLiteral("FS_Fill.glsl")))
            YFatalGPUError();
    }
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    const float s = fUIScale();
    // Element coordinates grow downwards, GL's upwards, so heights are measured from the root's
    // lower edge. With a root bottom of 600, a rectangle from y 500 to 580 and a scale of 1.5,
    // iBottom is 30 and iTop 150.
    const float B = poRoot() ? float(poRoot()->oRect().vecMax.y) : float(rect.vecMax.y);
    const auto iNear = [](float f) { return int(std::floor(f + 0.5f)); };
    const int iLeft = iNear(float(rect.vecMin.x) * s), iRight = iNear(float(rect.vecMax.x) * s);
    const int iBottom = iNear((B - float(rect.vecMax.y)) * s), iTop = iNear((B - float(rect.vecMin.y)) * s);
    const float m = float(iAxisLength(rect));
    // The axes run from e to m, so they begin at the cube's faces and not inside it: for m = 80
    // with the cube, from 40 to 80.
    const float e = m * m_fCubeFactor;

    // The axes, the cube and the letters all project with this paint's camera: letters placed
    // with the projection of an earlier paint would trail the axes while the view turns.
    SetProjectionFor(rect);
    m_oCamera.UpdateMatrices();

    // The scissor may still cut at an element painted before this one.
    PrepareClip(rect);
    GLint aiViewport[4];
    poGL->glGetIntegerv(GL_VIEWPORT, aiViewport);
    poGL->glViewport(iLeft, iBottom, iRight - iLeft, iTop - iBottom);
    // Only an opaque fill needs depth testing to hide its rear faces; with a translucent one they
    // are meant to show through.
    if (m_clrCubeFill.a == 1.0f)
        poGL->glEnable(GL_DEPTH_TEST);
    {
        const YGLReleaseProgram oProgram(m_poProgram);
        m_poProgram->setUniformValue("mat4ObjectToWorld", QMatrix4x4());
        m_poProgram->setUniformValue("mat4ObjectToScreen", oYGLMatrix(m_oCamera.m_matWorldToClip));
        std::vector<float> af;
        {
            const YGLDisableCapability oBlend(GL_BLEND);
            const YGLDisableCapability oSmooth(GL_LINE_SMOOTH);
            poGL->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            const TYColor<float>* apclr[3] = {&m_clrAxisX, &m_clrAxisY, &m_clrAxisZ};
            for (int k = 0; k < 3; ++k)
            {
                m_poProgram->setUniformValue("vec4FillColor", oColor(*apclr[k]));
                TY3Vector<float> a = m_vecOrigin, b = m_vecOrigin;
                a[k] += e;
                b[k] += m;
                af = {a.x, a.y, a.z, b.x, b.y, b.z};
                m_oStream.Draw(GL_LINES, af, 3);
            }
        }
        if (m_bDrawCube)
            DrawCube(e);
    }
    // The letters are positioned in the whole element space, not in this rectangle, so the earlier
    // viewport must be back before DrawText.
    poGL->glViewport(aiViewport[0], aiViewport[1], aiViewport[2], aiViewport[3]);
    poGL->glDisable(GL_DEPTH_TEST);

    if (!m_pxFont)
        return;
    const std::array<TYElementPoint, 3> aPositions = aLabelPositions(rect, m_pxFont->m_fSize);
    const char* const aszLetters[3] = {"X", "Y", "Z"};
    const TYColor<float>* apclr[3] = {&m_clrAxisX, &m_clrAxisY, &m_clrAxisZ};
    for (int k = 0; k < 3; ++k)
        DrawText(*m_pxFont, QString::fromLatin1(aszLetters[k]), aPositions[size_t(k)], *apclr[k], 2, 3);
}

} // namespace Kv
