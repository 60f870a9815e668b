#include "FlatInterface/EditBox.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/EditBox.h"

using namespace Kv::FlatInterface;

void* EditBox_EditBox(const char* szPath)
{
    return pLookup<YEditBox>("EditBox_EditBox", szPath);
}

void EditBox_SetText(void* pEditBox, const char* szText, int iKind)
{
    Call("EditBox_SetText",
         [&]
         {
             const QString strText = strFromApi(szText);
             const int iMode = iKind & 0xff;
             if (iMode < 1 || iMode > 3)
                 return;
             UICallOn<YEditBox>("EditBox_SetText", pEditBox,
                                [&](YEditBox& o) { o.bSetText(strText, iMode); });
         });
}

char* EditBox_strText(void* pEditBox)
{
    return szUICallTextOn<YEditBox>("EditBox_strText", pEditBox, [](YEditBox& o) { return o.strText(); });
}

void EditBox_SelectAll(void* pEditBox)
{
    UICallOn<YEditBox>("EditBox_SelectAll", pEditBox,
                       [](YEditBox& o) { o.SetSelection(0, int(o.strText().size())); });
}

void EditBox_SetOnStartChangingCallback(void* pEditBox, void (*pfnCallback)())
{
    SetCallbackOn<YEditBox>("EditBox_SetOnStartChangingCallback", pEditBox, pfnCallback,
                            &YEditBox::SetOnStartChangingCallback);
}

void EditBox_SetOnChangeCallback(void* pEditBox, void (*pfnCallback)())
{
    SetCallbackOn<YEditBox>("EditBox_SetOnChangeCallback", pEditBox, pfnCallback,
                            &YEditBox::SetOnChangeCallback);
}

void EditBox_SetOnEndChangingCallback(void* pEditBox, void (*pfnCallback)())
{
    SetCallbackOn<YEditBox>("EditBox_SetOnEndChangingCallback", pEditBox, pfnCallback,
                            &YEditBox::SetOnEndChangingCallback);
}

void EditBox_SetOnEndChangingEnterCallback(void* pEditBox, void (*pfnCallback)())
{
    SetCallbackOn<YEditBox>("EditBox_SetOnEndChangingEnterCallback", pEditBox, pfnCallback,
                            &YEditBox::SetOnEndChangingEnterCallback);
}
