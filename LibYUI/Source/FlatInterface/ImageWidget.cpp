#include "FlatInterface/ImageWidget.h"

#include "FlatInterface/UIHandle.h"
#include "ProjectDisplay/ImageWidget.h"

using namespace Kv::FlatInterface;
using Kv::CImageWidget;

namespace
{

// A member read under the widget's lock, on the main thread.
template <class TValue, class FRead>
TValue tRead(const char* szExport, void* pWidget, TValue tFallback, FRead&& fnRead)
{
    return tUICallOn<CImageWidget>(szExport, pWidget, tFallback,
                                   [&](CImageWidget& o)
                                   {
                                       std::lock_guard oLock(o.m_oMutex);
                                       return TValue(fnRead(o));
                                   });
}

} // namespace

void ImageWidget_SetImage(void* pWidget, const char* szPath, bool bKeepAspect)
{
    CallOn<CImageWidget>("ImageWidget_SetImage", pWidget,
                         [&](CImageWidget& o) { o.SetImage(strFromApi(szPath), bKeepAspect); });
}

void ImageWidget_DefaultImage(void* pWidget, bool bResetTransform)
{
    UICallOn<CImageWidget>("ImageWidget_DefaultImage", pWidget,
                           [&](CImageWidget& o) { o.DefaultImage(bResetTransform); });
}

void ImageWidget_ResetTransforms(void* pWidget)
{
    UICallOn<CImageWidget>("ImageWidget_ResetTransforms", pWidget,
                           [](CImageWidget& o) { o.ResetTransforms(); });
}

void ImageWidget_ResetAspectRatio(void* pWidget)
{
    UICallOn<CImageWidget>("ImageWidget_ResetAspectRatio", pWidget,
                           [](CImageWidget& o) { o.ResetAspectRatio(); });
}

void ImageWidget_RotateToFaceWidget(void* pWidget)
{
    UICallOn<CImageWidget>("ImageWidget_RotateToFaceWidget", pWidget,
                           [](CImageWidget& o) { o.RotateToFaceWidget(); });
}

void ImageWidget_SetActive(void* pWidget, bool bActive)
{
    UICallOn<CImageWidget>("ImageWidget_SetActive", pWidget, [&](CImageWidget& o) { o.SetActive(bActive); });
}

bool ImageWidget_bActive(void* pWidget)
{
    return tUICallOn<CImageWidget>("ImageWidget_bActive", pWidget, false,
                                   [](CImageWidget& o) { return o.bActive(); });
}

void ImageWidget_SetAllowedTransforms(void* pWidget, const char* szTransforms)
{
    Call("ImageWidget_SetAllowedTransforms",
         [&]
         {
             const QString strTransforms = strFromApi(szTransforms);
             UICallOn<CImageWidget>("ImageWidget_SetAllowedTransforms", pWidget,
                                    [&](CImageWidget& o) { o.SetAllowedTransforms(strTransforms); });
         });
}

void ImageWidget_SetClickToPlace(void* pWidget, bool bClickToPlace)
{
    UICallOn<CImageWidget>("ImageWidget_SetClickToPlace", pWidget,
                           [&](CImageWidget& o)
                           {
                               std::lock_guard oLock(o.m_oMutex);
                               o.m_bClickToPlace = bClickToPlace;
                           });
}

void ImageWidget_SetClickToPlaceMode(void* pWidget, bool bMode)
{
    UICallOn<CImageWidget>("ImageWidget_SetClickToPlaceMode", pWidget,
                           [&](CImageWidget& o)
                           {
                               std::lock_guard oLock(o.m_oMutex);
                               o.m_nClickToPlaceMode = bMode ? 1 : 0;
                           });
}

void ImageWidget_SetWidth(void* pWidget, float fWidth, bool bAlsoDefault)
{
    UICallOn<CImageWidget>("ImageWidget_SetWidth", pWidget,
                           [&](CImageWidget& o) { o.SetWidth(fWidth, bAlsoDefault); });
}

