#include "Utilities/ShaperInstance.h"

#include "Framework/ShaperInstance.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "UVMap/UVMap.h"
#include "Utilities/Handle.h"
#include "Utilities/ShaperParameter.h"

#include <initializer_list>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace
{

// The index when the list has it; else reports and answers false.
bool bIndexIn(const char* szExport, int nIndex, unsigned nCount)
{
    if (nIndex >= 0 && unsigned(nIndex) < nCount)
        return true;
    YSetError(QString::fromLatin1(szExport) + YTr(": index ") + QString::number(nIndex) +
              YTr(" out of range"));
    return false;
}

// The first item of return slot i when it is of one of the kinds; else reports why, with the
// family's own ending, and answers empty.
std::shared_ptr<IOperand::IItem> poReturnItem(CShaperInstance& o, int nIndex,
                                              std::initializer_list<IOperand::EOperandType> aeKinds,
                                              const char* szNotOfKind)
{
    const std::shared_ptr<IOperand> poOperand = nIndex >= 0 ? o.poReturnValue(unsigned(nIndex)) : nullptr;
    const QString strSlot = YTr("Return value ") + QString::number(nIndex);
    if (!poOperand || poOperand->m_apoItems.empty() || !poOperand->m_apoItems.front())
    {
        YSetError(strSlot + YTr(" not set"));
        return {};
    }
    const std::shared_ptr<IOperand::IItem>& poItem = poOperand->m_apoItems.front();
    for (IOperand::EOperandType e : aeKinds)
        if (poItem->eOperandType() == e)
            return poItem;
    if (aeKinds.size() == 5)
        YSetError(strSlot + YTr(" is not of type Density, Geometry, or Map"));
    else
        YSetError(strSlot + YTr(" is of type ") +
                  QLatin1String(IOperand::szOperandTypeName(poItem->eOperandType())) + YTr(szNotOfKind));
    return {};
}

// A return getter: a new handle of the item as T, or no handle.
template <class T>
void* pReturnHandle(const char* szExport, void* hInstance, int nIndex,
                    std::initializer_list<IOperand::EOperandType> aeKinds, const char* szNotOfKind)
{
    return tCallOn<CShaperInstance>(szExport, hInstance, static_cast<void*>(nullptr),
                                    [&](CShaperInstance& o) -> void*
                                    {
                                        const std::shared_ptr<T> po = std::dynamic_pointer_cast<T>(
                                            poReturnItem(o, nIndex, aeKinds, szNotOfKind));
                                        return po ? pNewHandle(po) : nullptr;
                                    });
}

} // namespace

bool ShaperInstance_bIsValid(void* hInstance)
{
    return tCallOn<CShaperInstance>("ShaperInstance_bIsValid", hInstance, false,
                                    [](CShaperInstance& o) { return o.bIsValid(); });
}

char* ShaperInstance_strName(void* hInstance)
{
    return szCallTextOn<CShaperInstance>("ShaperInstance_strName", hInstance,
                                         [](CShaperInstance& o) { return o.strName(); });
}

int ShaperInstance_nParameters(void* hInstance)
{
    return tCallOn<CShaperInstance>("ShaperInstance_nParameters", hInstance, 0,
                                    [](CShaperInstance& o) { return int(o.nParameters()); });
}

char* ShaperInstance_strParameterName(void* hInstance, int nIndex)
{
    return szCallTextOn<CShaperInstance>("ShaperInstance_strParameterName", hInstance,
                                         [&](CShaperInstance& o)
                                         {
                                             return bIndexIn("ShaperInstance_strParameterName", nIndex,
                                                             o.nParameters())
                                                        ? o.strParameterName(unsigned(nIndex))
                                                        : QString();
                                         });
}

char* ShaperInstance_strParameterType(void* hInstance, int nIndex)
{
    return szCallTextOn<CShaperInstance>("ShaperInstance_strParameterType", hInstance,
                                         [&](CShaperInstance& o)
                                         {
                                             return bIndexIn("ShaperInstance_strParameterType", nIndex,
                                                             o.nParameters())
                                                        ? o.strParameterType(unsigned(nIndex))
                                                        : QString();
                                         });
}

