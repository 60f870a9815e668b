/*
 * Turns font files into text, either as OpenGL quads or as a grey image made on the CPU. A face
 * holds the file's bytes and the FreeType object and is shared by its sizes; a font adds one pixel
 * size and texture pages that fill as glyphs are first drawn. Measuring, eliding and image output
 * ask FreeType for metrics and need no GL context, while drawing puts glyphs into the pages and
 * needs InitGL to have run in the current context. A FreeType face has a single glyph slot and a
 * single size, so work on it is done under the face's mutex.
 */
#include "Text/Font.h"

#include "AssetManager.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/FatalGPUError.h"
#include "Runtime/LogFile.h"

#include <QFileInfo>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The one FreeType library of the process, made with the first face. Every face holds it,
// so it is released after the last face, whatever order static objects go in at exit.
std::shared_ptr<FT_LibraryRec_> pxFreeType()
{
    // The lock spans lookup and creation, so two threads loading their first faces at once cannot
    // each make a library.
    static std::mutex s_oMutex;
    // Weak, so that this static does not keep the library alive by itself: it goes with its last
    // owner, and a later call makes a new one.
    static std::weak_ptr<FT_LibraryRec_> s_pxLibrary;
    std::lock_guard oLock(s_oMutex);
    std::shared_ptr<FT_LibraryRec_> px = s_pxLibrary.lock();
    if (px)
        return px;
    FT_Library pLibrary = nullptr;
    if (FT_Init_FreeType(&pLibrary) != 0)
        return nullptr;
    px = std::shared_ptr<FT_LibraryRec_>(pLibrary, [](FT_Library p) { FT_Done_FreeType(p); });
    s_pxLibrary = px;
    return px;
}

// Faces by file name and fonts by file name and pixel size; the GL objects of the text
// shader. Faces and fonts are guarded by s_oCacheMutex (the app may ask for fonts from its
// own thread); the GL objects belong to the GUI thread.
std::mutex s_oCacheMutex;
// A font holds its face through m_pxFace, so clearing these maps does not pull a face from under a
// font that is still in use elsewhere.
std::map<QString, std::shared_ptr<YFont::CFontFace>> s_mapFaces;
std::map<std::pair<QString, float>, std::shared_ptr<YFont>> s_mapFonts;
std::unique_ptr<QOpenGLShaderProgram> s_poProgram;
std::unique_ptr<QOpenGLBuffer> s_poVertexBuffer;
std::unique_ptr<QOpenGLVertexArrayObject> s_poVertexArray;

// Rounds up so that a cell is not smaller than the scaled metric: 20.3 gives 21.
int iCeil(double d)
{
    return int(std::ceil(d));
}

// A glyph loaded and rendered into the face's slot; face mutex held.
bool bRenderGlyph(YFont::CFontFace& oFace, float fSize, unsigned int nCodePoint, unsigned int& nIndex)
{
    // The size is set before each load because fonts of other sizes share this face. The slot is
    // overwritten by the next load, so callers must take what they need from it before they let go
    // of the mutex.
    oFace.SetCharSize(fSize);
    // A code point the face lacks gives index 0, the font's missing glyph, which is then loaded
    // like another one.
    nIndex = FT_Get_Char_Index(oFace.m_pFace, nCodePoint);
    return FT_Load_Glyph(oFace.m_pFace, nIndex, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0;
}

// The code points of a text with the index of the character each starts at.
std::vector<std::pair<unsigned int, int>> aCodePoints(QStringView str)
{
    // A surrogate pair becomes one entry and moves the index by two, so "a", U+1F600, "b" gives
    // the indices 0, 1 and 3. A lone surrogate is passed on as its own value. The index lets
    // strElide cut the string without splitting a pair.
    std::vector<std::pair<unsigned int, int>> a;
    for (int i = 0; i < str.size();)
    {
        const QChar ch = str.at(i);
        if (ch.isHighSurrogate() && i + 1 < str.size() && str.at(i + 1).isLowSurrogate())
        {
            a.emplace_back(QChar::surrogateToUcs4(ch, str.at(i + 1)), i);
            i += 2;
        }
        else
        {
            a.emplace_back(ch.unicode(), i);
            ++i;
        }
    }
    return a;
}

} // namespace

// ---- Faces ----

