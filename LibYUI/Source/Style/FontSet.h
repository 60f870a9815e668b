#pragma once

// A font set of UI XML ("Font": a font file, a size and a case transform): what widgets
// draw and measure text with at the root's UI scale. Fonts are resolved per file and pixel
// size through one process-wide cache shared by every set. GUI thread.

#include "ElementRect.h"
#include "Math/Color.h"

#include <QChar>
#include <QSize>
#include <QString>
#include <QXmlStreamAttributes>

#include <memory>

class YFont;

class YFontSet
{
public:
    enum ETransform
    {
        eTransformNone = 0,
        eTransformUpper = 1,
        eTransformLower = 2,
        eTransformObscure = 3,
    };

    // From the attributes of a "Font" element ("file" and "size" required; "size" ending
    // in "px" is in device pixels; "transform", "obscureChar"); null when one is missing or
    // the size is no number or negative.
    static std::shared_ptr<YFontSet> poFromXml(const QXmlStreamAttributes& oAttributes);

    // The font at the UI scale (the size times the scale unless it is in device pixels);
    // null when the file cannot be loaded.
    std::shared_ptr<YFont> poFont(float fUIScale);
    // Empties the process-wide cache (the root does when it goes).
    static void ClearFontCache();

    // Upper or lower case, or for "obscure" the obscure character once per character (the
    // clear text of an obscured box is never shown, measured or logged).
    QString strTransform(const QString& strText) const;

    // Draws the transformed text at the position in logical pixels; prectContent, when
    // given, grows by the drawn text (logical pixels).
    void DrawText(const QString& strText, const TYElementPoint& vecPosition, float fUIScale, const TYColor<float>& clr,
                  int iAlignH, int iAlignV, TYElementRect* prectContent = nullptr);
    // Size of the transformed text in logical pixels (0 x 0 without a font).
    QSize oTextSize(const QString& strText, float fUIScale, int* piLeftBearing = nullptr,
                    int* piRightBearing = nullptr);
    QString strElide(const QString& strText, int iWidth, float fUIScale, bool bKeepSuffix, bool bEllipsis);

    QString m_strName;
    QString m_strFile;
    float m_fSize = 0;
    bool m_bPixelSize = false;
    int m_iTransform = eTransformNone;
    QChar m_chObscure = QLatin1Char('*');

private:
    // Resolves the cached font for the scale.
    YFont* poResolve(float fUIScale);

    std::shared_ptr<YFont> m_pxFont;
    float m_fFontScale = 0;
};
