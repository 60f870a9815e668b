/*
 * Forwards each call on an image plane handle to the CImageWidget behind it, with the export's
 * name passed along for the call helpers. Methods of the widget are called without taking its lock
 * here, while fields read or written directly are guarded by m_oMutex, through tRead for the
 * getters. SetImage goes through CallOn and stays in the calling thread; the rest use the UICallOn
 * helpers, so text arguments are converted before the switch to the main thread.
 */
#include "FlatInterface/ImageWidget.h"

#include "FlatInterface/UIHandle.h"
#include "ProjectDisplay/ImageWidget.h"

using namespace Kv::FlatInterface;
using Kv::CImageWidget;

namespace ImageWidgetBodies
{
namespace
{

// A member read under the widget's lock, on the main thread.
template <class TValue, class FRead>
TValue tRead(const char* szExport, void* pWidget, TValue tFallback, FRead&& fnRead)
{
    // The value type is deduced from the fallback, so 0.0f makes the getter a float one and false
    // a bool one. The fallback is also the answer when there is no widget to read.
    return tUICallOn<CImageWidget>(szExport, pWidget, tFallback,
                                   [&](CImageWidget& o)
                                   {
                                       // Other threads may use the widget, since SetImage runs in
                                       // the caller's. The result is built before the lock is
                                       // released, so a vector is copied whole and not half old,
                                       // half new. A read lambda must not lock m_oMutex again,
                                       // because it is already held here.
                                       std::lock_guard oLock(o.m_oMutex);
                                       return TValue(fnRead(o));
                                   });
}

void SetImage(const char* szExport, void* pWidget, const char* szPath, bool bKeepAspect)
{
    // CallOn, not UICallOn: this body does not wait for the main thread, so a caller can set
    // images in quick succession. The path is converted inside the lambda, as there is no thread
    // switch to do it ahead of.
    CallOn<CImageWidget>(szExport, pWidget,
                         [&](CImageWidget& o) { o.SetImage(strFromApi(szPath), bKeepAspect); });
}

void DefaultImage(const char* szExport, void* pWidget, bool bResetTransform)
{
    UICallOn<CImageWidget>(szExport, pWidget, [&](CImageWidget& o) { o.DefaultImage(bResetTransform); });
}

void ResetTransforms(const char* szExport, void* pWidget)
{
    UICallOn<CImageWidget>(szExport, pWidget, [](CImageWidget& o) { o.ResetTransforms(); });
}

void ResetAspectRatio(const char* szExport, void* pWidget)
{
    UICallOn<CImageWidget>(szExport, pWidget, [](CImageWidget& o) { o.ResetAspectRatio(); });
}

void RotateToFaceWidget(const char* szExport, void* pWidget)
{
    UICallOn<CImageWidget>(szExport, pWidget, [](CImageWidget& o) { o.RotateToFaceWidget(); });
}

void SetActive(const char* szExport, void* pWidget, bool bActive)
{
    UICallOn<CImageWidget>(szExport, pWidget, [&](CImageWidget& o) { o.SetActive(bActive); });
}

bool bActive(const char* szExport, void* pWidget)
{
    // Asks the widget's own method and therefore bypasses tRead, which is for bare fields. False
    // means inactive or no widget.
    return tUICallOn<CImageWidget>(szExport, pWidget, false, [](CImageWidget& o) { return o.bActive(); });
}

void SetAllowedTransforms(const char* szExport, void* pWidget, const char* szTransforms)
{
    Call(szExport,
         [&]
         {
             // The converted text lives in this outer frame and the inner lambda only refers to
             // it. That works because UICallOn returns after the body has run; a queued call would
             // need its own copy.
             const QString strTransforms = strFromApi(szTransforms);
             UICallOn<CImageWidget>(szExport, pWidget,
                                    [&](CImageWidget& o) { o.SetAllowedTransforms(strTransforms); });
         });
}

void SetClickToPlace(const char* szExport, void* pWidget, bool bClickToPlace)
{
    UICallOn<CImageWidget>(szExport, pWidget,
                           [&](CImageWidget& o)
                           {
                               // The field is written directly rather than through a method, so
                               // the lock has to be taken here.
                               std::lock_guard oLock(o.m_oMutex);
                               o.m_bClickToPlace = bClickToPlace;
                           });
}

void SetClickToPlaceMode(const char* szExport, void* pWidget, bool bMode)
{
    UICallOn<CImageWidget>(szExport, pWidget,
                           [&](CImageWidget& o)
                           {
                               std::lock_guard oLock(o.m_oMutex);
                               // The mode is a number in the widget, but this entry can reach only
                               // two of its values: true stores 1 and false stores 0.
                               o.m_nClickToPlaceMode = bMode ? 1 : 0;
                           });
}

void SetWidth(const char* szExport, void* pWidget, float fWidth, bool bAlsoDefault)
{
    // The value and the flag go to the widget as they are, with no range check at this level; the
    // same holds for the height and the two minimums.
    UICallOn<CImageWidget>(szExport, pWidget, [&](CImageWidget& o) { o.SetWidth(fWidth, bAlsoDefault); });
}

void SetHeight(const char* szExport, void* pWidget, float fHeight, bool bAlsoDefault)
{
    UICallOn<CImageWidget>(szExport, pWidget, [&](CImageWidget& o) { o.SetHeight(fHeight, bAlsoDefault); });
}

void SetMinWidth(const char* szExport, void* pWidget, float fMinimum)
{
    UICallOn<CImageWidget>(szExport, pWidget, [&](CImageWidget& o) { o.SetMinWidth(fMinimum); });
}

void SetMinHeight(const char* szExport, void* pWidget, float fMinimum)
{
    UICallOn<CImageWidget>(szExport, pWidget, [&](CImageWidget& o) { o.SetMinHeight(fMinimum); });
}

float fWidth(const char* szExport, void* pWidget)
{
    // A result of 0 can also mean that no widget was read, because 0 is the fallback; the same
    // goes for the height and the rotation.
    return tRead(szExport, pWidget, 0.0f, [](CImageWidget& o) { return o.m_fWidth; });
}

float fHeight(const char* szExport, void* pWidget)
{
    return tRead(szExport, pWidget, 0.0f, [](CImageWidget& o) { return o.m_fHeight; });
}

float fRotation(const char* szExport, void* pWidget)
{
    return tRead(szExport, pWidget, 0.0f, [](CImageWidget& o) { return o.m_fRotationAngle; });
}

void SetMirror(const char* szExport, void* pWidget, bool bHorizontal, bool bVertical)
{
    UICallOn<CImageWidget>(szExport, pWidget, [&](CImageWidget& o) { o.SetMirror(bHorizontal, bVertical); });
}

bool bMirroredHorizontally(const char* szExport, void* pWidget)
{
    // False stands both for "not mirrored" and for a handle without a widget.
    return tRead(szExport, pWidget, false, [](CImageWidget& o) { return o.m_bMirrorHorizontally; });
}

bool bMirroredVertically(const char* szExport, void* pWidget)
{
    return tRead(szExport, pWidget, false, [](CImageWidget& o) { return o.m_bMirrorVertically; });
}

void SetWidgetColor(const char* szExport, void* pWidget, const char* szColor)
{
    Call(szExport,
         [&]
         {
             const QString strColor = strFromApi(szColor);
             UICallOn<CImageWidget>(szExport, pWidget, [&](CImageWidget& o) { o.SetWidgetColor(strColor); });
         });
}

void SetWidgetOrientation(const char* szExport, void* pWidget, TY3Vector<float> vecNormal,
                          TY3Vector<float> vecUp)
{
    // Normal and up vector travel in one call, so the widget gets a matching pair and is never
    // turned by one of them alone. Neither is normalised here.
    UICallOn<CImageWidget>(szExport, pWidget,
                           [&](CImageWidget& o) { o.SetWidgetOrientation(vecNormal, vecUp); });
}

void SetWidgetOrigin(const char* szExport, void* pWidget, TY3Vector<float> vecOrigin)
{
    UICallOn<CImageWidget>(szExport, pWidget, [&](CImageWidget& o) { o.SetWidgetOrigin(vecOrigin); });
}

TY3Vector<float> vecNormal(const char* szExport, void* pWidget)
{
    // The zero vector is no direction, so as an answer for the normal or the up vector it marks a
    // failed read. For the origin it is also an ordinary position, and the two cases look the
    // same.
    return tRead(szExport, pWidget, TY3Vector<float>(0, 0, 0), [](CImageWidget& o) { return o.m_vecNormal; });
}

TY3Vector<float> vecOrigin(const char* szExport, void* pWidget)
{
    return tRead(szExport, pWidget, TY3Vector<float>(0, 0, 0), [](CImageWidget& o) { return o.m_vecOrigin; });
}

TY3Vector<float> vecUp(const char* szExport, void* pWidget)
{
    return tRead(szExport, pWidget, TY3Vector<float>(0, 0, 0), [](CImageWidget& o) { return o.m_vecUp; });
}

} // namespace
} // namespace ImageWidgetBodies

// Both macros must stand before the include that reads them, and the second has to match the name
// of the namespace above.
#define KV_FLAT_LIST "FlatInterface/ImageWidgetExports.inc"
#define KV_FLAT_BODIES ImageWidgetBodies
#include "Utilities/FlatDefine.inc"
