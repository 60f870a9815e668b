/*
 * Checks textures at two levels: loading scale variants, recolouring and mirroring work on images
 * in memory and need no GL, while frame buffers, DDS upload and the screen quad run on a real
 * context. The fixture makes that context current before the test body and lets it go afterwards,
 * so GL objects made by a test have to be released within its body. Inputs are small files written
 * to a temporary directory, and GL results are read back from the driver by queries or pixel reads
 * instead of being taken from the wrappers' own fields alone.
 */
#include "AssetManager.h"
#include "Runtime/Error.h"
#include "Textures/FrameBuffer.h"
#include "Textures/MultiDPITexture.h"

#include "support/FileBytes.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QTemporaryDir>

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// A current GL context on an off-screen surface for the length of a test.
class GLTextures : public testing::Test
{
protected:
    // A failed ASSERT here makes the test framework skip the test body, so no GL call runs without
    // a context.
    void SetUp() override
    {
        m_oSurface.create();
        ASSERT_TRUE(m_oContext.create());
        ASSERT_TRUE(m_oContext.makeCurrent(&m_oSurface));
    }
    // Objects local to the test body are already destroyed by now, so their GL names were freed
    // while the context was current.
    void TearDown() override { m_oContext.doneCurrent(); }

    // Asks about the texture bound to nTarget at the time, so the caller binds first. The result
    // stays 0 if the query fails.
    static GLint iLevelParameter(GLenum nTarget, GLint iLevel, GLenum nName)
    {
        GLint i = 0;
        glGetTexLevelParameteriv(nTarget, iLevel, nName, &i);
        return i;
    }
    // Leaves no 2D texture bound on the active unit, so a caller that needs its own binding must
    // bind again.
    static GLint iFormatOf(GLuint nTexture)
    {
        glBindTexture(GL_TEXTURE_2D, nTexture);
        const GLint i = iLevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT);
        glBindTexture(GL_TEXTURE_2D, 0);
        return i;
    }

    // Declared before the context so that it is destroyed after it.
    QOffscreenSurface m_oSurface;
    QOpenGLContext m_oContext;
};

// The format is passed by name because some of the paths have no extension to tell it from. A
// failed ASSERT returns from this helper, but the calling test carries on.
void SaveImage(const QString& strPath, int iSize, QRgb rgb)
{
    QImage o(iSize, iSize, QImage::Format_ARGB32);
    o.fill(rgb);
    ASSERT_TRUE(o.save(strPath, "PNG"));
}

// A DDS file: magic, 124-byte header, optional DX10 header, then the pixel bytes.
QByteArray abDDS(quint32 nWidth, quint32 nHeight, quint32 nMips, quint32 nBits, quint32 nCaps2, bool bDX10,
                 const QByteArray& abPixels)
{
    QByteArray ab("DDS ", 4);
    // Fields not put below stay zero, flags and colour masks among them, so files that load do so
    // without these.
    QByteArray abHeader(124, '\0');
    // Offsets count from the end of the magic. The number is copied in the machine's byte order,
    // which fits the little-endian format on little-endian machines.
    const auto Put = [&abHeader](int iOffset, quint32 n) { std::memcpy(abHeader.data() + iOffset, &n, 4); };
    Put(0, 124);
    Put(8, nHeight);
    Put(12, nWidth);
    Put(24, nMips);
    // The DX10 mark announces the extra header of 20 bytes, which has to be appended further down
    // or the pixels would be read from the wrong place.
    if (bDX10)
        std::memcpy(abHeader.data() + 80, "DX10", 4);
    Put(84, nBits);
    Put(108, nCaps2);
    ab += abHeader;
    if (bDX10)
        ab += QByteArray(20, '\0');
    return ab + abPixels;
}

} // namespace

