#pragma once

// The flat interface's pattern families: generators of triply periodic surface patterns
// that fill the box of a density instance with graded walls. The fast generator estimates
// the distance to the wall from the function value; the accurate one measures it and takes
// the app's functions of position for the iso value and the wall thickness. Kinds,
// coordinate systems and directions arrive as plain integers; the generators refuse values
// outside their ranges with an error and stay unchanged.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

// ---- ImplicitPattern ----

KV_API void* ImplicitPattern_ImplicitPattern(void* hField);
KV_API void ImplicitPattern_AddTPMS(void* hPattern, int iPattern);
KV_API void ImplicitPattern_AddTPMS2(void* hPattern, int iPattern, float fStart, float fEnd);
KV_API void ImplicitPattern_SetCellSize(void* hPattern, TY3Vector<float> vecCellSize);
KV_API void ImplicitPattern_SetSize(void* hPattern, TY3Vector<float> vecMin, TY3Vector<float> vecMax);
KV_API void ImplicitPattern_SetCoordinateSystem(void* hPattern, int iSystem, int iDirection);
KV_API void ImplicitPattern_SetTransitionDirection(void* hPattern, int iDirection);
KV_API void ImplicitPattern_SetIsovalue(void* hPattern, float fIsovalue);
KV_API void ImplicitPattern_SetWallThickness(void* hPattern, float fThickness);
// The modulation {direction, value, 0, 1}.
KV_API void ImplicitPattern_SetGrading(void* hPattern, int iDirection, float fValue);
KV_API void ImplicitPattern_SetModulation(void* hPattern, int iDirection, float fValue, float fStart,
                                          float fEnd);
KV_API void ImplicitPattern_SetWallThicknessModulation(void* hPattern, int iDirection, float fValue,
                                                       float fStart, float fEnd);
// Conformal patterns are not available: always an error, nothing set.
KV_API void ImplicitPattern_SetConformal(void* hPattern, const TY3Vector<float>* pvecPoints, uint32_t nCount);
KV_API int ImplicitPattern_eGetPatternType(void* hPattern, uint32_t nIndex);
KV_API float ImplicitPattern_fGetIsovalue(void* hPattern);
KV_API float ImplicitPattern_fGetWallThickness(void* hPattern);
KV_API void* ImplicitPattern_oGenerateDensityField(void* hPattern);

// ---- ImplicitPatternAccurate ----

// The app's function of a position (units): called during generation, possibly on several
// engine threads at once.
using FPatternFunction = float (*)(TY3Vector<float> vecPosition);

KV_API void* ImplicitPatternAccurate_ImplicitPatternAccurate(void* hField);
KV_API void ImplicitPatternAccurate_AddTPMS(void* hPattern, int iPattern);
KV_API void ImplicitPatternAccurate_AddTPMS2(void* hPattern, int iPattern, float fStart, float fEnd);
KV_API void ImplicitPatternAccurate_SetCellSize(void* hPattern, TY3Vector<float> vecCellSize);
KV_API void ImplicitPatternAccurate_SetCoordinateSystem(void* hPattern, int iSystem, int iDirection);
KV_API void ImplicitPatternAccurate_SetTransitionDirection(void* hPattern, int iDirection);
KV_API void ImplicitPatternAccurate_SetLocalOrientation(void* hPattern, TY3Vector<float> vecAngles,
                                                        TY3Vector<float> vecOrigin, int iMoveToDefaultOrigin);
KV_API void ImplicitPatternAccurate_SetIsovalue(void* hPattern, float fIsovalue);
KV_API void ImplicitPatternAccurate_SetIsovalue2(void* hPattern, FPatternFunction fnIsovalue);
KV_API void ImplicitPatternAccurate_SetWallThickness(void* hPattern, float fThickness);
KV_API void ImplicitPatternAccurate_SetWallThickness2(void* hPattern, FPatternFunction fnThickness);
KV_API void ImplicitPatternAccurate_AddIsovalueTransition(void* hPattern, int iDirection, float fValue,
                                                          float fStart, float fEnd);
KV_API void ImplicitPatternAccurate_AddCellSizeXModulation(void* hPattern, int iDirection, float fValue,
                                                           float fStart, float fEnd);
KV_API void ImplicitPatternAccurate_AddCellSizeYModulation(void* hPattern, int iDirection, float fValue,
                                                           float fStart, float fEnd);
KV_API void ImplicitPatternAccurate_AddCellSizeZModulation(void* hPattern, int iDirection, float fValue,
                                                           float fStart, float fEnd);
// Refuses an end less than 1e-6 above the start.
KV_API void ImplicitPatternAccurate_AddWallThicknessModulation(void* hPattern, int iDirection, float fValue,
                                                               float fStart, float fEnd);
KV_API void* ImplicitPatternAccurate_oGenerateDensityField(void* hPattern);
