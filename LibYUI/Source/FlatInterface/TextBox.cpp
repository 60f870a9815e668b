#include "FlatInterface/TextBox.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/Label.h"

using namespace Kv::FlatInterface;

void* TextBox_TextBox(const char* szPath)
{
    return pLookup<YTextBox>("TextBox_TextBox", szPath);
}

void TextBox_SetText(void* pTextBox, const char* szText)
{
    Call("TextBox_SetText",
         [&]
         {
             const QString strText = strFromApi(szText);
             UICallOn<YTextBox>("TextBox_SetText", pTextBox, [&](YTextBox& o) { o.SetText(strText); });
         });
}
