#pragma once

// The flat interface's element family: app code finds the elements of the user interface by
// their dotted paths from the root element, reads and changes their common state, and adds
// and removes elements. A handle shares the element: it keeps an element removed from the
// tree alive, which is then neither drawn nor found by path. Bodies run on the main thread
// (UIHandle.h).
//
// Lookups need the user interface's root element; without one (no main window) they answer
// an empty handle. The root element's parent is an empty handle. UIElement_AddChildren with a
// text from which no element can be made answers an empty handle and sets the variable
// "Warning" to "UI: XML element parsing error at line <n>". An element is never appended
// below itself: UIElement_AddChildren2 refuses an ancestor with an error, and moves an
// element that has a parent elsewhere.

#include "Utilities/FlatInterface.h"

KV_API void* UIElement_UIElement(const char* szPath);
KV_API bool UIElement_bExists(const char* szPath);
KV_API void* UIElement_GetRootElement();
KV_API void* UIElement_oFindChildByName(void* pElement, const char* szPath);
KV_API void* UIElement_oParent(void* pElement);
KV_API char* UIElement_strName(void* pElement);
KV_API char* UIElement_strType(void* pElement);
KV_API char* UIElement_strVariable(void* pElement);
KV_API char* UIElement_strPath(void* pElement);
KV_API char* UIElement_strTooltip(void* pElement);
KV_API void UIElement_SetTooltip(void* pElement, const char* szTooltip);
KV_API void* UIElement_AddChildren(void* pElement, const char* szXml);
KV_API void UIElement_AddChildren2(void* pElement, void* pChild);
KV_API void UIElement_RemoveChildren(void* pElement, void* pChild);
KV_API void UIElement_RemoveChildren2(void* pElement, const char* szPath);
KV_API void UIElement_AddOnHoverEnter(void* pElement, const char* szScript);
KV_API void UIElement_AddOnHoverExit(void* pElement, const char* szScript);
KV_API void UIElement_Show(void* pElement, bool bShow);
KV_API void UIElement_Hide(void* pElement);
// A duration that is not positive (or not a number) sets the opacity at once.
KV_API void UIElement_FadeIn(void* pElement, float fSeconds);
KV_API void UIElement_FadeOut(void* pElement, float fSeconds);
KV_API bool UIElement_bVisible(void* pElement);
KV_API bool UIElement_bAbsVisible(void* pElement);
KV_API void UIElement_Enable(void* pElement, bool bEnable);
KV_API void UIElement_Disable(void* pElement);
KV_API bool UIElement_bEnabled(void* pElement);
KV_API void UIElement_Focus(void* pElement, bool bFocus);
KV_API bool UIElement_bFocused(void* pElement);
KV_API void UIElement_MoveToPosition(void* pElement, const char* szPosition, float fSeconds, int iEasing);
KV_API void UIElement_SetAttribute(void* pElement, const char* szName, const char* szValue);
KV_API void UIElement_SetLayoutAttribute(void* pElement, const char* szName, const char* szValue);
KV_API void UIElement_SetStyle(void* pElement, const char* szStyle);
