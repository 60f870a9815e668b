#pragma once

// A font file rendered with FreeType at one pixel size. Glyphs are rasterised on demand
// into atlas pages (rectangle textures of 8-bit coverage, at most 32 x 32 cells and 1024 x
// 1024 texels) and strings are drawn as textured quads with the font shader. Text is also
// measured, shortened with an ellipsis, and rendered into an image without OpenGL.
//
// Fonts are files below "Fonts/" in the assets. The FreeType face of a file is loaded once
// and shared by every size; a font of one file and size is made once and shared by every
// caller until ReleaseGL. Drawing and atlas updates run on the GUI thread with the context
// current; measuring works anywhere.

#include "ElementRect.h"
#include "Math/Color.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringView>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct FT_FaceRec_;
struct FT_LibraryRec_;

class YFont
{
public:
    // The FreeType face of one font file, shared by every size of it.
    class CFontFace
    {
    public:
        // Loads "Fonts/" + name through the asset manager; null when it cannot.
        static std::shared_ptr<CFontFace> poFromFontFile(const QString& strName);
        ~CFontFace();
        CFontFace(const CFontFace&) = delete;
        CFontFace& operator=(const CFontFace&) = delete;

        // Horizontal kerning of the glyph pair at the pixel size, in pixels.
        int iKerning(unsigned int nLeft, unsigned int nRight, float fSize);
        // Sets the character size for the pixel size when it differs; m_oMutex held.
        void SetCharSize(float fSize);

        std::shared_ptr<FT_LibraryRec_> m_pxLibrary; // released after the face
        QByteArray m_arrData; // FreeType reads the file in place
        FT_FaceRec_* m_pFace = nullptr;
        std::mutex m_oMutex; // guards every FreeType call on the face
        int m_nCharSize = 0;
        int m_nUnitsPerEM = 1;
        int m_nMaxAdvance = 0;
        int m_nBoxHeight = 0;
        int m_nAscender = 0;
        int m_nLineSpacing = 0;

    private:
        CFontFace() = default;
    };

    struct SGlyph
    {
        unsigned int nCodePoint = 0;
        unsigned int nIndex = 0;
        int iPage = 0;
        int tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
        int iLeftBearing = 0;
        int iTopOffset = 0;
        int iAdvanceX = 0;
        int iAdvanceY = 0;
    };

    struct SGlyphMetrics
    {
        unsigned int nIndex = 0;
        int iLeftBearing = 0;
        int iTopBearing = 0;
        int iWidth = 0;
        int iHeight = 0;
        int iAdvanceX = 0;
        int iAdvanceY = 0;
    };

    // Alignments of DrawText.
    enum EHAlign
    {
        eHLeft = 0,
        eHCentre = 2,
        eHRight = 3,
    };
    enum EVAlign
    {
        eVBaseline = 0,
        eVTop = 1,
        eVCentre = 3,
        eVBottom = 4,
    };

    YFont(std::shared_ptr<CFontFace> pxFace, float fSize);
    YFont(const YFont&) = delete;
    YFont& operator=(const YFont&) = delete;

    // The font of the file at the pixel size; null (and a warning in the log) when the file
    // cannot be loaded.
    static std::shared_ptr<YFont> poFromName(const QString& strName, float fSize);

    // The shader program and quad buffer (the root's context creation), and their release
    // with every atlas page and cached face and font (before the context goes away).
    static void InitGL();
    static void ReleaseGL();

    // Draws the text (lines split at '\n') at (x, y) in device pixels of the viewport;
    // prectBounds, when given, grows to include every glyph drawn.
    void DrawText(const QString& strText, int x, int y, const TYColor<float>& clr, int iHAlign, int iVAlign,
                  TYElementRect* prectBounds = nullptr);
    // From the first glyph's ink to the last glyph's ink of one line.
    int iLineWidth(QStringView strLine, int* piLeftBearing = nullptr, int* piRightBearing = nullptr);
    // Width of the widest line, height of all lines; (0, 0) for an empty text.
    QSize oTextSize(const QString& strText, int* piLeftBearing = nullptr, int* piRightBearing = nullptr);
    // The text shortened to fit the width, ending in "..." when bEllipsis, keeping the file
    // suffix behind it when bKeepSuffix; empty when not even the ending fits.
    QString strElide(const QString& strText, int iMaxWidth, bool bKeepSuffix, bool bEllipsis);
    // Renders the text into a 16-bit grey image (white ink on black), cropped to the rows
    // that hold ink; iSpacing 0 means the ascent. Without the crop the image keeps its
    // whole height, the spacing times the number of lines plus one.
    void DrawTextToImage(const QString& strText, QImage& oImage, int iSpacing, bool bCentreLines,
                         bool bCropToInk = true);

    bool bGlyphMetrics(unsigned int nCodePoint, SGlyphMetrics& oMetrics);
    // The atlas entry, created (and uploaded) on demand; needs the context.
    const SGlyph* poGlyph(unsigned int nCodePoint);

    std::shared_ptr<CFontFace> m_pxFace;
    float m_fSize = 0;
    int m_nCellWidth = 1;
    int m_nCellHeight = 1;
    int m_nAscent = 0;
    int m_nLineHeight = 0;
    std::map<unsigned int, SGlyph> m_mapGlyphs;
    int m_nAtlasWidth = 1;
    int m_nAtlasHeight = 1;
    int m_nColumns = 1;
    int m_nRows = 1;
    int m_nGlyphsPerPage = 1;
    std::vector<unsigned int> m_vecPages;

private:
    void ReleasePages();
};