int ShaperInstance_nParameterIndex(void* hInstance, const char* szName)
{
    return tCallOn<CShaperInstance>("ShaperInstance_nParameterIndex", hInstance, -1,
                                    [&](CShaperInstance& o)
                                    { return o.nParameterIndex(strFromApi(szName)); });
}

int ShaperInstance_nReturns(void* hInstance)
{
    return tCallOn<CShaperInstance>("ShaperInstance_nReturns", hInstance, 0,
                                    [](CShaperInstance& o) { return int(o.nReturns()); });
}

char* ShaperInstance_strReturnType(void* hInstance, int nIndex)
{
    return szCallTextOn<CShaperInstance>("ShaperInstance_strReturnType", hInstance,
                                         [&](CShaperInstance& o)
                                         {
                                             return bIndexIn("ShaperInstance_strReturnType", nIndex,
                                                             o.nReturns())
                                                        ? o.strReturnType(unsigned(nIndex))
                                                        : QString();
                                         });
}

void* ShaperInstance_oGetParameter(void* hInstance, int nIndex)
{
    return pCallHandleOn<CShaperInstance>(
        "ShaperInstance_oGetParameter", hInstance,
        [&](CShaperInstance& o) -> std::shared_ptr<CShaperParameter>
        {
            if (!bIndexIn("ShaperInstance_oGetParameter", nIndex, o.nParameters()))
                return nullptr;
            return o.oGetParameter(unsigned(nIndex));
        });
}

void* ShaperInstance_oGetParameter2(void* hInstance, const char* szName)
{
    return pCallHandleOn<CShaperInstance>(
        "ShaperInstance_oGetParameter2", hInstance,
        [&](CShaperInstance& o) { return o.oGetParameter(strFromApi(szName).toUtf8().constData()); });
}

void* ShaperInstance_oGetReturn(void* hInstance, int nIndex)
{
    return pCallHandleOn<CShaperInstance>(
        "ShaperInstance_oGetReturn", hInstance,
        [&](CShaperInstance& o) -> std::shared_ptr<CShaperParameter>
        {
            if (!bIndexIn("ShaperInstance_oGetReturn", nIndex, o.nReturns()))
                return nullptr;
            return o.oGetReturn(unsigned(nIndex));
        });
}

namespace
{

// A setter: false for a negative index, like one past the parameters.
template <class FSet> bool bSet(const char* szExport, void* hInstance, int nIndex, FSet fnSet)
{
    return tCallOn<CShaperInstance>(szExport, hInstance, false,
                                    [&](CShaperInstance& o)
                                    { return nIndex >= 0 && fnSet(o, unsigned(nIndex)); });
}

// A setter of an object: the handle's object as T, or false after reporting the handle.
template <class T> bool bSetObject(const char* szExport, void* hInstance, int nIndex, void* hObject)
{
    return bSet(szExport, hInstance, nIndex,
                [&](CShaperInstance& o, unsigned n)
                {
                    std::shared_ptr<T> po = poObjectOf<T>(szExport, hObject);
                    return po && o.bSetParameterValue(n, std::move(po));
                });
}

} // namespace

bool ShaperInstance_bSetParameterValue(void* hInstance, int nIndex, bool bValue)
{
    return bSet("ShaperInstance_bSetParameterValue", hInstance, nIndex,
                [&](CShaperInstance& o, unsigned n) { return o.bSetParameterValue(n, bValue); });
}

bool ShaperInstance_bSetParameterValue2(void* hInstance, int nIndex, const char* szValue)
{
    return bSet("ShaperInstance_bSetParameterValue2", hInstance, nIndex,
                [&](CShaperInstance& o, unsigned n) { return o.bSetParameterValue(n, strFromApi(szValue)); });
}

bool ShaperInstance_bSetParameterValue3(void* hInstance, int nIndex, double dValue)
{
    return bSet("ShaperInstance_bSetParameterValue3", hInstance, nIndex,
                [&](CShaperInstance& o, unsigned n) { return o.bSetParameterValue(n, dValue); });
}

