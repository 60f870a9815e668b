#pragma once

// A row or column of items of which at most one is selected (tab strips, segmented choices).
// An item is a text, or an icon when its label is "[n]" with n below the number of icons.
// The selected text item shows a close icon while the pointer is over it; clicking that runs
// "onTabClose". A bound variable holds the selected index.

#include "Element.h"
#include "WidgetFactory.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

class YColorSet;
class YFontSet;
class YImageSet;
class YScript;

class YButtonBar : public YElement
{
public:
    using CFactory = TYWidgetFactory<YButtonBar>;

    YButtonBar(YElement* poParent, const QXmlStreamAttributes& oAttributes);

    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    bool bClipsOwnPainting() override { return false; }
    int iNaturalWidth() override;
    int iNaturalHeight(const TYElementRect& rectAvailable) override;
    void PaintShadow(const TYElementRect& rectAbsolute) override;
    void Paint(const TYElementRect& rectAbsolute) override;
    void ExecuteClassCommand(const YCommand& oCommand) override;
    void OnVariableChanged() override;
    bool bOnPointer(const SYPointerEvent& oEvent) override;

    // Appends an item (as an app does); the cached size is measured again.
    void AddItem(const QString& strLabel);
    // The icon an item's label names ("[n]", blanks allowed, n below the icon count), or -1.
    int iIconOf(const QString& strLabel) const;
    // Icons when there are any, else labels.
    int nItemCount() const;

    int iSelected() const { return m_nSelected; }
    int iHovered() const { return m_nHovered; }
    const QStringList& astrLabels() const { return m_astrLabels; }
    int nIcons() const { return int(m_apoIcons.size()); }
    const std::vector<TYElementRect>& aItemRects() const { return m_arectItems; }
    const TYElementRect& oCloseIconRect() const { return m_rectCloseIcon; }
    bool bVertical() const { return m_bVertical; }
    const int* aiItemMargins() const { return m_aiItemMargins; }
    int iItemSpacing() const { return m_iItemSpacing; }

private:
    void ComputeContentSize();
    // The bar's rect cut to the items' extent along its axis.
    TYElementRect oContentExtent(const TYElementRect& R);
    // The selection by command or pointer: the variable, "onChange", a repaint.
    void Select(int iIndex);
    void RunBarScript(const std::shared_ptr<YScript>& poScript);
    int iItemAt(const TYElementPoint& vecPoint) const;

    std::shared_ptr<YImageSet> m_poShadow;
    std::shared_ptr<YImageSet> m_poBackground;
    std::shared_ptr<YImageSet> m_poItemBackground;
    std::shared_ptr<YImageSet> m_poCloseIcon;
    std::shared_ptr<YFontSet> m_poFont;
    std::shared_ptr<YColorSet> m_poTextColor;
    int m_aiItemMargins[4] = {0, 0, 0, 0};
    int m_iItemSpacing = 0;
    int m_iCloseIconSpacing = 0;
    bool m_bVertical = false;
    int m_nSelected = -1;
    int m_nHovered = -1;
    bool m_bCloseHovered = false;
    bool m_bClosePressed = false;
    std::shared_ptr<YScript> m_poOnChange;
    std::shared_ptr<YScript> m_poOnTabClose;
    int m_iContentWidth = 0;
    int m_iContentHeight = 0;
    QStringList m_astrLabels;
    std::vector<std::shared_ptr<YImageSet>> m_apoIcons;
    std::vector<TYElementRect> m_arectItems;
    TYElementRect m_rectCloseIcon = oYRect(0, 0, -1, -1);
    std::recursive_mutex m_oGuard;
};
