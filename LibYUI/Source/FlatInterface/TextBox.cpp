/*
 * Finds a text box by path and sets its text through the handle.
 */
#include "FlatInterface/TextBox.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/Label.h"

using namespace Kv::FlatInterface;

namespace TextBoxBodies
{
namespace
{

void* New(const char* szExport, const char* szPath)
{
    return pLookup<YTextBox>(szExport, szPath);
}

void SetText(const char* szExport, void* pTextBox, const char* szText)
{
    Call(szExport,
         [&]
         {
             // Converted before the hop: the main thread works on the QString, never on the
             // caller's buffer.
             const QString strText = strFromApi(szText);
             UICallOn<YTextBox>(szExport, pTextBox, [&](YTextBox& o) { o.SetText(strText); });
         });
}

} // namespace
} // namespace TextBoxBodies

#define KV_FLAT_LIST "FlatInterface/TextBoxExports.inc"
#define KV_FLAT_BODIES TextBoxBodies
#include "Utilities/FlatDefine.inc"
