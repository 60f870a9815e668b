/*
 * Finds a panel by its path, resizes it and reports its size, with the panel touched only inside
 * the UI call helpers.
 */
#include "FlatInterface/Panel.h"

#include "FlatInterface/UIHandle.h"
#include "UIWarning.h"
#include "Widgets/Panel.h"

using namespace Kv::FlatInterface;

namespace PanelBodies
{
namespace
{

void* New(const char* szExport, const char* szPath)
{
    return pLookup<YPanel>(szExport, szPath);
}

void SetDimensions(const char* szExport, void* pPanel, int iWidth, int iHeight)
{
    UICallOn<YPanel>(szExport, pPanel,
                     [&](YPanel& o)
                     {
                         // Zero passes this test. A refused call leaves at once, so neither
                         // dimension changes and no layout is requested.
                         if (iWidth < 0)
                         {
                             YSetUIWarning(QStringLiteral("SetDimensions - width cannot be negative"));
                             return;
                         }
                         // The panel takes the height first, the reverse of this function's order:
                         // a call with width 300 and height 200 becomes o.SetDimensions(200, 300).
                         // The layout request follows the change so that it works with the new
                         // size.
                         o.SetDimensions(iHeight, iWidth);
                         o.RequestLayout();
                     });
}

int iGetWidth(const char* szExport, void* pPanel)
{
    // Measured from the panel's rectangle, not from the numbers last passed to SetDimensions. A 0
    // may also mean that there was no panel to ask.
    return tUICallOn<YPanel>(szExport, pPanel, 0, [](YPanel& o) { return iYRectWidth(o.oRect()); });
}

int iGetHeight(const char* szExport, void* pPanel)
{
    return tUICallOn<YPanel>(szExport, pPanel, 0, [](YPanel& o) { return iYRectHeight(o.oRect()); });
}

} // namespace
} // namespace PanelBodies

#define KV_FLAT_LIST "FlatInterface/PanelExports.inc"
#define KV_FLAT_BODIES PanelBodies
#include "Utilities/FlatDefine.inc"
