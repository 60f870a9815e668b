#pragma once

// The push button (a background, an optional icon and a text; a script or a native callback
// when clicked) and the toggle, a button with an on/off value, a second set of visuals for
// off, three more scripts and a variable bound to its value.

#include "Element.h"
#include "WidgetFactory.h"

#include <memory>

class YColorSet;
class YFontSet;
class YImageSet;
class YScript;

// What an app installs through the flat interface: while set, it runs instead of the
// event's script.
using FYWidgetCallback = void (*)();

// Raises a widget event: the callback when set, else the script with the element as context.
void RaiseWidgetEvent(YElement& oElement, FYWidgetCallback pfn, const std::shared_ptr<YScript>& poScript);

class YButton : public YElement
{
public:
    using CFactory = TYWidgetFactory<YButton>;

    enum EIconPosition
    {
        eIconLeft = 0,
        eIconRight = 1,
        eIconAbove = 2,
        eIconBelow = 3,
    };

    YButton(YElement* poParent, const QXmlStreamAttributes& oAttributes);

    void PaintShadow(const TYElementRect& rectAbsolute) override;
    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    int iNaturalWidth() override;
    int iNaturalHeight(const TYElementRect& rectAvailable) override;
    void Paint(const TYElementRect& rectAbsolute) override;
    void PaintForeground(const TYElementRect& rectAbsolute) override;
    void ExecuteClassCommand(const YCommand& oCommand) override;
    bool bOnPointer(const SYPointerEvent& oEvent) override;

    // The icon image set of that name (empty: none); nothing when the name is unchanged.
    void SetIcon(const QString& strName);
    void SetIconPosition(int iPosition);
    // A changed text repaints.
    void SetText(const QString& strText);
    void SetOnClickCallback(FYWidgetCallback pfn) { m_pfnOnClick = pfn; }

    const QString& strButtonText() const { return m_strText; }
    const QString& strIconName() const { return m_strIconName; }
    int iIconPosition() const { return m_iIconPosition; }
    bool bPressed() const { return m_bPressed; }

protected:
    // The callback when set, else the script with this element as context.
    void Raise(FYWidgetCallback pfn, const std::shared_ptr<YScript>& poScript);
    // Background, then icon and text in the content box (or the icon over the whole rect
    // when there is no text to draw), growing the active area.
    void PaintFace(const TYElementRect& rectAbsolute, YImageSet* poBackground);
    // The text anchor of the codes in a content box.
    TYElementPoint vecTextAnchor(const TYElementRect& c) const;
    // Active area between root coordinates and the parent's frame (that of the rect).
    void ActiveAreaToParent();
    void ActiveAreaToRoot();
    void ForegroundOver(const TYElementRect& rectAbsolute, YImageSet* poForeground);
    // "SetIcon" and "SetOffIcon": one argument names the icon, other counts clear it.
    void IconCommand(const YCommand& oCommand, QString& strName, std::shared_ptr<YImageSet>& poIcon);

    QString m_strIconName;
    QString m_strText;
    std::shared_ptr<YImageSet> m_poShadow;
    std::shared_ptr<YImageSet> m_poBackground;
    std::shared_ptr<YImageSet> m_poForeground;
    std::shared_ptr<YImageSet> m_poIcon;
    std::shared_ptr<YFontSet> m_poFont;
    std::shared_ptr<YColorSet> m_poTextColor;
    int m_iAlignH = 2;
    int m_iAlignV = 3;
    int m_iIconPosition = eIconLeft;
    bool m_bPressed = false;
    std::shared_ptr<YScript> m_poOnClick;
    FYWidgetCallback m_pfnOnClick = nullptr;
};

class YToggle : public YButton
{
public:
    using CFactory = TYWidgetFactory<YToggle>;

    // "on" other than "true" (any case) starts it off; a bound variable gets 1 or 0, also as
    // its initial value.
    YToggle(YElement* poParent, const QXmlStreamAttributes& oAttributes);

    void PushInitialValue() override;
    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    void Paint(const TYElementRect& rectAbsolute) override;
    void PaintForeground(const TYElementRect& rectAbsolute) override;
    void ExecuteClassCommand(const YCommand& oCommand) override;
    void OnVariableChanged() override;
    bool bOnPointer(const SYPointerEvent& oEvent) override;

    void SetOffIcon(const QString& strName);
    // The value as an app sets it: a repaint, no variable write, no script.
    void SetOn(bool bOn);
    void SetOnTurnOnCallback(FYWidgetCallback pfn) { m_pfnOnTurnOn = pfn; }
    void SetOnTurnOffCallback(FYWidgetCallback pfn) { m_pfnOnTurnOff = pfn; }
    void SetOnToggleCallback(FYWidgetCallback pfn) { m_pfnOnToggle = pfn; }

    bool bOn() const { return m_bOn; }
    const QString& strOffIconName() const { return m_strOffIconName; }

protected:
    // The value from a class command: the variable gets "true" or "false", no script runs.
    void SetOnByCommand(bool bOn);

    QString m_strOffIconName;
    std::shared_ptr<YImageSet> m_poOffBackground;
    std::shared_ptr<YImageSet> m_poOffForeground;
    std::shared_ptr<YImageSet> m_poOffIcon;
    std::shared_ptr<YColorSet> m_poOffTextColor;
    bool m_bOn = true;
    std::shared_ptr<YScript> m_poOnTurnOn;
    std::shared_ptr<YScript> m_poOnTurnOff;
    std::shared_ptr<YScript> m_poOnToggle;
    FYWidgetCallback m_pfnOnTurnOn = nullptr;
    FYWidgetCallback m_pfnOnTurnOff = nullptr;
    FYWidgetCallback m_pfnOnToggle = nullptr;
};
