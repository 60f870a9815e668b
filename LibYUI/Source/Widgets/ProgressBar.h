#pragma once

// Display-only activity widgets. The progress bar shows a fraction in 0..1 as a filled and
// an empty part (images are drawn whole and cut at the split, so they do not stretch with
// the progress), or in spinner mode a colour gradient that moves steadily to the left. It
// follows a bound variable's value 0 and the "SetProgress" command and never writes back.

#include "Element.h"
#include "Widgets/WidgetFactory.h"

#include <memory>

class YProgressBar : public YElement
{
public:
    using CFactory = TYWidgetFactory<YProgressBar>;

    YProgressBar(YElement* poParent, const QXmlStreamAttributes& oAttributes);
    // Builds the element and, when the attributes bind a variable, takes its value.
    static std::shared_ptr<YProgressBar> poCreate(YElement* poParent, const QXmlStreamAttributes& oAttributes);

    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    int iNaturalWidth() override { return 0; }
    int iNaturalHeight(const TYElementRect& rectAvailable) override;
    bool bClipsOwnPainting() override { return true; }
    void Tick(float fSeconds) override;
    void Paint(const TYElementRect& rectAbsolute) override;
    void ExecuteClassCommand(const YCommand& oCommand) override;
    void OnVariableChanged() override;

    // The text read as a number and limited to 0..1 becomes the progress when it differs by
    // 1e-12 or more; text that is no number changes nothing.
    void SetProgressText(const QString& strText);
    // The value limited to 0..1 becomes the progress, with a repaint, when it differs from
    // it; a value that is no number changes nothing.
    void SetProgress(double dProgress);
    double dProgress() const { return m_dProgress; }

    std::shared_ptr<YImageSet> m_poEmpty;
    std::shared_ptr<YImageSet> m_poFull;
    std::shared_ptr<YColorSet> m_poEmptyColor;
    std::shared_ptr<YColorSet> m_poFullColor;
    double m_dProgress = 0;
    float m_fSpinnerSpeed = 1.0f;
    bool m_bSpinner = false;

private:
    void PaintPart(const TYElementRect& rectAbsolute, const TYElementRect& rectPart, YImageSet* poImage,
                   YColorSet* poColor);
    void PaintSpinner(const TYElementRect& rectAbsolute);
};
