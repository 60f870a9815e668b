/*
 * Sets and reads the text of an info tooltip through a handle, converting the incoming text before
 * the call moves to the main thread.
 */
#include "FlatInterface/InfoTooltip.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/InfoTooltip.h"

using namespace Kv::FlatInterface;

namespace InfoTooltipBodies
{
namespace
{

void SetText(const char* szExport, void* pTooltip, const char* szText)
{
    Call(szExport,
         [&]
         {
             const QString strText = strFromApi(szText);
             UICallOn<YInfoTooltip>(szExport, pTooltip, [&](YInfoTooltip& o) { o.SetText(strText); });
         });
}

char* strText(const char* szExport, void* pTooltip)
{
    // The text is read straight from the popup's field, and the lambda returns it by value, so no
    // reference into the widget leaves the call.
    return szUICallTextOn<YInfoTooltip>(szExport, pTooltip,
                                        [](YInfoTooltip& o) { return o.m_oPopup.m_strText; });
}

} // namespace
} // namespace InfoTooltipBodies

#define KV_FLAT_LIST "FlatInterface/InfoTooltipExports.inc"
#define KV_FLAT_BODIES InfoTooltipBodies
#include "Utilities/FlatDefine.inc"
