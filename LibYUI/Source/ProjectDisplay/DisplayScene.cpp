// The scene pass: the G-buffer filled with world position, normal and albedo, from the
// preview meshes or from the volume textures of the voxel view.

#include "ColorSet.h"
#include "GeometryInstance/GeometryInstance.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/DisplayFrame.h"
#include "Simd/SystemInfo.h"
#include "Textures/FrameBuffer.h"
#include "Viewport/GLMatrix.h"
#include "Viewport/TriangleBatch.h"
#include "VolumeTexture/3DTexture.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QVector3D>

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{

// Call it only with a context current on this thread: currentContext() is null otherwise.
QOpenGLFunctions* poFunctions()
{
    return QOpenGLContext::currentContext()->functions();
}

// Decodes a colour to linear light with the exponent 1/0.45, dropping alpha: 0.5 becomes about
// 0.214. DrawMeshes applies the inverse when it fills the palette, so the two exponents must stay
// paired.
TY3Vector<float> vecLinear(const TYColor<float>& clr)
{
    return {std::pow(clr.r, 2.2222223f), std::pow(clr.g, 2.2222223f), std::pow(clr.b, 2.2222223f)};
}

// The splitting plane's position (a fraction of the union of the shown fields along the
// plane's axis, from the far side for the negative directions 3 to 5) as a fraction of one
// field's box, clamped to it.
float fSplitFraction(const TYIntegerBox<int>& oBox, const TYIntegerBox<int>& oUnion, int e, float P)
{
    // Directions 0 and 3 run along X, 1 and 4 along Y, the rest along Z.
    const int a = e == 0 || e == 3 ? 0 : e == 1 || e == 4 ? 1 : 2;
    const float lo = float(oBox.vecMin[a]), hi = float(oBox.vecMax[a]);
    const float Ulo = float(oUnion.vecMin[a]), Uhi = float(oUnion.vecMax[a]);
    float p = P;
    // Take a union of 0 to 100, a box of 20 to 60 and P = 0.5: direction 0 gives (50 - 20) / 40 =
    // 0.75, direction 3 gives 1 - 0.75 = 0.25. A box without extent on the axis keeps P, which
    // avoids a division by zero.
    if (hi > lo)
        p = e >= 3 && e <= 5 ? 1 - ((Uhi - Ulo) * (1 - P) + Ulo - lo) / (hi - lo)
                             : ((Uhi - Ulo) * P + Ulo - lo) / (hi - lo);
    return std::clamp(p, 0.0f, 1.0f);
}

} // namespace

