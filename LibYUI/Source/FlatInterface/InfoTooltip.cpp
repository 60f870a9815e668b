#include "FlatInterface/InfoTooltip.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/InfoTooltip.h"

using namespace Kv::FlatInterface;

void InfoTooltip_SetText(void* pTooltip, const char* szText)
{
    Call("InfoTooltip_SetText",
         [&]
         {
             const QString strText = strFromApi(szText);
             UICallOn<YInfoTooltip>("InfoTooltip_SetText", pTooltip,
                                    [&](YInfoTooltip& o) { o.SetText(strText); });
         });
}

char* InfoTooltip_strText(void* pTooltip)
{
    return szUICallTextOn<YInfoTooltip>("InfoTooltip_strText", pTooltip,
                                        [](YInfoTooltip& o) { return o.m_oPopup.m_strText; });
}
