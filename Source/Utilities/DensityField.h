#pragma once

// The flat interface's density fields: a field held in a density instance (a geometry
// handle), made, drawn into, combined, read voxel by voxel, measured, sliced and searched.
//
// Copy-on-write: several instances may share one field. Every export that changes a field
// first gives the handle's instance a field of its own (MakeContentWritable), so other
// instances keep what they had; Simplify is the exception (the values stay, and every sharer
// sees the trimmed window). While an engine operation runs, the export holds a share of the
// field. An app must not edit one instance from two threads at once.
//
// Voxel boxes are half-open; values are those of DensityValues.h. An engine operation that
// fails makes the export report "<name>: Out of memory" (the voxel writers: "<name>: Voxel
// coordinates out of range, or out of memory.") and leaves what the operation left.

#include "Math/AxisAlignedBox.h"
#include "Math/IntVector3.h"
#include "Math/IntegerBox.h"
#include "Math/IntegerRect.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

// Constructors and copies. A window the engine refuses (bIsSaneDataWindow), an inverted
// window and a field that cannot be allocated give an empty handle with the reason.
KV_API void* DensityField_DensityField(TYIntegerBox<int> oDataWindow, void* hVoxelSize);
KV_API void* DensityField_DensityField2(void* hField);
KV_API void* DensityField_oTransformedCopy(void* hField, TY3Vector<float> vecX, TY3Vector<float> vecY,
                                           TY3Vector<float> vecZ, TY3Vector<float> vecOrigin);
// The slice extruded upward by nVoxels layers from the origin.
KV_API void* DensityField_oFromSlice(void* hField, void* hSlice, uint32_t nVoxels, void* hVoxelSize);
KV_API void* DensityField_oFromSlice2(void* hField, void* hSlice, float fHeight, void* hVoxelSize,
                                      TY3Vector<float> vecOrigin, TY3Vector<float> vecDirection,
                                      TY3Vector<float> vecUp);

// Drawing and combining (integer operations are Kv::EBooleanOp codes).
KV_API void DensityField_AxisAlignedBox(void* hField, TYIntegerBox<int> oBox, int iOp, bool bExpand);
// Clears everything outside the box; the engine's answer, without an error text.
KV_API bool DensityField_TrimToSize(void* hField, TYIntegerBox<int> oBox);
KV_API void DensityField_Sphere(void* hField, TY3Vector<float> vecCentre, float fRadius, bool bAdd,
                                bool bExpand);
KV_API void DensityField_ConeSegment(void* hField, TY3Vector<float> vecStart, float fStartRadius, bool bStart,
                                     TY3Vector<float> vecEnd, float fEndRadius, bool bEnd, int iOp,
                                     bool bExpand);
KV_API void DensityField_BooleanOperation(void* hField, void* hOperand, int iOp);
KV_API void DensityField_BooleanOperation2(void* hField, void* hOperand, TY3IntVector<int> vecOffset,
                                           int nQuarterTurns, int iOp);
KV_API void DensityField_Clear(void* hField);
KV_API void DensityField_SetBorderValue(void* hField, uint16_t ushValue);
KV_API void DensityField_EnsureGutter(void* hField, TY3IntVector<int> vecMargin);
KV_API void DensityField_ExpandToContain(void* hField, TYIntegerBox<int> oBox);
KV_API void DensityField_Mirror(void* hField, bool bX, bool bY, bool bZ);
KV_API void DensityField_Rotate90Degrees(void* hField, TY3IntVector<int> vecTurns);
// The voxels stay; the field's extent in units changes.
KV_API void DensityField_SetVoxelSize(void* hField, void* hVoxelSize);
KV_API void DensityField_FixGradients(void* hField);
KV_API void DensityField_SetSlice(void* hField, uint32_t z, void* hSlice);

// Single voxels. The writers leave the gradients invalid, whether they succeeded or not.
KV_API void DensityField_SetRawValue(void* hField, TY3IntVector<int> vecVoxel, uint16_t ushValue);
KV_API void DensityField_SetValue(void* hField, TY3IntVector<int> vecVoxel, float fValue);
KV_API void DensityField_BooleanRawValue(void* hField, TY3IntVector<int> vecVoxel, uint16_t ushValue,
                                         int iOp);
KV_API void DensityField_BooleanValue(void* hField, TY3IntVector<int> vecVoxel, float fValue, int iOp);
// Outside the data window: the border value.
KV_API uint16_t DensityField_ushGetRawValue(void* hField, TY3IntVector<int> vecVoxel);
KV_API float DensityField_fGetValue(void* hField, TY3IntVector<int> vecVoxel);
// Interpolated at a position in units.
KV_API float DensityField_fGetValue2(void* hField, TY3Vector<float> vecPosition);

// Queries.
KV_API bool DensityField_bIsEmpty(void* hField);
KV_API bool DensityField_bGradientsValid(void* hField);
KV_API int64_t DensityField_lnAboveHalfDensityVoxels(void* hField);
KV_API int64_t DensityField_lnNumberOfSolids(void* hField, float fThreshold);
KV_API TYIntegerBox<int> DensityField_oDataWindow(void* hField);
KV_API TYIntegerBox<int> DensityField_oBoundingBox(void* hField);
KV_API TYIntegerBox<int> DensityField_oIsoBoundingBox(void* hField);
KV_API TYAxisAlignedBox<float> DensityField_oUnitBoundingBox(void* hField);
KV_API void* DensityField_oVoxelSize(void* hField);
KV_API void* DensityField_oCalculateProperties(void* hField);
KV_API void* DensityField_oGetSlice(void* hField, uint32_t z);
KV_API void* DensityField_oGetSlice2(void* hField, float fHeight);
KV_API void* DensityField_oCreateSilhouette(void* hField, int iAxis);
KV_API void* DensityField_oCreateSilhouette2(void* hField, TY3Vector<float> vecOrigin,
                                             TY3Vector<float> vecDirection, TY3Vector<float> vecUp,
                                             TYIntegerRect<int> rcPixels);

// Surface searches: SurfacePoint handles, which keep a share of the field they searched.
KV_API void* DensityField_oNearestPointOnSurface(void* hField, TY3Vector<float> vecPosition);
KV_API void* DensityField_oNearestPointOnSurface2(void* hField, TY3IntVector<int> vecVoxel);
KV_API void* DensityField_oLineSegmentSurfaceIntersection(void* hField, TY3Vector<float> vecStart,
                                                          TY3Vector<float> vecEnd);
KV_API void* DensityField_oRaySurfaceIntersection(void* hField, TY3Vector<float> vecOrigin,
                                                  TY3Vector<float> vecDirection);

// Uniform grains and bricks become constant, the boxes are brought up to date and the data
// window shrinks to the bounding box grown to whole bricks. Not copy-on-write: the values
// do not change, and every instance sharing the field sees the trimmed window.
KV_API void DensityField_Simplify(void* hField);
