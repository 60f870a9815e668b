#include "FlatInterface/Slider.h"

#include "FlatInterface/UIHandle.h"
#include "Runtime/Command.h"
#include "Widgets/Slider.h"

using namespace Kv::FlatInterface;

namespace
{

void Command(const char* szExport, void* pSlider, const char* szCommand, const QStringList& astrArguments)
{
    const YCommand oCommand(QStringLiteral("Slider"), QString::fromLatin1(szCommand), astrArguments);
    UICallOn<YSlider>(szExport, pSlider, [&](YSlider& o) { o.ExecuteCommand(oCommand, nullptr); });
}

} // namespace

void* Slider_Slider(const char* szPath)
{
    return pLookup<YSlider>("Slider_Slider", szPath);
}

void Slider_SetDefault(void* pSlider, const char* szValue)
{
    Call("Slider_SetDefault",
         [&]
         {
             Call("Slider_SetDefault",
                  [&] { Command("Slider_SetDefault", pSlider, "SetDefault", {strFromApi(szValue)}); });
         });
}

void Slider_SetRange(void* pSlider, double dMin, double dMax)
{
    Call("Slider_SetRange",
         [&]
         {
             Command("Slider_SetRange", pSlider, "SetRange",
                     {QString::asprintf("%g", dMin), QString::asprintf("%g", dMax)});
         });
}

void Slider_SetText(void* pSlider, const char* szText)
{
    Call("Slider_SetText",
         [&] {
             Call("Slider_SetText",
                  [&] { Command("Slider_SetText", pSlider, "SetText", {strFromApi(szText)}); });
         });
}

void Slider_SetValue(void* pSlider, const char* szValue)
{
    Call("Slider_SetValue",
         [&]
         {
             Call("Slider_SetValue",
                  [&] { Command("Slider_SetValue", pSlider, "SetValue", {strFromApi(szValue)}); });
         });
}

void Slider_SetValues(void* pSlider, const char* szValues)
{
    // The slider splits the list itself.
    Call("Slider_SetValues",
         [&] { Command("Slider_SetValues", pSlider, "SetValues", {strFromApi(szValues)}); });
}

double Slider_dValue(void* pSlider)
{
    return tUICallOn<YSlider>("Slider_dValue", pSlider, 0.0, [](YSlider& o) { return o.dValue(); });
}

double Slider_dMin(void* pSlider)
{
    return tUICallOn<YSlider>("Slider_dMin", pSlider, 0.0, [](YSlider& o) { return o.dMin(); });
}

double Slider_dMax(void* pSlider)
{
    return tUICallOn<YSlider>("Slider_dMax", pSlider, 0.0, [](YSlider& o) { return o.dMax(); });
}

void Slider_SetOnStartChangingCallback(void* pSlider, void (*pfnCallback)())
{
    SetCallbackOn<YSlider>("Slider_SetOnStartChangingCallback", pSlider, pfnCallback,
                           &YSlider::SetOnStartChangingCallback);
}

void Slider_SetOnChangeCallback(void* pSlider, void (*pfnCallback)())
{
    SetCallbackOn<YSlider>("Slider_SetOnChangeCallback", pSlider, pfnCallback, &YSlider::SetOnChangeCallback);
}

void Slider_SetOnEndChangingCallback(void* pSlider, void (*pfnCallback)())
{
    SetCallbackOn<YSlider>("Slider_SetOnEndChangingCallback", pSlider, pfnCallback,
                           &YSlider::SetOnEndChangingCallback);
}
