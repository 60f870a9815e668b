// What the display draws over the lit scene: a pending capture first, then mesh errors, the
// build volume (walls, plate grid or dots, out-of-bounds report), the side indicators, the
// splitting plane, the rotation gizmo and the image plane.

#include "GLGuards.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryInstance.h"
#include "GeometryInstance/OperandQueries.h"
#include "Project/PrinterProfile.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/BuildVolume.h"
#include "ProjectDisplay/DisplayCallbacks.h"
#include "ProjectDisplay/ImageWidget.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "Runtime/Environment.h"
#include "Runtime/LogFile.h"
#include "Runtime/ValueText.h"
#include "Runtime/Variable.h"
#include "Viewport/GLMatrix.h"

#include <QImage>
#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QVector4D>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Kv
{

namespace
{

// Draws the lines, fills and tools that lie over the lit scene, in the fixed order set by
// DrawOverlays. One copy of the camera, m_oOverlayCamera, serves the frame, and m_poFillProgram is
// the program the steps expect to find bound, so a step that binds another binds it again at its
// end. Grid lines and dots are kept in vertex buffers and uploaded when their geometry changes,
// while indicators and the splitting plane are streamed at each draw. A current GL context is
// needed throughout.
void SetUniforms(QOpenGLShaderProgram& o, const CCamera& oCamera, const TYColor<float>& clr)
{
    oCamera.UpdateMatrices();
    o.setUniformValue("mat4ObjectToWorld", QMatrix4x4());
    o.setUniformValue("mat4ObjectToScreen", oYGLMatrix(oCamera.m_matWorldToClip));
    o.setUniformValue("vec4FillColor", QVector4D(clr.r, clr.g, clr.b, clr.a));
}

// Packs the points without gaps, as the stream expects for three floats a vertex: two points give
// six floats.
std::vector<float> afFlat(const TY3Vector<float>* pvec, size_t n)
{
    std::vector<float> af;
    af.reserve(n * 3);
    for (size_t i = 0; i < n; ++i)
        af.insert(af.end(), {pvec[i].x, pvec[i].y, pvec[i].z});
    return af;
}

} // namespace

TYElementPoint CProjectDisplay::vecLocalPointer() const
{
    TYElementPoint p = oInput().vecPointer;
    if (poParent())
        p = poParent()->AbsoluteToLocal(p);
    // The rectangle is given in the parent's coordinates, so the pointer is brought there first
    // and the corner is then taken off: a pointer at x 150 over a rectangle starting at 100 gives
    // 50.
    return {p.x - oRect().vecMin.x, p.y - oRect().vecMin.y};
}

void CProjectDisplay::DrawOverlays()
{
    // A capture is taken before any overlay is drawn, so none of them gets into it, and it is
    // served even when there is no fill program.
    ServePendingCapture();
    if (!m_poFillProgram)
        return;
    // One copy for the whole frame keeps the overlays in line with each other even if the
    // project's camera is set meanwhile.
    m_oOverlayCamera = oProjectView().oCamera();
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    {
        // The guards live until the end of this block, so their cleanup has run before the tools
        // paint.
        const YGLReleaseProgram oProgram(m_poFillProgram);
        const YGLDisableCapability oDepth(GL_DEPTH_TEST);
        const YGLDisableCapability oSmooth(GL_LINE_SMOOTH);
        const YGLDisableCapability oBlend(GL_BLEND);
        poGL->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        poGL->glLineWidth(2);
        // Drawing starts with GL_ALWAYS, so depth does not hide the mesh errors; the grid and the
        // splitting plane set GL_LEQUAL for themselves.
        poGL->glDepthFunc(GL_ALWAYS);

        const std::shared_ptr<YVariable> poErrors =
            YEnvironment::oGlobal().poVariable(QStringLiteral("ProjectDisplay.ShowErrors"), true);
        if (poErrors && bYBoolFromString(poErrors->strValue(), false))
        {
            const auto poPreviews = oProjectView().poReadPreviews(__FILE__, __LINE__);
            for (const std::shared_ptr<CGeometryInstance>& po : poPreviews->aPreviewGeometry())
                if (po)
                    po->DrawErrors(m_oOverlayCamera, m_poFillProgram);
        }
        if (m_bDrawGrid)
        {
            DrawBuildVolume();
            // All fills come before all outlines, so that no fill is drawn over the outline of a
            // neighbouring side.
            for (int k = 0; k < 4; ++k)
                if (m_abIndicatorFill[size_t(k)])
                    DrawIndicatorFill(k, m_aclrIndicatorFill[size_t(k)]);
            for (int k = 0; k < 4; ++k)
                if (m_abIndicator[size_t(k)])
                    DrawIndicatorOutline(k, m_aclrIndicator[size_t(k)]);
        }
        // An opacity of zero switches the plane off and spares the walk over the result's fields.
        if (m_fSplittingPlaneOpacity > 0)
            DrawSplittingPlane();
    }
    poGL->glLineWidth(1);

    const TYElementPoint p = vecLocalPointer();
    for (IDisplayTool* po : apoPressOrder())
        po->PaintOverlay(*this, p);
    poGL->glDepthFunc(GL_LESS);
}

// Copies the points into the buffer and returns false if no storage could be had, in which case
// the caller must not record the geometry as current.
bool CProjectDisplay::bUpload(SGridBuffer& o, const std::vector<TY3Vector<float>>& avec)
{
    const int n = int(avec.size());
    const int nBytes = n * int(sizeof(TY3Vector<float>));
    // nVertices is both the number drawn and the known capacity. After uploads of 100 and then 60
    // points, one of 80 therefore allocates again.
    if (o.nVertices < n)
    {
        if (o.poBuffer)
            o.poBuffer->destroy();
        delete o.poBuffer;
        o.poBuffer = new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
        o.poBuffer->create();
        o.poBuffer->bind();
        o.poBuffer->allocate(nBytes);
        // The size is read back because allocate reports no failure. A count of 0 also makes
        // DrawGridBuffer skip the buffer.
        o.nVertices = o.poBuffer->size() >= nBytes ? n : 0;
        o.poBuffer->release();
    }
    if (o.nVertices < n)
    {
        // The buffer is empty now: no grid this frame; the next frame tries again.
        if (!m_bGridAllocationLogged)
            YLogFile::poGlobal()->Log(
                "UIWarning", "ProjectDisplay: no buffer of %d grid vertices; the grid is left out", n);
        // The flag limits the warning to one, since a failing upload is tried again at each paint.
        m_bGridAllocationLogged = true;
        return false;
    }
    o.nVertices = n;
    o.poBuffer->bind();
    o.poBuffer->write(0, avec.data(), nBytes);
    o.poBuffer->release();
    if (!o.poArray)
    {
        o.poArray = new QOpenGLVertexArrayObject();
        o.poArray->create();
    }
    return true;
}

void CProjectDisplay::DrawGridBuffer(SGridBuffer& o, GLenum eMode)
{
    if (o.nVertices == 0 || !o.poArray)
        return;
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    o.poArray->bind();
    o.poBuffer->bind();
    poGL->glEnableVertexAttribArray(0);
    // The stride of 12 bytes is three floats of 4 bytes, the layout bUpload writes, so it must
    // change along with the element type of the vector.
    poGL->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    poGL->glDrawArrays(eMode, 0, o.nVertices);
    poGL->glDisableVertexAttribArray(0);
    o.poBuffer->release();
    o.poArray->release();
}

void CProjectDisplay::ReleaseGridBuffers()
{
    const bool bContext = QOpenGLContext::currentContext() != nullptr;
    for (SGridBuffer* po : {&m_oGridLineBuffer, &m_oGridDotBuffer})
    {
        // GL objects can be destroyed only with a context current; the wrapper objects are deleted
        // in either case.
        if (bContext && po->poBuffer)
            po->poBuffer->destroy();
        if (bContext && po->poArray)
            po->poArray->destroy();
        delete po->poBuffer;
        delete po->poArray;
        *po = SGridBuffer();
    }
    // Rebuilt at the next paint.
    m_vecGridVolume = {0, 0, 0};
    // The zero volume differs from that of a real printer, which makes DrawBuildVolume upload the
    // lines again. The dots come back because their vertex array is now null, whatever their start
    // is.
    m_anDotGridStart = {0, 0};
}

void CProjectDisplay::DrawBuildVolume()
{
    const std::shared_ptr<CPrinter> poPrinter = oProjectView().poPrinter();
    if (!poPrinter)
        return;
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    const TY3Vector<float> V = poPrinter->m_vecPrintVolume;

    // One preview reaching outside is enough, so the search ends at the first. The result also
    // picks the colours of the grid and dots below.
    bool bOutside = false;
    {
        const auto poPreviews = oProjectView().poReadPreviews(__FILE__, __LINE__);
        for (const std::shared_ptr<CGeometryInstance>& po : poPreviews->aPreviewGeometry())
            if (po && BuildVolume::bOutside(po->oPostBiasedBBox(), V, poPrinter->m_oVoxelSize.m_fVoxelSize))
            {
                bOutside = true;
                break;
            }
    }
    // The app is told only when the state changes, not at every paint.
    if (bOutside != m_bLastOutOfBounds)
    {
        DisplayCallbacks::Send(QStringLiteral("OnOutOfBounds"),
                               {bOutside ? QStringLiteral("true") : QStringLiteral("false")});
        m_bLastOutOfBounds = bOutside;
    }

    // The squared length is compared, so 1e-6 stands for a change of 0.001. Walls, dot mode and
    // spacing are not part of this test: a change of them shows once the volume changes or
    // m_vecGridVolume is reset, as ReleaseGridBuffers does.
    if ((V - m_vecGridVolume).rLengthSqr() >= 1e-6f)
    {
        // The volume is stored first and set back to zero if the upload fails, so that the next
        // paint tries again.
        m_vecGridVolume = V;
        if (!bUpload(m_oGridLineBuffer,
                     BuildVolume::avecGridLines(V, m_bDrawWalls, m_bDotGrid, m_fGridSpacing)))
            m_vecGridVolume = {0, 0, 0};
    }
    if (m_bDotGrid)
    {
        // The eye position is read just below, so it must be brought up to date first.
        m_oOverlayCamera.UpdateEyeFrame();
        const std::array<int, 2> aiStart =
            BuildVolume::aiDotGridStart(V, m_fGridSpacing, m_oOverlayCamera.m_vecEye);
        // The patch of dots follows the eye and is uploaded again only when its start moves. The
        // test for the array covers the first paint, when the start may happen to equal the
        // initial value.
        if (aiStart != m_anDotGridStart || !m_oGridDotBuffer.poArray)
        {
            if (bUpload(m_oGridDotBuffer, BuildVolume::avecGridDots(m_fGridSpacing, aiStart)))
                m_anDotGridStart = aiStart;
        }
    }

    const YGLDisableCapability oSmooth(GL_LINE_SMOOTH);
    SetUniforms(*m_poFillProgram, m_oOverlayCamera, bOutside ? m_clrOutOfBoundsGrid : m_clrGrid);
    poGL->glLineWidth(1);
    // The lighting pass has put the scene's depth into the window, so with GL_LEQUAL objects hide
    // the lines behind them.
    poGL->glDepthFunc(GL_LEQUAL);
    DrawGridBuffer(m_oGridLineBuffer, GL_LINES);
    if (m_oGridDotBuffer.nVertices != 0)
    {
        const YGLDisableCapability oPoints(GL_POINT_SMOOTH);
        SetUniforms(*m_poFillProgram, m_oOverlayCamera, bOutside ? m_clrOutOfBoundsDots : m_clrDots);
        glPointSize(fUIScale() * m_fDotSize);
        DrawGridBuffer(m_oGridDotBuffer, GL_POINTS);
    }
}

void CProjectDisplay::DrawIndicatorFill(int iSide, const TYColor<float>& clr)
{
    // Blending is on for all overlays (DrawOverlays); the fill program is bound again after.
    EnsureGLResources();
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    m_poWidgetProgram->bind();
    SetUniforms(*m_poWidgetProgram, m_oOverlayCamera, clr);
    const std::array<TY3Vector<float>, 3> avec = BuildVolume::avecIndicator(iSide, m_vecGridVolume);
    const YGLDisableCapability oOffset(GL_POLYGON_OFFSET_FILL);
    // The offset pushes the fill slightly away from the viewer, so that lines in the same plane
    // stay visible on it.
    poGL->glPolygonOffset(1, 1);
    // Each vertex has four floats. The last is 1 here, in the place where DrawSplittingPlane puts
    // its opacity.
    std::vector<float> af;
    for (const TY3Vector<float>& v : avec)
        af.insert(af.end(), {v.x, v.y, v.z, 1.0f});
    m_oOverlayStream.Draw(GL_TRIANGLES, af, 4);
    m_poFillProgram->bind();
}

void CProjectDisplay::DrawIndicatorOutline(int iSide, const TYColor<float>& clr)
{
    EnsureGLResources();
    m_poFillProgram->bind();
    SetUniforms(*m_poFillProgram, m_oOverlayCamera, clr);
    const std::array<TY3Vector<float>, 3> avec = BuildVolume::avecIndicator(iSide, m_vecGridVolume);
    // Three points give two segments, 0 to 1 and 1 to 2. The side from 2 back to 0 is left open.
    const TY3Vector<float> aSegments[4] = {avec[0], avec[1], avec[1], avec[2]};
    m_oOverlayStream.Draw(GL_LINES, afFlat(aSegments, 4), 3);
}

// Gathers the boxes of all fields in the main result and draws the outline of the plane across
// their union. Nothing is drawn when there is no result or no valid box.
void CProjectDisplay::DrawSplittingPlane()
{
    TYAxisAlignedBox<float> B;
    {
        const std::shared_ptr<const IProjectView::IMainResult> poAccess = oProjectView().poAccessMainResult();
        const std::shared_ptr<COperandVector> poResult = poAccess ? poAccess->poMainResult() : nullptr;
        // The number of fields is not asked for: the loop ends at the first index that yields no
        // field.
        for (int e = 0; poResult; ++e)
        {
            std::shared_ptr<CDensityField> poField = poNthDensityField(*poResult, e);
            if (!poField)
                break;
            // The temporary instance is made just to get the field's final box.
            CDensityInstance oInstance(poField, nullptr);
            const TYAxisAlignedBox<float> oBox = oInstance.oPostFinalBBox();
            if (oBox.bIsValid())
                B.Include(oBox);
        }
    }
    if (!B.bIsValid())
        return;
    const std::array<TY3Vector<float>, 4> avec =
        BuildVolume::avecSplittingPlane(B, m_eSplittingPlaneDirection, m_fSplittingPlanePosition);
    m_poWidgetProgram->bind();
    const TYColor<float>& c = CImageWidget::clrDefaultWidgetColor();
    SetUniforms(*m_poWidgetProgram, m_oOverlayCamera, TYColor<float>(c.r, c.g, c.b, 1.0f));
    QOpenGLContext::currentContext()->functions()->glDepthFunc(GL_LEQUAL);
    std::vector<float> af;
    // Each corner is joined to the next, and the remainder closes the loop: k = 3 joins corner 3
    // to corner 0. That makes 8 vertices of four floats, 32 in all.
    for (int k = 0; k < 4; ++k)
        for (const TY3Vector<float>& v : {avec[size_t(k)], avec[size_t((k + 1) % 4)]})
            af.insert(af.end(), {v.x, v.y, v.z, m_fSplittingPlaneOpacity});
    m_oOverlayStream.Draw(GL_LINES, af, 4);
    m_poFillProgram->bind();
}

} // namespace Kv
