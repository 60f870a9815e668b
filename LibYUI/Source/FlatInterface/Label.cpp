/*
 * Finds a label by its path and sets or reads its text through the handle, with the widget touched
 * only inside the UI call helpers.
 */
#include "FlatInterface/Label.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/Label.h"

using namespace Kv::FlatInterface;

namespace LabelBodies
{
namespace
{

void* New(const char* szExport, const char* szPath)
{
    return pLookup<YLabel>(szExport, szPath);
}

void SetText(const char* szExport, void* pLabel, const char* szText)
{
    Call(szExport,
         [&]
         {
             // Converted outside the UI call; the inner lambda borrows the string, which outlives
             // it because the caller waits.
             const QString strText = strFromApi(szText);
             UICallOn<YLabel>(szExport, pLabel, [&](YLabel& o) { o.SetText(strText); });
         });
}

char* strText(const char* szExport, void* pLabel)
{
    return szUICallTextOn<YLabel>(szExport, pLabel, [](YLabel& o) { return o.strLabelText(); });
}

} // namespace
} // namespace LabelBodies

#define KV_FLAT_LIST "FlatInterface/LabelExports.inc"
#define KV_FLAT_BODIES LabelBodies
#include "Utilities/FlatDefine.inc"