std::shared_ptr<YFont::CFontFace> YFont::CFontFace::poFromFontFile(const QString& strName)
{
    QByteArray abData = YAssetManager::oGetInstance().oLoadAsset(QStringLiteral("Fonts/") + strName);
    if (abData.isEmpty())
        return nullptr;
    std::shared_ptr<FT_LibraryRec_> pxLibrary = pxFreeType();
    if (!pxLibrary)
        return nullptr;
    FT_Library pLibrary = pxLibrary.get();
    std::shared_ptr<CFontFace> po(new CFontFace);
    po->m_pxLibrary = std::move(pxLibrary);
    // FreeType reads a memory face from the caller's buffer for as long as the face is open and
    // makes no copy. The bytes are therefore moved into the object before the face is opened, and
    // must not change while it lives.
    po->m_arrData = std::move(abData);
    if (FT_New_Memory_Face(pLibrary, reinterpret_cast<const FT_Byte*>(po->m_arrData.constData()),
                           FT_Long(po->m_arrData.size()), 0, &po->m_pFace) != 0)
    {
        // With a null pointer the destructor skips FT_Done_Face for a face that was not opened.
        po->m_pFace = nullptr;
        return nullptr;
    }
    // At least 1, because the font constructor divides by it; a face without scalable outlines can
    // report 0.
    po->m_nUnitsPerEM = std::max<int>(1, po->m_pFace->units_per_EM);
    po->m_nMaxAdvance = po->m_pFace->max_advance_width;
    // The descender is normally negative, so the subtraction adds it: 1900 and -500 give a height
    // of 2400 font units.
    po->m_nBoxHeight = po->m_pFace->ascender - po->m_pFace->descender;
    po->m_nAscender = po->m_pFace->ascender;
    po->m_nLineSpacing = po->m_pFace->height;
    return po;
}

// The body runs before the members are destroyed, so the library and the font bytes still exist
// when the face is closed.
YFont::CFontFace::~CFontFace()
{
    if (m_pFace)
        FT_Done_Face(m_pFace);
}

// FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel: 12.5 becomes 800. Negative
// sizes count as 0. The last size is remembered because setting it makes FreeType rescale the
// face. Call with the face mutex held.
void YFont::CFontFace::SetCharSize(float fSize)
{
    const int nSize = int(std::floor(std::max(0.0f, 64.0f * fSize) + 0.5f));
    if (nSize == m_nCharSize)
        return;
    FT_Set_Char_Size(m_pFace, nSize, nSize, 72, 72);
    m_nCharSize = nSize;
}

// Takes glyph indexes, not code points, and gives whole pixels, negative where the pair moves
// closer. It locks the face itself, so the callers here do not hold that mutex when they call it.
int YFont::CFontFace::iKerning(unsigned int nLeft, unsigned int nRight, float fSize)
{
    std::lock_guard oLock(m_oMutex);
    if (!FT_HAS_KERNING(m_pFace))
        return 0;
    SetCharSize(fSize);
    FT_Vector oKerning{};
    FT_Get_Kerning(m_pFace, nLeft, nRight, FT_KERNING_DEFAULT, &oKerning);
    // From 1/64 pixel to pixels: -128 becomes -2.
    return int(oKerning.x >> 6);
}

// ---- Fonts ----

YFont::YFont(std::shared_ptr<CFontFace> pxFace, float fSize) : m_pxFace(std::move(pxFace)), m_fSize(fSize)
{
    // Pixels per font unit. At size 16 with 2048 units per em, a widest advance of 2600 units is
    // 20.3 pixels and gives cells 21 wide.
    const double s = double(fSize) / m_pxFace->m_nUnitsPerEM;
    m_nCellWidth = std::max(1, iCeil(m_pxFace->m_nMaxAdvance * s));
    m_nCellHeight = std::max(1, iCeil(m_pxFace->m_nBoxHeight * s));
    m_nAscent = iCeil(m_pxFace->m_nAscender * s);
    m_nLineHeight = iCeil(m_pxFace->m_nLineSpacing * s);
    // Up to 32 cells a side, limited to 1024 texels but not below one cell. A cell 21 wide gives
    // 672 texels and 32 columns, one 50 wide gives 1024 and 20 columns, one 1500 wide gives 1500
    // and a single column. Columns and rows are thus at least 1, which poGlyph relies on when it
    // divides by them.
    m_nAtlasWidth = std::max(m_nCellWidth, std::min(1024, 32 * m_nCellWidth));
    m_nAtlasHeight = std::max(m_nCellHeight, std::min(1024, 32 * m_nCellHeight));
    m_nColumns = m_nAtlasWidth / m_nCellWidth;
    m_nRows = m_nAtlasHeight / m_nCellHeight;
    m_nGlyphsPerPage = m_nColumns * m_nRows;
}

