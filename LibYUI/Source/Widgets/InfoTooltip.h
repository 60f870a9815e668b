#pragma once

// An icon that opens a popup with its text when clicked and closes it on the next press
// anywhere (it holds the pointer while the popup is open). UI XML: "icon", "text" and the
// popup attributes.

#include "Element.h"
#include "TooltipPanel.h"
#include "Widgets/WidgetFactory.h"

#include <memory>

class YInfoTooltip : public YElement
{
public:
    using CFactory = TYWidgetFactory<YInfoTooltip>;

    YInfoTooltip(YElement* poParent, const QXmlStreamAttributes& oAttributes);

    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    bool bClipsOwnPainting() override { return false; }
    void Paint(const TYElementRect& rectAbsolute) override;
    bool bHasOpenPopup() override { return m_oPopup.m_bShown; }
    void PaintPopup(const TYElementRect& rectAbsolute) override;
    void PaintPopupShadow(const TYElementRect& rectAbsolute) override;
    bool bOnPointer(const SYPointerEvent& oEvent) override;

    void SetText(const QString& strText);

    std::shared_ptr<YImageSet> m_poIcon;
    YTooltipPanel m_oPopup;
};
