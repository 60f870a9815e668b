#pragma once

// Colour sets (a colour per element state) and the colour expressions they, the image sets,
// the display and the app's calls are written in, evaluated against one process-wide
// palette of named colours and expressions.
//
// An expression is a list of parts separated by '|', each applied to the colour built so
// far: a colour ("#rrggbb", "#rrggbbaa", "0.2, 0.4, 0.8", a palette name), optionally
// mixed in ("*#ffffff@30%"), a list of adjustments ("+L20%", "-S50%,+H15"), or an operation
// ("mix:accent;25%", "contrast:#000000;#ffffff"). A translucent part is laid over the colour
// before it.
//
// The palette is used on the GUI thread only and has no lock.

#include "Math/Color.h"

#include <QString>

#include <map>
#include <memory>

class QXmlStreamReader;

class YColorSet
{
public:
    struct SPaletteEntry
    {
        TYColor<float> clrColor{0, 0, 0, 1};
        // Empty when the entry holds a plain colour.
        QString strExpression;
        // clrColor is the value of strExpression.
        bool bEvaluated = false;
    };
    // By lower-cased name.
    using TPalette = std::map<QString, SPaletteEntry>;

    static TPalette& oGlobalPalette();
    // The engine's own colours beneath the global palette (the root fills it from the
    // engine's UI defaults): a name the global palette lacks is looked up here, so an app's
    // palette entry of the same name wins.
    static TPalette& oDefaultPalette();

    // Gives the entry a new expression (created when missing); entries that mention it
    // evaluate again at their next use.
    static void SetPaletteExpression(const QString& strName, const QString& strExpression,
                                     TPalette& oPalette = oGlobalPalette());
    // Gives the entry a plain colour (created when missing); entries that mention it
    // evaluate again at their next use.
    static void SetPaletteColor(const QString& strName, const TYColor<float>& clr,
                                TPalette& oPalette = oGlobalPalette());

    // The colour of the expression, starting from clrDefault; clrDefault when any part
    // fails. *pbEvaluated is set to true whatever the outcome.
    static TYColor<float> clrParse(TPalette& oPalette, const QString& strExpression,
                                   const TYColor<float>& clrDefault, bool* pbEvaluated = nullptr);
    // As clrParse; false (clrOut = clrDefault) when a part failed.
    static bool bParse(TPalette& oPalette, const QString& strExpression, const TYColor<float>& clrDefault,
                       TYColor<float>& clrOut);

    // Applies one part (a colour or a list of adjustments, not an operation) to clr.
    static bool bEvaluatePart(TPalette& oPalette, const QString& strPart, TYColor<float>& clr);
    // "25%" gives 0.25 (percentage), "0.3" gives 0.3; false when no number.
    static bool bParseAmount(const QString& strText, float& fAmount, bool* pbPercent = nullptr);
    // One channel of the HSL to RGB conversion.
    static float fHueChannel(float fLow, float fHigh, float fHue);

    // ---- Colour sets ----

    // A set whose default entry is clr.
    YColorSet(const QString& strName, const TYColor<float>& clr);
    YColorSet() = default;

    // From a "ColorSet" element of UI XML ("name", "default" and the state names, each a
    // colour expression against the global palette starting from opaque black); reads to
    // the element's end. Null without "name".
    static std::shared_ptr<YColorSet> poFromXml(QXmlStreamReader& oReader);

    // The entry of the state (EYElementState), else the default entry, else transparent.
    TYColor<float> clrGet(int iState) const;
    const QString& strName() const { return m_strName; }
    void SetColor(int iState, const TYColor<float>& clr) { m_mapColors[iState] = clr; }
    bool bHasColor(int iState) const { return m_mapColors.count(iState) != 0; }

private:
    QString m_strName;
    std::map<int, TYColor<float>> m_mapColors;
};
