/*
 * Builds the typed parameter descriptions that an app attaches to its own shapers. Each body
 * converts its texts with strFromApi and hands them, with its numbers, to pNew, which makes the
 * object and puts it in a new handle. The handle then goes to RegisterParameter or RegisterReturn,
 * or to the readers of the shaper-parameter family. Values pass to the constructors unchecked, so
 * the order of the arguments is the main thing to keep right.
 */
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

namespace TypedParametersBodies
{
namespace
{

// A new parameter of class T in a new handle.
template <class T, class... TArgs> void* pNew(const char* szExport, TArgs&&... aArgs)
{
    // The pointer is converted to the base class, so every constructor here hands over the same
    // type and the handles work wherever a CShaperParameter is expected; the shared pointer still
    // destroys the object as a T. The arguments are passed as lvalues, not forwarded, so a
    // constructor cannot move from them. Temporaries made by the caller last until pNew returns,
    // which covers the whole construction.
    return pCallHandle(szExport,
                       [&] { return std::shared_ptr<CShaperParameter>(std::make_shared<T>(aArgs...)); });
}

void* AssemblyParameterNew(const char* szExport, const char* szName)
{
    // The last argument is fixed to false and not offered to the app. The density and operand
    // makers do the same, while the geometry, lattice, map and point cloud makers pass the name
    // alone.
    return pNew<CAssemblyParameter>(szExport, strFromApi(szName), false);
}

void* AxisParameterNew(const char* szExport, const char* szName, const char* szText, const char* szDefault)
{
    // The default is a text and goes on as written; nothing here checks that it names an axis.
    return pNew<CAxisParameter>(szExport, strFromApi(szName), strFromApi(szText), strFromApi(szDefault));
}

void* BooleanToggleParameterNew(const char* szExport, const char* szName, const char* szText, bool bDefault)
{
    return pNew<CBooleanToggleParameter>(szExport, strFromApi(szName), strFromApi(szText), bDefault);
}

void* DensityParameterNew(const char* szExport, const char* szName)
{
    return pNew<CDensityParameter>(szExport, strFromApi(szName), false);
}

void* FileParameterNew(const char* szExport, const char* szName, const char* szText, const char* szDefault,
                       const char* szDialogCaption, const char* szDialogFilter)
{
    // Optional exactly when it has a default.
    return pNew<CFileParameter>(szExport, strFromApi(szName), strFromApi(szText), strFromApi(szDefault),
                                strFromApi(szDialogCaption), strFromApi(szDialogFilter), false);
}

void* FloatEditBoxParameterNew(const char* szExport, const char* szName, const char* szText, float fDefault,
                               int nPrecision, const char* szUnit)
{
    // The order is default, precision, unit. The integer edit box has the same order without a
    // precision.
    return pNew<CFloatEditBoxParameter>(szExport, strFromApi(szName), strFromApi(szText), fDefault,
                                        nPrecision, strFromApi(szUnit));
}

void* FloatReturnParameterNew(const char* szExport)
{
    // Return descriptions are made without a name or text. A shaper's body addresses its returns
    // by index, as in Return and its siblings.
    return pNew<CFloatReturnParameter>(szExport);
}

void* FloatSliderParameterNew(const char* szExport, const char* szName, const char* szText, float fDefault,
                              float fMin, float fMax, int nPrecision, const char* szUnit)
{
    // Default, minimum and maximum are three floats in a row, with the default first: 10, 0, 50
    // means a default of 10 in a range from 0 to 50. A swap would compile without complaint, and
    // nothing here checks that the default lies within the range.
    return pNew<CFloatSliderParameter>(szExport, strFromApi(szName), strFromApi(szText), fDefault, fMin, fMax,
                                       nPrecision, strFromApi(szUnit));
}

void* FloatVector3ParameterNew(const char* szExport, const char* szName, const char* szText,
                               const char* szUnit, TY3Vector<float> vecDefault)
{
    // The unit comes before the default here, the reverse of the edit boxes and sliders; the
    // integer vector follows this order too.
    return pNew<CFloatVector3Parameter>(szExport, strFromApi(szName), strFromApi(szText), strFromApi(szUnit),
                                        vecDefault);
}

void* GeometryParameterNew(const char* szExport, const char* szName)
{
    return pNew<CGeometryParameter>(szExport, strFromApi(szName));
}

void* IntEditBoxParameterNew(const char* szExport, const char* szName, const char* szText, int nDefault,
                             const char* szUnit)
{
    return pNew<CIntEditBoxParameter>(szExport, strFromApi(szName), strFromApi(szText), nDefault,
                                      strFromApi(szUnit));
}

void* IntReturnParameterNew(const char* szExport)
{
    return pNew<CIntReturnParameter>(szExport);
}

void* IntSliderParameterNew(const char* szExport, const char* szName, const char* szText, int nDefault,
                            int nMin, int nMax, const char* szUnit)
{
    // Same order as the float slider but without a precision: 5, 1, 10 means a default of 5
    // between 1 and 10. An extra number put before the unit would not fit this signature.
    return pNew<CIntSliderParameter>(szExport, strFromApi(szName), strFromApi(szText), nDefault, nMin, nMax,
                                     strFromApi(szUnit));
}

void* IntVector3ParameterNew(const char* szExport, const char* szName, const char* szText, const char* szUnit,
                             TY3IntVector<int> vecDefault)
{
    return pNew<CIntVector3Parameter>(szExport, strFromApi(szName), strFromApi(szText), strFromApi(szUnit),
                                      vecDefault);
}

void* LatticeParameterNew(const char* szExport, const char* szName)
{
    return pNew<CLatticeParameter>(szExport, strFromApi(szName));
}

void* MapParameterNew(const char* szExport, const char* szName)
{
    return pNew<CMapParameter>(szExport, strFromApi(szName));
}

void* OperandParameterNew(const char* szExport, const char* szName)
{
    return pNew<COperandParameter>(szExport, strFromApi(szName), false);
}

void* OrientedPointCloudParameterNew(const char* szExport, const char* szName)
{
    return pNew<COrientedPointCloudParameter>(szExport, strFromApi(szName));
}

void* SignedAxisParameterNew(const char* szExport, const char* szName, const char* szText,
                             const char* szDefault)
{
    // Takes the same three texts as AxisParameterNew, so only the class made here decides whether
    // signed axes are meant.
    return pNew<CSignedAxisParameter>(szExport, strFromApi(szName), strFromApi(szText),
                                      strFromApi(szDefault));
}

void* StringEditBoxParameterNew(const char* szExport, const char* szName, const char* szText,
                                const char* szDefault, const char* szUnit, bool bOptional)
{
    // The one maker here that lets the app pass the optional flag itself; an empty default and the
    // flag are separate arguments and both go on as given.
    return pNew<CStringEditBoxParameter>(szExport, strFromApi(szName), strFromApi(szText),
                                         strFromApi(szDefault), strFromApi(szUnit), bOptional);
}

void* StringReturnParameterNew(const char* szExport)
{
    return pNew<CStringReturnParameter>(szExport);
}

void* VectorReturnParameterNew(const char* szExport)
{
    return pNew<CVectorReturnParameter>(szExport);
}

} // namespace
} // namespace TypedParametersBodies

// Shares its list with the header, so a new parameter class needs an entry there, a maker above,
// and the include that declares the class.
#define KV_FLAT_LIST "Utilities/TypedParametersExports.inc"
#define KV_FLAT_BODIES TypedParametersBodies
#include "Utilities/FlatDefine.inc"
