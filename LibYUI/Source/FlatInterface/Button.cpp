/*
 * Implements the button exports as thin forwards to YButton. New looks a button up by path and
 * returns the handle that the other bodies take; these name YButton as the expected class and pass
 * a lambda that does the work on the object. Nothing is cached here, so the getters read the
 * button itself.
 */
#include "FlatInterface/Button.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/Button.h"

using namespace Kv::FlatInterface;

namespace ButtonBodies
{
namespace
{

void* New(const char* szExport, const char* szPath)
{
    return pLookup<YButton>(szExport, szPath);
}

void SetText(const char* szExport, void* pButton, const char* szText)
{
    Call(szExport,
         [&]
         {
             // Converted ahead of UICallOn, so the inner lambda works on a finished QString and
             // not on the caller's pointer.
             const QString strText = strFromApi(szText);
             UICallOn<YButton>(szExport, pButton, [&](YButton& o) { o.SetText(strText); });
         });
}

char* strText(const char* szExport, void* pButton)
{
    return szUICallTextOn<YButton>(szExport, pButton, [](YButton& o) { return o.strButtonText(); });
}

void SetIcon(const char* szExport, void* pButton, const char* szImageSet)
{
    Call(szExport,
         [&]
         {
             const QString strName = strFromApi(szImageSet);
             UICallOn<YButton>(szExport, pButton, [&](YButton& o) { o.SetIcon(strName); });
         });
}

char* strIcon(const char* szExport, void* pButton)
{
    return szUICallTextOn<YButton>(szExport, pButton, [](YButton& o) { return o.strIconName(); });
}

void SetIconPosition(const char* szExport, void* pButton, int iPosition)
{
    // An int needs no conversion, so there is no outer Call as in the text setters.
    UICallOn<YButton>(szExport, pButton, [&](YButton& o) { o.SetIconPosition(iPosition); });
}

int iIconPosition(const char* szExport, void* pButton)
{
    return tUICallOn<YButton>(szExport, pButton, 0, [](YButton& o) { return o.iIconPosition(); });
}

void SetOnClickCallback(const char* szExport, void* pButton, void (*pfnCallback)())
{
    // The setter goes along as a member pointer, so the shared helper can serve any widget class.
    SetCallbackOn<YButton>(szExport, pButton, pfnCallback, &YButton::SetOnClickCallback);
}

} // namespace
} // namespace ButtonBodies

#define KV_FLAT_LIST "FlatInterface/ButtonExports.inc"
#define KV_FLAT_BODIES ButtonBodies
#include "Utilities/FlatDefine.inc"
