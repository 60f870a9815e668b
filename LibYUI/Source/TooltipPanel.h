#pragma once

// A tooltip-like popup beside an anchor rectangle: a fixed-width box with a shadow, a
// background, a border and word-wrapped text, kept inside the root. The root's hover tooltip,
// info tooltips and the slider's info popup each own one (it is also known as the popup
// style). The owner resolves set names, the UI scale, the root and the clip.

#include "ElementRect.h"

#include <QString>
#include <QStringList>
#include <QXmlStreamAttributes>

#include <memory>

class YColorSet;
class YElement;
class YFontSet;
class YImageSet;

class YTooltipPanel
{
public:
    explicit YTooltipPanel(YElement* poOwner) : m_poOwner(poOwner) {}

    // "popupBackground", "popupShadow" (image sets, warning when unknown), "popupFont",
    // "popupTextColor", "popupBorder", "popupWidth", "popupSpacing", "popupPadding",
    // "popupBorderWidth"; absent attributes leave their fields.
    void ApplyAttributes(const QXmlStreamAttributes& oAttributes);
    void ParseAttributes(const QXmlStreamAttributes& oAttributes) { ApplyAttributes(oAttributes); }

    // The popup's rect (root coordinates) for an anchor: right of it, or left when the root
    // has no room on the right, moved up to stay above the root's bottom and kept inside.
    TYElementRect oPopupRect(const TYElementRect& rectAnchor);
    // Places the panel at the anchor (m_rectPanel).
    void Layout(const TYElementRect& rectAnchor, float fOpacity);
    // Both draw nothing while the popup is not shown.
    void Paint(const TYElementRect& rectAnchor, float fOpacity);
    void PaintShadow(const TYElementRect& rectAnchor, float fOpacity);

    // The text in lines no wider than the width (measured with the font at the owner's UI
    // scale), broken at line feeds and between words; a word wider than the width stands
    // alone. Without a font or with a width of 0 or less a non-empty text is one line; an
    // empty text has none.
    QStringList WrapText(const QString& strText, int iMaxWidth);

    YElement* m_poOwner;
    QString m_strText;
    std::shared_ptr<YImageSet> m_poShadow;
    std::shared_ptr<YImageSet> m_poBackground;
    std::shared_ptr<YFontSet> m_poFont;
    std::shared_ptr<YColorSet> m_poTextColor;
    std::shared_ptr<YColorSet> m_poBorder;
    int m_iWidth = 240;
    int m_iSpacing = 8;
    int m_aiPadding[4] = {12, 8, 12, 8};
    int m_aiBorderWidths[4] = {0, 0, 0, 0};
    TYElementRect m_rectPanel;
    bool m_bShown = false;

private:
    float fScale() const;
    int iLineHeight();
};

using YPopupStyle = YTooltipPanel;
