// The display's tick and paint, and the start of a frame: the fields of the voxel view, the
// render size and the frame buffers.

#include "GeometryInstance/GeometryInstance.h"
#include "GeometryInstance/OperandQueries.h"
#include "Project/Material.h"
#include "Project/PrinterProfile.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/DisplayFrame.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "Textures/FrameBuffer.h"
#include "VolumeTexture/3DTexture.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{

// Creates the frame buffer or brings it to the size.
void Provide(std::shared_ptr<YFrameBuffer>& px, int W, int H, int ePixel, unsigned int nChannels, bool bDepth,
             bool bLinear)
{
    // An existing buffer only takes the new size. Pixel type, channels, depth and filtering count
    // only on the call that creates it, so a pointer has to be passed with the same format on each
    // call.
    if (px)
        px->Resize(unsigned(W), unsigned(H));
    else
        px = std::make_shared<YFrameBuffer>(unsigned(W), unsigned(H), ePixel, nChannels, bDepth, bLinear);
}

} // namespace

// Moving previews or an animating camera lead to Invalidate, while the splitting plane's fade and
// the gizmo only call RequestRepaint.
void CProjectDisplay::Tick(float fSeconds)
{
    IProjectView& oProject = oProjectView();
    bool bMoved = false;
    {
        const auto poPreviews = oProject.poReadPreviews(__FILE__, __LINE__);
        // The loop doesn't stop at the first preview that moves, since each transition has to be
        // advanced by this tick's time.
        for (const std::shared_ptr<CGeometryInstance>& po : poPreviews->aPreviewGeometry())
            if (po && po->bAdvanceTransition(fSeconds))
                bMoved = true;
    }
    // The animation steps a copy, so the new camera reaches the project only through SetCamera
    // below.
    CCamera oCamera = oProject.oCamera();
    if (oCamera.bAnimate(fSeconds))
    {
        oProject.SetCamera(oCamera);
        bMoved = true;
    }
    // During a reduced wheel zoom each tick invalidates even if nothing moved. The tick that finds
    // more than 250 ms elapsed clears the flag first and then invalidates once more, which gives
    // the full-size frame.
    if (bMoved || (m_bWheelZooming && m_bReducedResolution))
    {
        // The last wheel step is over: the next frame is drawn at full size.
        if (m_bWheelZooming && m_oWheelTimer.isValid() && m_oWheelTimer.elapsed() > 250)
            m_bWheelZooming = false;
        Invalidate();
    }
    // The step is this tick's share of a full fade. With a fade time of 0.5 s, a maximum of 0.4
    // and a tick of 0.05 s it is 0.04, so a fade takes ten ticks.
    const float fStep = fSeconds / m_fSplittingPlaneFadeTime * m_fSplittingPlaneMaxOpacity;
    // Fading in needs the plane both enabled and shown, fading out only needs it not shown. A
    // plane that is shown but not enabled keeps its opacity.
    if (m_bSplittingPlaneEnabled && m_bShowSplittingPlane && m_fSplittingPlaneOpacity < m_fSplittingPlaneMaxOpacity)
    {
        m_fSplittingPlaneOpacity += fStep;
        RequestRepaint();
    }
    else if (!m_bShowSplittingPlane && m_fSplittingPlaneOpacity > 0)
    {
        m_fSplittingPlaneOpacity -= fStep;
        RequestRepaint();
    }
    if (m_oRotationGizmo.bTick(fSeconds))
        RequestRepaint();
}

// Draws the frame, then the overlays over it. The early returns leave m_bRepaintRequested as it
// was, since only a completed paint clears it.
void CProjectDisplay::Paint(const TYElementRect& rect)
{
    // Without a lighting environment there is nothing to light the scene with.
    if (m_itCurrentEnvironment == m_aEnvironments.end())
        return;
    // A shader failed: the process ends once its error box is closed.
    if (m_bShaderFailed)
        return;
    EnsureGLResources();
    const float s = fUIScale();
    const float fRootHeight = poRoot() ? float(iYRectHeight(poRoot()->oRect())) : 0.0f;
    // Rounds halves upward on both sides of zero. Edges are rounded rather than sizes, so two
    // elements sharing an edge get the same pixel for it.
    const auto iPixel = [](float f) { return int(std::floor(f + 0.5f)); };
    // GL counts rows from the bottom, so y is flipped against the root's height and the element's
    // vecMax.y gives y0. With scale 1.5, root height 600 and y from 100 to 300, y0 is 450 and y1
    // is 750.
    const int x0 = iPixel(float(rect.vecMin.x) * s);
    const int y0 = iPixel((fRootHeight - float(rect.vecMax.y)) * s);
    const int x1 = iPixel(float(rect.vecMax.x) * s);
    const int y1 = iPixel((fRootHeight - float(rect.vecMin.y)) * s);
    RenderFrame(x0, y0, x1, y1);
    // The frame is back in the tree's GL state, whose scissor may still cut at an element
    // painted before this one: the overlays are cut at this element's clip instead.
    PrepareClip(rect);
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    GLint aiViewport[4];
    poGL->glGetIntegerv(GL_VIEWPORT, aiViewport);
    poGL->glViewport(x0, y0, x1 - x0, y1 - y0);
    DrawOverlays();
    poGL->glViewport(aiViewport[0], aiViewport[1], aiViewport[2], aiViewport[3]);
    m_bRepaintRequested = false;
}