// Returns false only when bComposeVolume has restarted the frame. The nested RenderFrame has then
// done the drawing, so the caller must not go on with this oFrame.
bool CProjectDisplay::bScenePass(SFrame& oFrame)
{
    QOpenGLFunctions* poGL = poFunctions();
    ++m_oCounters.lnScenePasses;
    m_pxGBuffer->Bind();
    // Without a repaint request the old contents stay, and bComposeVolume composes from the volume
    // buffers as they are.
    if (m_bRepaintRequested)
    {
        poGL->glClearColor(0, 0, 0, 0);
        poGL->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    poGL->glEnable(GL_DEPTH_TEST);
    poGL->glDepthFunc(GL_LESS);
    poGL->glDisable(GL_BLEND);
    // Fields that are not volume-rendered (the iso-voxel view, a failed volume) are drawn
    // with the meshes, once; the frame is complete either way, so that it is not drawn again
    // at every paint.
    bool bMeshesDrawn = false;
    const unsigned int nEntries = unsigned(oFrame.aiStates.size());
    for (unsigned int i = 0; i < nEntries && oFrame.bHasMaterial; ++i)
    {
        const int iState = oFrame.aiStates[i];
        if (iState >= 2 && !m_bVolumeRenderingFailed)
        {
            bool bRestarted = false;
            if (bComposeVolume(oFrame, i, &bRestarted))
                continue;
            // RestartFrame has replaced the G-buffer bound above and switched the depth test off,
            // so the clean-up at the end is skipped.
            if (bRestarted)
                return false;
        }
        // Reached by fields that are not shown as volumes and by those whose composing failed;
        // textures they still hold are given up.
        if (i < m_nVolumeCount && m_aVolumeTextures[i]->m_iState > 0)
            m_aVolumeTextures[i]->Clear();
        if (!bMeshesDrawn)
        {
            DrawMeshes(oFrame);
            bMeshesDrawn = true;
        }
    }
    m_pxGBuffer->m_bValid = true;
    m_bRepaintRequested = false;
    for (const std::shared_ptr<YFrameBuffer>& px : {m_pxSSAOBlurBuffer, m_pxLitBuffer, m_pxZoomBuffer})
        if (px)
            px->m_bValid = false;
    m_pxGBuffer->Release();
    poGL->glDisable(GL_DEPTH_TEST);
    return true;
}

// Draws the whole frame anew after the splitting plane was switched. Setting m_bDiscardMode on
// every volume first is what ends the recursion: a nested pass finds it equal to
// m_bSplittingPlaneEnabled and does not restart again.
void CProjectDisplay::RestartFrame(SFrame& oFrame)
{
    QOpenGLFunctions* poGL = poFunctions();
    m_pxGBuffer->Release();
    m_pxGBuffer.reset();
    for (std::unique_ptr<C3DTexture>& po : m_aVolumeTextures)
    {
        po->Clear();
        po->m_bDiscardMode = m_bSplittingPlaneEnabled;
    }
    poGL->glViewport(oFrame.aiSavedViewport[0], oFrame.aiSavedViewport[1], oFrame.aiSavedViewport[2],
                     oFrame.aiSavedViewport[3]);
    poGL->glClearColor(m_clrBackground.r, m_clrBackground.g, m_clrBackground.b, 0);
    poGL->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EnsureGLResources();
    RenderFrame(oFrame.x0, oFrame.y0, oFrame.x1, oFrame.y1);
    poGL->glDisable(GL_DEPTH_TEST);
}

// Brings volume i up to date, renders it into its own buffer when a repaint is due, then composes
// that buffer into the G-buffer. False with *pbRestarted set means the frame is already drawn;
// false alone sends the caller to the meshes. *pbRestarted is not cleared here, so the caller must
// set it to false first.
bool CProjectDisplay::bComposeVolume(SFrame& oFrame, unsigned int i, bool* pbRestarted)
{
    QOpenGLFunctions* poGL = poFunctions();
    C3DTexture& t = *m_aVolumeTextures[i];
    const std::shared_ptr<YFrameBuffer>& pxBuffer = m_apxVolumeBuffers[i];

    // Switching the splitting plane rebuilds every volume and draws the frame again.
    if (t.m_bDiscardMode != m_bSplittingPlaneEnabled)
    {
        RestartFrame(oFrame);
        *pbRestarted = true;
        return false;
    }

    if (t.m_iState < 3)
    {
        t.m_iLogLevel = 2;
        t.m_bMultiThreaded = true;
        t.m_bDiscardMode = m_bSplittingPlaneEnabled;
        t.m_poDensityField = oFrame.apoFields[i];
        t.m_iState = 1;
        if (oFrame.aiStates[i] == 3)
            t.m_poColorField = oFrame.apoColorFields[i];
        // A negative size limit would wrap to a huge uint32_t, hence the floor of 0. After a
        // failure m_bVolumeRenderingFailed keeps bScenePass from trying the following fields as
        // volumes too.
        if (!t.bBuild(uint32_t(std::max(0, YSystemInfo::oGlobal().iMax3DTextureSize())), 8, 0, 0) ||
            !t.bUploadTextures())
        {
            t.Clear();
            m_bVolumeRenderingFailed = true;
            return false;
        }
    }

    const float p = m_bSplittingPlaneEnabled
                        ? fSplitFraction(oFrame.apoFields[i]->oBoundingBox(), oFrame.oUnion,
                                         m_eSplittingPlaneDirection, m_fSplittingPlanePosition)
                        : m_fSplittingPlanePosition;
    if (t.m_iState == 3)
        t.bCreateShaders();
    t.m_fSplitFraction = p;
    t.m_iSplitMode = m_eSplittingPlaneDirection;
    if (!t.bBindTextures(6, 0))
        return false;
    // Each volume that gets this far overwrites these two, so the last one decides.
    m_bReducedResolution = t.m_bQualityFlag;
    m_fReducedResolutionFactor = t.m_fQualityC;

    // Without a repaint request nothing is rendered, and the buffer's earlier contents are
    // composed again.
    bool bRendered = true;
    if (m_bRepaintRequested)
    {
        pxBuffer->Bind();
        if (i == 0)
        {
            poGL->glClearColor(0, 0, 0, 0);
            poGL->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        else
        {
            // Later volumes start from the depth of those before them.
            t.bReleaseTextures(false);
            m_apxVolumeBuffers[i - 1]->BindDepthTexture(GL_TEXTURE0);
            m_poZBufferProgram->bind();
            // GL_ALWAYS lets the copied depth replace whatever the buffer held. GL_LESS must be
            // back before bRender so that nearer volumes hide this one.
            poGL->glDepthFunc(GL_ALWAYS);
            YFrameBuffer::DrawScreenQuad();
            poGL->glDepthFunc(GL_LESS);
            m_poZBufferProgram->release();
            m_apxVolumeBuffers[i - 1]->UnbindDepthTexture();
            t.bBindTextures(6, 0);
        }
        poGL->glDisable(GL_CULL_FACE);
        bRendered = t.bRender(oFrame.oCamera, m_poVolumeStreamer, oFrame.bReduced);
        pxBuffer->Release();
    }
    t.bReleaseTextures(false);
    // The G-buffer is bound again before the result is checked, because after a failure the caller
    // draws the meshes into it.
    m_pxGBuffer->Bind();
    if (!bRendered)
        return false;

    pxBuffer->BindColorTextures(GL_TEXTURE0);
    pxBuffer->BindDepthTexture(GL_TEXTURE1);
    oFrame.oCamera.UpdateMatrices();
    // Bound with 1 for composing, where 0 served rendering. The flag of bReleaseTextures follows
    // it: false after 0, true after 1.
    t.bBindTextures(6, 1);
    t.SetWorldUniforms();
    t.SetAttribsUniform("mat4WorldToCamera", oYGLMatrix(oFrame.oCamera.m_matView));
    t.SetAttribsUniform("vec3Albedo",
                        QVector3D(oFrame.vecVolumeAlbedo.x, oFrame.vecVolumeAlbedo.y, oFrame.vecVolumeAlbedo.z));
    YFrameBuffer::DrawScreenQuad();
    m_pxGBuffer->m_bValid = true;
    t.bReleaseTextures(true);
    pxBuffer->UnbindDepthTexture();
    pxBuffer->UnbindColorTextures();
    return true;
}

// Draws all the known objects, not one field's, into the G-buffer the caller has bound; that is
// why bScenePass calls it at most once a pass.
void CProjectDisplay::DrawMeshes(SFrame& oFrame)
{
    // vecLinear decodes the parsed colours below, so the linear albedo is encoded first; an
    // expression that names Material then comes back to the same albedo.
    YColorSet::SetPaletteColor(QStringLiteral("Material"),
                               TYColor<float>(std::pow(oFrame.vecVolumeAlbedo.x, 1 / 2.2222223f),
                                              std::pow(oFrame.vecVolumeAlbedo.y, 1 / 2.2222223f),
                                              std::pow(oFrame.vecVolumeAlbedo.z, 1 / 2.2222223f), 1));
    m_poGBufferProgram->bind();
    // The objects drawn are those whose GL objects this paint made (EnsureGLResources): an
    // object another thread adds meanwhile waits for the next paint, so that every object
    // holding GL objects of this context is known and gives them up with the display.
    for (const std::shared_ptr<CGeometryInstance>& po : m_apoGLGeometry)
    {
        if (!po)
            continue;
        const QString strColor = po->strColor();
        const QString strExpression = !strColor.isEmpty() ? strColor
                                      : po->bSelected()   ? QStringLiteral("Albedo.Selected")
                                                          : QStringLiteral("Albedo.Deselected");
        const TY3Vector<float> vecAlbedo = vecLinear(
            YColorSet::clrParse(YColorSet::oGlobalPalette(), strExpression, TYColor<float>(0, 0, 0, 1)));
        const QVector3D oAlbedo(vecAlbedo.x, vecAlbedo.y, vecAlbedo.z);
        if (po->eType() == CGeometryInstance::TYPE_POINTCLOUD)
        {
            m_poGBufferNormalProgram->bind();
            m_poGBufferNormalProgram->setUniformValue("vec3Albedo", oAlbedo);
            po->Draw(oFrame.oCamera, m_poGBufferNormalProgram, m_poMeshStreamer, m_oVisibleBox, false);
            // setUniformValue acts on the bound program, so the mesh program must be current again
            // before the next object.
            m_poGBufferProgram->bind();
        }
        else
        {
            m_poGBufferProgram->setUniformValue("vec3Albedo", oAlbedo);
            po->Draw(oFrame.oCamera, m_poGBufferProgram, m_poMeshStreamer, m_oVisibleBox, false);
        }
    }
    m_poGBufferProgram->release();
}

} // namespace Kv
