#pragma once

// A scroll bar: which part of a longer content is visible (total size, page size and
// position, in content pixels, which its owner sets and reads) and a knob, track clicks and
// the wheel to move that part. Panels find theirs by path; a combo box copies one into a
// floating bar that paints above its dropdown.
//
// UI XML: "background", "knobBackground", "knobForeground" (image sets, else colour sets),
// and "horizontal" ("true" in any case makes the knob move along x; vertical otherwise).

#include "Element.h"
#include "Widgets/WidgetFactory.h"

#include <memory>

class YScrollBar : public YElement
{
public:
    using CFactory = TYWidgetFactory<YScrollBar>;

    YScrollBar(YElement* poParent, const QXmlStreamAttributes& oAttributes);

    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    int iNaturalWidth() override;
    int iNaturalHeight(const TYElementRect& rectAvailable) override;
    bool bClipsOwnPainting() override { return true; }
    void Paint(const TYElementRect& rectAbsolute) override;
    bool bOnPointer(const SYPointerEvent& oEvent) override;

    // Sets both sizes and keeps the position within 0 .. max(0, total - page).
    void SetRange(int nTotal, int nPage);
    // Scrolls towards the start by a positive delta; a changed position asks for a layout,
    // through which the owner reads it.
    void ScrollBy(int iDelta);
    // The largest position: max(0, total - page).
    int nMaxPosition() const;

    std::shared_ptr<YImageSet> m_poBackground;
    std::shared_ptr<YColorSet> m_poBackgroundColor;
    std::shared_ptr<YImageSet> m_poKnobBackground;
    std::shared_ptr<YImageSet> m_poKnobForeground;
    std::shared_ptr<YColorSet> m_poKnobColor;
    int m_nPage = 1;
    int m_nTotal = 1;
    int m_nKnobLength = 0;
    int m_nMinKnobLength = 8;
    int m_nFreeLength = 0;
    int m_nKnobOffset = 0;
    int m_nPosition = 0;
    bool m_bHorizontal = false;
    // Where the knob was last drawn, relative to the bar's top-left.
    TYElementRect m_rectKnob = oYRect(0, 0, -1, -1);
    TYElementPoint m_vecDragStart{0, 0};
    int m_nDragStartOffset = 0;
    bool m_bDragging = false;

protected:
    // The element part of a copy is built from the source's attributes; the bar's fields
    // are copied, its sets shared.
    YScrollBar(YElement* poParent, const YScrollBar& oSource);
    // Track length along the axis, and the knob geometry for it; false when no knob shows.
    bool bMeasureKnob(int iTrack);
    void PaintBar(const TYElementRect& rectAbsolute);
};

// A copy of a scroll bar that paints in the popup layer (above a dropdown) while it is
// visible, and sits at an offset along its axis that its owner sets.
class YFloatingScrollBar : public YScrollBar
{
public:
    YFloatingScrollBar(YElement* poParent, const YScrollBar& oSource);

    TYElementRect oComputeRect(const TYElementRect& rectAvailable) override;
    void Paint(const TYElementRect& /*rectAbsolute*/) override {}
    bool bHasOpenPopup() override { return fOpacity() > 0.001f; }
    void PaintPopup(const TYElementRect& rectAbsolute) override { PaintBar(rectAbsolute); }
    EYElementState eState() override;
    bool bOnPointer(const SYPointerEvent& oEvent) override;

    // Distance along the axis from the start of the rect the parent offers.
    int m_nShift = 0;
};
