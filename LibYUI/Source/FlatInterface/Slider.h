#pragma once

// The flat interface's slider family: the slider's own commands ("SetDefault", "SetRange",
// "SetText", "SetValue", "SetValues") built from the arguments, its value and range, and the
// callbacks that replace its scripts while set.
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

KV_API void* Slider_Slider(const char* szPath);
KV_API void Slider_SetDefault(void* pSlider, const char* szValue);
// Both bounds as "%g" texts (6 significant digits).
KV_API void Slider_SetRange(void* pSlider, double dMin, double dMax);
KV_API void Slider_SetText(void* pSlider, const char* szText);
KV_API void Slider_SetValue(void* pSlider, const char* szValue);
KV_API void Slider_SetValues(void* pSlider, const char* szValues);
KV_API double Slider_dValue(void* pSlider);
KV_API double Slider_dMin(void* pSlider);
KV_API double Slider_dMax(void* pSlider);
KV_API void Slider_SetOnStartChangingCallback(void* pSlider, void (*pfnCallback)());
KV_API void Slider_SetOnChangeCallback(void* pSlider, void (*pfnCallback)());
KV_API void Slider_SetOnEndChangingCallback(void* pSlider, void (*pfnCallback)());
