#pragma once

// The one-line text field: free text or a number with a precision, a range, step buttons and a
// drag over them that changes the number. A placeholder while empty, a unit at the right edge,
// a postfix after the text, a blinking caret and a selection. While the user edits, the bound
// variable's temporary value follows the text; the end of an edit writes its value.

#include "Button.h"
#include "LabelledElement.h"
#include "WidgetFactory.h"

#include <limits>
#include <memory>

class YColorSet;
class YFontSet;
class YImageSet;
class YScript;

class YEditBox : public IYLabelledElement
{
public:
    using CFactory = TYWidgetFactory<YEditBox>;

    YEditBox(YElement* poParent, const QXmlStreamAttributes& oAttributes);

    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    bool bAcceptsFocus() override { return true; }
    int iNaturalWidth() override;
    int iNaturalHeight(const TYElementRect& rectAvailable) override;
    void PaintShadow(const TYElementRect& rectAbsolute) override;
    void Paint(const TYElementRect& rectAbsolute) override;
    void PaintForeground(const TYElementRect& rectAbsolute) override;
    void Tick(float fSeconds) override;
    void OnVariableChanged() override;
    void OnVariableTempChanged() override;
    bool bOnPointer(const SYPointerEvent& oEvent) override;
    bool bOnKeyEvent(bool bPressed, int iKey, Qt::KeyboardModifiers eModifiers,
                     const QString& strText) override;
    bool bOnFocusGained() override;
    bool bOnFocusLost() override;

    // Editing operations (also the app's).
    void SetSelection(int a, int b);
    // Mode 1: a change while editing; 2: the end of an edit; 3: the end by Enter.
    bool bSetText(const QString& strText, int iMode);
    // Mode 0: the text only; 1: a change while dragging; 2: a final change.
    void SetNumber(double dValue, int iMode);
    void CommitNumericText(const QString& strText);
    void DeleteSelection();
    void CopySelection();
    void Paste();
    // The caret position nearest to x (relative to the box's left edge).
    int iCharacterAt(int x);
    // A number with the precision's decimals; exactly "-0" becomes "0".
    QString strFormat(double dValue) const;

    void SetOnStartChangingCallback(FYWidgetCallback pfn) { m_pfnOnStartChanging = pfn; }
    void SetOnChangeCallback(FYWidgetCallback pfn) { m_pfnOnChange = pfn; }
    void SetOnEndChangingCallback(FYWidgetCallback pfn) { m_pfnOnEndChanging = pfn; }
    void SetOnEndChangingEnterCallback(FYWidgetCallback pfn) { m_pfnOnEndChangingEnter = pfn; }

    const QString& strText() const { return m_strText; }
    int iCursor() const { return m_nCursor; }
    int iSelectionStart() const { return m_nSelectionStart; }
    int iSelectionEnd() const { return m_nSelectionEnd; }
    bool bCursorVisible() const { return m_bCursorVisible; }
    bool bNumeric() const { return m_bNumeric; }
    int iPrecision() const { return m_nPrecision; }
    double dMin() const { return m_dMin; }
    double dMax() const { return m_dMax; }
    const TYElementRect& oStepUpRect() const { return m_rectStepUp; }
    const TYElementRect& oStepDownRect() const { return m_rectStepDown; }

private:
    bool bFocusedAndNotStepping() const;
    // The committed number: the variable's, or the text's when unbound.
    double dBaseNumber() const;
    // A changed text while editing: the temporary value, "onChange", a repaint.
    void TextEditStep(const QString& strNew);
    // The whole text selected with the caret at its end.
    void SelectAll();
    void ApplyStep();
    double dClampedToRange(double dValue) const;
    // Typing into a numeric box keeps the text a number in the making.
    bool bNumericInputAllowed(const QString& strText) const;
    void SetFeedback(int iFeedback);
    bool bKeyHandled(int iKey, Qt::KeyboardModifiers eModifiers, const QString& strText);
    void MoveCaret(int iKey, bool bShift);
    int iPaintStepButtons(const TYElementRect& R, int iState);
    void PressAt(const TYElementPoint& ptRoot, int xLocal, bool bOnStepUp, bool bOnStepDown);
    // The release: a selection ends (a first click selects everything), a step drag commits
    // or a click on a step button steps.
    void EndDrag();

    QString m_strText;
    QString m_strTextAtStart;
    QString m_strEmptyText;
    QString m_strUnit;
    QString m_strPostfix;
    std::shared_ptr<YFontSet> m_poFont;
    std::shared_ptr<YFontSet> m_poEmptyFont;
    std::shared_ptr<YFontSet> m_poUnitFont;
    std::shared_ptr<YColorSet> m_poTextColor;
    std::shared_ptr<YColorSet> m_poEmptyTextColor;
    std::shared_ptr<YColorSet> m_poUnitColor;
    std::shared_ptr<YColorSet> m_poPostfixColor;
    std::shared_ptr<YColorSet> m_poSelectedTextColor;
    std::shared_ptr<YColorSet> m_poSelectedBackgroundColor;
    std::shared_ptr<YColorSet> m_poCursorColor;
    std::shared_ptr<YImageSet> m_poShadow;
    std::shared_ptr<YImageSet> m_poBackground;
    std::shared_ptr<YImageSet> m_poForeground;
    std::shared_ptr<YImageSet> m_pxStepUpImage;
    std::shared_ptr<YImageSet> m_pxStepDownImage;
    TYElementPoint m_ptPointer{0, 0};
    int m_nStepDirection = 0;
    int m_nMarginLeft = 0;
    int m_nMarginRight = 0;
    int m_nMarginUnit = 0;
    int m_nPostfixSpacing = 0;
    int m_nCursor = 0;
    int m_nSelectionStart = 0;
    int m_nSelectionEnd = 0;
    int m_nAnchor = 0;
    float m_fBlinkTime = 0;
    bool m_bCursorVisible = false;
    bool m_bSelecting = false;
    bool m_bDragged = false;
    int m_nPrecision = 2;
    double m_dStep = 1.0;
    double m_dDragStep = 0.1;
    bool m_bNumeric = false;
    double m_dMax = std::numeric_limits<double>::max();
    double m_dMin = std::numeric_limits<double>::lowest();
    TYElementRect m_rectStepUp = oYRect(0, 0, -1, -1);
    TYElementRect m_rectStepDown = oYRect(0, 0, -1, -1);
    std::shared_ptr<YScript> m_poOnStartChanging;
    std::shared_ptr<YScript> m_poOnChange;
    std::shared_ptr<YScript> m_poOnEndChanging;
    std::shared_ptr<YScript> m_poOnEndChangingEnter;
    FYWidgetCallback m_pfnOnStartChanging = nullptr;
    FYWidgetCallback m_pfnOnChange = nullptr;
    FYWidgetCallback m_pfnOnEndChanging = nullptr;
    FYWidgetCallback m_pfnOnEndChangingEnter = nullptr;
};
