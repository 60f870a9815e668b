// The second half of a frame: ambient occlusion, deferred image-based lighting, FXAA, the
// upscaling of a reduced frame, and the scene depth handed to the window for the overlays.

#include "ColorSet.h"
#include "ProjectDisplay/DisplayFrame.h"
#include "Runtime/Environment.h"
#include "Runtime/ValueText.h"
#include "Runtime/Variable.h"
#include "Textures/FrameBuffer.h"
#include "Viewport/GLMatrix.h"

#include <QMatrix3x3>
#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>

#include <cmath>
#include <utility>

namespace Kv
{

namespace
{

// Turns the geometry buffer of a frame into the lit picture in the window. LightFrame drives it:
// occlusion comes first, then lighting either through FXAA or straight to the target, then the GL
// state saved in the frame is put back. The m_bValid flags of the buffers carry results from paint
// to paint, so a stage whose buffer is still valid is not run again. A reduced frame is lit into
// m_pxZoomBuffer and stretched over the element by ZoomToWindow. The GL functions come from the
// current context, so one must be current on entry.
bool bSwitch(const char* szName)
{
    const std::shared_ptr<YVariable> po = YEnvironment::oGlobal().poVariable(QString::fromLatin1(szName), false);
    return po && bYBoolFromString(po->strValue(), false);
}

// A buffer object can exist and still be incomplete, so both are tested before a pass binds it.
bool bUsable(const std::shared_ptr<YFrameBuffer>& px)
{
    return px && px->m_bComplete;
}

QVector4D oTint(const char* szName)
{
    // The shader gets linear light, so the power 2.2222 is applied to red, green and blue: 0.5
    // becomes about 0.214, while 0 and 1 stay. Alpha is a weight and not a light value, so it
    // passes unchanged.
    const TYColor<float> c =
        YColorSet::clrParse(YColorSet::oGlobalPalette(), QString::fromLatin1(szName), TYColor<float>(0, 0, 0, 1));
    return {std::pow(c.r, 2.2222223f), std::pow(c.g, 2.2222223f), std::pow(c.b, 2.2222223f), c.a};
}

// Keeps the buffer at the size of the frame. The buffer may still come out incomplete, so callers
// test it with bUsable before drawing.
void ProvideEffectBuffer(std::shared_ptr<YFrameBuffer>& px, int W, int H)
{
    if (px)
        px->Resize(unsigned(W), unsigned(H));
    else
        px = std::make_shared<YFrameBuffer>(unsigned(W), unsigned(H), YFrameBuffer::ePixelByte, 4, false, true);
}

void BindCubeMap(QOpenGLFunctions* poGL, unsigned int nUnit, unsigned int nTexture)
{
    poGL->glActiveTexture(GL_TEXTURE0 + nUnit);
    poGL->glBindTexture(GL_TEXTURE_CUBE_MAP, nTexture);
    // Unit 0 is left active, so that later code which binds a texture without choosing a unit does
    // not replace the cube map.
    poGL->glActiveTexture(GL_TEXTURE0);
}

} // namespace

// Draws into whatever framebuffer is bound, so the caller must first bind or set up the target and
// clear it. The G-buffer textures start at unit 0 and stay bound for the one quad.
void CProjectDisplay::RunLighting(SFrame& oFrame, bool bAmbientOcclusion)
{
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    ++m_oCounters.lnLightingPasses;
    QOpenGLShaderProgram* po = bAmbientOcclusion ? m_poDeferredIBLAOProgram : m_poDeferredIBLProgram;
    // The occlusion texture takes unit 3, which moves the diffuse and specular cube maps to 4 and
    // 5; without it they sit on 3 and 4. The samplers of the two programs must match these units.
    const unsigned int nCubeUnit = bAmbientOcclusion ? 4 : 3;
    if (bAmbientOcclusion)
        m_pxSSAOBlurBuffer->BindColorTextures(GL_TEXTURE3);
    BindCubeMap(poGL, nCubeUnit, m_nDiffuseCubeMap);
    BindCubeMap(poGL, nCubeUnit + 1, m_nSpecularCubeMap);
    po->bind();
    const TY3Vector<float>& e = oFrame.oCamera.m_vecEye;
    po->setUniformValue("vec3CameraPos", QVector3D(e.x, e.y, e.z));
    // The exposure is counted in stops: 0 gives a factor of 1, 1 doubles the light and -1 halves
    // it.
    po->setUniformValue("fExposure", std::pow(2.0f, (*m_itCurrentEnvironment)->m_fExposure));
    po->setUniformValue("fMetallic", oFrame.fMetallic);
    po->setUniformValue("fRoughness", oFrame.fRoughness);
    po->setUniformValue("fTransparency", oFrame.fTransparency);
    po->setUniformValue("vec3PrintVolume",
                        QVector3D(oFrame.vecPrintVolume.x, oFrame.vecPrintVolume.y, oFrame.vecPrintVolume.z));
    po->setUniformValue("fDownFacingThrshld", m_fDownFacingThreshold);
    po->setUniformValue("vec4OutOfBounds", oTint("outOfBoundsTint"));
    po->setUniformValue("vec4DownFacing", oTint("downFacingTint"));
    m_pxGBuffer->BindColorTextures(GL_TEXTURE0);
    YFrameBuffer::DrawScreenQuad();
    m_pxGBuffer->UnbindColorTextures();
    po->release();
    BindCubeMap(poGL, nCubeUnit + 1, 0);
    BindCubeMap(poGL, nCubeUnit, 0);
    if (bAmbientOcclusion)
        m_pxSSAOBlurBuffer->UnbindColorTextures();
}

void CProjectDisplay::LightFrame(SFrame& oFrame)
{
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    // The passes replace pixels and must not mix with what the target held. RestoreToolkitState
    // turns blending on again if it was on before.
    poGL->glDisable(GL_BLEND);
    if (!bSwitch("ProjectDisplay.SSAO"))
    {
        // Dropping both buffers frees their memory and also makes the test of m_pxSSAOBlurBuffer
        // below choose lighting without occlusion.
        m_pxSSAOBuffer.reset();
        m_pxSSAOBlurBuffer.reset();
    }
    else
        AmbientOcclusionPass(oFrame);
    // The finished result decides here, not the switch: if the pass returned early and left no
    // valid buffer, the frame is lit by the program that needs no occlusion texture.
    const bool bAmbientOcclusion = m_pxSSAOBlurBuffer && m_pxSSAOBlurBuffer->m_bValid;
    if (bSwitch("ProjectDisplay.FXAA") && m_poFXAAProgram)
        LightThroughFXAA(oFrame, bAmbientOcclusion);
    else
        LightIntoWindow(oFrame, bAmbientOcclusion);
    // Both lighting paths can leave the depth test on with GL_ALWAYS. GL_LESS is the GL default
    // that later drawing expects.
    poGL->glDisable(GL_DEPTH_TEST);
    poGL->glDepthFunc(GL_LESS);
    RestoreToolkitState(oFrame);
}

// Leaves its result in m_pxSSAOBlurBuffer whether or not it was blurred, so RunLighting has one
// place to read. A result that is still valid is kept.
void CProjectDisplay::AmbientOcclusionPass(SFrame& oFrame)
{
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    const int W = oFrame.W, H = oFrame.H;
    ProvideEffectBuffer(m_pxSSAOBuffer, W, H);
    ProvideEffectBuffer(m_pxSSAOBlurBuffer, W, H);
    if (!bUsable(m_pxSSAOBuffer) || !bUsable(m_pxSSAOBlurBuffer) || m_pxSSAOBlurBuffer->m_bValid)
        return;
    m_pxSSAOBuffer->Bind();
    m_poSSAOProgram->bind();
    oFrame.oCamera.UpdateMatrices();
    // The scale is one per 64 pixels, so it grows with the frame: 1280 by 640 pixels give 20 by
    // 10.
    m_poSSAOProgram->setUniformValue("vec2NoiseScale", QVector2D(float(W) / 64.0f, float(H) / 64.0f));
    const QMatrix4x4 matView = oYGLMatrix(oFrame.oCamera.m_matView);
    m_poSSAOProgram->setUniformValue("mat4WorldToView", matView);
    m_poSSAOProgram->setUniformValue("mat3Normal", matView.normalMatrix());
    m_poSSAOProgram->setUniformValue("mat4Projection", oYGLMatrix(oFrame.oCamera.m_matProjection));
    // Unit 3 lies past the units the G-buffer takes from unit 0 on, so binding the G-buffer below
    // does not displace the noise.
    poGL->glActiveTexture(GL_TEXTURE3);
    poGL->glBindTexture(GL_TEXTURE_2D, m_nNoiseTexture);
    poGL->glActiveTexture(GL_TEXTURE0);
    m_pxGBuffer->BindColorTextures(GL_TEXTURE0);
    YFrameBuffer::DrawScreenQuad();
    m_pxGBuffer->UnbindColorTextures();
    poGL->glActiveTexture(GL_TEXTURE3);
    poGL->glBindTexture(GL_TEXTURE_2D, 0);
    poGL->glActiveTexture(GL_TEXTURE0);
    m_poSSAOProgram->release();
    m_pxSSAOBuffer->Release();
    // The raw buffer has been released as a target by now, since a texture must not be read while
    // it is drawn into. Without the blur the two pointers change places, which hands over the raw
    // result without a copy.
    if (bSwitch("ProjectDisplay.SSAOBlur"))
    {
        m_pxSSAOBlurBuffer->Bind();
        m_pxSSAOBuffer->BindColorTextures(GL_TEXTURE0);
        m_poSSAOBlurProgram->bind();
        m_poSSAOBlurProgram->setUniformValue("vec2RcpFrame", QVector2D(1.0f / float(W), 1.0f / float(H)));
        YFrameBuffer::DrawScreenQuad();
        m_poSSAOBlurProgram->release();
        m_pxSSAOBuffer->UnbindColorTextures();
        m_pxSSAOBlurBuffer->Release();
    }
    else
        std::swap(m_pxSSAOBuffer, m_pxSSAOBlurBuffer);
    m_pxSSAOBlurBuffer->m_bValid = true;
}

void CProjectDisplay::DrawToWindow(const SFrame& oFrame)
{
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    const int x0 = oFrame.x0, y0 = oFrame.y0, x1 = oFrame.x1, y1 = oFrame.y1;
    poGL->glViewport(x0, y0, x1 - x0, y1 - y0);
    // glClear ignores the viewport but obeys the scissor, so this box keeps the clear in
    // LightIntoWindow off the rest of the window. An element from x 100 to 900 gets a width of
    // 800.
    poGL->glScissor(x0, y0, x1 - x0, y1 - y0);
    poGL->glEnable(GL_SCISSOR_TEST);
}

void CProjectDisplay::ZoomToWindow(const SFrame& oFrame)
{
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    DrawToWindow(oFrame);
    poGL->glEnable(GL_DEPTH_TEST);
    // GL writes depth only while the depth test is enabled, and GL_ALWAYS lets the quad pass
    // whatever depth the window held before.
    poGL->glDepthFunc(GL_ALWAYS);
    m_pxZoomBuffer->BindColorTextures(GL_TEXTURE0);
    m_pxGBuffer->BindDepthTexture(GL_TEXTURE1);
    m_poZoomProgram->bind();
    YFrameBuffer::DrawScreenQuad();
    m_poZoomProgram->release();
    m_pxGBuffer->UnbindDepthTexture();
    m_pxZoomBuffer->UnbindColorTextures();
}

void CProjectDisplay::LightThroughFXAA(SFrame& oFrame, bool bAmbientOcclusion)
{
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    const int W = oFrame.W, H = oFrame.H;
    ProvideEffectBuffer(m_pxLitBuffer, W, H);
    // While the lit buffer is valid the lighting is skipped and FXAA alone runs on the kept
    // picture.
    if (bUsable(m_pxLitBuffer) && !m_pxLitBuffer->m_bValid)
    {
        m_pxLitBuffer->Bind();
        poGL->glClearColor(m_clrBackground.r, m_clrBackground.g, m_clrBackground.b, 0);
        poGL->glClear(GL_COLOR_BUFFER_BIT);
        RunLighting(oFrame, bAmbientOcclusion);
        m_pxLitBuffer->m_bValid = true;
        m_pxLitBuffer->Release();
    }
    const bool bZoom = oFrame.d > 1 && bUsable(m_pxZoomBuffer) && !m_pxZoomBuffer->m_bValid;
    if (bZoom)
        m_pxZoomBuffer->Bind();
    else
    {
        DrawToWindow(oFrame);
        poGL->glEnable(GL_DEPTH_TEST);
        poGL->glDepthFunc(GL_ALWAYS);
    }
    m_pxLitBuffer->BindColorTextures(GL_TEXTURE0);
    m_pxGBuffer->BindDepthTexture(GL_TEXTURE1);
    m_poFXAAProgram->bind();
    // Into the reduced frame, or over the element.
    const QVector2D vecPixel =
        bZoom ? QVector2D(1.0f / float(W), 1.0f / float(H))
              : QVector2D(1.0f / float(oFrame.x1 - oFrame.x0), 1.0f / float(oFrame.y1 - oFrame.y0));
    // The step is one pixel of the target: 1/640 across a reduced frame 640 wide, but 1/1280 when
    // drawing over an element 1280 wide.
    m_poFXAAProgram->setUniformValue("vec2RcpFrame", vecPixel);
    YFrameBuffer::DrawScreenQuad();
    if (bZoom)
        m_pxZoomBuffer->m_bValid = true;
    m_poFXAAProgram->release();
    m_pxGBuffer->UnbindDepthTexture();
    m_pxLitBuffer->UnbindColorTextures();
    if (bZoom)
    {
        // The zoom buffer must stop being the target before ZoomToWindow reads it as a texture.
        m_pxZoomBuffer->Release();
        ZoomToWindow(oFrame);
    }
}

void CProjectDisplay::LightIntoWindow(SFrame& oFrame, bool bAmbientOcclusion)
{
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    // This path keeps no lit picture, so a later change to FXAA starts with a new buffer.
    m_pxLitBuffer.reset();
    const bool bZoom = oFrame.d > 1 && bUsable(m_pxZoomBuffer) && !m_pxZoomBuffer->m_bValid;
    if (bZoom)
        m_pxZoomBuffer->Bind();
    else
        DrawToWindow(oFrame);
    poGL->glClearColor(m_clrBackground.r, m_clrBackground.g, m_clrBackground.b, 0);
    poGL->glClear(GL_COLOR_BUFFER_BIT);
    RunLighting(oFrame, bAmbientOcclusion);
    if (bZoom)
    {
        // ZoomToWindow binds the scene's depth itself, so the separate depth pass below is for the
        // direct path.
        m_pxZoomBuffer->Release();
        ZoomToWindow(oFrame);
        return;
    }
    // The scene's depth into the window's buffer, for the overlays.
    poGL->glEnable(GL_DEPTH_TEST);
    poGL->glDepthFunc(GL_ALWAYS);
    m_pxGBuffer->BindDepthTexture(GL_TEXTURE0);
    m_poZBufferProgram->bind();
    // The quad is there for its depth alone. With colour writes on it could paint over the lit
    // picture, and they must be on again before the overlays draw.
    poGL->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    YFrameBuffer::DrawScreenQuad();
    poGL->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_poZBufferProgram->release();
    m_pxGBuffer->UnbindDepthTexture();
}

void CProjectDisplay::RestoreToolkitState(const SFrame& oFrame)
{
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    poGL->glViewport(oFrame.aiSavedViewport[0], oFrame.aiSavedViewport[1], oFrame.aiSavedViewport[2],
                     oFrame.aiSavedViewport[3]);
    poGL->glScissor(oFrame.aiSavedScissor[0], oFrame.aiSavedScissor[1], oFrame.aiSavedScissor[2],
                    oFrame.aiSavedScissor[3]);
    if (oFrame.bSavedScissor)
        poGL->glEnable(GL_SCISSOR_TEST);
    else
        poGL->glDisable(GL_SCISSOR_TEST);
    // No branch turns blending off, because LightFrame did so at its start.
    if (oFrame.bSavedBlend)
        poGL->glEnable(GL_BLEND);
}

} // namespace Kv