// Looks up the font, then the face, and loads the file only when both are absent. The load runs
// outside the cache lock, so other threads can still fetch cached fonts meanwhile. A failed load
// is not remembered: the next request reads the asset and logs again.
std::shared_ptr<YFont> YFont::poFromName(const QString& strName, float fSize)
{
    std::shared_ptr<CFontFace> pxFace;
    {
        std::lock_guard oLock(s_oCacheMutex);
        const auto itFont = s_mapFonts.find({strName, fSize});
        if (itFont != s_mapFonts.end())
            return itFont->second;
        const auto itFace = s_mapFaces.find(strName);
        if (itFace != s_mapFaces.end())
            pxFace = itFace->second;
    }
    if (!pxFace)
    {
        pxFace = CFontFace::poFromFontFile(strName);
        if (!pxFace)
        {
            YLogFile::poGlobal()->Log("Warning", "Font '%s' not found.", qUtf8Printable(strName));
            return nullptr;
        }
    }
    std::lock_guard oLock(s_oCacheMutex);
    // Another thread may have stored the same face during the load. emplace then keeps the stored
    // one and this copy is dropped, so fonts of one file share one face and one mutex.
    pxFace = s_mapFaces.emplace(strName, pxFace).first->second;
    // The slot is created empty and filled under the same lock. The size is compared exactly, so
    // sizes that differ at all get separate fonts and atlases.
    auto& pxFont = s_mapFonts[{strName, fSize}];
    if (!pxFont)
        pxFont = std::make_shared<YFont>(pxFace, fSize);
    return pxFont;
}

// Makes the objects that fonts share, each only if it is absent, so repeated calls do no harm and
// a call after ReleaseGL builds them anew. The context must be current.
void YFont::InitGL()
{
    if (!s_poProgram)
    {
        auto po = std::make_unique<QOpenGLShaderProgram>();
        const QString strShaders = YAppEnvironment::oGlobal().strShadersFolder() + QLatin1Char('/');
        const auto Fail = [&po]
        {
            // The log is empty when the source could not be read, since the compile step is then
            // skipped; the fixed text stands in for it.
            const QString strLog = po->log();
            YLogFile::poGlobal()->Log("ShaderError", "%s: %s", "m_poProgram",
                                      strLog.isEmpty() ? "Error reading shader file" : qUtf8Printable(strLog));
            YFatalGPUError();
        };
        // The program's own shaders never come from an opened project file.
        const QByteArray abVertex = YAssetManager::oGetInstance().oLoadAsset(strShaders + "VS_Font.glsl", nullptr, true, false);
        const QByteArray abFragment =
            YAssetManager::oGetInstance().oLoadAsset(strShaders + "FS_Font.glsl", nullptr, true, false);
        if (abVertex.isEmpty() || !po->addShaderFromSourceCode(QOpenGLShader::Vertex, abVertex))
            Fail();
        if (abFragment.isEmpty() || !po->addShaderFromSourceCode(QOpenGLShader::Fragment, abFragment))
            Fail();
        if (!po->link())
            Fail();
        po->bind();
        // Texture unit 0, the unit that poGlyph and DrawText make active before they bind a page.
        // The uniform can only be set while the program is bound.
        po->setUniformValue("tex", 0);
        po->release();
        s_poProgram = std::move(po);
    }
    if (!s_poVertexBuffer)
    {
        s_poVertexBuffer = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
        s_poVertexBuffer->setUsagePattern(QOpenGLBuffer::DynamicDraw);
        s_poVertexBuffer->create();
        s_poVertexBuffer->bind();
        // Room for one quad: 4 vertices of 4 floats are 64 bytes. DrawText overwrites this block
        // for each glyph, and write() does not enlarge it, so a bigger quad format needs a bigger
        // block here.
        s_poVertexBuffer->allocate(64);
        s_poVertexBuffer->release();
    }
    if (!s_poVertexArray)
    {
        s_poVertexArray = std::make_unique<QOpenGLVertexArrayObject>();
        s_poVertexArray->create();
    }
}

