/*
 * Turns a picture's files into decoded images and, on demand, rectangle textures. bLoad collects
 * the variants through a process-wide cache, poVariant picks one for the UI scale, and Upload
 * gives it a texture. QImage shares pixels until written, so variants and cache hold one copy
 * until FillColor or bMirror gives a variant its own. Such edits belong before Upload, which skips
 * a variant that already has a texture.
 */
#include "Textures/MultiDPITexture.h"

#include "AssetManager.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace
{

// Images by the full name of each variant file. Only grows: a name read once is never read
// again; names that failed are not kept.
struct SImageCache
{
    // Guards mapImages.
    std::mutex oMutex;
    std::map<QString, QImage> mapImages;
};

SImageCache& oImageCache()
{
    static SImageCache s_o;
    return s_o;
}

// The image of the name, from the cache or read and decoded; null when it cannot be. The
// optional variants are probed without reporting a miss.
QImage oReadImage(const QString& strName, bool bRequired)
{
    SImageCache& oCache = oImageCache();
    {
        // Held only for the lookup, not while reading and decoding. Two threads may therefore
        // decode the same file, and the later result replaces the earlier.
        std::lock_guard oLock(oCache.oMutex);
        const auto it = oCache.mapImages.find(strName);
        if (it != oCache.mapImages.end())
            return it->second;
    }
    const QByteArray ab = YAssetManager::oGetInstance().oLoadAsset(strName, nullptr, true, true, bRequired);
    QImage oImage = QImage::fromData(ab);
    if (oImage.isNull())
        return oImage;
    // Uploads and recolouring work on 32-bit pixels.
    if (oImage.format() != QImage::Format_ARGB32)
        oImage = oImage.convertToFormat(QImage::Format_ARGB32);
    std::lock_guard oLock(oCache.oMutex);
    oCache.mapImages[strName] = oImage;
    return oImage;
}

// Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
unsigned char nToByte(float f)
{
    return (unsigned char)(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f);
}

} // namespace

// Texture names are set to 0, not copied, so that two objects never delete the same texture.
YMultiDPITexture::YMultiDPITexture(const YMultiDPITexture& o)
    : m_iFillMode(o.m_iFillMode), m_nFramesAcross(o.m_nFramesAcross), m_nFramesDown(o.m_nFramesDown)
{
    std::copy(std::begin(o.m_aiBorder), std::end(o.m_aiBorder), m_aiBorder);
    std::copy(std::begin(o.m_aiOversize), std::end(o.m_aiOversize), m_aiOversize);
    for (const SVariant& oVariant : o.m_aVariants)
        m_aVariants.push_back({oVariant.fScale, 0, oVariant.oImage});
}

bool YMultiDPITexture::bLoad(const QString& strPath)
{
    const int iDot = strPath.lastIndexOf(QLatin1Char('.'));
    const QString strBase = iDot < 0 ? strPath : strPath.left(iDot);
    const QString strExtension = iDot < 0 ? QString() : strPath.mid(iDot);
    // Ascending scales; poVariant relies on this order.
    const struct
    {
        const char* szSuffix;
        float fScale;
    } aSuffixes[] = {{"", 1.0f}, {"@1.5X", 1.5f}, {"@2X", 2.0f}};
    // Filled aside, so a failure leaves the current variants in place.
    std::vector<SVariant> aVariants;
    for (const auto& oSuffix : aSuffixes)
    {
        const bool bRequired = oSuffix.fScale == 1.0f;
        QImage oImage = oReadImage(strBase + QLatin1String(oSuffix.szSuffix) + strExtension, bRequired);
        if (oImage.isNull())
        {
            if (bRequired)
                return false;
            continue;
        }
        aVariants.push_back({oSuffix.fScale, 0, std::move(oImage)});
    }
    m_aVariants = std::move(aVariants);
    return true;
}

// With all three loaded, 1.25 picks 1.5 and 3 picks 2; without the 1.5 file, 1.25 picks 2. The
// pointer is into m_aVariants and does not survive another bLoad.
YMultiDPITexture::SVariant* YMultiDPITexture::poVariant(float fUIScale)
{
    for (SVariant& o : m_aVariants)
        if (o.fScale >= fUIScale)
            return &o;
    return m_aVariants.empty() ? nullptr : &m_aVariants.back();
}

// Leaves the new texture bound to GL_TEXTURE_RECTANGLE.
void YMultiDPITexture::Upload(SVariant& oVariant)
{
    if (oVariant.nTexture != 0)
        return;
    GLuint n = 0;
    glGenTextures(1, &n);
    oVariant.nTexture = n;
    glBindTexture(GL_TEXTURE_RECTANGLE, n);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    const QImage& o = oVariant.oImage;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, o.width(), o.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 o.constBits());
}

// The name returns to 0, so the next Upload makes a new texture.
void YMultiDPITexture::ReleaseTexture(SVariant& oVariant)
{
    if (oVariant.nTexture == 0)
        return;
    const GLuint n = oVariant.nTexture;
    glDeleteTextures(1, &n);
    oVariant.nTexture = 0;
}

void YMultiDPITexture::ReleaseTextures()
{
    for (SVariant& o : m_aVariants)
        ReleaseTexture(o);
}

void YMultiDPITexture::FillColor(SVariant& oVariant, const TYColor<float>& clr)
{
    // Without this, Upload would see a texture and keep showing the old colours.
    ReleaseTexture(oVariant);
    const unsigned nR = nToByte(clr.r), nG = nToByte(clr.g), nB = nToByte(clr.b), nA = nToByte(clr.a);
    QImage& o = oVariant.oImage;
    for (int y = 0; y < o.height(); ++y)
    {
        // scanLine detaches the image from the cached one, so other users keep the original
        // pixels.
        auto* pPixel = reinterpret_cast<QRgb*>(o.scanLine(y));
        // Adding 1 makes full opacity exact: 256 * a >> 8 is a. With nA 128 and old alpha 200, 129
        // * 200 >> 8 gives 100.
        for (int x = 0; x < o.width(); ++x)
            pPixel[x] = qRgba(int(nR), int(nG), int(nB), int(((nA + 1) * unsigned(qAlpha(pPixel[x]))) >> 8));
    }
}

// Leaves an existing texture untouched, hence the need to run before Upload.
bool YMultiDPITexture::bMirror(SVariant& oVariant, bool bHorizontal, bool bVertical)
{
    if (!bHorizontal && !bVertical)
        return false;
    oVariant.oImage = oVariant.oImage.mirrored(bHorizontal, bVertical);
    return true;
}

// Loaded variants keep their images; only a later bLoad reads the files again.
void YMultiDPITexture::ClearImageCache()
{
    SImageCache& oCache = oImageCache();
    std::lock_guard oLock(oCache.oMutex);
    oCache.mapImages.clear();
}
