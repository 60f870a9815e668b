#pragma once

// The flat interface's node editor family: a recipe node editor built into three elements of
// the app's UI (the shaper panel, the canvas and the settings parent, given as element
// handles; an empty handle leaves that part out), the recipe exchanged as text. The editor
// ends on the main thread when its last handle goes. Bodies run on the main thread while the
// caller waits.

#include "Utilities/FlatInterface.h"

KV_API void* NodeSystem_NodeSystem(void* pShaperPanel, void* pCanvas, void* pSettingsParent);
KV_API void NodeSystem_LoadRecipe(void* pNodeSystem, const char* szRecipe);
KV_API void NodeSystem_AutoLayout(void* pNodeSystem);
KV_API void NodeSystem_FilterShapers(void* pNodeSystem, const char* szSearch);
KV_API char* NodeSystem_strRecipeFromNodes(void* pNodeSystem);
KV_API char* NodeSystem_strRecipeForExecution(void* pNodeSystem);
// The editor's last error, which is then cleared.
KV_API char* NodeSystem_strConsumeError(void* pNodeSystem);
