/*
 * Manages the GL objects behind off-screen rendering and, separately, uploads DDS files into a
 * texture that the caller has bound. Create builds the frame buffer and its textures from sizes
 * and formats fixed beforehand, Destroy deletes them, and Resize runs one after the other. A
 * buffer is either the render target or a source of textures: Bind first takes its textures off
 * their units, and binding its textures first releases it as target. Releasing goes back to the
 * context's default frame buffer. The screen quad's objects are shared by all instances, made on
 * the first draw and deleted with the last live buffer.
 */
#include "Textures/FrameBuffer.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

// Needs a current context, since the pointer is dereferenced without a test.
QOpenGLExtraFunctions& oGL()
{
    return *QOpenGLContext::currentContext()->extraFunctions();
}

// Live frame buffers, and the screen quad's GL objects they share.
unsigned int s_nLiveBuffers = 0;
// 0 means not created yet; DrawScreenQuad tests the buffer's name to decide whether to build both.
GLuint s_nQuadBuffer = 0;
GLuint s_nQuadArray = 0;

} // namespace

// The default covers ePixelByte and values outside the enum.
unsigned int YFrameBuffer::nFullFormat(int ePixelType)
{
    switch (ePixelType)
    {
    case ePixelShort:
        return GL_RGBA16;
    case ePixelHalf:
        return GL_RGBA16F;
    case ePixelFloat:
        return GL_RGBA32F;
    default:
        return GL_RGBA8;
    }
}

// The last texture holds 1 to 4 channels: 4 channels give 4, 5 give 1, 6 give 2. Two left-over
// channels take the three-channel format. The clamp keeps an odd pixel type inside the table.
unsigned int YFrameBuffer::nLastFormat(int ePixelType, unsigned int nChannels)
{
    // Subtracting 1 before the modulo makes multiples of 4 yield 4 instead of 0: for 8 channels, 7
    // % 4 + 1 = 4.
    const unsigned int nLeft = (std::max(1u, nChannels) - 1) % 4 + 1;
    static const std::array<std::array<unsigned int, 3>, 4> s_aanFormats = {{
        {GL_INTENSITY8, GL_RGB8, GL_RGBA8},
        {GL_INTENSITY16, GL_RGB16, GL_RGBA16},
        {GL_INTENSITY16F_ARB, GL_RGB16F, GL_RGBA16F},
        {GL_INTENSITY32F_ARB, GL_RGB32F, GL_RGBA32F},
    }};
    const auto& anFormats = s_aanFormats[size_t(std::clamp(ePixelType, 0, 3))];
    return nLeft == 1 ? anFormats[0] : nLeft == 4 ? anFormats[2] : anFormats[1];
}

// The texture count rounds up, so 5 channels give (5 + 3) / 4 = 2 textures. Create reads these
// members, so they must all be set before it runs.
YFrameBuffer::YFrameBuffer(unsigned int nWidth, unsigned int nHeight, int ePixelType, unsigned int nChannels,
                           bool bDepth, bool bLinear)
    : m_nWidth(std::max(1u, nWidth)), m_nHeight(std::max(1u, nHeight)), m_nChannels(std::max(1u, nChannels)),
      m_nFullFormat(nFullFormat(ePixelType)), m_nLastFormat(nLastFormat(ePixelType, nChannels)),
      m_ePixelType(ePixelType), m_nColorTextureCount((std::max(1u, nChannels) + 3) / 4), m_bDepth(bDepth),
      m_bLinear(bLinear)
{
    Create();
    ++s_nLiveBuffers;
}

// Needs the context current. The unbinding comes before Destroy because UnbindColorTextures walks
// the texture list that Destroy empties.
YFrameBuffer::~YFrameBuffer()
{
    UnbindColorTextures();
    UnbindDepthTexture();
    Release();
    Destroy();
    // The last buffer takes the shared quad with it. Zeroing the names lets a later DrawScreenQuad
    // build it again.
    if (--s_nLiveBuffers == 0)
    {
        if (s_nQuadArray != 0)
            oGL().glDeleteVertexArrays(1, &s_nQuadArray);
        if (s_nQuadBuffer != 0)
            oGL().glDeleteBuffers(1, &s_nQuadBuffer);
        s_nQuadArray = s_nQuadBuffer = 0;
    }
}

