#pragma once

// The panel of the root's hover tooltip (and of info tooltips): text in a bordered box placed
// at an anchor rectangle. So far it holds its layout values and the shown flag; the look
// (image, font and colour sets read by ApplyAttributes) comes with the style resources.

#include "ElementRect.h"

#include <QString>

class YElement;

class YTooltipPanel
{
public:
    explicit YTooltipPanel(YElement* poOwner) : m_poOwner(poOwner) {}

    // Places the panel below the anchor, inside the owner's rect.
    void Layout(const TYElementRect& rectAnchor, float fOpacity);
    // Without sets nothing is drawn.
    void Paint(const TYElementRect& rectAnchor, float fOpacity);

    YElement* m_poOwner;
    QString m_strText;
    int m_iWidth = 240;
    int m_iSpacing = 8;
    int m_aiPadding[4] = {12, 8, 12, 8};
    int m_aiBorderWidths[4] = {0, 0, 0, 0};
    TYElementRect m_rectPanel;
    bool m_bShown = false;
};
