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

namespace
{

using CInterface = CCustomShaperInterface;

// An object getter of the body: always a handle, empty when the argument is missing.
template <class FGet> void* pArgument(const char* szExport, bool* pbFound, FGet fnGet)
{
    if (pbFound)
        *pbFound = false;
    return pCallHandle(szExport, fnGet);
}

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
             if (hObject && static_cast<const CHandleBox*>(hObject)->bHasObject())
             {
                 poItem = poObjectOf<IOperand::IItem>(szExport, hObject);
                 if (!poItem)
                     return;
             }
             CInterface::bReturn(nIndex, std::move(poItem), bAddToCache);
         });
}

} // namespace

void* ShaperInterface_oGetShaperInstance(const char* szName)
{
    return pCallHandle("ShaperInterface_oGetShaperInstance", [&]
                       { return CInterface::oGetShaperInstance(strFromApi(szName).toUtf8().constData()); });
}

void ShaperInterface_RegisterShaper(const char* szName, const char* szKind, const char* szDescription,
                                    bool (*fnBody)())
{
    Call("ShaperInterface_RegisterShaper",
         [&]
         {
             CInterface::RegisterShaper(strFromApi(szName).toUtf8().constData(),
                                        strFromApi(szKind).toUtf8().constData(),
                                        strFromApi(szDescription).toUtf8().constData(), fnBody);
         });
}

void ShaperInterface_RegisterParameter(const char* szShaperName, void* hParameter)
{
    Call("ShaperInterface_RegisterParameter",
         [&]
         {
             if (auto po = poObjectOf<CShaperParameter>("ShaperInterface_RegisterParameter", hParameter))
                 CInterface::RegisterParameter(strFromApi(szShaperName).toUtf8().constData(), std::move(po));
         });
}

void ShaperInterface_RegisterReturn(const char* szShaperName, void* hParameter)
{
    Call("ShaperInterface_RegisterReturn",
         [&]
         {
             if (auto po = poObjectOf<CShaperParameter>("ShaperInterface_RegisterReturn", hParameter))
                 CInterface::RegisterReturn(strFromApi(szShaperName).toUtf8().constData(), std::move(po));
         });
}

void ShaperInterface_SetError(const char* szText)
{
    Call("ShaperInterface_SetError", [&] { CInterface::SetError(strFromApi(szText).toUtf8().constData()); });
}

void ShaperInterface_SetResult(bool bResult)
{
    Call("ShaperInterface_SetResult", [&] { CInterface::SetResult(bResult); });
}

bool ShaperInterface_bGetBoolArgument(const char* szName, bool* pbFound)
{
    if (pbFound)
        *pbFound = false;
    return tCall("ShaperInterface_bGetBoolArgument", false,
                 [&]
                 { return CInterface::bGetBoolArgument(strFromApi(szName).toUtf8().constData(), pbFound); });
}

int ShaperInterface_iGetIntArgument(const char* szName, bool* pbFound, int iMin, int iMax)
{
    if (pbFound)
        *pbFound = false;
    return tCall("ShaperInterface_iGetIntArgument", 0,
                 [&] {
                     return CInterface::iGetIntArgument(strFromApi(szName).toUtf8().constData(), pbFound,
                                                        iMin, iMax);
                 });
}

float ShaperInterface_fGetFloatArgument(const char* szName, bool* pbFound, float fMin, float fMax)
{
    if (pbFound)
        *pbFound = false;
    return tCall("ShaperInterface_fGetFloatArgument", 0.0f,
                 [&] {
                     return CInterface::fGetFloatArgument(strFromApi(szName).toUtf8().constData(), pbFound,
                                                          fMin, fMax);
                 });
}

char* ShaperInterface_strGetStringArgument(const char* szName, bool* pbFound)
{
    if (pbFound)
        *pbFound = false;
    return szCallText(
        "ShaperInterface_strGetStringArgument",
        [&] { return CInterface::strGetStringArgument(strFromApi(szName).toUtf8().constData(), pbFound); });
}

TY3Vector<float> ShaperInterface_vecGetVectorArgument(const char* szName, bool* pbFound)
{
    if (pbFound)
        *pbFound = false;
    return tCall(
        "ShaperInterface_vecGetVectorArgument", TY3Vector<float>(0, 0, 0),
        [&] { return CInterface::vecGetVectorArgument(strFromApi(szName).toUtf8().constData(), pbFound); });
}

void* ShaperInterface_oGetAssemblyArgument(const char* szName, bool* pbFound)
{
    return pArgument(
        "ShaperInterface_oGetAssemblyArgument", pbFound,
        [&] { return CInterface::oGetAssemblyArgument(strFromApi(szName).toUtf8().constData(), pbFound); });
}