// Expects no GL objects to be held, as the names are overwritten. It ends with the context's
// default frame buffer bound, so a caller that wants to draw into the new one must call Bind.
void YFrameBuffer::Create()
{
    QOpenGLExtraFunctions& o = oGL();
    GLuint nFrameBuffer = 0;
    o.glGenFramebuffers(1, &nFrameBuffer);
    m_nFrameBuffer = nFrameBuffer;
    o.glBindFramebuffer(GL_FRAMEBUFFER, nFrameBuffer);
    m_vecColorTextures.assign(m_nColorTextureCount, 0);
    glGenTextures(GLsizei(m_nColorTextureCount), m_vecColorTextures.data());
    std::vector<GLenum> anDrawBuffers;
    const GLint iFilter = m_bLinear ? GL_LINEAR : GL_NEAREST;
    for (unsigned int i = 0; i < m_nColorTextureCount; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, m_vecColorTextures[i]);
        // With a single texture, that one is the last and takes the last format. Six channels make
        // texture 0 full and texture 1 the left-over one.
        const GLint iFormat = GLint(i + 1 == m_nColorTextureCount ? m_nLastFormat : m_nFullFormat);
        // The null pointer only reserves storage; the texels stay undefined until something is
        // drawn or cleared.
        glTexImage2D(GL_TEXTURE_2D, 0, iFormat, GLsizei(m_nWidth), GLsizei(m_nHeight), 0, GL_RGBA, GL_FLOAT, nullptr);
        // GL's default minifying filter expects mip levels. There is only level 0 here, so without
        // this the texture would be incomplete for sampling.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, iFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, iFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        o.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, m_vecColorTextures[i], 0);
        anDrawBuffers.push_back(GL_COLOR_ATTACHMENT0 + i);
    }
    // Routes fragment output i to attachment i. By default a frame buffer object writes to
    // attachment 0 only.
    o.glDrawBuffers(GLsizei(anDrawBuffers.size()), anDrawBuffers.data());
    if (m_bDepth)
    {
        GLuint nDepth = 0;
        glGenTextures(1, &nDepth);
        m_nDepthTexture = nDepth;
        glBindTexture(GL_TEXTURE_2D, nDepth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GLsizei(m_nWidth), GLsizei(m_nHeight), 0,
                     GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        o.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, nDepth, 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // The status is that of the bound frame buffer, so it is read before the binding changes.
    m_bComplete = o.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The widget draws into its own frame buffer, which is not object 0.
    o.glBindFramebuffer(GL_FRAMEBUFFER, QOpenGLContext::currentContext()->defaultFramebufferObject());
}

// Leaves bindings alone; callers first unbind the textures and release the target. ~0u marks a
// name as absent, which makes a second call harmless.
void YFrameBuffer::Destroy()
{
    if (m_nDepthTexture != ~0u)
    {
        const GLuint n = m_nDepthTexture;
        glDeleteTextures(1, &n);
        m_nDepthTexture = ~0u;
    }
    if (!m_vecColorTextures.empty())
        glDeleteTextures(GLsizei(m_vecColorTextures.size()), m_vecColorTextures.data());
    m_vecColorTextures.clear();
    if (m_nFrameBuffer != ~0u)
    {
        const GLuint n = m_nFrameBuffer;
        oGL().glDeleteFramebuffers(1, &n);
        m_nFrameBuffer = ~0u;
    }
    // The content goes with the textures, so m_bValid is cleared here and both Resize and
    // destruction get it.
    m_bValid = false;
    m_bComplete = false;
}

// Sizes are clamped before the comparison, so asking for 0 x 0 on a 1 x 1 buffer does nothing.
// After a real change neither the target nor its textures are bound, and the caller has to bind
// them again.
void YFrameBuffer::Resize(unsigned int nWidth, unsigned int nHeight)
{
    nWidth = std::max(1u, nWidth);
    nHeight = std::max(1u, nHeight);
    if (nWidth == m_nWidth && nHeight == m_nHeight)
        return;
    UnbindColorTextures();
    UnbindDepthTexture();
    Release();
    Destroy();
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    Create();
}

// The textures leave their units first, because sampling a texture while rendering into it gives
// undefined results. The viewport is not touched.
void YFrameBuffer::Bind()
{
    UnbindColorTextures();
    UnbindDepthTexture();
    oGL().glBindFramebuffer(GL_FRAMEBUFFER, m_nFrameBuffer);
    m_bBound = true;
}

// Does nothing unless this object was bound through Bind, so it cannot disturb another target when
// called needlessly.
void YFrameBuffer::Release()
{
    if (!m_bBound)
        return;
    oGL().glBindFramebuffer(GL_FRAMEBUFFER, QOpenGLContext::currentContext()->defaultFramebufferObject());
    m_bBound = false;
}

// nFirstUnit is the GL enum, such as GL_TEXTURE0, not a plain index, as it goes straight to
// glActiveTexture. With 8 channels and GL_TEXTURE0, units 0 and 1 are used and *pnNextUnit becomes
// GL_TEXTURE2. The last unit used stays active.
void YFrameBuffer::BindColorTextures(unsigned int nFirstUnit, unsigned int* pnNextUnit)
{
    if (m_bBound)
        Release();
    for (unsigned int i = 0; i < m_vecColorTextures.size(); ++i)
    {
        oGL().glActiveTexture(nFirstUnit + i);
        glBindTexture(GL_TEXTURE_2D, m_vecColorTextures[i]);
    }
    m_nColorUnit = int(nFirstUnit);
    if (pnNextUnit)
        *pnNextUnit = nFirstUnit + m_nColorTextureCount;
}

// Uses the unit remembered by BindColorTextures; -1 means that there is nothing to undo. The
// active unit may change.
void YFrameBuffer::UnbindColorTextures()
{
    if (m_nColorUnit == -1)
        return;
    for (unsigned int i = 0; i < m_vecColorTextures.size(); ++i)
    {
        oGL().glActiveTexture(GLenum(m_nColorUnit) + i);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    m_nColorUnit = -1;
}

// Takes the unit as a GL enum too. Without a depth texture the unit's binding is left as it was.
void YFrameBuffer::BindDepthTexture(unsigned int nUnit)
{
    if (m_bBound)
        Release();
    if (m_nDepthTexture != ~0u)
    {
        oGL().glActiveTexture(nUnit);
        glBindTexture(GL_TEXTURE_2D, m_nDepthTexture);
    }
    m_nDepthUnit = int(nUnit);
}

void YFrameBuffer::UnbindDepthTexture()
{
    if (m_nDepthUnit == -1)
        return;
    oGL().glActiveTexture(GLenum(m_nDepthUnit));
    glBindTexture(GL_TEXTURE_2D, 0);
    m_nDepthUnit = -1;
}

// Sets up the vertex layout on each call and unbinds the array and buffer afterwards. Program,
// target and viewport are the caller's to set.
void YFrameBuffer::DrawScreenQuad()
{
    QOpenGLExtraFunctions& o = oGL();
    if (s_nQuadBuffer == 0)
    {
        // Four vertices of x, y, u, v in the order top left, bottom left, top right, bottom right,
        // which the strip turns into two triangles. v is 1 at the top, matching GL's bottom-up
        // textures.
        static const float s_afQuad[16] = {-1, 1, 0, 1, -1, -1, 0, 0, 1, 1, 1, 1, 1, -1, 1, 0};
        o.glGenBuffers(1, &s_nQuadBuffer);
        o.glBindBuffer(GL_ARRAY_BUFFER, s_nQuadBuffer);
        o.glBufferData(GL_ARRAY_BUFFER, sizeof(s_afQuad), s_afQuad, GL_STATIC_DRAW);
        GLint iSize = 0;
        o.glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &iSize);
        // A buffer smaller than the 64 bytes asked for means the allocation failed. The name is
        // reset to 0, so nothing is drawn now and the next call tries again.
        if (iSize < GLint(sizeof(s_afQuad)))
        {
            o.glBindBuffer(GL_ARRAY_BUFFER, 0);
            o.glDeleteBuffers(1, &s_nQuadBuffer);
            s_nQuadBuffer = 0;
            return;
        }
        o.glGenVertexArrays(1, &s_nQuadArray);
    }
    o.glBindBuffer(GL_ARRAY_BUFFER, s_nQuadBuffer);
    o.glBindVertexArray(s_nQuadArray);
    // The stride of 16 bytes is one vertex of four floats. The null pointer is an offset into the
    // bound GL_ARRAY_BUFFER, so that buffer must be bound first.
    o.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    o.glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    o.glDisableVertexAttribArray(0);
    o.glBindVertexArray(0);
    o.glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// ---- DDS ----

namespace
{

// memcpy avoids an unaligned read. The caller guarantees four bytes at the offset; none is checked
// here.
quint32 nWord(const QByteArray& ab, int iOffset)
{
    quint32 n = 0;
    std::memcpy(&n, ab.constData() + iOffset, 4); // little-endian file on a little-endian machine
    return n;
}

// Returns false so that a caller can store the reason and leave in one statement.
bool bFail(QString* pstrError, const QString& strWhy)
{
    if (pstrError)
        *pstrError = strWhy;
    return false;
}

} // namespace

// Reads strictly forwards: magic, header, optional extension, then pixels. The checks all precede
// the first upload, and the pixels go into whatever texture is bound to nTarget.
bool bLoadDDSTexture(const QString& strPath, unsigned int nTarget, QString* pstrError)
{
    QFile oFile(strPath);
    if (!oFile.open(QIODevice::ReadOnly))
        return bFail(pstrError, QStringLiteral("cannot open ") + strPath);
    if (oFile.read(4) != QByteArray("DDS ", 4))
        return bFail(pstrError, QStringLiteral("not a DDS file"));
    const QByteArray abHeader = oFile.read(124);
    if (abHeader.size() != 124)
        return bFail(pstrError, QStringLiteral("the header is cut short"));
    // Offsets count from the end of the 4-byte magic. The furthest word read ends at byte 112 of
    // the 124.
    const quint32 nHeight = nWord(abHeader, 8);
    const quint32 nWidth = nWord(abHeader, 12);
    // A file without mip levels may store 0 here, which still means one image.
    const quint32 nMips = std::max(1u, nWord(abHeader, 24));
    const quint32 nBits = nWord(abHeader, 84);
    const quint32 nCaps2 = nWord(abHeader, 108);
    const bool bCube = (nCaps2 & 0x200) != 0;
    if (bCube != (nTarget == GL_TEXTURE_CUBE_MAP) || (nCaps2 & 0x200000) != 0)
        return bFail(pstrError, QStringLiteral("a cube map, volume or 2D texture given to the wrong target"));
    // The extra 20 bytes are consumed only when the tag is present, leaving the file position at
    // the first pixel either way.
    if (abHeader.mid(80, 4) == QByteArray("DX10", 4) && oFile.read(20).size() != 20)
        return bFail(pstrError, QStringLiteral("the DX10 header is cut short"));
    struct SFormat
    {
        quint32 nBits;
        GLint iInternal;
        GLenum nFormat;
        GLenum nType;
        qint64 nBytes;
    };
    // Chosen by bit count alone; channel masks are not looked at. nBytes is the bit count divided
    // by 8 and drives every size below.
    static const SFormat s_aFormats[] = {{8, GL_RGBA8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1},
                                         {24, GL_RGBA8, GL_BGR, GL_UNSIGNED_BYTE, 3},
                                         {32, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4},
                                         {48, GL_RGB16F, GL_RGB, GL_HALF_FLOAT, 6},
                                         {64, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8}};
    const SFormat* poFormat = nullptr;
    for (const SFormat& o : s_aFormats)
        if (o.nBits == nBits)
            poFormat = &o;
    if (!poFormat)
        return bFail(pstrError, QStringLiteral("unsupported pixel format (%1 bits)").arg(nBits));

    // Sizes come from the file: bounded by what the context can hold, and the whole pixel
    // data must be in the file before anything is allocated.
    GLint iMaxSize = 0;
    glGetIntegerv(bCube ? GL_MAX_CUBE_MAP_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &iMaxSize);
    if (nWidth == 0 || nHeight == 0 || nWidth > quint32(iMaxSize) || nHeight > quint32(iMaxSize) || nMips > 32)
        return bFail(pstrError, QStringLiteral("sizes out of range (%1 x %2, %3 levels)").arg(nWidth).arg(nHeight).arg(nMips));
    const int nFaces = bCube ? 6 : 1;
    // Summed in 64 bits. A 4 x 2 image of 4-byte pixels with 3 levels takes 32 + 8 + 4 = 44 bytes
    // per face, and a cube map six times that.
    qint64 nFaceBytes = 0;
    for (quint32 i = 0, w = nWidth, h = nHeight; i < nMips; ++i, w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        nFaceBytes += qint64(w) * qint64(h) * poFormat->nBytes;
    if (oFile.size() - oFile.pos() < nFaceBytes * nFaces)
        return bFail(pstrError, QStringLiteral("the file is shorter than its header says"));

    // DDS stores +X, -X, +Y, -Y, +Z, -Z. Flipping the rows of each face mirrors the cube in Y, so
    // the two Y faces must change places to keep the edges matching.
    static const GLenum s_anCubeFaces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                            GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
                                            GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
    // Sized for level 0, the largest, and reused for every level and face.
    QByteArray abLevel(int(qint64(nWidth) * nHeight * poFormat->nBytes), Qt::Uninitialized);
    QByteArray abRow;
    // Rows are tightly packed: 3 pixels of 24 bits take 9 bytes, which GL's default alignment of 4
    // would read as 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The file holds all levels of one face before the next face, so the face loop has to be the
    // outer one.
    for (int iFace = 0; iFace < nFaces; ++iFace)
    {
        const GLenum nFaceTarget = bCube ? s_anCubeFaces[iFace] : GLenum(nTarget);
        quint32 w = nWidth, h = nHeight;
        for (quint32 iLevel = 0; iLevel < nMips; ++iLevel)
        {
            const qint64 nRow = qint64(w) * poFormat->nBytes;
            const qint64 nBytes = nRow * h;
            if (oFile.read(abLevel.data(), nBytes) != nBytes)
                return bFail(pstrError, QStringLiteral("the file is cut short"));
            // Rows run top down in the file, bottom up in GL.
            abRow.resize(int(nRow));
            // Swaps rows from both ends towards the middle. With 5 rows, 0 and 4 then 1 and 3
            // change places and row 2 stays; a single row needs no swap.
            for (quint32 r = 0; r < h / 2; ++r)
            {
                char* pA = abLevel.data() + nRow * r;
                char* pB = abLevel.data() + nRow * (h - 1 - r);
                std::memcpy(abRow.data(), pA, size_t(nRow));
                std::memcpy(pA, pB, size_t(nRow));
                std::memcpy(pB, abRow.constData(), size_t(nRow));
            }
            glTexImage2D(nFaceTarget, GLint(iLevel), poFormat->iInternal, GLsizei(w), GLsizei(h), 0,
                         poFormat->nFormat, poFormat->nType, abLevel.constData());
            // Must halve exactly as the size sum above does, or the reads would drift from the
            // level boundaries.
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
}
