#pragma once

// The general-purpose box of UI XML: a shadow, a background (image or colour), a foreground
// and a border around its children, which it can scroll with one or two scroll bars that it
// shows and hides by itself.

#include "Container.h"
#include "WidgetFactory.h"

#include <memory>

class YColorSet;
class YImageSet;
class YScrollBar;

class YPanel : public YContainer
{
public:
    using CFactory = TYWidgetFactory<YPanel>;

    YPanel(YElement* poParent, const QXmlStreamAttributes& oAttributes);

    TYElementRect oComputeRect(const TYElementRect& rectAvailable) override;
    void PaintShadow(const TYElementRect& rectAbsolute) override;
    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    int iNaturalWidth() override;
    int iNaturalHeight(const TYElementRect& rectAvailable) override;
    void Paint(const TYElementRect& rectAbsolute) override;
    void PaintForeground(const TYElementRect& rectAbsolute) override;
    void OnCreated() override;
    void OnRectChanged(bool bChanged) override;
    bool bOnPointer(const SYPointerEvent& oEvent) override;

    // A new current position of this size that keeps the current anchors (their first
    // values); negative sizes are refused with a warning. The caller requests the layout.
    void SetDimensions(int iHeight, int iWidth);

    // The scroll bars found from their paths when the panel was created; none when the bar
    // has left the tree since.
    YScrollBar* poScrollBarH() const { return m_poScrollBarH.lock().get(); }
    YScrollBar* poScrollBarV() const { return m_poScrollBarV.lock().get(); }
    int nContentWidth() const { return m_nContentWidth; }
    int nContentHeight() const { return m_nContentHeight; }
    bool bAutoExpand() const { return m_bAutoExpand; }
    const int* aiBorderWidths() const { return m_aiBorderWidths; }
    // Whether the panel takes pointer events itself (a background or a scroll bar) rather
    // than letting them through to what lies beneath.
    bool bOpaqueToPointer() const;

protected:
    std::shared_ptr<YImageSet> m_poShadow;
    std::shared_ptr<YColorSet> m_poBackgroundColor;
    std::shared_ptr<YImageSet> m_poBackground;
    std::shared_ptr<YImageSet> m_poForeground;
    std::shared_ptr<YColorSet> m_poBorderColor;
    int m_aiBorderWidths[4] = {1, 1, 1, 1};
    QString m_strScrollBarH;
    // Elements of the tree, not owned: a bar removed from the tree is no longer scrolled.
    std::weak_ptr<YScrollBar> m_poScrollBarH;
    QString m_strScrollBarV;
    std::weak_ptr<YScrollBar> m_poScrollBarV;
    int m_nContentWidth = 0;
    int m_nContentHeight = 0;
    bool m_bAutoExpand = false;

private:
    // Brings a bar's page, total and position up to date with the content.
    void UpdateScrollBar(YScrollBar& oBar, int nPage, int nContent);
};