// The variant drawn is the first at or above the UI scale, else the largest; an absent
// optional variant is no error.
TEST(MultiDPITexture, VariantsByScale)
{
    QTemporaryDir oDir;
    SaveImage(oDir.filePath(QStringLiteral("icon.png")), 4, qRgba(255, 0, 0, 255));
    SaveImage(oDir.filePath(QStringLiteral("icon@2X.png")), 8, qRgba(0, 0, 255, 255));
    // With no extension the scale suffix simply ends the name, whereas for icon.png it goes before
    // the dot.
    SaveImage(oDir.filePath(QStringLiteral("plain")), 4, qRgba(0, 255, 0, 255));
    SaveImage(oDir.filePath(QStringLiteral("plain@1.5X")), 6, qRgba(0, 255, 0, 255));
    // An error set beforehand must survive the load: looking for optional variants that do not
    // exist may not replace it.
    YSetError(QStringLiteral("earlier"));
    YMultiDPITexture o;
    ASSERT_TRUE(o.bLoad(oDir.filePath(QStringLiteral("icon.png"))));
    EXPECT_EQ(strYLastError(true), QStringLiteral("earlier"));
    ASSERT_EQ(o.m_aVariants.size(), 2u);
    // With variants 1 and 2 loaded, 1.25 and 1.5 both go up to 2, and 3 has nothing at or above
    // it, so it gets the largest.
    for (const auto& [fScale, fVariant] : {std::pair{1.0f, 1.0f}, {1.25f, 2.0f}, {1.5f, 2.0f}, {3.0f, 2.0f}})
        EXPECT_EQ(o.poVariant(fScale)->fScale, fVariant) << fScale;
    EXPECT_EQ(o.poVariant(1)->oImage.width(), 4);
    EXPECT_EQ(o.poVariant(2)->oImage.width(), 8);

    YMultiDPITexture oPlain;
    ASSERT_TRUE(oPlain.bLoad(oDir.filePath(QStringLiteral("plain"))));
    ASSERT_EQ(oPlain.m_aVariants.size(), 2u);
    EXPECT_EQ(oPlain.poVariant(1.25f)->fScale, 1.5f);

    // A missing scale-1 image fails, reports and leaves the texture as it was.
    EXPECT_FALSE(oPlain.bLoad(oDir.filePath(QStringLiteral("none.png"))));
    EXPECT_EQ(strYLastError(true), QStringLiteral("oLoadAsset: Asset ") + oDir.filePath(QStringLiteral("none.png")) +
                                       QStringLiteral(" not found"));
    EXPECT_EQ(oPlain.m_aVariants.size(), 2u);

    // A copy keeps everything but the GL textures.
    o.m_nFramesAcross = 4;
    o.m_nFramesDown = 2;
    o.m_iFillMode = YMultiDPITexture::eFillBorder;
    o.m_aiBorder[2] = 6;
    // Not a real texture, just a nonzero mark that shows whether the copy takes it over.
    o.m_aVariants[0].nTexture = 17;
    const YMultiDPITexture oCopy(o);
    EXPECT_EQ(oCopy.m_nFramesAcross, 4);
    EXPECT_EQ(oCopy.m_nFramesDown, 2);
    EXPECT_EQ(oCopy.m_iFillMode, YMultiDPITexture::eFillBorder);
    EXPECT_EQ(oCopy.m_aiBorder[2], 6);
    EXPECT_EQ(oCopy.m_aVariants[0].nTexture, 0u);
    EXPECT_EQ(oCopy.m_aVariants[1].oImage.width(), 8);
}

