#pragma once

// The flat interface's typed parameter families: one constructor each, making the parameter
// and return descriptions of shapers that apps write. Each answers a new ShaperParameter
// handle; the constructors take their arguments as given, unchecked.

#include "Math/IntVector3.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

KV_API void* AssemblyParameter_AssemblyParameter(const char* szName);
KV_API void* AxisParameter_AxisParameter(const char* szName, const char* szText, const char* szDefault);
KV_API void* BooleanToggleParameter_BooleanToggleParameter(const char* szName, const char* szText,
                                                           bool bDefault);
KV_API void* DensityParameter_DensityParameter(const char* szName);
KV_API void* FileParameter_FileParameter(const char* szName, const char* szText, const char* szDefault,
                                         const char* szDialogCaption, const char* szDialogFilter);
KV_API void* FloatEditBoxParameter_FloatEditBoxParameter(const char* szName, const char* szText,
                                                         float fDefault, int nPrecision, const char* szUnit);
KV_API void* FloatReturnParameter_FloatReturnParameter();
KV_API void* FloatSliderParameter_FloatSliderParameter(const char* szName, const char* szText, float fDefault,
                                                       float fMin, float fMax, int nPrecision,
                                                       const char* szUnit);
KV_API void* FloatVector3Parameter_FloatVector3Parameter(const char* szName, const char* szText,
                                                         const char* szUnit, TY3Vector<float> vecDefault);
KV_API void* GeometryParameter_GeometryParameter(const char* szName);
KV_API void* IntEditBoxParameter_IntEditBoxParameter(const char* szName, const char* szText, int nDefault,
                                                     const char* szUnit);
KV_API void* IntReturnParameter_IntReturnParameter();
KV_API void* IntSliderParameter_IntSliderParameter(const char* szName, const char* szText, int nDefault,
                                                   int nMin, int nMax, const char* szUnit);
KV_API void* IntVector3Parameter_IntVector3Parameter(const char* szName, const char* szText,
                                                     const char* szUnit, TY3IntVector<int> vecDefault);
KV_API void* LatticeParameter_LatticeParameter(const char* szName);
KV_API void* MapParameter_MapParameter(const char* szName);
KV_API void* OperandParameter_OperandParameter(const char* szName);
KV_API void* OrientedPointCloudParameter_OrientedPointCloudParameter(const char* szName);
KV_API void* SignedAxisParameter_SignedAxisParameter(const char* szName, const char* szText,
                                                     const char* szDefault);
KV_API void* StringEditBoxParameter_StringEditBoxParameter(const char* szName, const char* szText,
                                                           const char* szDefault, const char* szUnit,
                                                           bool bOptional);
KV_API void* StringReturnParameter_StringReturnParameter();
KV_API void* VectorReturnParameter_VectorReturnParameter();
