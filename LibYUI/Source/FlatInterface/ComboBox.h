#pragma once

// The flat interface's combo box family: items and their values, the shown text, and the
// callback that replaces the onChange script while set. Lists are one text split at ",",
// empty items dropped; an index outside the list reads as an empty text.
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

KV_API void* ComboBox_ComboBox(const char* szPath);
KV_API void ComboBox_AddItem(void* pComboBox, const char* szItem, const char* szValue);
KV_API void ComboBox_SetItems(void* pComboBox, const char* szItems);
KV_API void ComboBox_SetValues(void* pComboBox, const char* szValues);
KV_API char* ComboBox_strItemAt(void* pComboBox, int iIndex);
KV_API char* ComboBox_strValueAt(void* pComboBox, int iIndex);
KV_API void ComboBox_SetText(void* pComboBox, const char* szText);
KV_API char* ComboBox_strText(void* pComboBox);
KV_API void ComboBox_SetOnChangeCallback(void* pComboBox, void (*pfnCallback)());
