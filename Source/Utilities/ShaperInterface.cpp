/*
 * Carries the calls of an app's own shaper across the flat interface: registering it, reading its
 * arguments while its body runs, and assigning its results. The bodies turn API text into UTF-8,
 * then forward to the static functions of CCustomShaperInterface inside Call, tCall, szCallText or
 * pCallHandle, chosen by what the export gives back. Objects come in and go out as handles, plain
 * values directly. Results end in CInterface::bReturn, mostly by way of ReturnItem for values and
 * ReturnObject for handles. No state is held here: the running shaper, its recipe and its progress
 * belong to CInterface.
 */
#include "Utilities/ShaperInterface.h"

#include "CustomShapers/CustomShaperInterface.h"
#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperInstance.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/InstanceConversion.h"
#include "GeometryInstance/LatticeInstance.h"
#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "GeometryInstance/ValueOperand.h"
#include "UVMap/UVMap.h"
#include "Utilities/Handle.h"
#include "Utilities/ShaperParameter.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace ShaperInterfaceBodies
{
namespace
{

using CInterface = CCustomShaperInterface;

// An object getter of the body: always a handle, empty when the argument is missing.
template <class FGet> void* pArgument(const char* szExport, bool* pbFound, FGet fnGet)
{
    // Cleared before the wrapped call, so a getter that stops early leaves false and not whatever
    // the app's variable held. A null pbFound is skipped here and handed on as it is.
    if (pbFound)
        *pbFound = false;
    return pCallHandle(szExport, fnGet);
}

// Shared end of the plain value returns. The lambda moves poItem out of the parameter it captured
// by reference, so it must run at most once. The bool of bReturn is dropped, since the exports
// answer nothing.
void ReturnItem(const char* szExport, int nIndex, std::shared_ptr<IOperand::IItem> poItem, bool bAddToCache)
{
    Call(szExport, [&] { CInterface::bReturn(nIndex, std::move(poItem), bAddToCache); });
}

// Return5 to Return10: the handle's object; an empty handle assigns nothing.
void ReturnObject(const char* szExport, int nIndex, void* hObject, bool bAddToCache)
{
    Call(szExport,
         [&]
         {
             std::shared_ptr<IOperand::IItem> poItem;
             // Three cases part here. A null or empty handle leaves poItem null and still reaches
             // bReturn. A handle whose object is an item passes that item on. A handle whose
             // object cannot be had as an item leaves before bReturn, so a wrong object is not
             // mistaken for a deliberate empty one. The cast is unchecked: hObject must be null or
             // point to a CHandleBox.
             if (hObject && static_cast<const CHandleBox*>(hObject)->bHasObject())
             {
                 poItem = poObjectOf<IOperand::IItem>(szExport, hObject);
                 if (!poItem)
                     return;
             }
             CInterface::bReturn(nIndex, std::move(poItem), bAddToCache);
         });
}

void* oGetShaperInstance(const char* szExport, const char* szName)
{
    return pCallHandle(szExport, [&]
                       { return CInterface::oGetShaperInstance(strFromApi(szName).toUtf8().constData()); });
}

void RegisterShaper(const char* szExport, const char* szName, const char* szKind, const char* szDescription,
                    bool (*fnBody)())
{
    Call(szExport,
         [&]
         {
             // The toUtf8() temporaries live until the end of this full expression, so the three
             // char pointers hold during the call and no longer. Keep the conversions inside the
             // call: a pointer stored in a variable first would dangle. The same goes for every
             // constData() below. fnBody is a bare function pointer without a context, which is
             // why a body reads its arguments and assigns its results through the exports of this
             // family.
             CInterface::RegisterShaper(strFromApi(szName).toUtf8().constData(),
                                        strFromApi(szKind).toUtf8().constData(),
                                        strFromApi(szDescription).toUtf8().constData(), fnBody);
         });
}

void RegisterParameter(const char* szExport, const char* szShaperName, void* hParameter)
{
    Call(szExport,
         [&]
         {
             // The handle is resolved before the shaper's name is used, so a handle without a
             // CShaperParameter registers nothing.
             if (auto po = poObjectOf<CShaperParameter>(szExport, hParameter))
                 CInterface::RegisterParameter(strFromApi(szShaperName).toUtf8().constData(), std::move(po));
         });
}

void RegisterReturn(const char* szExport, const char* szShaperName, void* hParameter)
{
    Call(szExport,
         [&]
         {
             // Takes the same handle type as RegisterParameter. Only the export chosen decides
             // whether the description becomes a parameter or a return, and nothing here tells the
             // two kinds apart.
             if (auto po = poObjectOf<CShaperParameter>(szExport, hParameter))
                 CInterface::RegisterReturn(strFromApi(szShaperName).toUtf8().constData(), std::move(po));
         });
}

void SetError(const char* szExport, const char* szText)
{
    Call(szExport, [&] { CInterface::SetError(strFromApi(szText).toUtf8().constData()); });
}

void SetResult(const char* szExport, bool bResult)
{
    Call(szExport, [&] { CInterface::SetResult(bResult); });
}

// A false answer can be the argument's own value or the fallback, and only pbFound separates them.
bool bGetBoolArgument(const char* szExport, const char* szName, bool* pbFound)
{
    if (pbFound)
        *pbFound = false;
    return tCall(szExport, false,
                 [&]
                 { return CInterface::bGetBoolArgument(strFromApi(szName).toUtf8().constData(), pbFound); });
}

int iGetIntArgument(const char* szExport, const char* szName, bool* pbFound, int iMin, int iMax)
{
    if (pbFound)
        *pbFound = false;
    // The fallback 0 is not fitted to the limits: with iMin 5 and iMax 10, a call that falls back
    // still answers 0, so callers look at pbFound before using the number. The limits go on as
    // given, without a check that iMin is at most iMax.
    return tCall(szExport, 0,
                 [&] {
                     return CInterface::iGetIntArgument(strFromApi(szName).toUtf8().constData(), pbFound,
                                                        iMin, iMax);
                 });
}

float fGetFloatArgument(const char* szExport, const char* szName, bool* pbFound, float fMin, float fMax)
{
    if (pbFound)
        *pbFound = false;
    return tCall(szExport, 0.0f,
                 [&] {
                     return CInterface::fGetFloatArgument(strFromApi(szName).toUtf8().constData(), pbFound,
                                                          fMin, fMax);
                 });
}

char* strGetStringArgument(const char* szExport, const char* szName, bool* pbFound)
{
    if (pbFound)
        *pbFound = false;
    // Text leaves through szCallText and not tCall, because the string has to become a char* that
    // outlives the lambda.
    return szCallText(
        szExport,
        [&] { return CInterface::strGetStringArgument(strFromApi(szName).toUtf8().constData(), pbFound); });
}

TY3Vector<float> vecGetVectorArgument(const char* szExport, const char* szName, bool* pbFound)
{
    if (pbFound)
        *pbFound = false;
    // The fallback equals a real argument of (0, 0, 0), so pbFound is again the only sign of a
    // missing one.
    return tCall(
        szExport, TY3Vector<float>(0, 0, 0),
        [&] { return CInterface::vecGetVectorArgument(strFromApi(szName).toUtf8().constData(), pbFound); });
}

void* oGetAssemblyArgument(const char* szExport, const char* szName, bool* pbFound)
{
    // The object getters leave clearing pbFound to pArgument and differ only in the CInterface
    // getter they name.
    return pArgument(
        szExport, pbFound,
        [&] { return CInterface::oGetAssemblyArgument(strFromApi(szName).toUtf8().constData(), pbFound); });
}

void* oGetDensityArgument(const char* szExport, const char* szName, bool* pbFound)
{
    return pArgument(
        szExport, pbFound,
        [&] { return CInterface::oGetDensityArgument(strFromApi(szName).toUtf8().constData(), pbFound); });
}

void* oGetGeometryArgument(const char* szExport, const char* szName, bool* pbFound)
{
    return pArgument(
        szExport, pbFound,
        [&] { return CInterface::oGetGeometryArgument(strFromApi(szName).toUtf8().constData(), pbFound); });
}

void* oGetLatticeArgument(const char* szExport, const char* szName, bool* pbFound)
{
    return pArgument(
        szExport, pbFound,
        [&] { return CInterface::oGetLatticeArgument(strFromApi(szName).toUtf8().constData(), pbFound); });
}

void* oGetOrientedPointCloudArgument(const char* szExport, const char* szName, bool* pbFound)
{
    return pArgument(szExport, pbFound,
                     [&] {
                         return CInterface::oGetOrientedPointCloudArgument(
                             strFromApi(szName).toUtf8().constData(), pbFound);
                     });
}

void* oGetUVMapArgument(const char* szExport, const char* szName, bool* pbFound)
{
    return pArgument(
        szExport, pbFound,
        [&] { return CInterface::oGetUVMapArgument(strFromApi(szName).toUtf8().constData(), pbFound); });
}

void* oVoxelSize(const char* szExport)
{
    // Copies the recipe's voxel size into an object of its own, so the handle keeps the size of
    // this moment even if the recipe changes later.
    return pCallHandle(szExport,
                       [] { return std::make_shared<CVoxelSize>(CInterface::poRecipe()->m_oVoxelSize); });
}

void* oVoxelizeGeometry(const char* szExport, void* hGeometry)
{
    // The return type is spelled out because the lambda returns nullptr in two places and a
    // CDensityInstance pointer in a third, from which no common type can be deduced.
    return pCallHandle(szExport,
                       [&]() -> std::shared_ptr<IOperand::IItem>
                       {
                           std::shared_ptr<CGeometryInstance> po =
                               poObjectOf<CGeometryInstance>(szExport, hGeometry);
                           if (!po)
                               return nullptr;
                           // Not a recursion: this body takes two arguments and the call passes
                           // five. The body's name hides a namesake brought in by the using
                           // directive, so the conversion is found by argument-dependent lookup
                           // through the Kv types inside the shared pointers.
                           std::shared_ptr<CDensityField> poField =
                               oVoxelizeGeometry(std::move(po), CInterface::poRecipe(),
                                                 CInterface::pxProgress(), nullptr, 0.0f);
                           // Checked before wrapping, since an instance around a null field would
                           // give the app a handle that looks filled.
                           if (!poField)
                               return nullptr;
                           return std::make_shared<CDensityInstance>(std::move(poField), nullptr);
                       });
}

void Return(const char* szExport, int nIndex, int iValue)
{
    // Plain values pass true for caching, whereas Return5 to Return9 ask
    // CInterface::bAddToCache().
    ReturnItem(szExport, nIndex, std::make_shared<CValueOperand::CValueItem>(iValue), true);
}

void Return2(const char* szExport, int nIndex, float fValue)
{
    // Widening to double keeps the float exactly, rounding included: 0.1f arrives as about
    // 0.100000001, not as 0.1.
    ReturnItem(szExport, nIndex, std::make_shared<CValueOperand::CValueItem>(double(fValue)), true);
}

void Return3(const char* szExport, int nIndex, const char* szValue)
{
    ReturnItem(szExport, nIndex, std::make_shared<CValueOperand::CValueItem>(strFromApi(szValue)), true);
}

void Return4(const char* szExport, int nIndex, TY3Vector<float> vecValue)
{
    Call(szExport,
         [&]
         {
             // The item starts as an empty text and is made a vector by setting both fields. They
             // must be set before bReturn, because the move leaves poItem null.
             auto poItem = std::make_shared<CValueOperand::CValueItem>(QString());
             poItem->vecValue = vecValue;
             poItem->bIsVector = true;
             CInterface::bReturn(nIndex, std::move(poItem), true);
         });
}

void Return5(const char* szExport, int nIndex, void* hObject)
{
    ReturnObject(szExport, nIndex, hObject, CInterface::bAddToCache());
}

void Return6(const char* szExport, int nIndex, void* hObject)
{
    ReturnObject(szExport, nIndex, hObject, CInterface::bAddToCache());
}

void Return7(const char* szExport, int nIndex, void* hObject)
{
    ReturnObject(szExport, nIndex, hObject, CInterface::bAddToCache());
}

void Return8(const char* szExport, int nIndex, void* hObject)
{
    ReturnObject(szExport, nIndex, hObject, CInterface::bAddToCache());
}

void Return9(const char* szExport, int nIndex, void* hObject)
{
    ReturnObject(szExport, nIndex, hObject, CInterface::bAddToCache());
}

void Return10(const char* szExport, int nIndex, void* hObject)
{
    // Unlike Return5 to Return9, this one passes true whatever CInterface::bAddToCache() says.
    ReturnObject(szExport, nIndex, hObject, true);
}

} // namespace
} // namespace ShaperInterfaceBodies

// The header declares from this same list, so declarations and definitions stay in step. A new
// export needs its entry there and a body in the namespace named below. The unnamed namespace
// keeps the bodies local to this source file, yet they can still be reached through
// ShaperInterfaceBodies.
#define KV_FLAT_LIST "Utilities/ShaperInterfaceExports.inc"
#define KV_FLAT_BODIES ShaperInterfaceBodies
#include "Utilities/FlatDefine.inc"
