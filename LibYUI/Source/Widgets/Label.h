#pragma once

// Text anchored at a point (the label: the top-left corner of its rect, its alignments
// choosing the side), and text in a box with padding, background, border and shadow that
// can shorten what does not fit (the text box). Both may show a variable's text.

#include "Element.h"
#include "WidgetFactory.h"

#include <memory>

class YColorSet;
class YFontSet;
class YImageSet;

class YLabel : public YElement
{
public:
    using CFactory = TYWidgetFactory<YLabel>;

    // iDefaultAlignV: 0 (first baseline at the point) for labels, 1 (top) for text boxes.
    // The text is the attribute "text" with each backslash-n sequence made a line break; a
    // bound variable is set to it and records it as its initial value.
    YLabel(YElement* poParent, const QXmlStreamAttributes& oAttributes, int iDefaultAlignV = 0);

    void PushInitialValue() override;
    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    int iNaturalWidth() override;
    int iNaturalHeight(const TYElementRect& rectAvailable) override;
    // The text may reach beyond the label's rect.
    bool bClipsOwnPainting() override { return false; }
    void Paint(const TYElementRect& rectAbsolute) override;
    void ExecuteClassCommand(const YCommand& oCommand) override;
    void OnVariableChanged() override;
    // Replaces the text as given (no line-break replacement); nothing when unchanged.
    virtual void SetText(const QString& strText);

    const QString& strLabelText() const { return m_strText; }
    int iAlignH() const { return m_iAlignH; }
    int iAlignV() const { return m_iAlignV; }
    const std::shared_ptr<YFontSet>& poFont() const { return m_poFont; }

    // Text alignment codes of labels and buttons (1 left, 2 centre, 3 right; 0 or 2 first
    // baseline, 1 top, 3 centre, 4 bottom) as the font's drawing takes them.
    static int iFontAlignH(int iAlignH);
    static int iFontAlignV(int iAlignV);

protected:
    QString m_strText;
    std::shared_ptr<YFontSet> m_poFont;
    std::shared_ptr<YColorSet> m_poTextColor;
    int m_iAlignH = 1;
    int m_iAlignV = 0;
};

class YTextBox : public YLabel
{
public:
    using CFactory = TYWidgetFactory<YTextBox>;

    enum EShorten
    {
        eShortenOff = 0,
        eShortenNormal = 1,
        eShortenFileName = 2,
    };

    YTextBox(YElement* poParent, const QXmlStreamAttributes& oAttributes);

    void PaintShadow(const TYElementRect& rectAbsolute) override;
    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    int iNaturalWidth() override;
    int iNaturalHeight(const TYElementRect& rectAvailable) override;
    bool bClipsOwnPainting() override { return true; }
    void Paint(const TYElementRect& rectAbsolute) override;
    void PaintForeground(const TYElementRect& rectAbsolute) override;
    // Also forgets the measured size, and asks for a layout when the size comes from the text.
    void SetText(const QString& strText) override;

    int iShortenMode() const { return m_iShorten; }
    // The text as painting shows it in a content box of the width (shortened when the mode
    // says so).
    QString strShownText(int iContentWidth);

protected:
    // Width and height of the whole text at scale 1, measured once per text.
    void Measure();

    std::shared_ptr<YImageSet> m_poShadow;
    std::shared_ptr<YColorSet> m_poBackgroundColor;
    std::shared_ptr<YImageSet> m_poBackground;
    std::shared_ptr<YColorSet> m_poBorderColor;
    int m_aiBorderWidths[4] = {1, 1, 1, 1};
    int m_iMeasuredWidth = 0;
    int m_iMeasuredHeight = 0;
    bool m_bMeasured = false;
    int m_iShorten = eShortenOff;
};
