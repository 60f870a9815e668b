#pragma once

// The UI scale of a window: logical pixels of the user interface to device pixels.

#include "ElementRect.h"

// For a window at that screen rectangle (global logical coordinates): of the screens that
// intersect it the largest (the first of equal ones) decides by its effective dpi, 2 above
// 180 dpi, 1.5 above 130 dpi, else 1; 1 when no screen intersects it. PLEXA_UI_SCALE, when it holds a positive number,
// fixes the answer (tests pin the scale with it).
float fYScreenScale(const TYElementRect& rectScreen);

// The scale for an effective dpi (the larger of the horizontal and vertical values).
float fYScaleForDpi(double dDpi);
