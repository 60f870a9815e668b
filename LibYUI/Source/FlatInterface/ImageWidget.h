#pragma once

// The flat interface's image plane family: the movable, textured rectangle of the 3D view
// that the project display owns (ProjectDisplay_oImageWidget gives the handle). App code sets
// its image, size, limits, mirroring, orientation and origin, and what the user may do with
// it. ImageWidget_SetImage runs in the calling thread (it stores the path and queues a
// repaint; the main thread loads the image at its next paint); every other body runs on the
// main thread while the caller waits.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

KV_API void ImageWidget_SetImage(void* pWidget, const char* szPath, bool bKeepAspect);
KV_API void ImageWidget_DefaultImage(void* pWidget, bool bResetTransform);
KV_API void ImageWidget_ResetTransforms(void* pWidget);
KV_API void ImageWidget_ResetAspectRatio(void* pWidget);
KV_API void ImageWidget_RotateToFaceWidget(void* pWidget);
KV_API void ImageWidget_SetActive(void* pWidget, bool bActive);
KV_API bool ImageWidget_bActive(void* pWidget);
// "all" in any case allows every transform; otherwise each of "rotation", "translation" and
// "scaling" that the text holds is allowed and the others are not.
KV_API void ImageWidget_SetAllowedTransforms(void* pWidget, const char* szTransforms);
KV_API void ImageWidget_SetClickToPlace(void* pWidget, bool bClickToPlace);
KV_API void ImageWidget_SetClickToPlaceMode(void* pWidget, bool bMode);
KV_API void ImageWidget_SetWidth(void* pWidget, float fWidth, bool bAlsoDefault);
KV_API void ImageWidget_SetHeight(void* pWidget, float fHeight, bool bAlsoDefault);
// A smaller current size is raised to the minimum.
KV_API void ImageWidget_SetMinWidth(void* pWidget, float fMinimum);
KV_API void ImageWidget_SetMinHeight(void* pWidget, float fMinimum);
KV_API float ImageWidget_fWidth(void* pWidget);
KV_API float ImageWidget_fHeight(void* pWidget);
KV_API float ImageWidget_fRotation(void* pWidget);
KV_API void ImageWidget_SetMirror(void* pWidget, bool bHorizontal, bool bVertical);
KV_API bool ImageWidget_bMirroredHorizontally(void* pWidget);
KV_API bool ImageWidget_bMirroredVertically(void* pWidget);
KV_API void ImageWidget_SetWidgetColor(void* pWidget, const char* szColor);
KV_API void ImageWidget_SetWidgetOrientation(void* pWidget, TY3Vector<float> vecNormal,
                                             TY3Vector<float> vecUp);
KV_API void ImageWidget_SetWidgetOrigin(void* pWidget, TY3Vector<float> vecOrigin);
KV_API TY3Vector<float> ImageWidget_vecNormal(void* pWidget);
KV_API TY3Vector<float> ImageWidget_vecOrigin(void* pWidget);
KV_API TY3Vector<float> ImageWidget_vecUp(void* pWidget);
