#include "FlatInterface/Button.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/Button.h"

using namespace Kv::FlatInterface;

void* Button_Button(const char* szPath)
{
    return pLookup<YButton>("Button_Button", szPath);
}

void Button_SetText(void* pButton, const char* szText)
{
    Call("Button_SetText",
         [&]
         {
             const QString strText = strFromApi(szText);
             UICallOn<YButton>("Button_SetText", pButton, [&](YButton& o) { o.SetText(strText); });
         });
}

char* Button_strText(void* pButton)
{
    return szUICallTextOn<YButton>("Button_strText", pButton, [](YButton& o) { return o.strButtonText(); });
}

void Button_SetIcon(void* pButton, const char* szImageSet)
{
    Call("Button_SetIcon",
         [&]
         {
             const QString strName = strFromApi(szImageSet);
             UICallOn<YButton>("Button_SetIcon", pButton, [&](YButton& o) { o.SetIcon(strName); });
         });
}

char* Button_strIcon(void* pButton)
{
    return szUICallTextOn<YButton>("Button_strIcon", pButton, [](YButton& o) { return o.strIconName(); });
}

void Button_SetIconPosition(void* pButton, int iPosition)
{
    UICallOn<YButton>("Button_SetIconPosition", pButton, [&](YButton& o) { o.SetIconPosition(iPosition); });
}

int Button_iIconPosition(void* pButton)
{
    return tUICallOn<YButton>("Button_iIconPosition", pButton, 0,
                              [](YButton& o) { return o.iIconPosition(); });
}

void Button_SetOnClickCallback(void* pButton, void (*pfnCallback)())
{
    SetCallbackOn<YButton>("Button_SetOnClickCallback", pButton, pfnCallback, &YButton::SetOnClickCallback);
}