void ImageWidget_SetHeight(void* pWidget, float fHeight, bool bAlsoDefault)
{
    UICallOn<CImageWidget>("ImageWidget_SetHeight", pWidget,
                           [&](CImageWidget& o) { o.SetHeight(fHeight, bAlsoDefault); });
}

void ImageWidget_SetMinWidth(void* pWidget, float fMinimum)
{
    UICallOn<CImageWidget>("ImageWidget_SetMinWidth", pWidget,
                           [&](CImageWidget& o) { o.SetMinWidth(fMinimum); });
}

void ImageWidget_SetMinHeight(void* pWidget, float fMinimum)
{
    UICallOn<CImageWidget>("ImageWidget_SetMinHeight", pWidget,
                           [&](CImageWidget& o) { o.SetMinHeight(fMinimum); });
}

float ImageWidget_fWidth(void* pWidget)
{
    return tRead("ImageWidget_fWidth", pWidget, 0.0f, [](CImageWidget& o) { return o.m_fWidth; });
}

float ImageWidget_fHeight(void* pWidget)
{
    return tRead("ImageWidget_fHeight", pWidget, 0.0f, [](CImageWidget& o) { return o.m_fHeight; });
}

float ImageWidget_fRotation(void* pWidget)
{
    return tRead("ImageWidget_fRotation", pWidget, 0.0f, [](CImageWidget& o) { return o.m_fRotationAngle; });
}

void ImageWidget_SetMirror(void* pWidget, bool bHorizontal, bool bVertical)
{
    UICallOn<CImageWidget>("ImageWidget_SetMirror", pWidget,
                           [&](CImageWidget& o) { o.SetMirror(bHorizontal, bVertical); });
}

bool ImageWidget_bMirroredHorizontally(void* pWidget)
{
    return tRead("ImageWidget_bMirroredHorizontally", pWidget, false,
                 [](CImageWidget& o) { return o.m_bMirrorHorizontally; });
}

bool ImageWidget_bMirroredVertically(void* pWidget)
{
    return tRead("ImageWidget_bMirroredVertically", pWidget, false,
                 [](CImageWidget& o) { return o.m_bMirrorVertically; });
}

void ImageWidget_SetWidgetColor(void* pWidget, const char* szColor)
{
    Call("ImageWidget_SetWidgetColor",
         [&]
         {
             const QString strColor = strFromApi(szColor);
             UICallOn<CImageWidget>("ImageWidget_SetWidgetColor", pWidget,
                                    [&](CImageWidget& o) { o.SetWidgetColor(strColor); });
         });
}

void ImageWidget_SetWidgetOrientation(void* pWidget, TY3Vector<float> vecNormal, TY3Vector<float> vecUp)
{
    UICallOn<CImageWidget>("ImageWidget_SetWidgetOrientation", pWidget,
                           [&](CImageWidget& o) { o.SetWidgetOrientation(vecNormal, vecUp); });
}

void ImageWidget_SetWidgetOrigin(void* pWidget, TY3Vector<float> vecOrigin)
{
    UICallOn<CImageWidget>("ImageWidget_SetWidgetOrigin", pWidget,
                           [&](CImageWidget& o) { o.SetWidgetOrigin(vecOrigin); });
}

TY3Vector<float> ImageWidget_vecNormal(void* pWidget)
{
    return tRead("ImageWidget_vecNormal", pWidget, TY3Vector<float>(0, 0, 0),
                 [](CImageWidget& o) { return o.m_vecNormal; });
}

TY3Vector<float> ImageWidget_vecOrigin(void* pWidget)
{
    return tRead("ImageWidget_vecOrigin", pWidget, TY3Vector<float>(0, 0, 0),
                 [](CImageWidget& o) { return o.m_vecOrigin; });
}

TY3Vector<float> ImageWidget_vecUp(void* pWidget)
{
    return tRead("ImageWidget_vecUp", pWidget, TY3Vector<float>(0, 0, 0),
                 [](CImageWidget& o) { return o.m_vecUp; });
}