TEST(MultiDPITexture, FillColorAndMirror)
{
    YMultiDPITexture::SVariant o;
    o.oImage = QImage(2, 1, QImage::Format_ARGB32);
    o.oImage.setPixel(0, 0, qRgba(10, 20, 30, 255));
    o.oImage.setPixel(1, 0, qRgba(10, 20, 30, 100));
    // Copied before the first fill, so the second colour starts from the original texels.
    YMultiDPITexture::SVariant oOpaque = o;
    YMultiDPITexture::FillColor(o, {1, 0, 0, 0.5f});
    EXPECT_EQ(o.oImage.pixel(0, 0), qRgba(255, 0, 0, 128));
    // The alpha of 0.5 becomes 128 and is used as a factor of 129 over 256: 129 * 100 = 12900,
    // shifted right by 8, is 50. The added one lets full alpha leave a texel's own alpha as it is,
    // 256 * 100 >> 8 being 100.
    EXPECT_EQ(o.oImage.pixel(1, 0), qRgba(255, 0, 0, (129 * 100) >> 8));
    // The blue of 2 is out of range and must be clamped to 255, not wrap round.
    YMultiDPITexture::FillColor(oOpaque, {0, 1, 2, 1});
    EXPECT_EQ(oOpaque.oImage.pixel(0, 0), qRgba(0, 255, 255, 255));
    EXPECT_EQ(oOpaque.oImage.pixel(1, 0), qRgba(0, 255, 255, 100));
    // With neither direction asked for there is nothing to do, and the result says so.
    EXPECT_FALSE(YMultiDPITexture::bMirror(o, false, false));
    EXPECT_TRUE(YMultiDPITexture::bMirror(o, true, false));
    // The two texels have changed places: the fainter one, with alpha 50, is now on the left.
    EXPECT_EQ(qAlpha(o.oImage.pixel(0, 0)), (129 * 100) >> 8);
}

TEST_F(GLTextures, FrameBufferFormatsAndResize)
{
    {
        // A size of zero is raised to 1 x 1, and zero channels still give one texture, of the
        // single-channel format.
        YFrameBuffer o(0, 0, 0, 0, false, false);
        EXPECT_EQ(o.m_nWidth, 1u);
        EXPECT_EQ(o.m_nHeight, 1u);
        ASSERT_EQ(o.m_vecColorTextures.size(), 1u);
        EXPECT_EQ(iFormatOf(o.m_vecColorTextures[0]), GL_INTENSITY8);
    }
    const struct
    {
        int ePixelType;
        // Channels are shared out in textures of four, with the rest in a last one: 5 gives RGBA
        // and an intensity texture for the one left over, while 6 and 7 both give RGBA and RGB, so
        // two left over take a three-channel format.
        unsigned nChannels;
        std::vector<GLint> aiFormats;
    } aCases[] = {
        {2, 12, {GL_RGBA16F, GL_RGBA16F, GL_RGBA16F}},
        {0, 5, {GL_RGBA8, GL_INTENSITY8}},
        {0, 6, {GL_RGBA8, GL_RGB8}},
        {1, 4, {GL_RGBA16}},
        {3, 7, {GL_RGBA32F, GL_RGB32F}},
    };
    for (const auto& oCase : aCases)
    {
        YFrameBuffer o(16, 8, oCase.ePixelType, oCase.nChannels, true, true);
        std::vector<GLint> ai;
        for (GLuint n : o.m_vecColorTextures)
            ai.push_back(iFormatOf(n));
        EXPECT_EQ(ai, oCase.aiFormats) << oCase.nChannels;
    }

    YFrameBuffer o(32, 16, 2, 4, true, false);
    EXPECT_TRUE(o.m_bComplete);
    glBindTexture(GL_TEXTURE_2D, o.m_nDepthTexture);
    EXPECT_EQ(iLevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 32);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Set by hand as a marker: resizing to the same size must keep it, along with the texture, and
    // a real change must clear it.
    o.m_bValid = true;
    const GLuint nTexture = o.m_vecColorTextures[0];
    o.Resize(32, 16);
    EXPECT_TRUE(o.m_bValid);
    EXPECT_EQ(o.m_vecColorTextures[0], nTexture);
    // The width of 0 is raised to 1, as in the constructor, and the buffer must be complete again
    // at the new size.
    o.Resize(0, 10);
    EXPECT_FALSE(o.m_bValid);
    EXPECT_TRUE(o.m_bComplete);
    EXPECT_EQ(o.m_nWidth, 1u);
    glBindTexture(GL_TEXTURE_2D, o.m_vecColorTextures[0]);
    EXPECT_EQ(iLevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 10);
    glBindTexture(GL_TEXTURE_2D, 0);

    // Twelve channels make three textures, which take units 0 to 2, so the next free unit reported
    // is GL_TEXTURE3.
    YFrameBuffer oThree(4, 4, 0, 12, false, false);
    unsigned nNext = 0;
    oThree.BindColorTextures(GL_TEXTURE0, &nNext);
    EXPECT_EQ(nNext, unsigned(GL_TEXTURE3));
    oThree.Bind();
    EXPECT_EQ(oThree.m_nColorUnit, -1);
    GLint iBound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &iBound);
    EXPECT_EQ(GLuint(iBound), oThree.m_nFrameBuffer);
    oThree.Release();
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &iBound);
    // The default frame buffer is asked of the context because Qt may use a name other than 0 for
    // it.
    EXPECT_EQ(GLuint(iBound), m_oContext.defaultFramebufferObject());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// DDS files made here: levels and rows as the file says, headers checked before anything
