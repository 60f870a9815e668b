/*
 * Reads and sets a toggle's state, its off-state icon and its three callbacks through a handle
 * that New gives for a path. Each body runs one short lambda on the YToggle.
 */
#include "FlatInterface/Toggle.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/Button.h"

using namespace Kv::FlatInterface;

namespace ToggleBodies
{
namespace
{

void* New(const char* szExport, const char* szPath)
{
    return pLookup<YToggle>(szExport, szPath);
}

void SetOn(const char* szExport, void* pToggle, bool bOn)
{
    UICallOn<YToggle>(szExport, pToggle,
                      [&](YToggle& o)
                      {
                          // Setting the state it already has does nothing, so repeated calls cause
                          // no needless repaint.
                          if (o.bOn() != bOn)
                              o.SetOn(bOn);
                      });
}

void Flip(const char* szExport, void* pToggle)
{
    // Reading and writing share one main-thread body, so no click handled there can fall between
    // them, as it could with bIsOn followed by SetOn.
    UICallOn<YToggle>(szExport, pToggle, [](YToggle& o) { o.SetOn(!o.bOn()); });
}

bool bIsOn(const char* szExport, void* pToggle)
{
    return tUICallOn<YToggle>(szExport, pToggle, false, [](YToggle& o) { return o.bOn(); });
}

void SetOffIcon(const char* szExport, void* pToggle, const char* szImageSet)
{
    Call(szExport,
         [&]
         {
             // The lambda captures this QString by reference; it lives until the waiting call
             // returns.
             const QString strName = strFromApi(szImageSet);
             UICallOn<YToggle>(szExport, pToggle, [&](YToggle& o) { o.SetOffIcon(strName); });
         });
}

char* strOffIcon(const char* szExport, void* pToggle)
{
    return szUICallTextOn<YToggle>(szExport, pToggle, [](YToggle& o) { return o.strOffIconName(); });
}

void SetOnTurnOnCallback(const char* szExport, void* pToggle, void (*pfnCallback)())
{
    SetCallbackOn<YToggle>(szExport, pToggle, pfnCallback, &YToggle::SetOnTurnOnCallback);
}

void SetOnTurnOffCallback(const char* szExport, void* pToggle, void (*pfnCallback)())
{
    SetCallbackOn<YToggle>(szExport, pToggle, pfnCallback, &YToggle::SetOnTurnOffCallback);
}

void SetOnToggleCallback(const char* szExport, void* pToggle, void (*pfnCallback)())
{
    SetCallbackOn<YToggle>(szExport, pToggle, pfnCallback, &YToggle::SetOnToggleCallback);
}

} // namespace
} // namespace ToggleBodies

// The header declares from this same list, so both sides change together.
#define KV_FLAT_LIST "FlatInterface/ToggleExports.inc"
#define KV_FLAT_BODIES ToggleBodies
#include "Utilities/FlatDefine.inc"
