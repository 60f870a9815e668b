#pragma once

// The flat interface's edit box family: the text, how a change is made (kind 1 an edit in
// progress, 2 a commit, 3 a commit by Enter, by the lowest byte of the kind; any other kind
// changes nothing), the selection, and the callbacks that replace the edit box's scripts.
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

KV_API void* EditBox_EditBox(const char* szPath);
KV_API void EditBox_SetText(void* pEditBox, const char* szText, int iKind);
KV_API char* EditBox_strText(void* pEditBox);
KV_API void EditBox_SelectAll(void* pEditBox);
KV_API void EditBox_SetOnStartChangingCallback(void* pEditBox, void (*pfnCallback)());
KV_API void EditBox_SetOnChangeCallback(void* pEditBox, void (*pfnCallback)());
KV_API void EditBox_SetOnEndChangingCallback(void* pEditBox, void (*pfnCallback)());
KV_API void EditBox_SetOnEndChangingEnterCallback(void* pEditBox, void (*pfnCallback)());
