#include "Utilities/TypedParameters.h"

#include "Framework/ChoiceParameters.h"
#include "Framework/FileParameter.h"
#include "Framework/OperandParameters.h"
#include "Framework/ValueParameters.h"
#include "Framework/VectorParameters.h"
#include "Utilities/Handle.h"
#include "Utilities/ShaperParameter.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace
{

// A new parameter of class T in a new handle.
template <class T, class... TArgs> void* pNew(const char* szExport, TArgs&&... aArgs)
{
    return pCallHandle(szExport,
                       [&] { return std::shared_ptr<CShaperParameter>(std::make_shared<T>(aArgs...)); });
}

} // namespace

void* AssemblyParameter_AssemblyParameter(const char* szName)
{
    return pNew<CAssemblyParameter>("AssemblyParameter_AssemblyParameter", strFromApi(szName), false);
}

void* AxisParameter_AxisParameter(const char* szName, const char* szText, const char* szDefault)
{
    return pNew<CAxisParameter>("AxisParameter_AxisParameter", strFromApi(szName), strFromApi(szText),
                                strFromApi(szDefault));
}

void* BooleanToggleParameter_BooleanToggleParameter(const char* szName, const char* szText, bool bDefault)
{
    return pNew<CBooleanToggleParameter>("BooleanToggleParameter_BooleanToggleParameter", strFromApi(szName),
                                         strFromApi(szText), bDefault);
}

void* DensityParameter_DensityParameter(const char* szName)
{
    return pNew<CDensityParameter>("DensityParameter_DensityParameter", strFromApi(szName), false);
}

void* FileParameter_FileParameter(const char* szName, const char* szText, const char* szDefault,
                                  const char* szDialogCaption, const char* szDialogFilter)
{
    // Optional exactly when it has a default.
    return pNew<CFileParameter>("FileParameter_FileParameter", strFromApi(szName), strFromApi(szText),
                                strFromApi(szDefault), strFromApi(szDialogCaption),
                                strFromApi(szDialogFilter), false);
}

void* FloatEditBoxParameter_FloatEditBoxParameter(const char* szName, const char* szText, float fDefault,
                                                  int nPrecision, const char* szUnit)
{
    return pNew<CFloatEditBoxParameter>("FloatEditBoxParameter_FloatEditBoxParameter", strFromApi(szName),
                                        strFromApi(szText), fDefault, nPrecision, strFromApi(szUnit));
}

void* FloatReturnParameter_FloatReturnParameter()
{
    return pNew<CFloatReturnParameter>("FloatReturnParameter_FloatReturnParameter");
}

void* FloatSliderParameter_FloatSliderParameter(const char* szName, const char* szText, float fDefault,
                                                float fMin, float fMax, int nPrecision, const char* szUnit)
{
    return pNew<CFloatSliderParameter>("FloatSliderParameter_FloatSliderParameter", strFromApi(szName),
                                       strFromApi(szText), fDefault, fMin, fMax, nPrecision,
                                       strFromApi(szUnit));
}

void* FloatVector3Parameter_FloatVector3Parameter(const char* szName, const char* szText, const char* szUnit,
                                                  TY3Vector<float> vecDefault)
{
    return pNew<CFloatVector3Parameter>("FloatVector3Parameter_FloatVector3Parameter", strFromApi(szName),
                                        strFromApi(szText), strFromApi(szUnit), vecDefault);
}

void* GeometryParameter_GeometryParameter(const char* szName)
{
    return pNew<CGeometryParameter>("GeometryParameter_GeometryParameter", strFromApi(szName));
}

void* IntEditBoxParameter_IntEditBoxParameter(const char* szName, const char* szText, int nDefault,
                                              const char* szUnit)
{
    return pNew<CIntEditBoxParameter>("IntEditBoxParameter_IntEditBoxParameter", strFromApi(szName),
                                      strFromApi(szText), nDefault, strFromApi(szUnit));
}

void* IntReturnParameter_IntReturnParameter()
{
    return pNew<CIntReturnParameter>("IntReturnParameter_IntReturnParameter");
}

void* IntSliderParameter_IntSliderParameter(const char* szName, const char* szText, int nDefault, int nMin,
                                            int nMax, const char* szUnit)
{
    return pNew<CIntSliderParameter>("IntSliderParameter_IntSliderParameter", strFromApi(szName),
                                     strFromApi(szText), nDefault, nMin, nMax, strFromApi(szUnit));
}

void* IntVector3Parameter_IntVector3Parameter(const char* szName, const char* szText, const char* szUnit,
                                              TY3IntVector<int> vecDefault)
{
    return pNew<CIntVector3Parameter>("IntVector3Parameter_IntVector3Parameter", strFromApi(szName),
                                      strFromApi(szText), strFromApi(szUnit), vecDefault);
}

void* LatticeParameter_LatticeParameter(const char* szName)
{
    return pNew<CLatticeParameter>("LatticeParameter_LatticeParameter", strFromApi(szName));
}

void* MapParameter_MapParameter(const char* szName)
{
    return pNew<CMapParameter>("MapParameter_MapParameter", strFromApi(szName));
}

void* OperandParameter_OperandParameter(const char* szName)
{
    return pNew<COperandParameter>("OperandParameter_OperandParameter", strFromApi(szName), false);
}

void* OrientedPointCloudParameter_OrientedPointCloudParameter(const char* szName)
{
    return pNew<COrientedPointCloudParameter>("OrientedPointCloudParameter_OrientedPointCloudParameter",
                                              strFromApi(szName));
}

void* SignedAxisParameter_SignedAxisParameter(const char* szName, const char* szText, const char* szDefault)
{
    return pNew<CSignedAxisParameter>("SignedAxisParameter_SignedAxisParameter", strFromApi(szName),
                                      strFromApi(szText), strFromApi(szDefault));
}

void* StringEditBoxParameter_StringEditBoxParameter(const char* szName, const char* szText,
                                                    const char* szDefault, const char* szUnit, bool bOptional)
{
    return pNew<CStringEditBoxParameter>("StringEditBoxParameter_StringEditBoxParameter", strFromApi(szName),
                                         strFromApi(szText), strFromApi(szDefault), strFromApi(szUnit),
                                         bOptional);
}

void* StringReturnParameter_StringReturnParameter()
{
    return pNew<CStringReturnParameter>("StringReturnParameter_StringReturnParameter");
}

void* VectorReturnParameter_VectorReturnParameter()
{
    return pNew<CVectorReturnParameter>("VectorReturnParameter_VectorReturnParameter");
}
