#pragma once

// The flat interface's map family: a two-dimensional source (an image, an SVG document or a
// density slice) projected onto geometry, with its size, placement, feathering and channel,
// and its lookups. A failed construction gives a handle with no map in it; the setters write
// the property as given and prepare nothing.

#include "Math/IntegerRect.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

KV_API void* UVMap_UVMap(void* hImage, const char* szChannel, bool bInvert, float fBackground);
KV_API void* UVMap_UVMap2(const char* szPath, const char* szChannel, bool bInvert, float fBackground);
KV_API void* UVMap_UVMap3(void* hSlice);
KV_API void UVMap_Prepare(void* hMap, void* hVoxelSize);
// At the field's voxel size, with the field's silhouette driving the object feather.
KV_API void UVMap_Prepare2(void* hMap, void* hField);
KV_API bool UVMap_FitToNativeSize(void* hMap, void* hVoxelSize);
KV_API bool UVMap_FitToPrintSize(void* hMap);
KV_API void UVMap_FitToObject(void* hMap, void* hGeometry);
KV_API void UVMap_FitToObject2(void* hMap, void* hGeometry);
KV_API void UVMap_FitToSize(void* hMap, TY2Vector<float> vecSize);
KV_API void UVMap_SetSize(void* hMap, TY2Vector<float> vecSize, bool bWidthPercent, bool bHeightPercent);
KV_API void UVMap_NormalizeLevels(void* hMap, float fAmount);

KV_API void UVMap_SetOrigin(void* hMap, TY3Vector<float> vecOrigin, bool bAbsolute);
KV_API void UVMap_SetDirection(void* hMap, TY3Vector<float> vecDirection);
KV_API void UVMap_SetUpVector(void* hMap, TY3Vector<float> vecUp);
KV_API void UVMap_SetRotation(void* hMap, float fDegrees);
KV_API void UVMap_SetRepeat(void* hMap, bool bU, bool bV);
KV_API void UVMap_SetMirror(void* hMap, bool bHorizontally, bool bVertically);
KV_API void UVMap_SetInvert(void* hMap, bool bInvert);
KV_API void UVMap_SetSourceChannel(void* hMap, int iChannel);
KV_API void UVMap_SetBlurRadius(void* hMap, float fRadius);
KV_API void UVMap_SetObjectFeather(void* hMap, float fWidth);
KV_API void UVMap_SetEdgeFeather(void* hMap, float fWidth);
KV_API void UVMap_SetEdgeFeatherPerSide(void* hMap, float fSide1, float fSide2, float fSide3, float fSide4);
// The sides whose bit is set (side 1 bit 0 ... side 4 bit 3) get the largest current width,
// the others 0.
KV_API void UVMap_SetEdgeFeatherSides(void* hMap, int iSides);
// Stores rint(clamp(level, 0, 1) x 65535).
KV_API void UVMap_SetBackgroundValue(void* hMap, float fLevel);

KV_API TY3Vector<float> UVMap_vecOrigin(void* hMap);
KV_API TY3Vector<float> UVMap_vecDirection(void* hMap);
KV_API TY3Vector<float> UVMap_vecUp(void* hMap);
KV_API TY3Vector<float> UVMap_vecAbsoluteOrigin(void* hMap);
KV_API TY3Vector<float> UVMap_vecEffectiveOrigin(void* hMap);
KV_API TY3Vector<float> UVMap_vecEffectiveDirection(void* hMap);
KV_API TY3Vector<float> UVMap_vecEffectiveUp(void* hMap);
// Points into the map (two floats), valid while the map lives; null for an invalid handle.
KV_API const TY2Vector<float>* UVMap_vecSize(void* hMap);
KV_API TYIntegerRect<int> UVMap_rcEffectiveROI(void* hMap);
KV_API bool UVMap_bAbsoluteOrigin(void* hMap);
KV_API bool UVMap_bWidthPercent(void* hMap);
KV_API bool UVMap_bHeightPercent(void* hMap);
KV_API bool UVMap_bRepeatU(void* hMap);
KV_API bool UVMap_bRepeatV(void* hMap);
KV_API bool UVMap_bInvert(void* hMap);
KV_API bool UVMap_bMirroredHorizontally(void* hMap);
KV_API bool UVMap_bMirroredVertically(void* hMap);
KV_API int UVMap_eSourceChannel(void* hMap);
KV_API float UVMap_fBlurRadius(void* hMap);
KV_API float UVMap_fObjectFeather(void* hMap);
KV_API float UVMap_fRotation(void* hMap);
KV_API float UVMap_fBackgroundValue(void* hMap);
KV_API float UVMap_fEdgeFeather(void* hMap);
KV_API int UVMap_iEdgeFeatherSides(void* hMap);
KV_API void* UVMap_oGetImage(void* hMap);
// Shares the prepared slice: an empty handle before preparation.
KV_API void* UVMap_oSlice(void* hMap);
// The prepared slice's bilinear value where the position projects, with the repeat flags.
KV_API uint16_t UVMap_usLookUp(void* hMap, TY3Vector<float> vecPosition);
KV_API float UVMap_fLookUp(void* hMap, TY3Vector<float> vecPosition);
KV_API uint16_t UVMap_usUVLookUp(void* hMap, TY2Vector<float> vecUV);
KV_API float UVMap_fUVLookUp(void* hMap, TY2Vector<float> vecUV);