// Call on the GUI thread while the context is still current, since deleting the pages needs it.
void YFont::ReleaseGL()
{
    s_poProgram.reset();
    s_poVertexArray.reset();
    // The buffer belongs to the context that goes away as well.
    s_poVertexBuffer.reset();
    std::map<std::pair<QString, float>, std::shared_ptr<YFont>> mapFonts;
    {
        std::lock_guard oLock(s_oCacheMutex);
        // The swap empties the cache under the lock while the local map keeps the fonts alive, so
        // their textures can be deleted after the lock is released. Fonts that nobody else holds
        // end with the local map.
        mapFonts.swap(s_mapFonts);
        s_mapFaces.clear();
    }
    // Fonts still held elsewhere start a new atlas in the next context.
    if (QOpenGLContext::currentContext())
        for (auto& oEntry : mapFonts)
            oEntry.second->ReleasePages();
}

// Pages and glyph records must go together: records name pages by index, and their count picks the
// next free cell. Clearing just one would leave glyphs pointing at deleted textures or new ones in
// the wrong cell.
void YFont::ReleasePages()
{
    if (!m_vecPages.empty())
        glDeleteTextures(GLsizei(m_vecPages.size()), m_vecPages.data());
    m_vecPages.clear();
    m_mapGlyphs.clear();
}

// ---- Glyphs ----

bool YFont::bGlyphMetrics(unsigned int nCodePoint, SGlyphMetrics& o)
{
    // A glyph already in the atlas is answered from its record without touching the face. Others
    // are rendered only to be measured and are not added to the atlas, which is why measuring
    // works without a GL context.
    const auto it = m_mapGlyphs.find(nCodePoint);
    if (it != m_mapGlyphs.end())
    {
        const SGlyph& g = it->second;
        // The record keeps the top as a downward offset, so the sign is turned back to FreeType's
        // upward bearing; the size comes from the texel rectangle.
        o = {g.nIndex, g.iLeftBearing, -g.iTopOffset, g.tx1 - g.tx0, g.ty1 - g.ty0, g.iAdvanceX, g.iAdvanceY};
        return true;
    }
    std::lock_guard oLock(m_pxFace->m_oMutex);
    o = {};
    // The result is true here too: a glyph that cannot be rendered keeps just its index, and
    // callers go on with the rest of the text.
    if (!bRenderGlyph(*m_pxFace, m_fSize, nCodePoint, o.nIndex))
        return true;
    const FT_GlyphSlot pSlot = m_pxFace->m_pFace->glyph;
    o.iLeftBearing = pSlot->bitmap_left;
    o.iTopBearing = pSlot->bitmap_top;
    o.iWidth = int(pSlot->bitmap.width);
    o.iHeight = int(pSlot->bitmap.rows);
    o.iAdvanceX = int(pSlot->advance.x >> 6);
    o.iAdvanceY = int(pSlot->advance.y >> 6);
    return true;
}

