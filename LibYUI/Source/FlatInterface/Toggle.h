#pragma once

// The flat interface's toggle family: the state as the app sets it (a repaint, no callback
// and no script), the off-state icon, and the callbacks that replace the toggle's scripts.
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

KV_API void* Toggle_Toggle(const char* szPath);
KV_API void Toggle_SetOn(void* pToggle, bool bOn);
KV_API void Toggle_Flip(void* pToggle);
KV_API bool Toggle_bIsOn(void* pToggle);
KV_API void Toggle_SetOffIcon(void* pToggle, const char* szImageSet);
KV_API char* Toggle_strOffIcon(void* pToggle);
KV_API void Toggle_SetOnTurnOnCallback(void* pToggle, void (*pfnCallback)());
KV_API void Toggle_SetOnTurnOffCallback(void* pToggle, void (*pfnCallback)());
KV_API void Toggle_SetOnToggleCallback(void* pToggle, void (*pfnCallback)());