// Draws one frame into the pixel rectangle. The scene pass runs only while the G-buffer is
// invalid; otherwise the stored one is lit again.
void CProjectDisplay::RenderFrame(int x0, int y0, int x1, int y1)
{
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    IProjectView& oProject = oProjectView();
    SFrame oFrame;
    oFrame.x0 = x0;
    oFrame.y0 = y0;
    oFrame.x1 = x1;
    oFrame.y1 = y1;
    ++m_oCounters.lnFrames;

    // Has to run before the buffers are provided: it fills aiStates and sizes m_apxVolumeBuffers,
    // which the loop below indexes.
    const unsigned int nVolumes = nCollectFields(oFrame);
    const unsigned int n = unsigned(oFrame.apoFields.size());

    // Publish the view.
    const int nVoxel = m_eDisplayMode >= 1 && n > 0 && !m_bVolumeRenderingFailed ? 1 : 0;
    // The variable is set only when the view changes, not on each frame.
    if (nVoxel != m_nVoxelViewShown)
    {
        m_nVoxelViewShown = nVoxel;
        if (const std::shared_ptr<YVariable> po =
                YEnvironment::oGlobal().poVariable(QStringLiteral("Project.strDisplayMode"), true))
            po->SetValue(nVoxel ? QStringLiteral("Voxel View") : QStringLiteral("Mesh View"), true);
    }

    // Render size.
    oFrame.bReduced = m_bReducedResolution && (m_oCameraTool.bEngaged() || m_bWheelZooming);
    // Only mode 2 with volumes is drawn smaller. With a factor of 2 an element of 1200 x 800
    // pixels is rendered at 600 x 400. The lower bound of 1 keeps an empty element from asking for
    // a zero-sized buffer.
    oFrame.d = m_eDisplayMode == 2 && nVolumes > 0 && oFrame.bReduced ? m_fReducedResolutionFactor : 1.0f;
    oFrame.W = std::max(1, int(float(x1 - x0) / oFrame.d));
    oFrame.H = std::max(1, int(float(y1 - y0) / oFrame.d));

    // Saved before the first GL change of this function, so that RestoreToolkitState can put the
    // toolkit's values back.
    poGL->glGetIntegerv(GL_VIEWPORT, oFrame.aiSavedViewport);
    poGL->glGetIntegerv(GL_SCISSOR_BOX, oFrame.aiSavedScissor);
    oFrame.bSavedScissor = poGL->glIsEnabled(GL_SCISSOR_TEST);
    oFrame.bSavedBlend = poGL->glIsEnabled(GL_BLEND);
    poGL->glViewport(0, 0, oFrame.W, oFrame.H);
    poGL->glDisable(GL_SCISSOR_TEST);
    oFrame.oCamera = oProject.oCamera();
    const CCamera& oStored = oFrame.oCamera;
    // The camera follows the element's full pixel size, not the reduced W and H. The bound of 2
    // lets an element one pixel wide match a stored width of 2 instead of updating the camera on
    // each frame.
    if (oStored.m_nWidth != unsigned(std::max(2, x1 - x0)) ||
        oStored.m_nHeight != unsigned(std::max(2, y1 - y0)))
    {
        oFrame.oCamera.SetViewport(unsigned(x1 - x0), unsigned(y1 - y0), 45.0f, oStored.m_fNearOffset,
                                   oStored.m_fFarOffset);
        // The project's camera gets the same viewport, so the next frame finds the sizes equal.
        CCamera oUpdated = oProject.oCamera();
        oUpdated.SetViewport(unsigned(x1 - x0), unsigned(y1 - y0), 45.0f, oStored.m_fNearOffset,
                             oStored.m_fFarOffset);
        oProject.SetCamera(oUpdated);
    }
    // Done on the frame's copy only, after its viewport is final.
    oFrame.oCamera.UpdateEyeFrame();

    Provide(m_pxGBuffer, oFrame.W, oFrame.H, YFrameBuffer::ePixelHalf, 12, true, false);
    if (oFrame.d > 1)
        Provide(m_pxZoomBuffer, oFrame.W, oFrame.H, YFrameBuffer::ePixelByte, 4, false, true);
    // States below 2 need no volume buffer, so leaving mode 2 releases them here.
    for (unsigned int i = 0; i < n; ++i)
    {
        if (oFrame.aiStates[i] < 2)
            m_apxVolumeBuffers[i].reset();
        else
            Provide(m_apxVolumeBuffers[i], oFrame.W, oFrame.H, YFrameBuffer::ePixelShort, 4, true, false);
    }

    ReadAppearance(oProjectView(), oFrame);

    // A false result means a complete frame was already drawn inside bScenePass, so this one must
    // not go on to the lighting.
    if (!m_pxGBuffer->m_bValid && !bScenePass(oFrame))
    {
        // The frame was drawn again from the start.
        RestoreToolkitState(oFrame);
        return;
    }
    LightFrame(oFrame);
}

