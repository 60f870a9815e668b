#pragma once

// The flat interface's plane polygons: points in order, the outline closing from the last
// back to the first, a pivot that rotations turn about, a bounding rectangle and a cached
// area. Points are passed by pointer; a null pointer is reported and changes nothing.

#include "Math/AxisAlignedRect.h"
#include "Math/Vector2.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

KV_API void* Polygon_Polygon();
// Never shrinks.
KV_API void Polygon_Reserve(void* hPolygon, uint32_t nCount);
KV_API void Polygon_AddPoint(void* hPolygon, const TY2Vector<float>* pvecPoint);
// Before the point at the index; the count appends. Any other index is reported.
KV_API void Polygon_InsertPoint(void* hPolygon, int iIndex, const TY2Vector<float>* pvecPoint);
// Points, pivot and rectangle move together; the area stays cached. An offset of at most 1e-6
// on both axes does nothing.
KV_API void Polygon_Translate(void* hPolygon, const TY2Vector<float>* pvecOffset);
// Counter-clockwise by the angle in degrees about the centre (which turns the pivot too), or
// about the pivot when the centre is null.
KV_API void Polygon_Rotate(void* hPolygon, float fDegrees, const TY2Vector<float>* pvecCentre);
KV_API float Polygon_fArea(void* hPolygon);
KV_API bool Polygon_bIsPointInside(void* hPolygon, const TY2Vector<float>* pvecPoint);
KV_API float Polygon_fSignedDistance(void* hPolygon, const TY2Vector<float>* pvecPoint);
// 0xFFFFFFFF for an empty polygon.
KV_API uint32_t Polygon_nNearestPoint(void* hPolygon, const TY2Vector<float>* pvecPoint);
KV_API int64_t Polygon_nPoints(void* hPolygon);
KV_API TYAxisAlignedRect<float> Polygon_oBRect(void* hPolygon);
KV_API TY2Vector<float> Polygon_vecGetPoint(void* hPolygon, uint32_t nIndex);