// is allocated.
TEST_F(GLTextures, DDSFiles)
{
    QTemporaryDir oDir;
    const auto strWrite = [&](const char* szName, const QByteArray& ab)
    {
        const QString strPath = oDir.filePath(QLatin1String(szName));
        EXPECT_TRUE(TestSupport::bWriteFile(strPath, ab));
        return strPath;
    };
    // 4 x 2, 3 levels, 32 bits: level 0 rows are "top" (1) and "bottom" (2).
    QByteArray abPixels;
    // One row of level 0 is 4 * 4 = 16 bytes, so the three levels take 32 + 8 + 4 = 44 bytes. Each
    // row or level has its own byte value to be recognised by.
    abPixels += QByteArray(16, char(1)) + QByteArray(16, char(2)); // 4 x 2
    abPixels += QByteArray(8, char(3));                            // 2 x 1
    abPixels += QByteArray(4, char(4));                            // 1 x 1
    GLuint nTexture = 0;
    glGenTextures(1, &nTexture);
    // The loader is given a target and no texture name, so the texture to fill must be bound
    // first.
    glBindTexture(GL_TEXTURE_2D, nTexture);
    QString strError;
    ASSERT_TRUE(bLoadDDSTexture(strWrite("a.dds", abDDS(4, 2, 3, 32, 0, false, abPixels)), GL_TEXTURE_2D, &strError))
        << strError.toStdString();
    for (const auto& [iLevel, iWidth, iHeight] : {std::tuple{0, 4, 2}, {1, 2, 1}, {2, 1, 1}})
    {
        EXPECT_EQ(iLevelParameter(GL_TEXTURE_2D, iLevel, GL_TEXTURE_WIDTH), iWidth) << iLevel;
        EXPECT_EQ(iLevelParameter(GL_TEXTURE_2D, iLevel, GL_TEXTURE_HEIGHT), iHeight) << iLevel;
    }
    EXPECT_EQ(iLevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    std::vector<unsigned char> anLevel0(32);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, anLevel0.data());
    EXPECT_EQ(anLevel0[0], 2); // the file's last row is GL's first
    EXPECT_EQ(anLevel0[16], 1);

    // The same pixels behind the longer header must load as well, into the texture still bound.
    EXPECT_TRUE(bLoadDDSTexture(strWrite("dx10.dds", abDDS(4, 2, 3, 32, 0, true, abPixels)), GL_TEXTURE_2D));
    EXPECT_EQ(iLevelParameter(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH), 1);

    // Each entry is meant to fail for one reason. The cube and flat files carry 24 bytes, enough
    // for six faces of one 4-byte texel, so their length is not at fault; the short file has 40 of
    // its 44 bytes; the one with the wrong magic is long enough for a full header.
    const struct
    {
        const char* szName;
        QByteArray ab;
        GLenum nTarget;
        // Part of the expected message, which shows that the file was refused for the intended
        // reason.
        const char* szWhy;
    } aRefused[] = {
        {"cube.dds", abDDS(1, 1, 1, 32, 0x200, false, QByteArray(24, 'x')), GL_TEXTURE_2D, "wrong target"},
        {"flat.dds", abDDS(1, 1, 1, 32, 0, false, QByteArray(24, 'x')), GL_TEXTURE_CUBE_MAP, "wrong target"},
        {"volume.dds", abDDS(1, 1, 1, 32, 0x200000, false, QByteArray(4, 'x')), GL_TEXTURE_2D, "wrong target"},
        {"huge.dds", abDDS(100000, 100000, 1, 32, 0, false, QByteArray(64, 'x')), GL_TEXTURE_2D, "out of range"},
        {"short.dds", abDDS(4, 2, 3, 32, 0, false, abPixels.left(40)), GL_TEXTURE_2D, "shorter"},
        {"dxt.dds", abDDS(4, 4, 1, 0, 0, false, QByteArray(16, 'x')), GL_TEXTURE_2D, "unsupported"},
        {"magic.dds", QByteArray("DDX ") + QByteArray(200, '\0'), GL_TEXTURE_2D, "not a DDS"},
        {"cut.dds", QByteArray("DDS ") + QByteArray(100, '\0'), GL_TEXTURE_2D, "cut short"},
    };
    for (const auto& o : aRefused)
    {
        // Emptied so that the message of the previous file cannot satisfy the check.
        strError.clear();
        EXPECT_FALSE(bLoadDDSTexture(strWrite(o.szName, o.ab), o.nTarget, &strError)) << o.szName;
        EXPECT_TRUE(strError.contains(QLatin1String(o.szWhy))) << o.szName << ": " << strError.toStdString();
    }
    // The error string may be left out, for a file that does not exist too.
    EXPECT_FALSE(bLoadDDSTexture(oDir.filePath(QStringLiteral("none.dds")), GL_TEXTURE_2D));
    glDeleteTextures(1, &nTexture);
}

