#pragma once

// A box showing one text that opens a list of items below itself (painted above all elements);
// choosing an item shows its text and writes its value, or its index, into the bound variable.
// Lists longer than four items show three and a half rows and scroll, with a floating copy of
// a scroll bar written as the box's child.

#include "Button.h"
#include "LabelledElement.h"
#include "WidgetFactory.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

class YColorSet;
class YFloatingScrollBar;
class YFontSet;
class YImageSet;
class YScript;

class YComboBox : public IYLabelledElement
{
public:
    using CFactory = TYWidgetFactory<YComboBox>;

    YComboBox(YElement* poParent, const QXmlStreamAttributes& oAttributes);

    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    int iNaturalWidth() override;
    int iNaturalHeight(const TYElementRect& rectAvailable) override;
    void OnCreated() override;
    void OnRectChanged(bool bChanged) override;
    void PaintShadow(const TYElementRect& rectAbsolute) override;
    void Paint(const TYElementRect& rectAbsolute) override;
    void PaintForeground(const TYElementRect& rectAbsolute) override;
    bool bHasOpenPopup() override { return m_bOpen; }
    void PaintPopupShadow(const TYElementRect& rectAbsolute) override;
    void PaintPopup(const TYElementRect& rectAbsolute) override;
    void ExecuteClassCommand(const YCommand& oCommand) override;
    void OnVariableChanged() override;
    bool bOnPointer(const SYPointerEvent& oEvent) override;
    bool bOnKeyEvent(bool bPressed, int iKey, Qt::KeyboardModifiers eModifiers,
                     const QString& strText) override;

    // For the app: an item with its value; the text with the variable written from the
    // first item it names and "onChange".
    void AddItem(const QString& strText, const QString& strValue);
    void SetText(const QString& strText);
    // Replace the item texts (a repaint) or the values.
    void SetItems(const QStringList& astrItems);
    void SetValues(const QStringList& astrValues);
    // Positive deltas move the rows down towards the first item.
    void ScrollBy(int iDelta);
    void EnsureItemVisible(int iIndex);
    // The row under a point relative to the box, -1 outside the dropdown or between rows.
    int iItemAt(const TYElementPoint& vecPoint) const;
    // The dropdown below a box rect (root coordinates).
    TYElementRect oDropdownRect(const TYElementRect& R) const;

    void SetOnChangeCallback(FYWidgetCallback pfn) { m_pfnOnChange = pfn; }

    const QString& strText() const { return m_strText; }
    const QStringList& astrItems() const { return m_astrItems; }
    const QStringList& astrValues() const { return m_lstValues; }
    bool bOpen() const { return m_bOpen; }
    int iHighlighted() const { return m_nHighlighted; }
    int iScrollOffset() const { return m_nDropdownScroll; }
    const std::shared_ptr<YFloatingScrollBar>& poScrollBar() const { return m_poScrollBar; }

private:
    void SelectItem(int iIndex);
    void CloseDropdown();
    void PaintText(const TYElementRect& R, int iState);
    void PaintArrow(const TYElementRect& R, int iState);
    // An image set drawn into D in the hover state, cut to the hovered row.
    void PaintHighlight(YImageSet* poSet, const TYElementRect& D, const TYElementRect& H);
    void Raise();

    QString m_strText;
    QStringList m_astrItems;
    QStringList m_lstValues;
    std::shared_ptr<YFontSet> m_poFont;
    std::shared_ptr<YFontSet> m_poItemFont;
    std::shared_ptr<YColorSet> m_poTextColor;
    std::shared_ptr<YColorSet> m_poItemColor;
    std::shared_ptr<YImageSet> m_poShadow;
    std::shared_ptr<YImageSet> m_poBackground;
    std::shared_ptr<YImageSet> m_poForeground;
    std::shared_ptr<YImageSet> m_poArrow;
    std::shared_ptr<YImageSet> m_poDropdownShadow;
    std::shared_ptr<YImageSet> m_poDropdownBackground;
    std::shared_ptr<YImageSet> m_poDropdownForeground;
    int m_nMarginLeft = 0;
    int m_nMarginRight = 0;
    int m_nDropdownSpacing = 0;
    int m_nRowHeight = 0;
    int m_aiDropdownMargins[4] = {0, 0, 0, 0};
    // Relative to the box's top-left, as the pointer's points are.
    TYElementRect m_rectDropdown = oYRect(0, 0, -1, -1);
    std::vector<TYElementRect> m_arectRows;
    bool m_bSeparateItems = false;
    bool m_bOpen = false;
    int m_nHighlighted = -1;
    std::shared_ptr<YScript> m_poOnChange;
    int m_nDropdownScroll = 0;
    QString m_strScrollBarName;
    std::shared_ptr<YFloatingScrollBar> m_poScrollBar;
    FYWidgetCallback m_pfnOnChange = nullptr;
    std::recursive_mutex m_oGuard;
};