bool ShaperInstance_bSetParameterValue4(void* hInstance, int nIndex, TY3Vector<float> vecValue)
{
    return bSet("ShaperInstance_bSetParameterValue4", hInstance, nIndex,
                [&](CShaperInstance& o, unsigned n) { return o.bSetParameterValue(n, vecValue); });
}

bool ShaperInstance_bSetParameterValue5(void* hInstance, int nIndex, void* hDensity)
{
    return bSetObject<CDensityInstance>("ShaperInstance_bSetParameterValue5", hInstance, nIndex, hDensity);
}

bool ShaperInstance_bSetParameterValue6(void* hInstance, int nIndex, void* hGeometry)
{
    return bSetObject<CGeometryInstance>("ShaperInstance_bSetParameterValue6", hInstance, nIndex, hGeometry);
}

bool ShaperInstance_bSetParameterValue7(void* hInstance, int nIndex, void* hMap)
{
    return bSetObject<CUVMap>("ShaperInstance_bSetParameterValue7", hInstance, nIndex, hMap);
}

bool ShaperInstance_bSetParameterValue8(void* hInstance, int nIndex, void* hOperand)
{
    // By the item's kind; value items are refused.
    return bSetObject<IOperand::IItem>("ShaperInstance_bSetParameterValue8", hInstance, nIndex, hOperand);
}

bool ShaperInstance_bProduceResult(void* hInstance)
{
    return tCallOn<CShaperInstance>("ShaperInstance_bProduceResult", hInstance, false,
                                    [](CShaperInstance& o) { return o.bProduceResult(); });
}

void* ShaperInstance_oGetDensityReturn(void* hInstance, int nIndex)
{
    return pReturnHandle<CDensityInstance>("ShaperInstance_oGetDensityReturn", hInstance, nIndex,
                                           {IOperand::OPERAND_TYPE_DENSITY}, ", not a Density");
}

void* ShaperInstance_oGetGeometryReturn(void* hInstance, int nIndex)
{
    return pReturnHandle<CGeometryInstance>(
        "ShaperInstance_oGetGeometryReturn", hInstance, nIndex,
        {IOperand::OPERAND_TYPE_ASSEMBLY, IOperand::OPERAND_TYPE_LATTICE, IOperand::OPERAND_TYPE_POINTCLOUD},
        ", which can't be converted to Geometry");
}

void* ShaperInstance_oGetAssemblyReturn(void* hInstance, int nIndex)
{
    return pReturnHandle<CAssemblyInstance>("ShaperInstance_oGetAssemblyReturn", hInstance, nIndex,
                                            {IOperand::OPERAND_TYPE_ASSEMBLY}, ", not an Assembly");
}

void* ShaperInstance_oGetLatticeReturn(void* hInstance, int nIndex)
{
    return pReturnHandle<CLatticeInstance>("ShaperInstance_oGetLatticeReturn", hInstance, nIndex,
                                           {IOperand::OPERAND_TYPE_LATTICE}, ", not a Lattice");
}

void* ShaperInstance_oGetOrientedPointCloudReturn(void* hInstance, int nIndex)
{
    return pReturnHandle<COrientedPointCloudInstance>("ShaperInstance_oGetOrientedPointCloudReturn",
                                                      hInstance, nIndex, {IOperand::OPERAND_TYPE_POINTCLOUD},
                                                      ", not an OrientedPointCloud");
}

void* ShaperInstance_oGetMapReturn(void* hInstance, int nIndex)
{
    return pReturnHandle<CUVMap>("ShaperInstance_oGetMapReturn", hInstance, nIndex,
                                 {IOperand::OPERAND_TYPE_MAP}, ", not a Map");
}

void* ShaperInstance_oGetOperandReturn(void* hInstance, int nIndex)
{
    return pReturnHandle<IOperand::IItem>("ShaperInstance_oGetOperandReturn", hInstance, nIndex,
                                          {IOperand::OPERAND_TYPE_ASSEMBLY, IOperand::OPERAND_TYPE_LATTICE,
                                           IOperand::OPERAND_TYPE_POINTCLOUD, IOperand::OPERAND_TYPE_DENSITY,
                                           IOperand::OPERAND_TYPE_MAP},
                                          "");
}
