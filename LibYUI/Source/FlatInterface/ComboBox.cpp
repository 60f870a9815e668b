/*
 * Implements the combo box exports on top of YComboBox. New finds the box by path, and the handle
 * it returns is what the other bodies work on. Setters turn the incoming text into Qt strings or
 * lists first and then enter the UI call; getters read the box's current lists or text inside that
 * call.
 */
#include "FlatInterface/ComboBox.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/ComboBox.h"

using namespace Kv::FlatInterface;

namespace ComboBoxBodies
{
namespace
{

// Guards both ends of the list: with three entries, -1 and 3 give an empty text, 0 to 2 an entry.
QString strAt(const QStringList& astr, int iIndex)
{
    return iIndex >= 0 && iIndex < int(astr.size()) ? astr[iIndex] : QString();
}

void* New(const char* szExport, const char* szPath)
{
    return pLookup<YComboBox>(szExport, szPath);
}

void AddItem(const char* szExport, void* pComboBox, const char* szItem, const char* szValue)
{
    Call(szExport,
         [&]
         {
             const QString strItem = strFromApi(szItem);
             const QString strValue = strFromApi(szValue);
             UICallOn<YComboBox>(szExport, pComboBox, [&](YComboBox& o) { o.AddItem(strItem, strValue); });
         });
}

void SetItems(const char* szExport, void* pComboBox, const char* szItems)
{
    Call(szExport,
         [&]
         {
             // The list is split before the UI call starts, so the lambda only hands over finished
             // strings. Items and values are set separately, and nothing here makes their counts
             // agree.
             const QStringList astrItems = astrListFromApi(szItems);
             UICallOn<YComboBox>(szExport, pComboBox, [&](YComboBox& o) { o.SetItems(astrItems); });
         });
}

void SetValues(const char* szExport, void* pComboBox, const char* szValues)
{
    Call(szExport,
         [&]
         {
             const QStringList astrValues = astrListFromApi(szValues);
             UICallOn<YComboBox>(szExport, pComboBox, [&](YComboBox& o) { o.SetValues(astrValues); });
         });
}

char* strItemAt(const char* szExport, void* pComboBox, int iIndex)
{
    return szUICallTextOn<YComboBox>(szExport, pComboBox,
                                     [&](YComboBox& o) { return strAt(o.astrItems(), iIndex); });
}

char* strValueAt(const char* szExport, void* pComboBox, int iIndex)
{
    // Checked against the list of values alone: if there are fewer values than items, an index can
    // have an item and still read an empty value.
    return szUICallTextOn<YComboBox>(szExport, pComboBox,
                                     [&](YComboBox& o) { return strAt(o.astrValues(), iIndex); });
}

void SetText(const char* szExport, void* pComboBox, const char* szText)
{
    Call(szExport,
         [&]
         {
             const QString strText = strFromApi(szText);
             UICallOn<YComboBox>(szExport, pComboBox, [&](YComboBox& o) { o.SetText(strText); });
         });
}

char* strText(const char* szExport, void* pComboBox)
{
    return szUICallTextOn<YComboBox>(szExport, pComboBox, [](YComboBox& o) { return o.strText(); });
}

void SetOnChangeCallback(const char* szExport, void* pComboBox, void (*pfnCallback)())
{
    // The same shared helper as in the other widget families; only the class and its setter
    // differ.
    SetCallbackOn<YComboBox>(szExport, pComboBox, pfnCallback, &YComboBox::SetOnChangeCallback);
}

} // namespace
} // namespace ComboBoxBodies

#define KV_FLAT_LIST "FlatInterface/ComboBoxExports.inc"
#define KV_FLAT_BODIES ComboBoxBodies
#include "Utilities/FlatDefine.inc"
