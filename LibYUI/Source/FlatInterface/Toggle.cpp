#include "FlatInterface/Toggle.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/Button.h"

using namespace Kv::FlatInterface;

void* Toggle_Toggle(const char* szPath)
{
    return pLookup<YToggle>("Toggle_Toggle", szPath);
}

void Toggle_SetOn(void* pToggle, bool bOn)
{
    UICallOn<YToggle>("Toggle_SetOn", pToggle,
                      [&](YToggle& o)
                      {
                          if (o.bOn() != bOn)
                              o.SetOn(bOn);
                      });
}

void Toggle_Flip(void* pToggle)
{
    UICallOn<YToggle>("Toggle_Flip", pToggle, [](YToggle& o) { o.SetOn(!o.bOn()); });
}

bool Toggle_bIsOn(void* pToggle)
{
    return tUICallOn<YToggle>("Toggle_bIsOn", pToggle, false, [](YToggle& o) { return o.bOn(); });
}

void Toggle_SetOffIcon(void* pToggle, const char* szImageSet)
{
    Call("Toggle_SetOffIcon",
         [&]
         {
             const QString strName = strFromApi(szImageSet);
             UICallOn<YToggle>("Toggle_SetOffIcon", pToggle, [&](YToggle& o) { o.SetOffIcon(strName); });
         });
}

char* Toggle_strOffIcon(void* pToggle)
{
    return szUICallTextOn<YToggle>("Toggle_strOffIcon", pToggle,
                                   [](YToggle& o) { return o.strOffIconName(); });
}

void Toggle_SetOnTurnOnCallback(void* pToggle, void (*pfnCallback)())
{
    SetCallbackOn<YToggle>("Toggle_SetOnTurnOnCallback", pToggle, pfnCallback, &YToggle::SetOnTurnOnCallback);
}

void Toggle_SetOnTurnOffCallback(void* pToggle, void (*pfnCallback)())
{
    SetCallbackOn<YToggle>("Toggle_SetOnTurnOffCallback", pToggle, pfnCallback,
                           &YToggle::SetOnTurnOffCallback);
}

void Toggle_SetOnToggleCallback(void* pToggle, void (*pfnCallback)())
{
    SetCallbackOn<YToggle>("Toggle_SetOnToggleCallback", pToggle, pfnCallback, &YToggle::SetOnToggleCallback);
}