// The screen quad covers the whole target with texture coordinates from (0, 0) at the
// bottom left to (1, 1) at the top right; drawn into a frame buffer and read back.
TEST_F(GLTextures, ScreenQuadIntoFrameBuffer)
{
    QOpenGLShaderProgram oProgram;
    // The quad's vertices arrive at location 0, with the position in xy and the texture
    // coordinates in zw. The fragment shader writes those coordinates out as red and green, so the
    // pixels show them directly.
    ASSERT_TRUE(oProgram.addShaderFromSourceCode(QOpenGLShader::Vertex,
                                                 "#version 330\nlayout(location = 0) in vec4 v;\nout vec2 uv;\n"
                                                 "void main() { uv = v.zw; gl_Position = vec4(v.xy, 0.0, 1.0); }\n"));
    ASSERT_TRUE(oProgram.addShaderFromSourceCode(QOpenGLShader::Fragment,
                                                 "#version 330\nin vec2 uv;\nout vec4 c;\n"
                                                 "void main() { c = vec4(uv, 0.0, 1.0); }\n"));
    ASSERT_TRUE(oProgram.link());
    {
        // Lives in an inner scope, so the error check at the end also covers its destruction.
        YFrameBuffer o(8, 8, 0, 4, false, false);
        ASSERT_TRUE(o.m_bComplete);
        o.Bind();
        glViewport(0, 0, 8, 8);
        oProgram.bind();
        YFrameBuffer::DrawScreenQuad();
        oProgram.release();
        std::vector<unsigned char> an(8 * 8 * 4);
        // Must come before Release, since it reads from the frame buffer bound at the time.
        glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, an.data());
        o.Release();
        // Row 0 of the read is the bottom: u grows to the right, v upwards.
        EXPECT_LT(an[0], 32);
        EXPECT_LT(an[1], 32);
        // Coordinates are taken at pixel centres: the first pixel has 1/16, about 16 of 255, and
        // the last 15/16, about 239, so the limits of 32 and 223 leave room for rounding. The last
        // pixel starts at byte 63 * 4 = 252.
        const size_t nTopRight = (7 * 8 + 7) * 4;
        EXPECT_GT(an[nTopRight], 223);
        EXPECT_GT(an[nTopRight + 1], 223);
        EXPECT_EQ(an[nTopRight + 3], 255);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