void* ShaperInterface_oGetDensityArgument(const char* szName, bool* pbFound)
{
    return pArgument(
        "ShaperInterface_oGetDensityArgument", pbFound,
        [&] { return CInterface::oGetDensityArgument(strFromApi(szName).toUtf8().constData(), pbFound); });
}

void* ShaperInterface_oGetGeometryArgument(const char* szName, bool* pbFound)
{
    return pArgument(
        "ShaperInterface_oGetGeometryArgument", pbFound,
        [&] { return CInterface::oGetGeometryArgument(strFromApi(szName).toUtf8().constData(), pbFound); });
}

void* ShaperInterface_oGetLatticeArgument(const char* szName, bool* pbFound)
{
    return pArgument(
        "ShaperInterface_oGetLatticeArgument", pbFound,
        [&] { return CInterface::oGetLatticeArgument(strFromApi(szName).toUtf8().constData(), pbFound); });
}

void* ShaperInterface_oGetOrientedPointCloudArgument(const char* szName, bool* pbFound)
{
    return pArgument("ShaperInterface_oGetOrientedPointCloudArgument", pbFound,
                     [&] {
                         return CInterface::oGetOrientedPointCloudArgument(
                             strFromApi(szName).toUtf8().constData(), pbFound);
                     });
}

void* ShaperInterface_oGetUVMapArgument(const char* szName, bool* pbFound)
{
    return pArgument(
        "ShaperInterface_oGetUVMapArgument", pbFound,
        [&] { return CInterface::oGetUVMapArgument(strFromApi(szName).toUtf8().constData(), pbFound); });
}

void* ShaperInterface_oVoxelSize()
{
    return pCallHandle("ShaperInterface_oVoxelSize",
                       [] { return std::make_shared<CVoxelSize>(CInterface::poRecipe()->m_oVoxelSize); });
}

void* ShaperInterface_oVoxelizeGeometry(void* hGeometry)
{
    return pCallHandle("ShaperInterface_oVoxelizeGeometry",
                       [&]() -> std::shared_ptr<IOperand::IItem>
                       {
                           std::shared_ptr<CGeometryInstance> po =
                               poObjectOf<CGeometryInstance>("ShaperInterface_oVoxelizeGeometry", hGeometry);
                           if (!po)
                               return nullptr;
                           std::shared_ptr<CDensityField> poField =
                               oVoxelizeGeometry(std::move(po), CInterface::poRecipe(),
                                                 CInterface::pxProgress(), nullptr, 0.0f);
                           if (!poField)
                               return nullptr;
                           return std::make_shared<CDensityInstance>(std::move(poField), nullptr);
                       });
}

void ShaperInterface_Return(int nIndex, int iValue)
{
    ReturnItem("ShaperInterface_Return", nIndex, std::make_shared<CValueOperand::CValueItem>(iValue), true);
}

void ShaperInterface_Return2(int nIndex, float fValue)
{
    ReturnItem("ShaperInterface_Return2", nIndex, std::make_shared<CValueOperand::CValueItem>(double(fValue)),
               true);
}

void ShaperInterface_Return3(int nIndex, const char* szValue)
{
    ReturnItem("ShaperInterface_Return3", nIndex,
               std::make_shared<CValueOperand::CValueItem>(strFromApi(szValue)), true);
}

void ShaperInterface_Return4(int nIndex, TY3Vector<float> vecValue)
{
    Call("ShaperInterface_Return4",
         [&]
         {
             auto poItem = std::make_shared<CValueOperand::CValueItem>(QString());
             poItem->vecValue = vecValue;
             poItem->bIsVector = true;
             CInterface::bReturn(nIndex, std::move(poItem), true);
         });
}

void ShaperInterface_Return5(int nIndex, void* hObject)
{
    ReturnObject("ShaperInterface_Return5", nIndex, hObject, CInterface::bAddToCache());
}

void ShaperInterface_Return6(int nIndex, void* hObject)
{
    ReturnObject("ShaperInterface_Return6", nIndex, hObject, CInterface::bAddToCache());
}

void ShaperInterface_Return7(int nIndex, void* hObject)
{
    ReturnObject("ShaperInterface_Return7", nIndex, hObject, CInterface::bAddToCache());
}

void ShaperInterface_Return8(int nIndex, void* hObject)
{
    ReturnObject("ShaperInterface_Return8", nIndex, hObject, CInterface::bAddToCache());
}

void ShaperInterface_Return9(int nIndex, void* hObject)
{
    ReturnObject("ShaperInterface_Return9", nIndex, hObject, CInterface::bAddToCache());
}

void ShaperInterface_Return10(int nIndex, void* hObject)
{
    ReturnObject("ShaperInterface_Return10", nIndex, hObject, true);
}
