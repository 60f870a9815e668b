#include "FlatInterface/Label.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/Label.h"

using namespace Kv::FlatInterface;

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
             const QString strText = strFromApi(szText);
             UICallOn<YLabel>(szExport, pLabel, [&](YLabel& o) { o.SetText(strText); });
         });
}

char* strText(const char* szExport, void* pLabel)
{
    return szUICallTextOn<YLabel>(szExport, pLabel, [](YLabel& o) { return o.strLabelText(); });
}

} // namespace

#define KV_FLAT_LIST "FlatInterface/LabelExports.inc"
#include "Utilities/FlatDefine.inc"
