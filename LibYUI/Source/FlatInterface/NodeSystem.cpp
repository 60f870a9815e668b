/*
 * Builds a recipe node editor from up to three element handles and then drives it through a handle
 * of its own. New checks the elements with bElementOf, creates the editor on the main thread and
 * wraps it; the other functions take that handle, pass recipe or search text in, or bring text
 * out. The editor is created and used inside main thread calls only, while string conversion and
 * the element checks come before them.
 */
#include "FlatInterface/NodeSystem.h"

#include "FlatInterface/UIHandle.h"
#include "NodeEditor/NodeSystem.h"

using namespace Kv::FlatInterface;
using Kv::CNodeSystem;

namespace NodeSystemBodies
{
namespace
{

// The element of a borrowed handle: empty for a null or empty one; false after reporting a
// handle of another kind.
bool bElementOf(const char* szExport, void* pHandle, std::shared_ptr<YElement>& poElement)
{
    // No element is a valid choice, so this reports success and leaves poElement as it was; the
    // caller must pass in an empty pointer. A non-null pHandle has to point to a CHandleBox,
    // because the cast checks nothing.
    if (!pHandle || !static_cast<const CHandleBox*>(pHandle)->bHasObject())
        return true;
    // Only a handle that holds something gets here, so a null result means the object is not a
    // YElement, and the false return tells that apart from an empty handle.
    poElement = poObjectOf<YElement>(szExport, pHandle);
    poElement = poElement ? poOwnShare(poElement) : nullptr;
    return poElement != nullptr;
}

void* New(const char* szExport, void* pShaperPanel, void* pCanvas, void* pSettingsParent)
{
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     std::shared_ptr<YElement> poPanel, poCanvas, poSettings;
                     // The checks stop at the first handle of a wrong kind, and New then answers
                     // null without building an editor. For example, a null panel with a proper
                     // canvas and settings parent passes all three, and the editor is made with an
                     // empty first element.
                     if (!bElementOf(szExport, pShaperPanel, poPanel) ||
                         !bElementOf(szExport, pCanvas, poCanvas) ||
                         !bElementOf(szExport, pSettingsParent, poSettings))
                         return nullptr;
                     // The constructor runs on the main thread because it receives live UI
                     // elements. The lambda refers to the three local pointers, which stay alive
                     // until the call returns.
                     return pNewUIHandle(tOnMainThread(
                         std::shared_ptr<CNodeSystem>(),
                         [&] { return std::make_shared<CNodeSystem>(poPanel, poCanvas, poSettings); }));
                 });
}

void LoadRecipe(const char* szExport, void* pNodeSystem, const char* szRecipe)
{
    Call(szExport,
         [&]
         {
             const QString strRecipe = strFromApi(szRecipe);
             UICallOn<CNodeSystem>(szExport, pNodeSystem, [&](CNodeSystem& o) { o.LoadRecipe(strRecipe); });
         });
}

void AutoLayout(const char* szExport, void* pNodeSystem)
{
    UICallOn<CNodeSystem>(szExport, pNodeSystem, [](CNodeSystem& o) { o.AutoLayoutInView(); });
}

void FilterShapers(const char* szExport, void* pNodeSystem, const char* szSearch)
{
    Call(szExport,
         [&]
         {
             const QString strSearch = strFromApi(szSearch);
             UICallOn<CNodeSystem>(szExport, pNodeSystem,
                                   [&](CNodeSystem& o) { o.FilterShapers(strSearch); });
         });
}

char* strRecipeFromNodes(const char* szExport, void* pNodeSystem)
{
    return szUICallTextOn<CNodeSystem>(szExport, pNodeSystem,
                                       [](CNodeSystem& o) { return o.strRecipeFromNodes(); });
}

char* strRecipeForExecution(const char* szExport, void* pNodeSystem)
{
    return szUICallTextOn<CNodeSystem>(szExport, pNodeSystem,
                                       [](CNodeSystem& o) { return o.strRecipeForExecution(); });
}

char* strConsumeError(const char* szExport, void* pNodeSystem)
{
    return szUICallTextOn<CNodeSystem>(szExport, pNodeSystem,
                                       [](CNodeSystem& o) { return o.strConsumeError(); });
}

} // namespace
} // namespace NodeSystemBodies

#define KV_FLAT_LIST "FlatInterface/NodeSystemExports.inc"
#define KV_FLAT_BODIES NodeSystemBodies
#include "Utilities/FlatDefine.inc"
