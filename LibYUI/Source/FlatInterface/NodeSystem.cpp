#include "FlatInterface/NodeSystem.h"

#include "FlatInterface/UIHandle.h"
#include "NodeEditor/NodeSystem.h"

using namespace Kv::FlatInterface;
using Kv::CNodeSystem;

namespace
{

// The element of a borrowed handle: empty for a null or empty one; false after reporting a
// handle of another kind.
bool bElementOf(void* pHandle, std::shared_ptr<YElement>& poElement)
{
    if (!pHandle || !static_cast<const CHandleBox*>(pHandle)->bHasObject())
        return true;
    poElement = poObjectOf<YElement>("NodeSystem_NodeSystem", pHandle);
    poElement = poElement ? poOwnShare(poElement) : nullptr;
    return poElement != nullptr;
}

} // namespace

void* NodeSystem_NodeSystem(void* pShaperPanel, void* pCanvas, void* pSettingsParent)
{
    return tCall("NodeSystem_NodeSystem", static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     std::shared_ptr<YElement> poPanel, poCanvas, poSettings;
                     if (!bElementOf(pShaperPanel, poPanel) || !bElementOf(pCanvas, poCanvas) ||
                         !bElementOf(pSettingsParent, poSettings))
                         return nullptr;
                     return pNewUIHandle(tOnMainThread(
                         std::shared_ptr<CNodeSystem>(),
                         [&] { return std::make_shared<CNodeSystem>(poPanel, poCanvas, poSettings); }));
                 });
}

void NodeSystem_LoadRecipe(void* pNodeSystem, const char* szRecipe)
{
    Call("NodeSystem_LoadRecipe",
         [&]
         {
             const QString strRecipe = strFromApi(szRecipe);
             UICallOn<CNodeSystem>("NodeSystem_LoadRecipe", pNodeSystem,
                                   [&](CNodeSystem& o) { o.LoadRecipe(strRecipe); });
         });
}

void NodeSystem_AutoLayout(void* pNodeSystem)
{
    UICallOn<CNodeSystem>("NodeSystem_AutoLayout", pNodeSystem, [](CNodeSystem& o) { o.AutoLayoutInView(); });
}

void NodeSystem_FilterShapers(void* pNodeSystem, const char* szSearch)
{
    Call("NodeSystem_FilterShapers",
         [&]
         {
             const QString strSearch = strFromApi(szSearch);
             UICallOn<CNodeSystem>("NodeSystem_FilterShapers", pNodeSystem,
                                   [&](CNodeSystem& o) { o.FilterShapers(strSearch); });
         });
}

char* NodeSystem_strRecipeFromNodes(void* pNodeSystem)
{
    return szUICallTextOn<CNodeSystem>("NodeSystem_strRecipeFromNodes", pNodeSystem,
                                       [](CNodeSystem& o) { return o.strRecipeFromNodes(); });
}

char* NodeSystem_strRecipeForExecution(void* pNodeSystem)
{
    return szUICallTextOn<CNodeSystem>("NodeSystem_strRecipeForExecution", pNodeSystem,
                                       [](CNodeSystem& o) { return o.strRecipeForExecution(); });
}

char* NodeSystem_strConsumeError(void* pNodeSystem)
{
    return szUICallTextOn<CNodeSystem>("NodeSystem_strConsumeError", pNodeSystem,
                                       [](CNodeSystem& o) { return o.strConsumeError(); });
}
