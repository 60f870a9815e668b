// The GL side of a volume texture: its two programs, the textures made from the built
// buffers, binding them with their constants, and the view-aligned slices of the visibility
// pass. GUI thread with the context current.

#include "Runtime/LogFile.h"
#include "Viewport/Camera.h"
#include "Viewport/GLMatrix.h"
#include "Viewport/ShaderFiles.h"
#include "Viewport/TriangleBatch.h"
#include "VolumeTexture/3DTexture.h"

#include <QElapsedTimer>
#include <QMatrix4x4>
#include <QOpenGLPixelTransferOptions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QVector3D>
#include <QVector4D>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace Kv
{

namespace
{

// All volume draws of the process share one streaming path.
std::mutex s_oRenderMutex;

QVector3D oVector(const TY3Vector<float>& v)
{
    return {v.x, v.y, v.z};
}

// The result becomes part of the shader file names built in bCreateShaders: precision 4 leads to
// FS_VoxelVisibilityRGBA.glsl, 5 to FS_VoxelVisibilityRGB.glsl, and other values add nothing.
const char* szInfix(int nPrecision)
{
    return nPrecision == 4 ? "RGBA" : nPrecision == 5 ? "RGB" : "";
}

// Format, size and mip count have to be settled here, because Qt refuses to change them once
// bAllocate has given the texture its storage. The caller owns the returned object.
QOpenGLTexture* poNew3DTexture(QOpenGLTexture::TextureFormat eFormat, const TY3IntVector<int>& vecSize)
{
    auto* po = new QOpenGLTexture(QOpenGLTexture::Target3D);
    po->setFormat(eFormat);
    po->setSize(vecSize.x, vecSize.y, vecSize.z);
    po->setMipLevels(1);
    po->setAutoMipMapGenerationEnabled(false);
    return po;
}

// allocateStorage returns nothing, so success is read back from the texture itself.
bool bAllocate(QOpenGLTexture* po, QOpenGLTexture::PixelFormat ePixel, QOpenGLTexture::PixelType eType)
{
    po->allocateStorage(ePixel, eType);
    return po->isStorageAllocated();
}

// The transparent black border makes a sample outside the volume read as zero instead of smearing
// the outermost voxels.
void SetSampling(QOpenGLTexture* po, bool bLinear, bool bRepeatS)
{
    const QOpenGLTexture::Filter e = bLinear ? QOpenGLTexture::Linear : QOpenGLTexture::Nearest;
    po->setMinMagFilters(e, e);
    po->setWrapMode(QOpenGLTexture::ClampToBorder);
    // This must follow the call for all directions, which would otherwise overwrite the S mode.
    if (bRepeatS)
        po->setWrapMode(QOpenGLTexture::DirectionS, QOpenGLTexture::Repeat);
    po->setBorderColor(0.0f, 0.0f, 0.0f, 0.0f);
}

void Upload(QOpenGLTexture* po, QOpenGLTexture::PixelFormat ePixel, QOpenGLTexture::PixelType eType, const void* p)
{
    // Rows of one-byte texels are not padded.
    QOpenGLPixelTransferOptions oOptions;
    // OpenGL assumes rows aligned to 4 bytes by default; a row of 5 one-byte texels would then be
    // read as 8 bytes, skewing the picture and running past the buffer.
    oOptions.setAlignment(1);
    po->setData(ePixel, eType, p, &oOptions);
}

} // namespace

// Deleting a texture frees its GL name, so the context must be current. The pointers are nulled
// because binding and releasing use them to tell which textures exist, and because this may run
// several times in a row.
void C3DTexture::DestroyTextures()
{
    for (QOpenGLTexture** ppo :
         {&m_poDensityTexture, &m_poDensityMapTexture, &m_poColorTexture, &m_poColorMapTexture, &m_poPaletteTexture})
    {
        delete *ppo;
        *ppo = nullptr;
    }
}

void C3DTexture::DestroyGLObjects()
{
    DestroyTextures();
    delete m_poVisibilityProgram;
    m_poVisibilityProgram = nullptr;
    delete m_poAttribsProgram;
    m_poAttribsProgram = nullptr;
    // The constants live in the program objects, so new programs need them sent again on their
    // first bind.
    m_bVisibilityConstantsSet = m_bAttribsConstantsSet = false;
}

// Builds both programs into locals and stores them only once both have succeeded, so the members
// are either both set or both null. An existing program makes the call fail; DestroyGLObjects has
// to run first for a rebuild.
bool C3DTexture::bCreateShaders()
{
    if (m_poVisibilityProgram || m_poAttribsProgram)
        return false;
    // The file names encode the data layout. With precision 5, compressed density and uncompressed
    // colour, the result is FS_VoxelVisibilityRGBComp.glsl and FS_VoxelAttribsColorRGB_CU.glsl;
    // without colour texels the second is FS_VoxelAttribsDensityRGBComp.glsl.
    const QString strInfix = QString::fromLatin1(szInfix(m_nPrecision));
    const QString strVisibility = QStringLiteral("FS_VoxelVisibility") + strInfix +
                                  (m_bDensityCompressed ? QStringLiteral("Comp") : QString()) + QStringLiteral(".glsl");
    QString strAttribs;
    if (m_pbColorTexels)
        strAttribs = QStringLiteral("FS_VoxelAttribsColor") + strInfix + QLatin1Char('_') +
                     QLatin1Char(m_bDensityCompressed ? 'C' : 'U') + QLatin1Char(m_bColorCompressed ? 'C' : 'U') +
                     QStringLiteral(".glsl");
    else
        strAttribs = QStringLiteral("FS_VoxelAttribsDensity") + strInfix +
                     (m_bDensityCompressed ? QStringLiteral("Comp") : QString()) + QStringLiteral(".glsl");
    auto* poVisibility = new QOpenGLShaderProgram();
    if (!bYBuildShaderProgram(*poVisibility, "m_poVisibilityProgram", QStringLiteral("VS_VoxelVisibility.glsl"),
                              strVisibility))
    {
        delete poVisibility;
        return false;
    }
    auto* poAttribs = new QOpenGLShaderProgram();
    if (!bYBuildShaderProgram(*poAttribs, "m_poAttribsProgram", QStringLiteral("VS_ScreenQuad.glsl"), strAttribs))
    {
        // The visibility program did build but is not yet held by a member, so it has to be
        // deleted here as well.
        delete poVisibility;
        delete poAttribs;
        return false;
    }
    m_poVisibilityProgram = poVisibility;
    m_poAttribsProgram = poAttribs;
    m_bVisibilityConstantsSet = m_bAttribsConstantsSet = false;
    return true;
}

// Takes the object from state 2 (buffers ready) to state 3 (textures ready). A failure on the way
// leaves the state at 2 with no textures, so the call can be repeated. The source buffers are read
// but not freed.
bool C3DTexture::bUploadTextures()
{
    Log(2, "Uploading 3D texture(s) to VRAM");
    Log(2, "Density texture size: %u KB", unsigned(m_lnDensityBytes / 1024));
    const bool bLowBit = m_nPrecision < 8;
    // Low precisions pack several values into one 16-bit texel, so the texture is sized by the
    // storage size, which counts texels and not voxels.
    const TY3IntVector<int> vecDensity = bLowBit ? m_vecDensityStorageSize : m_vecDensityTexSize;
    Log(5, "Density texture dimensions: %ux%ux%u", unsigned(vecDensity.x), unsigned(vecDensity.y),
        unsigned(vecDensity.z));
    if (m_iState != 2)
    {
        Log(1, "Error uploading texture");
        return false;
    }
    QElapsedTimer oTimer;
    oTimer.start();
    DestroyTextures();
    // One texture made and allocated, or false with the reason logged and every texture of
    // this upload destroyed (a later upload starts clean).
    const auto bMake = [this](QOpenGLTexture*& po, QOpenGLTexture* poNew, const char* szWhat,
                              QOpenGLTexture::PixelFormat ePixel, QOpenGLTexture::PixelType eType)
    {
        // The reference is to the member, so it is set before create() is tried: on failure
        // DestroyTextures then finds the new object and frees it together with the earlier ones.
        po = poNew;
        const bool bCreated = po->create();
        if (bCreated)
            Log(5, "Allocating %s", szWhat);
        if (!bCreated || !bAllocate(po, ePixel, eType))
        {
            Log(1, bCreated ? "Error allocating %s texture" : "Error creating %s texture", szWhat);
            DestroyTextures();
            return false;
        }
        return true;
    };
    const auto Fill = [this](QOpenGLTexture* po, const char* szWhat, QOpenGLTexture::PixelFormat ePixel,
                             QOpenGLTexture::PixelType eType, const void* pData, bool bLinear, bool bRepeatS)
    {
        SetSampling(po, bLinear, bRepeatS);
        Log(5, "Uploading %s", szWhat);
        Upload(po, ePixel, eType, pData);
    };
    const QOpenGLTexture::PixelFormat eRed = QOpenGLTexture::Red, eRGBA = QOpenGLTexture::RGBA;
    const QOpenGLTexture::PixelType eByte = QOpenGLTexture::UInt8;
    if (m_pbDensityTexels)
    {
        // Precision 4 uses four 4-bit channels per texel, precision 5 three 5-bit channels plus
        // one spare bit, and full precision one byte in the red channel. The pixel format and type
        // below must describe the same layout, since the buffer is handed over without conversion.
        const QOpenGLTexture::TextureFormat eFormat = m_nPrecision == 4   ? QOpenGLTexture::RGBA4
                                                      : m_nPrecision == 5 ? QOpenGLTexture::RGB5A1
                                                                          : QOpenGLTexture::R8_UNorm;
        const QOpenGLTexture::PixelFormat ePixel = bLowBit ? eRGBA : eRed;
        const QOpenGLTexture::PixelType eType = m_nPrecision == 4   ? QOpenGLTexture::UInt16_RGBA4
                                                : m_nPrecision == 5 ? QOpenGLTexture::UInt16_RGB5A1
                                                                    : eByte;
        if (!bMake(m_poDensityTexture, poNew3DTexture(eFormat, vecDensity), "density", ePixel, eType))
            return false;
        // Density is filtered linearly, so it varies smoothly between voxels. S repeats only for
        // the packed layouts, the same ones that receive fDensityXCoordPostScale in bBindTextures.
        Fill(m_poDensityTexture, "density", ePixel, eType, m_pbDensityTexels, true, bLowBit);
    }
    if (m_pnDensityMap)
    {
        // Each map entry takes four bytes, one per RGBA channel: 1024 entries are reported as 4
        // KB.
        Log(3, "Density map texture size: %u KB", unsigned(m_nDensityMapCount * 4 / 1024));
        Log(5, "Density map texture dimensions: %ux%ux%u", unsigned(m_vecDensityMapSize.x),
            unsigned(m_vecDensityMapSize.y), unsigned(m_vecDensityMapSize.z));
        if (!bMake(m_poDensityMapTexture, poNew3DTexture(QOpenGLTexture::RGBA8_UNorm, m_vecDensityMapSize),
                   "density map", eRGBA, eByte))
            return false;
        // Nearest filtering keeps the entries exact; a blend of two neighbouring entries would be
        // a value that is in neither.
        Fill(m_poDensityMapTexture, "density map", eRGBA, eByte, m_pnDensityMap, false, false);
    }
    if (m_pbColorTexels)
    {
        Log(2, "Color texture size: %u KB", unsigned(m_lnColorBytes / 1024));
        Log(5, "Color texture dimensions: %ux%ux%u", unsigned(m_vecColorTexSize.x), unsigned(m_vecColorTexSize.y),
            unsigned(m_vecColorTexSize.z));
        auto* poPalette = new QOpenGLTexture(QOpenGLTexture::Target1D);
        poPalette->setFormat(QOpenGLTexture::RGB8_UNorm);
        poPalette->setSize(256);
        poPalette->setMipLevels(1);
        if (!bMake(m_poColorTexture, poNew3DTexture(QOpenGLTexture::R8_UNorm, m_vecColorTexSize), "color", eRed,
                   eByte))
        {
            // bMake has cleaned up the member textures, but the palette is still held by this
            // local alone. From the next bMake call on, the member owns it.
            delete poPalette;
            return false;
        }
        if (!bMake(m_poPaletteTexture, poPalette, "palette", QOpenGLTexture::RGB, eByte))
            return false;
        // Colour texels are indices into the 256-entry palette, hence nearest filtering: averaging
        // indices 10 and 200 would give 105, an unrelated colour.
        Fill(m_poColorTexture, "color", eRed, eByte, m_pbColorTexels, false, false);
        // The palette of the colour field takes precedence over the one stored in this object.
        // Either is read as 256 tightly packed RGB triples, 768 bytes.
        const uint8_t* pbPalette = m_poColorField ? &m_poColorField->m_aucPalette[0][0] : m_abPalette;
        // The palette is sampled at texel centres only; clamp to edge, not to the border.
        Fill(m_poPaletteTexture, "palette", QOpenGLTexture::RGB, eByte, pbPalette, false, false);
        m_poPaletteTexture->setWrapMode(QOpenGLTexture::ClampToEdge);
        if (m_pnColorMap)
        {
            Log(3, "Color map texture size: %u KB", unsigned(m_nColorMapCount * 4 / 1024));
            Log(5, "Color map texture dimensions: %ux%ux%u", unsigned(m_vecColorMapSize.x),
                unsigned(m_vecColorMapSize.y), unsigned(m_vecColorMapSize.z));
            if (!bMake(m_poColorMapTexture, poNew3DTexture(QOpenGLTexture::RGBA8_UNorm, m_vecColorMapSize),
                       "color map", eRGBA, eByte))
                return false;
            Fill(m_poColorMapTexture, "color map", eRGBA, eByte, m_pnColorMap, false, false);
        }
    }
    // State 3 is what bBindTextures demands, and it also blocks a second upload of the same
    // buffers.
    m_iState = 3;
    Log(5, "Upload OK");
    Log(4, "Upload time: %d ms", int(oTimer.elapsed()));
    return true;
}

// Moves from state 3 to state 4 for one pass: iPass 1 selects the attributes program, any other
// value the visibility program. Each texture has a fixed offset from nFirstUnit, so with 2 the
// density is on unit 2, its map on 3, colour on 4, colour map on 5 and palette on 6. For pass 1
// nFirstUnit must be at least 2, as units 0 and 1 feed texRelWorldPos and texDepth.
bool C3DTexture::bBindTextures(unsigned int nFirstUnit, int iPass)
{
    if (m_iState != 3)
    {
        Log(1, "Error binding textures");
        return false;
    }
    struct SUnit
    {
        QOpenGLTexture* po;
        unsigned int nOffset;
    };
    const SUnit aUnits[] = {{m_poDensityTexture, 0},
                            {m_poDensityMapTexture, 1},
                            {m_poColorTexture, 2},
                            {m_poColorTexture ? m_poColorMapTexture : nullptr, 3},
                            {m_poColorTexture ? m_poPaletteTexture : nullptr, 4}};
    // A missing texture leaves its unit untouched without shifting the others. ResetTextureUnit
    // restores the active unit afterwards, so the caller's GL state is kept.
    for (const SUnit& o : aUnits)
        if (o.po)
            o.po->bind(nFirstUnit + o.nOffset, QOpenGLTexture::ResetTextureUnit);
    // bReleaseTextures needs the same first unit to unbind the right ones.
    m_nBoundUnit = nFirstUnit;
    m_iBoundPass = iPass;
    const SShaderConstants& c = m_oConstants;
    const int u = int(nFirstUnit);
    const bool bLowBit = m_nPrecision < 8;
    QOpenGLShaderProgram* po = iPass == 1 ? m_poAttribsProgram : m_poVisibilityProgram;
    if (!po || !po->bind())
    {
        Log(1, "Error binding textures");
        return false;
    }
    // Constants are sent once per program, on its first bind. The sampler units are among them, so
    // later binds of the same program must pass the same nFirstUnit, and later changes to
    // m_oConstants do not reach the shader until the flag is cleared.
    bool& bSet = iPass == 1 ? m_bAttribsConstantsSet : m_bVisibilityConstantsSet;
    if (!bSet)
    {
        bSet = true;
        if (bLowBit)
            po->setUniformValue("fDensityXCoordPostScale", c.fDensityXCoordPostScale);
        po->setUniformValue("texDensityField", u);
        po->setUniformValue("vec3DensityModelScale", oVector(c.vec3DensityModelScale));
        po->setUniformValue("vec3DensityModelOffset", oVector(c.vec3DensityModelOffset));
        if (iPass == 1)
        {
            po->setUniformValue("texRelWorldPos", 0);
            po->setUniformValue("texDepth", 1);
            po->setUniformValue("vec3DensityHalfTexelSize", oVector(c.vec3DensityHalfTexelSize));
        }
        // A density map exists only when m_pnDensityMap was given at upload; the block constants
        // are needed just for the lookup through it.
        if (m_poDensityMapTexture)
        {
            po->setUniformValue("texDensityMap", u + 1);
            po->setUniformValue("vec3DensityBConvScale", oVector(c.vec3DensityBConvScale));
            po->setUniformValue("vec3DensityBConvOffset", oVector(c.vec3DensityBConvOffset));
            po->setUniformValue("vec3DensityPosScale", oVector(c.vec3DensityPosScale));
            po->setUniformValue("vec3DensityBlockCount", oVector(c.vec3DensityBlockCount));
            po->setUniformValue("vec3RcpDensityBlockCount", oVector(c.vec3RcpDensityBlockCount));
            po->setUniformValue("fDiscardLevel", c.fDiscardLevel);
        }
        // Colour plays no part in visibility, so these go to the attributes program alone.
        if (iPass == 1 && m_poColorTexture)
        {
            po->setUniformValue("texColorField", u + 2);
            po->setUniformValue("texPalette", u + 4);
            po->setUniformValue("vec3Den2ColScale", oVector(c.vec3Den2ColScale));
            po->setUniformValue("vec3Den2ColOffset", oVector(c.vec3Den2ColOffset));
            po->setUniformValue("vec3ColorTexSize", oVector(c.vec3ColorTexSize));
            po->setUniformValue("vec3RcpColorTexSize", oVector(c.vec3RcpColorTexSize));
            if (m_poColorMapTexture)
            {
                po->setUniformValue("texColorMap", u + 3);
                po->setUniformValue("vec3ColorBlockCount", oVector(c.vec3ColorBlockCount));
                po->setUniformValue("vec3RcpColorBlockCount", oVector(c.vec3RcpColorBlockCount));
                po->setUniformValue("vec3ColorBConvOffset", oVector(c.vec3ColorBConvOffset));
                po->setUniformValue("vec3ColorBConvScale", oVector(c.vec3ColorBConvScale));
                po->setUniformValue("vec3ColorPosScale", oVector(c.vec3ColorPosScale));
            }
        }
    }
    // bRender and bReleaseTextures both check for this state.
    m_iState = 4;
    return true;
}

// Ends a pass begun by bBindTextures and returns to state 3, so the next pass can bind. The flag
// should name the pass that was bound.
bool C3DTexture::bReleaseTextures(bool bAttributesPass)
{
    if (m_iState < 4)
    {
        Log(1, "Error releasing textures");
        return false;
    }
    const unsigned int aOffsets[] = {0, 1, 2, 3, 4};
    QOpenGLTexture* apo[] = {m_poDensityTexture, m_poDensityMapTexture, m_poColorTexture, m_poColorMapTexture,
                             m_poPaletteTexture};
    for (unsigned int i : aOffsets)
        if (apo[i])
            apo[i]->release(m_nBoundUnit + i, QOpenGLTexture::ResetTextureUnit);
    QOpenGLShaderProgram* po = bAttributesPass ? m_poAttribsProgram : m_poVisibilityProgram;
    if (po)
        po->release();
    m_iState = 3;
    return true;
}

// Qt writes uniforms to the program currently in use, so the attributes program must be bound when
// this is called. Without a program the call does nothing.
void C3DTexture::SetAttribsUniform(const char* szName, const QMatrix4x4& mat)
{
    if (m_poAttribsProgram)
        m_poAttribsProgram->setUniformValue(szName, mat);
}

void C3DTexture::SetAttribsUniform(const char* szName, const QVector3D& vec)
{
    if (m_poAttribsProgram)
        m_poAttribsProgram->setUniformValue(szName, vec);
}

// Sends the box that bRender last computed, including its cut by the splitting plane. It therefore
// belongs after bRender, with the attributes program bound.
void C3DTexture::SetWorldUniforms()
{
    if (!m_poAttribsProgram)
        return;
    m_poAttribsProgram->setUniformValue("vec3WorldScale", oVector(m_vecWorldScale));
    m_poAttribsProgram->setUniformValue("vec3WorldOffset", oVector(m_vecWorldOffset));
}

// Accepts 1 <= fFast <= fNormal <= 10 and 1 <= fThird <= 5. The test is written as a negated
// conjunction so that NaN is rejected too, and a rejected call changes nothing.
bool C3DTexture::bSetRenderingProperties(float fNormal, float fFast, float fThird)
{
    if (!(1 <= fFast && fFast <= fNormal && fNormal <= 10 && 1 <= fThird && fThird <= 5))
        return false;
    m_fQualityA = fNormal;
    m_fQualityB = fFast;
    m_fQualityC = fThird;
    // The relative surplus of normal over fast quality: 4 and 2 give 1, equal values give 0. The
    // range check keeps the divisor at 1 or above.
    m_fQualityRatio = fNormal / fFast - 1;
    m_bQualityFlag = fFast < fNormal || fThird > 1;
    return true;
}

// Computes the world box, sends the per-frame uniforms to both programs, then slices the box
// parallel to the screen and draws the slices through poBatch. Needs state 4 with the visibility
// program bound. Drawing nothing, because the box is too thin or there is no batch, still counts
// as success.
bool C3DTexture::bRender(const CCamera& oCamera, CTriangleBatch* poBatch, bool bFast)
{
    m_avecSliceVertices.clear();
    // The textures and the visibility program must be bound.
    if (m_iState != 4 || !m_poVisibilityProgram || !m_poAttribsProgram)
    {
        Log(1, "Error rendering texture");
        return false;
    }
    oCamera.UpdateMatrices();
    const TY44Matrix<float> matCameraToWorld = oCamera.m_matView.matInverted();

    // The world box, cut by the splitting plane.
    const double v = m_fDensityVoxelsPerUnit;
    double adMin[3], adMax[3];
    for (int a = 0; a < 3; ++a)
    {
        // Voxel coordinates become world units: a minimum of -64 with size 128 at 32 voxels per
        // unit spans -2 to 2.
        adMin[a] = m_vecDensityBoxMin[a] / v;
        adMax[a] = (double(m_vecDensityBoxMin[a]) + m_vecDensitySize[a]) / v;
    }
    // Measured before the cut, so the tolerance sent with the splitting plane does not shrink as
    // the plane moves.
    float fLargest = 0;
    for (int a = 0; a < 3; ++a)
        fLargest = std::max(fLargest, float(adMax[a] - adMin[a]));
    int iAxis = -1;
    float fPlane = 0;
    if (m_bDiscardMode)
    {
        const double f = m_fSplitFraction;
        // Modes 0 to 2 keep the low part of x, y or z, modes 3 to 5 the high part; other values
        // cut nothing. For the box from -2 to 2 and a fraction of 0.25, mode 0 keeps -2 to -1 and
        // mode 3 keeps 1 to 2.
        const int e = m_iSplitMode;
        if (e >= 0 && e <= 2)
        {
            iAxis = e;
            adMax[e] = (m_vecDensitySize[e] * f + m_vecDensityBoxMin[e]) / v;
            fPlane = float(adMax[e]);
        }
        else if (e >= 3 && e <= 5)
        {
            iAxis = e - 3;
            adMin[iAxis] = ((1 - f) * m_vecDensitySize[iAxis] + m_vecDensityBoxMin[iAxis]) / v;
            fPlane = float(adMin[iAxis]);
        }
    }
    TY3Vector<float> vecLow, vecHigh;
    for (int a = 0; a < 3; ++a)
    {
        m_vecWorldOffset[a] = float(adMin[a]);
        m_vecWorldScale[a] = float(adMax[a] - adMin[a]);
        // The size of one voxel as a fraction of the box: 4 units at 32 voxels per unit give
        // 1/128, so the limits are about 0.008 and 0.992. A flat axis yields 0 instead of a
        // division by zero.
        const float fVoxel = m_vecWorldScale[a] > 0 ? float(1.0 / ((adMax[a] - adMin[a]) * v)) : 0.0f;
        vecLow[a] = fVoxel;
        vecHigh[a] = 1.0f - fVoxel;
    }
    // Uniforms reach only the program in use, so the attributes program is bound briefly. The
    // visibility program is bound again right after and must stay so for the draw at the end.
    m_poAttribsProgram->bind();
    m_poAttribsProgram->setUniformValue("vec3SplitPlanesLow", oVector(vecLow));
    m_poAttribsProgram->setUniformValue("vec3SplitPlanesHigh", oVector(vecHigh));
    // Plane position, axis, an on/off flag and a tolerance of a thousandth of the largest side.
    // Without a cut the axis is sent as 0, so the shader has to go by the flag.
    m_poAttribsProgram->setUniformValue(
        "vec4SplitPlaneInfo", QVector4D(fPlane, float(std::max(iAxis, 0)), iAxis >= 0 ? 1.0f : 0.0f, 0.001f * fLargest));
    m_poVisibilityProgram->bind();
    m_poVisibilityProgram->setUniformValue("mat4WorldToScreen", oYGLMatrix(oCamera.m_matWorldToClip));
    m_poVisibilityProgram->setUniformValue("mat4CameraToWorld", oYGLMatrix(matCameraToWorld));
    TY3Vector<float> vecRcp;
    for (int a = 0; a < 3; ++a)
        vecRcp[a] = m_vecWorldScale[a] != 0 ? 1.0f / m_vecWorldScale[a] : 0.0f;
    m_poVisibilityProgram->setUniformValue("vec3RcpWorldScale", oVector(vecRcp));
    m_poVisibilityProgram->setUniformValue("vec3WorldOffset", oVector(m_vecWorldOffset));

    // The box corners in eye space (corner bits: 1 x, 2 y, 4 z).
    TY3Vector<float> avecCorner[8];
    // The viewer looks along negative z, so the nearest corner has the largest z and the farthest
    // the smallest.
    float fNear = -INFINITY, fFar = INFINITY;
    for (int k = 0; k < 8; ++k)
    {
        const TY3Vector<float> w(float(k & 1 ? adMax[0] : adMin[0]), float(k & 2 ? adMax[1] : adMin[1]),
                                 float(k & 4 ? adMax[2] : adMin[2]));
        avecCorner[k] = oCamera.m_matView * w;
        fNear = std::max(fNear, avecCorner[k].z);
        fFar = std::min(fFar, avecCorner[k].z);
    }
    const float fRange = fNear - fFar;
    const float fDensity = bFast ? m_fQualityB : m_fQualityA;
    // Ten slices per world unit of depth, times the quality: a depth of 4 at quality 2 gives 80
    // slices.
    const double dSlices = std::floor(double(fRange) * 10.0 * fDensity);
    // NaN, negative and huge counts end up as 0 before the conversion to int, which would be
    // undefined for them, and before memory is reserved.
    const int nSlices = dSlices > 0 && dSlices < 1e6 ? int(dSlices) : 0;
    // Corner pairs that differ in exactly one bit: the first four edges run along x, the next four
    // along y, the last four along z.
    static const int aaEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                       {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    // A plane cuts a box in at most six points, which makes four triangles or 12 vertices, so the
    // vector does not reallocate while it is filled.
    m_avecSliceVertices.reserve(size_t(nSlices) * 12);
    const float fStep = nSlices > 0 ? fRange / float(nSlices) : 0.0f;
    constexpr float fPi = 3.14159265358979f;
    for (int k = 0; k < nSlices; ++k)
    {
        // Slices go from near to far, each in the middle of its step. With a depth of 4 and 80
        // slices the step is 0.05 and the first lies 0.025 behind the nearest corner, so none
        // merely touches the box there.
        const float z = fNear - fStep * (float(k) + 0.5f);
        TY3Vector<float> avec[12];
        int n = 0;
        for (const auto& aEdge : aaEdges)
        {
            const TY3Vector<float>& p0 = avecCorner[aEdge[0]];
            const TY3Vector<float>& p1 = avecCorner[aEdge[1]];
            // An edge parallel to the slice would divide by zero. If it lies in the slice, its end
            // points are found through the other edges that meet there.
            if (p0.z == p1.z)
                continue;
            const float t = (z - p0.z) / (p1.z - p0.z);
            if (t < 0 || t > 1)
                continue;
            const TY3Vector<float> p(p0.x + (p1.x - p0.x) * t, p0.y + (p1.y - p0.y) * t, z);
            // A slice through a corner meets several edges there: one vertex.
            bool bDuplicate = false;
            for (int i = 0; i < n && !bDuplicate; ++i)
                bDuplicate = std::fabs(avec[i].x - p.x) < 1e-6f && std::fabs(avec[i].y - p.y) < 1e-6f;
            if (!bDuplicate)
                avec[n++] = p;
        }
        // Fewer than three distinct points enclose no area.
        if (n < 3)
            continue;
        // The cut is convex, so the mean of its points lies inside, and sorting by angle around it
        // yields the outline.
        float cx = 0, cy = 0;
        for (int i = 0; i < n; ++i)
        {
            cx += avec[i].x;
            cy += avec[i].y;
        }
        cx /= float(n);
        cy /= float(n);
        float afAngle[12];
        for (int i = 0; i < n; ++i)
        {
            const float dx = avec[i].x - cx, dy = avec[i].y - cy;
            float a = 0;
            if (dx == 0 && dy == 0)
                a = 0;
            else if (dy > 0 && dx >= 0)
                a = fPi / 4 - fPi / 4 * (dx - dy) / (dx + dy);
            else if (dy > 0)
                a = 3 * fPi / 4 - fPi / 4 * (dx + dy) / (dy - dx);
            else if (dx >= 0)
                a = fPi / 4 * (dx + dy) / (dx - dy) - fPi / 4;
            else
                a = -3 * fPi / 4 - fPi / 4 * (dx - dy) / (dx + dy);
            afAngle[i] = a;
        }
        // Insertion sort by decreasing angle.
        for (int i = 1; i < n; ++i)
            for (int j = i; j > 0 && afAngle[j] > afAngle[j - 1]; --j)
            {
                std::swap(afAngle[j], afAngle[j - 1]);
                std::swap(avec[j], avec[j - 1]);
            }
        // A fan from the first point covers a convex outline without overlap: six points give four
        // triangles.
        for (int i = 2; i < n; ++i)
            m_avecSliceVertices.insert(m_avecSliceVertices.end(), {avec[0], avec[i - 1], avec[i]});
    }
    if (!m_avecSliceVertices.empty() && poBatch)
    {
        // Held until Flush returns, so adding and drawing the triangles form one step.
        std::lock_guard oLock(s_oRenderMutex);
        // The batch gets the vertices as a plain float array, which holds only if the vector type
        // has no padding. They are in eye space; mat4CameraToWorld lets the shader return to world
        // space.
        static_assert(sizeof(TY3Vector<float>) == 3 * sizeof(float));
        poBatch->AddTriangles(&m_avecSliceVertices[0].x, int(m_avecSliceVertices.size() / 3));
        poBatch->Flush();
    }
    return true;
}

} // namespace Kv