// Returns the number of fields drawn as volumes: all of them in mode 2, otherwise 0. In mode 1 the
// fields are still listed in oFrame.
unsigned int CProjectDisplay::nCollectFields(SFrame& oFrame)
{
    IProjectView& oProject = oProjectView();
    // The fields of the voxel views: the density instances of the main result, at most eight.
    unsigned int nVolumes = 0;
    if (m_eDisplayMode == 1 || m_eDisplayMode == 2)
    {
        const std::shared_ptr<const IProjectView::IMainResult> poAccess = oProject.poAccessMainResult();
        const std::shared_ptr<COperandVector> poResult = poAccess ? poAccess->poMainResult() : nullptr;
        // The first index without a field ends the search: with three fields, e = 3 gives null and
        // the loop stops.
        for (int e = 0; poResult && e < 8; ++e)
        {
            std::shared_ptr<CDensityField> poField = poNthDensityField(*poResult, e);
            if (!poField)
                break;
            const TYIntegerBox<int> oBox = poField->oBoundingBox();
            if (!oBox.bIsEmpty())
            {
                // The first box that isn't empty replaces the union, as the corners of an empty
                // box must not enter the minimum and maximum.
                if (oFrame.oUnion.bIsEmpty())
                    oFrame.oUnion = oBox;
                else
                    for (int a = 0; a < 3; ++a)
                    {
                        oFrame.oUnion.vecMin[a] = std::min(oFrame.oUnion.vecMin[a], oBox.vecMin[a]);
                        oFrame.oUnion.vecMax[a] = std::max(oFrame.oUnion.vecMax[a], oBox.vecMax[a]);
                    }
            }
            // A field with an empty box is listed too. Both lists grow together, with null for a
            // missing colour field, so one index serves both.
            oFrame.apoFields.push_back(std::move(poField));
            oFrame.apoColorFields.push_back(m_eDisplayMode == 2 ? poNthDensityColorField(*poResult, e) : nullptr);
        }
    }
    const unsigned int n = unsigned(oFrame.apoFields.size());
    oFrame.aiStates.assign(std::max(n, 1u), 0);
    // Textures and buffers are rebuilt only when the count changes. The new textures are appended,
    // so DeleteVolumes has to come first.
    if (n != m_nVolumeCount)
    {
        DeleteVolumes();
        for (unsigned int i = 0; i < n; ++i)
            m_aVolumeTextures.push_back(std::make_unique<C3DTexture>());
        m_apxVolumeBuffers.assign(n, nullptr);
        m_nVolumeCount = n;
    }
    for (unsigned int i = 0; i < n; ++i)
    {
        if (m_eDisplayMode == 2)
        {
            // State 3 is a volume with a colour field, 2 one without, and 1 a field of mode 1.
            oFrame.aiStates[i] = oFrame.apoColorFields[i] ? 3 : 2;
            ++nVolumes;
        }
        else
            oFrame.aiStates[i] = 1;
    }
    return nVolumes;
}

// Without a material or printer the matching fields of oFrame keep their earlier values, and
// bHasMaterial isn't set.
void CProjectDisplay::ReadAppearance(const IProjectView& oProject, SFrame& oFrame)
{
    // The material and printer the lighting reads.
    if (const std::shared_ptr<CMaterial> poMaterial = oProject.poMaterial())
    {
        poMaterial->GetAppearance();
        oFrame.bHasMaterial = true;
        // The material's colour is kept in linear light already.
        oFrame.vecVolumeAlbedo = {poMaterial->m_clrColor.r, poMaterial->m_clrColor.g, poMaterial->m_clrColor.b};
        oFrame.fMetallic = poMaterial->m_fMetallic;
        oFrame.fRoughness = poMaterial->m_fRoughness;
        oFrame.fTransparency = poMaterial->m_fTransparency;
    }
    // Half extents in x and y but the full height in z: 200 x 200 x 180 becomes 100, 100, 180.
    if (const std::shared_ptr<CPrinter> poPrinter = oProject.poPrinter())
        oFrame.vecPrintVolume = {poPrinter->m_vecPrintVolume.x / 2, poPrinter->m_vecPrintVolume.y / 2,
                                 poPrinter->m_vecPrintVolume.z};
}

} // namespace Kv
