#pragma once

// The flat interface's density slices: a two-dimensional grid of 16-bit densities over a
// half-open rectangle of voxels (one Z layer of a field, a silhouette, or an image turned
// into densities), its statistics, images and resampled, rotated or expanded copies.
// Points outside the rectangle read as the slice's outside value. Statistics are computed
// on demand under the slice's own lock, so several threads may query one slice; writes
// must own it alone. Pixel formats are the codes of CZSlice::EPixelFormat (448: 8-bit grey).
//
// Rectangles come from apps: an inverted one, or one whose width or height does not fit an
// int, is refused with an error and an empty handle.

#include "Math/IntVector2.h"
#include "Math/IntegerRect.h"
#include "Math/Vector2.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

// A slice over the rectangle at a copy of the voxel size, every value 0.
KV_API void* DensitySlice_DensitySlice(TYIntegerRect<int> rc, void* hVoxelSize);
// A slice from the image's channel ("red", "green", "blue", "alpha", "luma" or "auto"),
// inverted or not, starting at the origin (null: centred on (0, 0)), grown to whole bricks
// and filled around the image with the background level (0..1).
KV_API void* DensitySlice_DensitySlice2(void* hImage, void* hVoxelSize, const char* szChannel, bool bInvert,
                                        const TY2IntVector<int>* pvecOrigin, float fBackground);
// Every value and the outside value.
KV_API void DensitySlice_Fill(void* hSlice, uint16_t ushValue);
// Outside the rectangle nothing happens.
KV_API void DensitySlice_SetValue(void* hSlice, const TY2IntVector<int>* pvecPosition, uint16_t ushValue);
KV_API uint16_t DensitySlice_usGetValue(void* hSlice, const TY2IntVector<int>* pvecPosition);
// Bilinear, at voxel coordinates.
KV_API uint16_t DensitySlice_usGetValue2(void* hSlice, const TY2Vector<float>* pvecPosition);
KV_API void DensitySlice_GaussianBlur(void* hSlice, int iRadius);
// The slice's own range stretched to 0..65535.
KV_API void DensitySlice_NormalizeLevels(void* hSlice);
KV_API bool DensitySlice_bIsEmpty(void* hSlice);
KV_API uint32_t DensitySlice_nAboveHalfDensityVoxels(void* hSlice);
KV_API uint32_t DensitySlice_nLargestIslandAreaVoxels(void* hSlice);
KV_API uint32_t DensitySlice_nSmallestIslandAreaVoxels(void* hSlice);
// The extent of the content (values at or above half density).
KV_API int DensitySlice_iWidthVoxels(void* hSlice);
KV_API float DensitySlice_fHeightVoxels(void* hSlice);
KV_API float DensitySlice_fWidthUnits(void* hSlice);
KV_API float DensitySlice_fHeightUnits(void* hSlice);
KV_API TY2Vector<float> DensitySlice_vecMinDistancesToCenter(void* hSlice);
KV_API int64_t DensitySlice_liMaxSqrDistanceToCenter(void* hSlice);
KV_API TYIntegerRect<int> DensitySlice_oDataWindow(void* hSlice);
KV_API void* DensitySlice_oVoxelSize(void* hSlice);
KV_API void* DensitySlice_oAsImage(void* hSlice, int iPixelFormat);
KV_API void* DensitySlice_oAsImage2(void* hSlice, TY2IntVector<int> vecMin, TY2IntVector<int> vecMax,
                                    int iPixelFormat);
// Written beside the file and renamed over it.
KV_API bool DensitySlice_bWriteToImageFile(void* hSlice, const char* szPath);
KV_API bool DensitySlice_bWriteToImageFile2(void* hSlice, const char* szPath,
                                            const TY2IntVector<int>* pvecMin,
                                            const TY2IntVector<int>* pvecMax);
// A canvas of (width, height) pixels or null; a target rectangle whose size the image is
// scaled to, or null.
KV_API bool DensitySlice_bWriteToImageFile3(void* hSlice, const char* szPath, const char* szFormat,
                                            const int* piCanvas, const TYIntegerRect<int>* prcTarget,
                                            int iPixelFormat);
// Grown to contain the rectangle; with bExtend the new margins continue the edge values,
// else the outside value fills them.
KV_API void* DensitySlice_poExpandedCopy(void* hSlice, TY2IntVector<int> vecMin, TY2IntVector<int> vecMax,
                                         bool bExtend);
KV_API void* DensitySlice_poResampledCopy(void* hSlice, TY2IntVector<int> vecSize);
KV_API void* DensitySlice_poResampledCopy2(void* hSlice, TY2IntVector<int> vecSize,
                                           TY2IntVector<int> vecOrigin);
// Counter-clockwise by degrees about the rectangle's centre, or the given centre.
KV_API void* DensitySlice_poRotatedCopy(void* hSlice, float fAngle);
KV_API void* DensitySlice_poRotatedCopy2(void* hSlice, float fAngle, TY2Vector<float> vecCentre);