// Gives the glyph's record and, on first use, renders it into the next free cell. Needs a current
// context and may change the bound rectangle texture. The pointer leads into m_mapGlyphs, so it
// must not be kept past ReleasePages.
const YFont::SGlyph* YFont::poGlyph(unsigned int nCodePoint)
{
    const auto it = m_mapGlyphs.find(nCodePoint);
    if (it != m_mapGlyphs.end())
        return &it->second;
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    poGL->glActiveTexture(GL_TEXTURE0);
    // The number of stored glyphs is the next free cell, counted along rows and then pages. With
    // 32 columns and 32 rows, glyph 1100 goes to page 1, where the remaining 76 give row 2, column
    // 12. This holds because glyphs are not removed one by one.
    const int n = int(m_mapGlyphs.size());
    const int iPage = n / m_nGlyphsPerPage;
    const int iRow = (n % m_nGlyphsPerPage) / m_nColumns;
    const int iColumn = (n % m_nGlyphsPerPage) % m_nColumns;
    // The rows uploaded below are packed without padding. With the default alignment of 4, GL
    // would read a row of 7 bytes as 8 and skew the glyph.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (iPage < int(m_vecPages.size()))
        glBindTexture(GL_TEXTURE_RECTANGLE, m_vecPages[size_t(iPage)]);
    else
    {
        GLuint nPage = 0;
        glGenTextures(1, &nPage);
        m_vecPages.push_back(nPage);
        glBindTexture(GL_TEXTURE_RECTANGLE, nPage);
        // Rectangle textures are addressed in texels, so the tx and ty values serve directly as
        // coordinates. Nearest filtering keeps neighbouring cells from bleeding into a glyph's
        // edge.
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A new page starts fully transparent, as uploads cover only a glyph's bitmap and not the
        // rest of its cell.
        const std::vector<unsigned char> anZero(size_t(m_nAtlasWidth) * size_t(m_nAtlasHeight), 0);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_ALPHA, m_nAtlasWidth, m_nAtlasHeight, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                     anZero.data());
    }
    SGlyph g;
    g.nCodePoint = nCodePoint;
    g.iPage = iPage;
    g.tx0 = iColumn * m_nCellWidth;
    g.ty0 = iRow * m_nCellHeight;
    {
        // Held until the bitmap is uploaded and the metrics are copied, because another font of
        // this face could otherwise replace the slot's content.
        std::lock_guard oLock(m_pxFace->m_oMutex);
        if (bRenderGlyph(*m_pxFace, m_fSize, nCodePoint, g.nIndex))
        {
            const FT_GlyphSlot pSlot = m_pxFace->m_pFace->glyph;
            const FT_Bitmap& oBitmap = pSlot->bitmap;
            // A bitmap larger than its cell (a glyph wider than the face's widest advance)
            // is cut to the cell rather than spill into its neighbours.
            const int iWidth = std::min(int(oBitmap.width), m_nCellWidth);
            const int iHeight = std::min(int(oBitmap.rows), m_nCellHeight);
            if (iWidth > 0 && iHeight > 0)
            {
                // Copied row by row because the bitmap's pitch can be larger than the width taken
                // from it.
                std::vector<unsigned char> an(size_t(iWidth) * size_t(iHeight));
                for (int y = 0; y < iHeight; ++y)
                    std::memcpy(an.data() + size_t(y) * size_t(iWidth), oBitmap.buffer + std::ptrdiff_t(y) * oBitmap.pitch,
                                size_t(iWidth));
                glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, g.tx0, g.ty0, iWidth, iHeight, GL_ALPHA, GL_UNSIGNED_BYTE,
                                an.data());
            }
            g.tx1 = g.tx0 + std::max(0, iWidth);
            g.ty1 = g.ty0 + std::max(0, iHeight);
            g.iLeftBearing = pSlot->bitmap_left;
            // FreeType counts the top upwards from the baseline while text is drawn with y growing
            // downwards: a top of 12 becomes an offset of -12.
            g.iTopOffset = -pSlot->bitmap_top;
            g.iAdvanceX = int(pSlot->advance.x >> 6);
            g.iAdvanceY = int(pSlot->advance.y >> 6);
        }
        else
        {
            // Equal corners make an empty quad. The glyph is still stored, so it takes a cell and
            // is not rendered again on each draw.
            g.tx1 = g.tx0;
            g.ty1 = g.ty0;
        }
    }
    // Back to GL's default, which other uploads may rely on.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return &m_mapGlyphs.emplace(nCodePoint, g).first->second;
}

// ---- Measuring ----

int YFont::iLineWidth(QStringView strLine, int* piLeftBearing, int* piRightBearing)
{
    // Measures ink, from the left edge of the first glyph to the right edge of the last; the
    // bearings outside it are returned separately. Take two glyphs with left bearing 1, widths 8
    // and 7, advances 10 and 9, and no kerning: the total is -1 + 10 + 9 = 18, the last right
    // bearing is 9 - 7 - 1 = 1, and the width is 17. An empty line gives 0 for each value.
    unsigned int nPrevious = 0;
    int iTotal = 0;
    int iRight = 0;
    if (piLeftBearing)
        *piLeftBearing = 0;
    for (const auto& [nCodePoint, iChar] : aCodePoints(strLine))
    {
        SGlyphMetrics o;
        bGlyphMetrics(nCodePoint, o);
        if (nPrevious != 0)
            iTotal += m_pxFace->iKerning(nPrevious, o.nIndex, m_fSize);
        else
        {
            iTotal -= o.iLeftBearing;
            if (piLeftBearing)
                *piLeftBearing = o.iLeftBearing;
        }
        iTotal += o.iAdvanceX;
        // Overwritten for each glyph, so after the loop it is the right bearing of the last one.
        iRight = o.iAdvanceX - o.iWidth - o.iLeftBearing;
        nPrevious = o.nIndex;
    }
    if (piRightBearing)
        *piRightBearing = iRight;
    return iTotal - iRight;
}

