#include "FlatInterface/Panel.h"

#include "FlatInterface/UIHandle.h"
#include "UIWarning.h"
#include "Widgets/Panel.h"

using namespace Kv::FlatInterface;

void* Panel_Panel(const char* szPath)
{
    return pLookup<YPanel>("Panel_Panel", szPath);
}

void Panel_SetDimensions(void* pPanel, int iWidth, int iHeight)
{
    UICallOn<YPanel>("Panel_SetDimensions", pPanel,
                     [&](YPanel& o)
                     {
                         if (iWidth < 0)
                         {
                             YSetUIWarning(QStringLiteral("SetDimensions - width cannot be negative"));
                             return;
                         }
                         o.SetDimensions(iHeight, iWidth);
                         o.RequestLayout();
                     });
}

int Panel_iGetWidth(void* pPanel)
{
    return tUICallOn<YPanel>("Panel_iGetWidth", pPanel, 0,
                             [](YPanel& o) { return iYRectWidth(o.oRect()); });
}

int Panel_iGetHeight(void* pPanel)
{
    return tUICallOn<YPanel>("Panel_iGetHeight", pPanel, 0,
                             [](YPanel& o) { return iYRectHeight(o.oRect()); });
}
