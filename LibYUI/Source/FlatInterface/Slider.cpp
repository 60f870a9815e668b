/*
 * Drives a slider from the flat interface by two routes. The setters turn their arguments into
 * text and go through Command, which has the slider execute a command of its own; the getters and
 * the callback setters address the YSlider object directly. Either way the handle from New is
 * resolved on each call.
 */
#include "FlatInterface/Slider.h"

#include "FlatInterface/UIHandle.h"
#include "Runtime/Command.h"
#include "Widgets/Slider.h"

using namespace Kv::FlatInterface;

namespace SliderBodies
{
namespace
{

void Command(const char* szExport, void* pSlider, const char* szCommand, const QStringList& astrArguments)
{
    // The command is put together in the calling thread, and the main thread only executes it.
    // fromLatin1 suits the plain ASCII command names used below; caller text arrives already
    // converted in astrArguments.
    const YCommand oCommand(QStringLiteral("Slider"), QString::fromLatin1(szCommand), astrArguments);
    UICallOn<YSlider>(szExport, pSlider, [&](YSlider& o) { o.ExecuteCommand(oCommand, nullptr); });
}

void* New(const char* szExport, const char* szPath)
{
    return pLookup<YSlider>(szExport, szPath);
}

void SetDefault(const char* szExport, void* pSlider, const char* szValue)
{
    Call(szExport,
         [&] { Call(szExport, [&] { Command(szExport, pSlider, "SetDefault", {strFromApi(szValue)}); }); });
}

void SetRange(const char* szExport, void* pSlider, double dMin, double dMax)
{
    Call(szExport,
         [&] {
             // %g writes at most six significant digits: 0.25 travels as "0.25", 1234567 as
             // "1.23457e+06".
             Command(szExport, pSlider, "SetRange",
                     {QString::asprintf("%g", dMin), QString::asprintf("%g", dMax)});
         });
}

void SetText(const char* szExport, void* pSlider, const char* szText)
{
    Call(szExport,
         [&] { Call(szExport, [&] { Command(szExport, pSlider, "SetText", {strFromApi(szText)}); }); });
}

void SetValue(const char* szExport, void* pSlider, const char* szValue)
{
    Call(szExport,
         [&] { Call(szExport, [&] { Command(szExport, pSlider, "SetValue", {strFromApi(szValue)}); }); });
}

void SetValues(const char* szExport, void* pSlider, const char* szValues)
{
    // The slider splits the list itself.
    Call(szExport, [&] { Command(szExport, pSlider, "SetValues", {strFromApi(szValues)}); });
}

double dValue(const char* szExport, void* pSlider)
{
    // 0.0 is the answer when the slider cannot be asked, and may equally be its real value; dMin
    // and dMax share this fallback.
    return tUICallOn<YSlider>(szExport, pSlider, 0.0, [](YSlider& o) { return o.dValue(); });
}

double dMin(const char* szExport, void* pSlider)
{
    return tUICallOn<YSlider>(szExport, pSlider, 0.0, [](YSlider& o) { return o.dMin(); });
}

double dMax(const char* szExport, void* pSlider)
{
    return tUICallOn<YSlider>(szExport, pSlider, 0.0, [](YSlider& o) { return o.dMax(); });
}

void SetOnStartChangingCallback(const char* szExport, void* pSlider, void (*pfnCallback)())
{
    SetCallbackOn<YSlider>(szExport, pSlider, pfnCallback, &YSlider::SetOnStartChangingCallback);
}

void SetOnChangeCallback(const char* szExport, void* pSlider, void (*pfnCallback)())
{
    SetCallbackOn<YSlider>(szExport, pSlider, pfnCallback, &YSlider::SetOnChangeCallback);
}

void SetOnEndChangingCallback(const char* szExport, void* pSlider, void (*pfnCallback)())
{
    SetCallbackOn<YSlider>(szExport, pSlider, pfnCallback, &YSlider::SetOnEndChangingCallback);
}

} // namespace
} // namespace SliderBodies

// SliderExports.inc also feeds the declarations in the header, so an export's entry and its body
// must agree.
#define KV_FLAT_LIST "FlatInterface/SliderExports.inc"
#define KV_FLAT_BODIES SliderBodies
#include "Utilities/FlatDefine.inc"
