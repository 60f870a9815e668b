#pragma once

// A slider: a knob on a track between a minimum and a maximum, with a title, the value as
// text, optional allowed values (numbers the knob snaps to, or texts shown for the values
// 0, 1, 2, ...), markers under the track and an info icon that opens a popup. Dragging
// writes the bound variable's temporary value; the release writes its value.

#include "Button.h"
#include "Element.h"
#include "TooltipPanel.h"
#include "WidgetFactory.h"

#include <memory>
#include <mutex>
#include <vector>

class YColorSet;
class YFontSet;
class YImageSet;
class YScript;

class YSlider : public YElement
{
public:
    using CFactory = TYWidgetFactory<YSlider>;

    YSlider(YElement* poParent, const QXmlStreamAttributes& oAttributes);

    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    void PushInitialValue() override;
    int iNaturalWidth() override { return 0; }
    int iNaturalHeight(const TYElementRect& rectAvailable) override;
    bool bClipsOwnPainting() override { return true; }
    void Paint(const TYElementRect& rectAbsolute) override;
    bool bHasOpenPopup() override { return m_oInfoPopup.m_bShown; }
    void PaintPopup(const TYElementRect& rectAbsolute) override;
    void PaintPopupShadow(const TYElementRect& rectAbsolute) override;
    void ExecuteClassCommand(const YCommand& oCommand) override;
    void OnVariableChanged() override;
    bool bOnPointer(const SYPointerEvent& oEvent) override;

    // The nearest allowed value (the first of equally near ones), or without allowed values
    // the value rounded to the resolution, halves away from zero.
    double SnapValue(double dValue) const;
    // The value limited to the range between the smaller and the larger bound.
    double dClamp(double dValue) const;
    // Pixel offset of a value on the track; 0 while the track or the range is empty.
    int iPositionOf(double dValue) const;
    // The value as shown: its text stop, else fixed notation with the precision and the unit.
    QString strValueText() const;

    void SetOnStartChangingCallback(FYWidgetCallback pfn) { m_pfnOnStartChanging = pfn; }
    void SetOnChangeCallback(FYWidgetCallback pfn) { m_pfnOnChange = pfn; }
    void SetOnEndChangingCallback(FYWidgetCallback pfn) { m_pfnOnEndChanging = pfn; }

    double dValue() const { return m_dValue; }
    double dDefault() const { return m_dDefault; }
    double dMin() const { return m_dMin; }
    double dMax() const { return m_dMax; }
    const std::vector<double>& adAllowed() const { return m_adAllowed; }
    const QStringList& astrTextStops() const { return m_astrTextStops; }
    const QString& strTitle() const { return m_strText; }
    const QString& strUnit() const { return m_strUnit; }
    int iPrecision() const { return m_iPrecision; }
    bool bShowValue() const { return m_bShowValue; }
    int iKnobPos() const { return m_nKnobPos; }
    const TYElementRect& oKnobRect() const { return m_rectKnob; }
    const TYElementRect& oInfoIconRect() const { return m_rectInfoIcon; }
    bool bInfoOpen() const { return m_oInfoPopup.m_bShown; }
    const YPopupStyle& oInfoPopup() const { return m_oInfoPopup; }

private:
    // "default" and "value" from the attributes, clamped.
    void ReadValueAttributes(const QXmlStreamAttributes& oAttributes, bool bRecordInitial);
    // Numbers become the allowed values (text stops cleared); otherwise the parts are texts.
    // True when the parts were numbers.
    bool bSetStops(const QString& strList);
    // Takes a value from the pointer: knob, temporary variable value, "onChange", repaint.
    void MoveKnobTo(int iOffset);
    void WriteValue();

    QString m_strText;
    QString m_strUnit;
    std::shared_ptr<YImageSet> m_poEmpty;
    std::shared_ptr<YImageSet> m_poFull;
    std::shared_ptr<YImageSet> m_poKnobBackground;
    std::shared_ptr<YImageSet> m_poKnobForeground;
    std::shared_ptr<YImageSet> m_poMarker;
    std::shared_ptr<YImageSet> m_poInfoIcon;
    std::shared_ptr<YFontSet> m_poFont;
    std::shared_ptr<YColorSet> m_poTextColor;
    std::shared_ptr<YColorSet> m_poBackground;
    double m_dValue = 0;
    double m_dDefault = 0;
    double m_dMin = 0;
    double m_dMax = 1;
    QStringList m_astrTextStops;
    std::vector<double> m_adAllowed;
    int m_iPrecision = 2;
    double m_dRoundFactor = 100;
    bool m_bShowValue = true;
    int m_nInfoSize = 16;
    int m_nInfoSpacing = 4;
    int m_nKnobPos = 0;
    int m_nTrackLength = 0;
    TYElementRect m_rectKnob = oYRect(0, 0, -1, -1);
    TYElementRect m_rectInfoIcon = oYRect(0, 0, -1, -1);
    TYElementPoint m_ptPress{0, 0};
    int m_nKnobAtPress = 0;
    bool m_bDragging = false;
    YPopupStyle m_oInfoPopup;
    std::shared_ptr<YScript> m_poOnStartChanging;
    std::shared_ptr<YScript> m_poOnChange;
    std::shared_ptr<YScript> m_poOnEndChanging;
    FYWidgetCallback m_pfnOnStartChanging = nullptr;
    FYWidgetCallback m_pfnOnChange = nullptr;
    FYWidgetCallback m_pfnOnEndChanging = nullptr;
    std::recursive_mutex m_oGuard;
};
