#pragma once

// The visual states of an element, by which style resources are looked up, and their names
// in UI XML and style sets.

#include <QString>

enum EYElementState
{
    eStateNormal = 0,
    eStateDisabled = 1,
    eStateHover = 2,
    eStatePressed = 3,
    eStateFocused = 4,
    eStateSelected = 5,
    eStateFeedbackOK = 6,
    eStateFeedbackWarning = 7,
    eStateFeedbackError = 8,
    // The default entry of a style set; it has no name.
    eStateDefault = 9,
};

// "normal" ... "feedbackError"; empty for the default entry and for values out of range.
QString strElementStateName(EYElementState eState);
// The first state whose name equals the text ignoring case; eStateDefault when none does.
EYElementState eElementStateFromName(const QString& strName);

// Pointer event codes that travel through the element tree.
enum EYPointerEvent
{
    ePointerMove = 0,
    ePointerLeftPress = 1,
    ePointerLeftRelease = 2,
    ePointerLeftDoubleClick = 3,
    ePointerRightPress = 4,
    ePointerRightRelease = 5,
    ePointerRightDoubleClick = 6,
    ePointerMiddlePress = 7,
    ePointerMiddleRelease = 8,
    ePointerMiddleDoubleClick = 9,
    ePointerWheel = 10,
    // Finds the element under the pointer; no handler is called.
    ePointerLocate = 11,
    ePointerHoverEnter = 12,
    ePointerHoverExit = 13,
    // Sent to the ancestors of the element that the pointer entered or left.
    ePointerHoverEnterChild = 14,
    ePointerHoverExitChild = 15,
};