QSize YFont::oTextSize(const QString& strText, int* piLeftBearing, int* piRightBearing)
{
    if (piLeftBearing)
        *piLeftBearing = 0;
    if (piRightBearing)
        *piRightBearing = 0;
    if (strText.isEmpty())
        return {0, 0};
    const QStringList astrLines = strText.split(QLatin1Char('\n'));
    int iWidest = 0;
    bool bFirst = true;
    for (const QString& strLine : astrLines)
    {
        int iLeft = 0, iRight = 0;
        const int iWidth = iLineWidth(strLine, &iLeft, &iRight);
        // The bearings belong to the widest line, the first of them on a tie. bFirst lets the
        // first line count even when its width is 0.
        if (bFirst || iWidth > iWidest)
        {
            iWidest = iWidth;
            if (piLeftBearing)
                *piLeftBearing = iLeft;
            if (piRightBearing)
                *piRightBearing = iRight;
            bFirst = false;
        }
    }
    // Line height separates the baselines, and the last line needs a full cell: 3 lines with a
    // line height of 20 and a cell height of 24 are 64 high.
    return {iWidest, int(astrLines.size() - 1) * m_nLineHeight + m_nCellHeight};
}

QString YFont::strElide(const QString& strText, int iMaxWidth, bool bKeepSuffix, bool bEllipsis)
{
    if (oTextSize(strText).width() <= iMaxWidth)
        return strText;
    QString strTail = bEllipsis ? QStringLiteral("...") : QString();
    QString strBody = strText;
    if (bKeepSuffix)
    {
        // The complete suffix starts after the first dot of the file name: "a.tar.gz" gives
        // "tar.gz", and the dot stays at the end of the body.
        const QString strSuffix = QFileInfo(strText).completeSuffix();
        strTail += strSuffix;
        strBody.chop(strSuffix.size());
    }
    int iTailWidth = 0;
    int iTailLeft = 0;
    // The tail's width is that of its widest line; it is set aside before the body is measured.
    for (const QString& strLine : strTail.split(QLatin1Char('\n')))
    {
        int iLeft = 0;
        const int iWidth = iLineWidth(strLine, &iLeft);
        if (iWidth > iTailWidth)
        {
            iTailWidth = iWidth;
            iTailLeft = iLeft;
        }
    }
    // When not even the tail fits, the result is an empty string.
    if (iMaxWidth < iTailWidth)
        return {};
    int iWidth = 0;
    unsigned int nPrevious = 0;
    SGlyphMetrics oPrevious;
    bool bFirst = true;
    for (const auto& [nCodePoint, iChar] : aCodePoints(strBody))
    {
        SGlyphMetrics o;
        bGlyphMetrics(nCodePoint, o);
        int iOffset = o.iLeftBearing;
        if (nPrevious != 0)
            iOffset += m_pxFace->iKerning(nPrevious, o.nIndex, m_fSize);
        // Adds the gap between the ink of two glyphs: the right bearing of the previous one, the
        // kerning and the left bearing of this one. With an advance of 10, width 8 and left
        // bearing 1 before, then kerning -1 and left bearing 1, the gap is 1.
        if (!bFirst)
            iWidth += oPrevious.iAdvanceX - oPrevious.iWidth - oPrevious.iLeftBearing + iOffset;
        iWidth += o.iWidth;
        // Cuts before the first character that would push body and tail past the limit. trimmed()
        // removes blanks before the tail, and also any at the start of the text.
        if (iTailWidth + iTailLeft + iWidth > iMaxWidth)
            return strBody.left(iChar).trimmed() + strTail;
        oPrevious = o;
        nPrevious = o.nIndex;
        bFirst = false;
    }
    return strBody;
}

// ---- Drawing ----

