// The display's GL objects: made lazily at the start of every paint, released when the
// toolkit releases GL resources.

#include "GeometryInstance/GeometryInstance.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/ImageWidget.h"
#include "ProjectDisplay/OcclusionSamples.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Environment.h"
#include "Runtime/FatalGPUError.h"
#include "Runtime/ValueText.h"
#include "Runtime/Variable.h"
#include "Textures/FrameBuffer.h"
#include "Viewport/ShaderFiles.h"
#include "Viewport/TriangleBatch.h"
#include "VolumeTexture/3DTexture.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QVector3D>

#include <algorithm>
#include <utility>
#include <vector>

namespace Kv
{

namespace
{

using TSamplers = std::vector<std::pair<const char*, int>>;

// One row per program, with a pointer to the member that holds it, so that one table drives both
// building and deleting. aSamplers ties sampler names to texture units, which are set once after
// the build.
struct SProgram
{
    QOpenGLShaderProgram* CProjectDisplay::*ppoMember;
    const char* szMember;
    const char* szVertex;
    const char* szFragment;
    TSamplers aSamplers;
};

// In the order they are built.
const SProgram aPrograms[] = {
    {&CProjectDisplay::m_poFillProgram, "m_poFillProgram", "VS_WorldPos.glsl", "FS_Fill.glsl", {}},
    {&CProjectDisplay::m_poWidgetProgram, "m_poWidgetProgram", "VS_Widget.glsl", "FS_Widget.glsl", {}},
    {&CProjectDisplay::m_poImageWidgetProgram, "m_poImageWidgetProgram", "VS_WidgetTextured.glsl", "FS_Texture.glsl",
     {}},
    {&CProjectDisplay::m_poMeshProgram, "m_poMeshProgram", "VS_WorldPos.glsl", "FS_IBL.glsl",
     {{"texDiffuse", 0}, {"texSpecular", 1}}},
    {&CProjectDisplay::m_poBackgroundProgram, "m_poBackgroundProgram", "VS_WorldPos.glsl", "FS_Background.glsl", {}},
    {&CProjectDisplay::m_poGBufferProgram, "m_poGBufferProgram", "VS_GBuffer.glsl", "FS_GBuffer.glsl", {}},
    {&CProjectDisplay::m_poGBufferAlbedoProgram, "m_poGBufferAlbedoProgram", "VS_GBufferAlbedo.glsl",
     "FS_GBufferAlbedo.glsl", {}},
    {&CProjectDisplay::m_poGBufferNormalProgram, "m_poGBufferNormalProgram", "VS_GBufferNormal.glsl",
     "FS_GBufferNormal.glsl", {}},
    {&CProjectDisplay::m_poSSAOProgram, "m_poSSAOProgram", "VS_ScreenQuad.glsl", "FS_SSAO.glsl",
     {{"texWorldPos", 0}, {"texNormal", 1}, {"texNoise", 3}}},
    {&CProjectDisplay::m_poSSAOBlurProgram, "m_poSSAOBlurProgram", "VS_ScreenQuad.glsl", "FS_SSAOBlur.glsl",
     {{"texSSAO", 0}}},
    {&CProjectDisplay::m_poDeferredIBLProgram, "m_poDeferredIBLProgram", "VS_ScreenQuad.glsl", "FS_DeferredIBL.glsl",
     {{"texWorldPos", 0}, {"texNormal", 1}, {"texAlbedo", 2}, {"texDiffuse", 3}, {"texSpecular", 4}}},
    {&CProjectDisplay::m_poDeferredIBLAOProgram, "m_poDeferredIBLAOProgram", "VS_ScreenQuad.glsl",
     "FS_DeferredIBL_AO.glsl",
     {{"texWorldPos", 0}, {"texNormal", 1}, {"texAlbedo", 2}, {"texSSAO", 3}, {"texDiffuse", 4}, {"texSpecular", 5}}},
    {&CProjectDisplay::m_poFXAAProgram, "m_poFXAAProgram", "VS_ScreenQuad.glsl", "FS_FXAA.glsl",
     {{"texColor", 0}, {"texDepth", 1}}},
    {&CProjectDisplay::m_poZoomProgram, "m_poZoomProgram", "VS_ScreenQuad.glsl", "FS_Zoom.glsl",
     {{"texColor", 0}, {"texDepth", 1}}},
    {&CProjectDisplay::m_poZBufferProgram, "m_poZBufferProgram", "VS_ScreenQuad.glsl", "FS_ZBuffer.glsl",
     {{"texDepth", 0}}},
};

// The shaders ship with the program: one that does not build ends it. *pbFailed is set
// before the error box opens, so that the paints the box's event loop runs do not build
// (and fail) again.
QOpenGLShaderProgram* poBuildProgram(const SProgram& o, bool* pbFailed)
{
    auto* po = new QOpenGLShaderProgram();
    if (!bYBuildShaderProgram(*po, o.szMember, QString::fromLatin1(o.szVertex), QString::fromLatin1(o.szFragment)))
    {
        *pbFailed = true;
        YFatalGPUError();
    }
    // Uniform values go to the bound program and stay with it, so the passes need only bind their
    // textures to the same units. The units differ between programs: texDiffuse is 3 in
    // m_poDeferredIBLProgram but 4 in m_poDeferredIBLAOProgram, where 3 is taken by texSSAO.
    po->bind();
    for (const auto& [szSampler, iUnit] : o.aSamplers)
        po->setUniformValue(szSampler, iUnit);
    po->release();
    return po;
}

bool bVariableTrue(const char* szName)
{
    // A variable that does not exist counts as false.
    const std::shared_ptr<YVariable> po = YEnvironment::oGlobal().poVariable(QString::fromLatin1(szName), false);
    return po && bYBoolFromString(po->strValue(), false);
}

// Keeps nTexture and strLoaded in step across paints: the same file returns early, another file
// replaces the texture, and a texture of 0 loads again even if the name is unchanged.
void LoadCubeMap(unsigned int& nTexture, QString& strLoaded, const QString& strFile, bool bMipMapped)
{
    QOpenGLExtraFunctions* poGL = QOpenGLContext::currentContext()->extraFunctions();
    if (strFile != strLoaded && nTexture != 0)
    {
        poGL->glDeleteTextures(1, &nTexture);
        // Zero is what lets the code below create the new texture; the old name would return
        // early.
        nTexture = 0;
    }
    if (nTexture != 0)
        return;
    strLoaded = strFile;
    poGL->glGenTextures(1, &nTexture);
    poGL->glBindTexture(GL_TEXTURE_CUBE_MAP, nTexture);
    poGL->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The mipmap filter needs a file that brings its full chain of levels; an incomplete texture
    // does not sample properly.
    poGL->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, bMipMapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    // Clamping keeps lookups at a face's border from wrapping to its opposite side, which would
    // show as seams.
    for (GLenum eWrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        poGL->glTexParameteri(GL_TEXTURE_CUBE_MAP, eWrap, GL_CLAMP_TO_EDGE);
    // A file that does not load leaves an empty cube map, not retried until the name changes.
    bLoadDDSTexture(YAppEnvironment::oGlobal().strResourcesFolder() + QLatin1Char('/') + strFile, GL_TEXTURE_CUBE_MAP);
    poGL->glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

void DeleteTexture(unsigned int& nTexture)
{
    if (nTexture != 0 && QOpenGLContext::currentContext())
        QOpenGLContext::currentContext()->functions()->glDeleteTextures(1, &nTexture);
    // Zeroed even without a current context, so that the next paint makes a new texture instead of
    // using a stale name.
    nTexture = 0;
}

} // namespace

// Runs at every paint, so the steps first test whether their object exists; after the first paint
// little is left but these tests, the cube map check and the walk over the geometry. It needs a
// current GL context.
void CProjectDisplay::EnsureGLResources()
{
    for (const SProgram& o : aPrograms)
    {
        QOpenGLShaderProgram*& po = this->*o.ppoMember;
        if (po)
            continue;
        // Built only once the variable is true. As the test repeats in each paint, switching it on
        // later takes effect without a restart.
        if (o.ppoMember == &CProjectDisplay::m_poFXAAProgram && !bVariableTrue("ProjectDisplay.FXAA"))
            continue;
        po = poBuildProgram(o, &m_bShaderFailed);
        // The image plane's own objects are made once with each build of its program;
        // ReleaseGLResources gives up both together.
        if (o.ppoMember == &CProjectDisplay::m_poImageWidgetProgram)
        {
            m_pxImageWidget->CreateGLObjects();
            m_pxImageWidget->SetCamera(&m_oOverlayCamera,
                                       poRoot() ? poRoot()->poFindByPath(QStringLiteral("CoordinateSystem")) : nullptr);
        }
        if (o.ppoMember != &CProjectDisplay::m_poSSAOProgram)
            continue;
        const OcclusionSamples::SSamples oSamples = OcclusionSamples::oCompute();
        QVector3D aKernel[OcclusionSamples::nKernelSize];
        for (int k = 0; k < OcclusionSamples::nKernelSize; ++k)
            aKernel[k] = QVector3D(oSamples.avecKernel[size_t(k)].x, oSamples.avecKernel[size_t(k)].y,
                                   oSamples.avecKernel[size_t(k)].z);
        // poBuildProgram has released the program, and the array can be set only while it is
        // bound.
        po->bind();
        po->setUniformValueArray("avec3Samples", aKernel, OcclusionSamples::nKernelSize);
        po->release();
        // A program built again must get its kernel again, but an existing noise texture is kept.
        if (m_nNoiseTexture != 0)
            continue;
        QOpenGLExtraFunctions* poGL = QOpenGLContext::currentContext()->extraFunctions();
        poGL->glGenTextures(1, &m_nNoiseTexture);
        poGL->glBindTexture(GL_TEXTURE_2D, m_nNoiseTexture);
        poGL->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F, OcclusionSamples::nNoiseSize, OcclusionSamples::nNoiseSize, 0,
                           GL_RGB, GL_FLOAT, oSamples.avecNoise.data());
        // Nearest filtering keeps the noise vectors unblended, and GL_REPEAT lets the small
        // texture tile over a larger area.
        poGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        poGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        poGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        poGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        poGL->glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (!m_poMeshStreamer)
        m_poMeshStreamer = new CGeometryStreamer(100000, 0);
    if (!m_poVolumeStreamer)
        m_poVolumeStreamer = new CGeometryStreamer(100000, 1);
    // end() means that there is no environment; the cube maps then stay as they are.
    if (m_itCurrentEnvironment != m_aEnvironments.end())
    {
        const CEnvironment& oEnvironment = **m_itCurrentEnvironment;
        LoadCubeMap(m_nDiffuseCubeMap, m_strDiffuseCubeMap, oEnvironment.m_strDiffuse, false);
        LoadCubeMap(m_nSpecularCubeMap, m_strSpecularCubeMap, oEnvironment.m_strSpecular, true);
    }
    const auto poPreviews = oProjectView().poReadPreviews(__FILE__, __LINE__);
    std::vector<std::shared_ptr<CGeometryInstance>> apoShown;
    for (const std::shared_ptr<CGeometryInstance>& po : poPreviews->aPreviewGeometry())
        if (po)
        {
            // Called for every shown object in each paint, not only for new ones.
            po->CreateGLObjects();
            apoShown.push_back(po);
        }
    // Objects that have left the previews since the last paint give up their buffers here, while
    // the context is current; m_apoGLGeometry has kept them alive until now.
    for (const std::shared_ptr<CGeometryInstance>& po : m_apoGLGeometry)
        if (std::find(apoShown.begin(), apoShown.end(), po) == apoShown.end())
            po->DestroyGLObjects();
    m_apoGLGeometry = std::move(apoShown);
}

void CProjectDisplay::DeleteVolumes()
{
    for (std::unique_ptr<C3DTexture>& po : m_aVolumeTextures)
        if (po)
            po->Clear();
    m_aVolumeTextures.clear();
    m_apxVolumeBuffers.clear();
    // Reset with the containers, so that it does not count volumes that are gone.
    m_nVolumeCount = 0;
}

// Undoes EnsureGLResources and must run with the display's context current. The members released
// here go back to null, 0 or empty, so a second call finds none of them left to free and a later
// paint makes them again.
void CProjectDisplay::ReleaseGLResources()
{
    // The image plane takes its program with its texture and vertex objects.
    m_pxImageWidget->ReleaseGLObjects(m_poImageWidgetProgram);
    // Nulled because ReleaseGLObjects has taken the program: the loop over aPrograms below would
    // otherwise delete it a second time.
    m_poImageWidgetProgram = nullptr;
    m_oRotationGizmo.ReleaseGLObjects();
    m_oOverlayStream.Release();
    ReleaseGridBuffers();
    for (const SProgram& o : aPrograms)
    {
        delete (this->*o.ppoMember);
        // A null member is what makes EnsureGLResources build the program again.
        this->*o.ppoMember = nullptr;
    }
    delete m_poMeshStreamer;
    m_poMeshStreamer = nullptr;
    delete m_poVolumeStreamer;
    m_poVolumeStreamer = nullptr;
    m_pxGBuffer.reset();
    m_pxSSAOBuffer.reset();
    m_pxSSAOBlurBuffer.reset();
    m_pxLitBuffer.reset();
    m_pxZoomBuffer.reset();
    // The noise texture, the cube maps and the volume textures go too: their names would
    // otherwise outlive the context's objects.
    DeleteVolumes();
    // The geometry's buffers were made for this display's context: give up its share of them
    // while that context is current (the objects outlive the display).
    for (const std::shared_ptr<CGeometryInstance>& po : m_apoGLGeometry)
        po->DestroyGLObjects();
    // Dropped so that the list no longer keeps the objects alive; the next paint fills it anew.
    m_apoGLGeometry.clear();
    DeleteTexture(m_nNoiseTexture);
    DeleteTexture(m_nDiffuseCubeMap);
    DeleteTexture(m_nSpecularCubeMap);
    m_strDiffuseCubeMap.clear();
    m_strSpecularCubeMap.clear();
}

} // namespace Kv
