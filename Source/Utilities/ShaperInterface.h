#pragma once

// The flat interface's shaper-interface family: apps create shaper instances, register
// shapers of their own with parameters and returns, and, while such a shaper's body runs,
// read its arguments and assign its results (Kv::CCustomShaperInterface). Outside a body the
// getters and returns work on the static environment and recipe.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

KV_API void* ShaperInterface_oGetShaperInstance(const char* szName);
KV_API void ShaperInterface_RegisterShaper(const char* szName, const char* szKind, const char* szDescription,
                                           bool (*fnBody)());
KV_API void ShaperInterface_RegisterParameter(const char* szShaperName, void* hParameter);
KV_API void ShaperInterface_RegisterReturn(const char* szShaperName, void* hParameter);
KV_API void ShaperInterface_SetError(const char* szText);
KV_API void ShaperInterface_SetResult(bool bResult);
KV_API bool ShaperInterface_bGetBoolArgument(const char* szName, bool* pbFound);
KV_API int ShaperInterface_iGetIntArgument(const char* szName, bool* pbFound, int iMin, int iMax);
KV_API float ShaperInterface_fGetFloatArgument(const char* szName, bool* pbFound, float fMin, float fMax);
KV_API char* ShaperInterface_strGetStringArgument(const char* szName, bool* pbFound);
KV_API TY3Vector<float> ShaperInterface_vecGetVectorArgument(const char* szName, bool* pbFound);
// Always a handle, empty when the argument is missing.
KV_API void* ShaperInterface_oGetAssemblyArgument(const char* szName, bool* pbFound);
KV_API void* ShaperInterface_oGetDensityArgument(const char* szName, bool* pbFound);
KV_API void* ShaperInterface_oGetGeometryArgument(const char* szName, bool* pbFound);
KV_API void* ShaperInterface_oGetLatticeArgument(const char* szName, bool* pbFound);
KV_API void* ShaperInterface_oGetOrientedPointCloudArgument(const char* szName, bool* pbFound);
KV_API void* ShaperInterface_oGetUVMapArgument(const char* szName, bool* pbFound);
KV_API void* ShaperInterface_oVoxelSize();
KV_API void* ShaperInterface_oVoxelizeGeometry(void* hGeometry);
// Results of the running body; Return to Return4 and Return10 are offered to the operand
// cache, Return5 to Return9 only when the shaper's kind allows it (not output shapers).
KV_API void ShaperInterface_Return(int nIndex, int iValue);
KV_API void ShaperInterface_Return2(int nIndex, float fValue);
KV_API void ShaperInterface_Return3(int nIndex, const char* szValue);
KV_API void ShaperInterface_Return4(int nIndex, TY3Vector<float> vecValue);
KV_API void ShaperInterface_Return5(int nIndex, void* hObject);
KV_API void ShaperInterface_Return6(int nIndex, void* hObject);
KV_API void ShaperInterface_Return7(int nIndex, void* hObject);
KV_API void ShaperInterface_Return8(int nIndex, void* hObject);
KV_API void ShaperInterface_Return9(int nIndex, void* hObject);
KV_API void ShaperInterface_Return10(int nIndex, void* hObject);