void YFont::DrawText(const QString& strText, int x, int y, const TYColor<float>& clr, int iHAlign, int iVAlign,
                     TYElementRect* prectBounds)
{
    // Without InitGL, or without a current context, nothing is drawn and prectBounds stays as it
    // was.
    if (clr.a <= 0.004f || !s_poProgram || !QOpenGLContext::currentContext())
        return;
    const QStringList astrLines = strText.split(QLatin1Char('\n'));
    const int nLines = int(astrLines.size());
    int iBaseline = 0;
    // Finds the baseline of the first line. With y 100, ascent 15, line height 20 and two lines: 0
    // and 2 put it at 100, 1 (y is the top) at 115, 3 (the middle) at 95, and 4 (the bottom) at
    // 75. Other values draw nothing.
    switch (iVAlign)
    {
    case 0:
    case 2:
        iBaseline = y;
        break;
    case 1:
        iBaseline = y + m_nAscent;
        break;
    case 3:
        iBaseline = y + m_nAscent - int(std::floor(m_nLineHeight * nLines / 2.0));
        break;
    case 4:
        iBaseline = y + m_nAscent - m_nLineHeight * nLines;
        break;
    default:
        return;
    }
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    GLint aiViewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, aiViewport);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    s_poProgram->bind();
    s_poProgram->setUniformValue("vec4Color", clr.r, clr.g, clr.b, clr.a);
    // Clip space is 2 wide and 2 high, so a pixel is 2 / size; the minus makes y grow downwards.
    // In a viewport of 800 by 600 the factors are 0.0025 and about -0.0033. The lower limit of 1
    // avoids dividing by an empty viewport.
    s_poProgram->setUniformValue("vec2Scale", 2.0f / float(std::max(1, aiViewport[2])),
                                 -2.0f / float(std::max(1, aiViewport[3])));
    poGL->glActiveTexture(GL_TEXTURE0);
    for (const QString& strLine : astrLines)
    {
        int iPen = x;
        if (iHAlign >= 2)
        {
            int iLeft = 0, iRight = 0;
            const int iWidth = iLineWidth(strLine, &iLeft, &iRight);
            // Aligns by the whole advance, bearings included. With width 17 and bearings 1 and 1,
            // at x 100 the pen starts at 100 - 9 = 91 when centred and at 81 when right-aligned.
            // Values below 2 leave it at x.
            iPen = iHAlign == 2 ? x - int(std::floor((iWidth + iLeft + iRight) / 2.0)) : x - (iWidth + iLeft + iRight);
        }
        unsigned int nPrevious = 0;
        // A copy, so that vertical advances within a line do not shift the lines below it.
        int iLineBaseline = iBaseline;
        for (const auto& [nCodePoint, iChar] : aCodePoints(strLine))
        {
            const SGlyph* pg = poGlyph(nCodePoint);
            if (nPrevious != 0)
                iPen += m_pxFace->iKerning(nPrevious, pg->nIndex, m_fSize);
            else
                iPen -= pg->iLeftBearing;
            const int x0 = iPen + pg->iLeftBearing;
            const int y0 = iLineBaseline + pg->iTopOffset;
            const int x1 = x0 + (pg->tx1 - pg->tx0);
            const int y1 = y0 + (pg->ty1 - pg->ty0);
            // Bound for each glyph, because neighbours can lie on different pages and poGlyph may
            // have bound another one while adding a glyph.
            glBindTexture(GL_TEXTURE_RECTANGLE, m_vecPages[size_t(pg->iPage)]);
            // Position and texel of each corner in strip order: top left, top right, bottom left,
            // bottom right. The layout has to match the attribute set up below, 4 floats with a
            // stride of 16 bytes.
            const float afQuad[16] = {float(x0), float(y0), float(pg->tx0), float(pg->ty0),
                                      float(x1), float(y0), float(pg->tx1), float(pg->ty0),
                                      float(x0), float(y1), float(pg->tx0), float(pg->ty1),
                                      float(x1), float(y1), float(pg->tx1), float(pg->ty1)};
            s_poVertexBuffer->bind();
            s_poVertexBuffer->write(0, afQuad, sizeof(afQuad));
            s_poVertexArray->bind();
            poGL->glEnableVertexAttribArray(0);
            poGL->glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            poGL->glDisableVertexAttribArray(0);
            s_poVertexArray->release();
            s_poVertexBuffer->release();
            // Glyphs without ink, such as a space, do not widen the bounds. A rectangle that is
            // not valid yet is replaced rather than merged, so its old corners do not count.
            if (prectBounds && x1 > x0 && y1 > y0)
            {
                const TYElementRect rectQuad = oYRect(x0, y0, x1, y1);
                if (!bYRectValid(*prectBounds))
                    *prectBounds = rectQuad;
                else
                    *prectBounds = oYRect(std::min(prectBounds->vecMin.x, x0), std::min(prectBounds->vecMin.y, y0),
                                          std::max(prectBounds->vecMax.x, x1), std::max(prectBounds->vecMax.y, y1));
            }
            iPen += pg->iAdvanceX;
            iLineBaseline += pg->iAdvanceY;
            nPrevious = pg->nIndex;
        }
        iBaseline += m_nLineHeight;
    }
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    s_poProgram->release();
    // Blending is left off and no page bound; a caller that draws blended content afterwards has
    // to turn it on again.
    glDisable(GL_BLEND);
}

