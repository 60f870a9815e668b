#include "FlatInterface/Label.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/Label.h"

using namespace Kv::FlatInterface;

void* Label_Label(const char* szPath)
{
    return pLookup<YLabel>("Label_Label", szPath);
}

void Label_SetText(void* pLabel, const char* szText)
{
    Call("Label_SetText",
         [&]
         {
             const QString strText = strFromApi(szText);
             UICallOn<YLabel>("Label_SetText", pLabel, [&](YLabel& o) { o.SetText(strText); });
         });
}

char* Label_strText(void* pLabel)
{
    return szUICallTextOn<YLabel>("Label_strText", pLabel, [](YLabel& o) { return o.strLabelText(); });
}
