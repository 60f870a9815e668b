/*
 * Implements the edit box exports by forwarding to the YEditBox behind a handle from New. Text
 * changes carry a kind that tells the box whether editing goes on or is being committed, and each
 * stage of editing has a callback setter of its own.
 */
#include "FlatInterface/EditBox.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/EditBox.h"

using namespace Kv::FlatInterface;

namespace EditBoxBodies
{
namespace
{

void* New(const char* szExport, const char* szPath)
{
    return pLookup<YEditBox>(szExport, szPath);
}

void SetText(const char* szExport, void* pEditBox, const char* szText, int iKind)
{
    Call(szExport,
         [&]
         {
             const QString strText = strFromApi(szText);
             // Higher bits are ignored: 0x102 counts as 2, a commit, while 0x100 gives 0 and is
             // turned away below before the handle is used.
             const int iMode = iKind & 0xff;
             if (iMode < 1 || iMode > 3)
                 return;
             UICallOn<YEditBox>(szExport, pEditBox, [&](YEditBox& o) { o.bSetText(strText, iMode); });
         });
}

char* strText(const char* szExport, void* pEditBox)
{
    return szUICallTextOn<YEditBox>(szExport, pEditBox, [](YEditBox& o) { return o.strText(); });
}

void SelectAll(const char* szExport, void* pEditBox)
{
    // The length is taken in the same lambda that sets the selection, so both refer to the same
    // text. It counts UTF-16 units, as QString does.
    UICallOn<YEditBox>(szExport, pEditBox, [](YEditBox& o) { o.SetSelection(0, int(o.strText().size())); });
}

void SetOnStartChangingCallback(const char* szExport, void* pEditBox, void (*pfnCallback)())
{
    SetCallbackOn<YEditBox>(szExport, pEditBox, pfnCallback, &YEditBox::SetOnStartChangingCallback);
}

void SetOnChangeCallback(const char* szExport, void* pEditBox, void (*pfnCallback)())
{
    SetCallbackOn<YEditBox>(szExport, pEditBox, pfnCallback, &YEditBox::SetOnChangeCallback);
}

void SetOnEndChangingCallback(const char* szExport, void* pEditBox, void (*pfnCallback)())
{
    SetCallbackOn<YEditBox>(szExport, pEditBox, pfnCallback, &YEditBox::SetOnEndChangingCallback);
}

void SetOnEndChangingEnterCallback(const char* szExport, void* pEditBox, void (*pfnCallback)())
{
    SetCallbackOn<YEditBox>(szExport, pEditBox, pfnCallback, &YEditBox::SetOnEndChangingEnterCallback);
}

} // namespace
} // namespace EditBoxBodies

#define KV_FLAT_LIST "FlatInterface/EditBoxExports.inc"
#define KV_FLAT_BODIES EditBoxBodies
#include "Utilities/FlatDefine.inc"
