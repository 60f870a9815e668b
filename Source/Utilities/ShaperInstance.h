#pragma once

// The flat interface's shaper-instance family: an app runs one shaper by name, with its
// parameters set by index and its returns read back by slot (Kv::CShaperInstance).
// Indices the instance's lists do not have give empty answers and an error naming the export
// ("<export>: index <i> out of range"); the setters only answer false, as for any value they
// refuse.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

KV_API bool ShaperInstance_bIsValid(void* hInstance);
KV_API char* ShaperInstance_strName(void* hInstance);
KV_API int ShaperInstance_nParameters(void* hInstance);
KV_API char* ShaperInstance_strParameterName(void* hInstance, int nIndex);
KV_API char* ShaperInstance_strParameterType(void* hInstance, int nIndex);
KV_API int ShaperInstance_nParameterIndex(void* hInstance, const char* szName);
KV_API int ShaperInstance_nReturns(void* hInstance);
KV_API char* ShaperInstance_strReturnType(void* hInstance, int nIndex);
KV_API void* ShaperInstance_oGetParameter(void* hInstance, int nIndex);
KV_API void* ShaperInstance_oGetParameter2(void* hInstance, const char* szName);
KV_API void* ShaperInstance_oGetReturn(void* hInstance, int nIndex);
KV_API bool ShaperInstance_bSetParameterValue(void* hInstance, int nIndex, bool bValue);
KV_API bool ShaperInstance_bSetParameterValue2(void* hInstance, int nIndex, const char* szValue);
KV_API bool ShaperInstance_bSetParameterValue3(void* hInstance, int nIndex, double dValue);
KV_API bool ShaperInstance_bSetParameterValue4(void* hInstance, int nIndex, TY3Vector<float> vecValue);
KV_API bool ShaperInstance_bSetParameterValue5(void* hInstance, int nIndex, void* hDensity);
KV_API bool ShaperInstance_bSetParameterValue6(void* hInstance, int nIndex, void* hGeometry);
KV_API bool ShaperInstance_bSetParameterValue7(void* hInstance, int nIndex, void* hMap);
KV_API bool ShaperInstance_bSetParameterValue8(void* hInstance, int nIndex, void* hOperand);
KV_API bool ShaperInstance_bProduceResult(void* hInstance);
// The typed return getters answer no handle at all (null) after reporting "Return value <i>
// not set" or why the slot's object is not of the family's kind.
KV_API void* ShaperInstance_oGetDensityReturn(void* hInstance, int nIndex);
KV_API void* ShaperInstance_oGetGeometryReturn(void* hInstance, int nIndex);
KV_API void* ShaperInstance_oGetAssemblyReturn(void* hInstance, int nIndex);
KV_API void* ShaperInstance_oGetLatticeReturn(void* hInstance, int nIndex);
KV_API void* ShaperInstance_oGetOrientedPointCloudReturn(void* hInstance, int nIndex);
KV_API void* ShaperInstance_oGetMapReturn(void* hInstance, int nIndex);
KV_API void* ShaperInstance_oGetOperandReturn(void* hInstance, int nIndex);