// Draws with the CPU alone, so it needs neither InitGL nor a context. A spacing of 0 means the
// ascent. Text without width, or a height that is not positive, gives a null image.
void YFont::DrawTextToImage(const QString& strText, QImage& oImage, int iSpacing, bool bCentreLines, bool bCropToInk)
{
    if (iSpacing == 0)
        iSpacing = m_nAscent;
    const QStringList astrLines = strText.split(QLatin1Char('\n'));
    std::vector<int> aiWidths;
    int iWidth = 0;
    for (const QString& strLine : astrLines)
    {
        aiWidths.push_back(iLineWidth(strLine));
        iWidth = std::max(iWidth, aiWidths.back());
    }
    // One spacing more than there are lines, which leaves room under the last baseline for
    // descenders: two lines at spacing 15 have baselines 15 and 30 in an image 45 high.
    const int iHeight = iSpacing * int(astrLines.size() + 1);
    if (iWidth <= 0 || iHeight <= 0)
    {
        oImage = QImage();
        return;
    }
    QImage oCanvas(iWidth, iHeight, QImage::Format_Grayscale16);
    oCanvas.fill(0);
    for (int k = 0; k < int(astrLines.size()); ++k)
    {
        const int iBaseline = iSpacing * (k + 1);
        int x = bCentreLines ? iWidth / 2 - aiWidths[size_t(k)] / 2 : 0;
        unsigned int nPrevious = 0;
        for (const auto& [nCodePoint, iChar] : aCodePoints(astrLines[k]))
        {
            SGlyphMetrics o;
            bGlyphMetrics(nCodePoint, o);
            if (nPrevious != 0)
                x += m_pxFace->iKerning(nPrevious, o.nIndex, m_fSize);
            else
                x -= o.iLeftBearing;
            {
                // Rendered again although the metrics are known: they may have come from the atlas
                // record, or another thread may have used the slot since. The scope ends the lock
                // before iKerning takes the same mutex for the next glyph.
                std::lock_guard oLock(m_pxFace->m_oMutex);
                unsigned int nIndex = 0;
                if (bRenderGlyph(*m_pxFace, m_fSize, nCodePoint, nIndex))
                {
                    // The coverage as grey levels; ink of overlapping glyphs is kept.
                    const FT_Bitmap& oBitmap = m_pxFace->m_pFace->glyph->bitmap;
                    const int x0 = x + o.iLeftBearing;
                    const int y0 = iBaseline - o.iTopBearing;
                    for (int r = 0; r < int(oBitmap.rows); ++r)
                    {
                        const int yy = y0 + r;
                        // Parts outside the canvas are skipped, which a spacing smaller than the
                        // glyphs can cause.
                        if (yy < 0 || yy >= iHeight)
                            continue;
                        auto* pRow = reinterpret_cast<quint16*>(oCanvas.scanLine(yy));
                        const unsigned char* pSource = oBitmap.buffer + std::ptrdiff_t(r) * oBitmap.pitch;
                        for (int c = 0; c < int(oBitmap.width); ++c)
                        {
                            const int xx = x0 + c;
                            // 257 stretches 8 bits to the full 16: 0 stays 0 and 255 becomes
                            // 65535.
                            if (xx >= 0 && xx < iWidth)
                                pRow[xx] = std::max<quint16>(pRow[xx], quint16(pSource[c] * 257));
                        }
                    }
                }
            }
            x += o.iAdvanceX;
            nPrevious = o.nIndex;
        }
    }
    if (!bCropToInk)
    {
        oImage = oCanvas;
        return;
    }
    // Only blank rows above and below are removed; the width stays. Ink in rows 4 to 20 gives an
    // image 17 high, and a canvas without ink gives a null image.
    int iFirst = -1, iLast = -1;
    for (int yy = 0; yy < iHeight; ++yy)
    {
        const auto* pRow = reinterpret_cast<const quint16*>(oCanvas.constScanLine(yy));
        if (std::any_of(pRow, pRow + iWidth, [](quint16 n) { return n != 0; }))
        {
            if (iFirst < 0)
                iFirst = yy;
            iLast = yy;
        }
    }
    oImage = iFirst < 0 ? QImage() : oCanvas.copy(0, iFirst, iWidth, iLast - iFirst + 1);
}
