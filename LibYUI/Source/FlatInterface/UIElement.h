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

#define KV_FLAT_LIST "FlatInterface/UIElementExports.inc"
#include "Utilities/FlatDeclare.inc"
