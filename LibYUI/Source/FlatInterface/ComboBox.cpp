#include "FlatInterface/ComboBox.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/ComboBox.h"

using namespace Kv::FlatInterface;

namespace
{

QString strAt(const QStringList& astr, int iIndex)
{
    return iIndex >= 0 && iIndex < int(astr.size()) ? astr[iIndex] : QString();
}

} // namespace

void* ComboBox_ComboBox(const char* szPath)
{
    return pLookup<YComboBox>("ComboBox_ComboBox", szPath);
}

void ComboBox_AddItem(void* pComboBox, const char* szItem, const char* szValue)
{
    Call("ComboBox_AddItem",
         [&]
         {
             const QString strItem = strFromApi(szItem);
             const QString strValue = strFromApi(szValue);
             UICallOn<YComboBox>("ComboBox_AddItem", pComboBox,
                                 [&](YComboBox& o) { o.AddItem(strItem, strValue); });
         });
}

void ComboBox_SetItems(void* pComboBox, const char* szItems)
{
    Call("ComboBox_SetItems",
         [&]
         {
             const QStringList astrItems = astrListFromApi(szItems);
             UICallOn<YComboBox>("ComboBox_SetItems", pComboBox,
                                 [&](YComboBox& o) { o.SetItems(astrItems); });
         });
}

void ComboBox_SetValues(void* pComboBox, const char* szValues)
{
    Call("ComboBox_SetValues",
         [&]
         {
             const QStringList astrValues = astrListFromApi(szValues);
             UICallOn<YComboBox>("ComboBox_SetValues", pComboBox,
                                 [&](YComboBox& o) { o.SetValues(astrValues); });
         });
}

char* ComboBox_strItemAt(void* pComboBox, int iIndex)
{
    return szUICallTextOn<YComboBox>("ComboBox_strItemAt", pComboBox,
                                     [&](YComboBox& o) { return strAt(o.astrItems(), iIndex); });
}

char* ComboBox_strValueAt(void* pComboBox, int iIndex)
{
    return szUICallTextOn<YComboBox>("ComboBox_strValueAt", pComboBox,
                                     [&](YComboBox& o) { return strAt(o.astrValues(), iIndex); });
}

void ComboBox_SetText(void* pComboBox, const char* szText)
{
    Call("ComboBox_SetText",
         [&]
         {
             const QString strText = strFromApi(szText);
             UICallOn<YComboBox>("ComboBox_SetText", pComboBox, [&](YComboBox& o) { o.SetText(strText); });
         });
}

char* ComboBox_strText(void* pComboBox)
{
    return szUICallTextOn<YComboBox>("ComboBox_strText", pComboBox, [](YComboBox& o) { return o.strText(); });
}

void ComboBox_SetOnChangeCallback(void* pComboBox, void (*pfnCallback)())
{
    SetCallbackOn<YComboBox>("ComboBox_SetOnChangeCallback", pComboBox, pfnCallback,
                             &YComboBox::SetOnChangeCallback);
}
