/*
 * Lets an app drive a shaper through a handle: look up its parameters and returns, set parameter
 * values, run it and fetch what it produced. The expected order is to set the parameters, call
 * bProduceResult and then read the returns; a slot that holds nothing is reported as not set. All
 * setters go through bSet, those taking objects by way of bSetObject, and all typed return getters
 * go through pReturnHandle and poReturnItem. Indices are signed at this interface and unsigned in
 * CShaperInstance, so negative ones are stopped here before the cast.
 */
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

namespace ShaperInstanceBodies
{
namespace
{

// The index when the list has it; else reports and answers false.
bool bIndexIn(const char* szExport, int nIndex, unsigned nCount)
{
    // With 3 entries, 0 to 2 pass, while -1 and 3 are reported; with none, every index is refused.
    // Callers may cast the index to unsigned once this has answered true.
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
    // A negative index never reaches poReturnValue and is treated like an empty slot, so both end
    // in the same "not set" message. The upper end is left to poReturnValue.
    const std::shared_ptr<IOperand> poOperand = nIndex >= 0 ? o.poReturnValue(unsigned(nIndex)) : nullptr;
    const QString strSlot = YTr("Return value ") + QString::number(nIndex);
    // The order of the tests matters: each one makes it possible to evaluate the next, from the
    // operand to its list to the first item.
    if (!poOperand || poOperand->m_apoItems.empty() || !poOperand->m_apoItems.front())
    {
        YSetError(strSlot + YTr(" not set"));
        return {};
    }
    // The reference points into the operand, which poOperand keeps alive for the rest of the
    // function. The return copies the shared pointer, so the item outlives the operand.
    const std::shared_ptr<IOperand::IItem>& poItem = poOperand->m_apoItems.front();
    for (IOperand::EOperandType e : aeKinds)
        if (poItem->eOperandType() == e)
            return poItem;
    // The number of kinds chooses the wording: only oGetOperandReturn passes five. Adding a kind
    // to its list, or giving another getter five, would switch the message, so this number has to
    // be changed along with the lists.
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
    // The cast on nullptr makes the fallback a void*, so that the result type is deduced as void*
    // and not as the type of nullptr.
    return tCallOn<CShaperInstance>(szExport, hInstance, static_cast<void*>(nullptr),
                                    [&](CShaperInstance& o) -> void*
                                    {
                                        // Two checks follow each other: poReturnItem compares the
                                        // kind and reports a mismatch, then the dynamic cast makes
                                        // sure of the class. An empty item passes through the cast
                                        // as empty, so an error already reported ends as a null
                                        // handle.
                                        const std::shared_ptr<T> po = std::dynamic_pointer_cast<T>(
                                            poReturnItem(o, nIndex, aeKinds, szNotOfKind));
                                        // The handle is made from the item's shared pointer,
                                        // without a duplicate being made here.
                                        return po ? pNewHandle(po) : nullptr;
                                    });
}

bool bIsValid(const char* szExport, void* hInstance)
{
    return tCallOn<CShaperInstance>(szExport, hInstance, false,
                                    [](CShaperInstance& o) { return o.bIsValid(); });
}

char* strName(const char* szExport, void* hInstance)
{
    return szCallTextOn<CShaperInstance>(szExport, hInstance, [](CShaperInstance& o) { return o.strName(); });
}

int nParameters(const char* szExport, void* hInstance)
{
    return tCallOn<CShaperInstance>(szExport, hInstance, 0,
                                    [](CShaperInstance& o) { return int(o.nParameters()); });
}

char* strParameterName(const char* szExport, void* hInstance, int nIndex)
{
    return szCallTextOn<CShaperInstance>(szExport, hInstance,
                                         [&](CShaperInstance& o) {
                                             // The index is checked before the cast, and a refused
                                             // one gives an empty text after the report. The empty
                                             // QString also gives both branches the same type.
                                             return bIndexIn(szExport, nIndex, o.nParameters())
                                                        ? o.strParameterName(unsigned(nIndex))
                                                        : QString();
                                         });
}

char* strParameterType(const char* szExport, void* hInstance, int nIndex)
{
    return szCallTextOn<CShaperInstance>(szExport, hInstance,
                                         [&](CShaperInstance& o) {
                                             return bIndexIn(szExport, nIndex, o.nParameters())
                                                        ? o.strParameterType(unsigned(nIndex))
                                                        : QString();
                                         });
}

int nParameterIndex(const char* szExport, void* hInstance, const char* szName)
{
    // The fallback is -1 because 0 is the index of a real parameter. bIndexIn and bSet both refuse
    // -1, so passing it on unchecked does not reach a parameter.
    return tCallOn<CShaperInstance>(
        szExport, hInstance, -1, [&](CShaperInstance& o) { return o.nParameterIndex(strFromApi(szName)); });
}

int nReturns(const char* szExport, void* hInstance)
{
    return tCallOn<CShaperInstance>(szExport, hInstance, 0,
                                    [](CShaperInstance& o) { return int(o.nReturns()); });
}

char* strReturnType(const char* szExport, void* hInstance, int nIndex)
{
    return szCallTextOn<CShaperInstance>(
        szExport, hInstance,
        [&](CShaperInstance& o)
        { return bIndexIn(szExport, nIndex, o.nReturns()) ? o.strReturnType(unsigned(nIndex)) : QString(); });
}

void* oGetParameter(const char* szExport, void* hInstance, int nIndex)
{
    // The declared return type lets the lambda answer either nullptr or the parameter. A refused
    // index has already been reported by bIndexIn at that point.
    return pCallHandleOn<CShaperInstance>(szExport, hInstance,
                                          [&](CShaperInstance& o) -> std::shared_ptr<CShaperParameter>
                                          {
                                              if (!bIndexIn(szExport, nIndex, o.nParameters()))
                                                  return nullptr;
                                              return o.oGetParameter(unsigned(nIndex));
                                          });
}

void* oGetParameter2(const char* szExport, void* hInstance, const char* szName)
{
    // The name is converted to QString and back to UTF-8. The temporary byte array lives until the
    // end of the full expression, which covers the call to oGetParameter but would not cover a
    // pointer kept for later.
    return pCallHandleOn<CShaperInstance>(
        szExport, hInstance,
        [&](CShaperInstance& o) { return o.oGetParameter(strFromApi(szName).toUtf8().constData()); });
}

void* oGetReturn(const char* szExport, void* hInstance, int nIndex)
{
    // The index counts returns, not parameters, so it is checked against nReturns. What comes back
    // is the return's CShaperParameter; the produced object itself is fetched with the typed
    // getters further down.
    return pCallHandleOn<CShaperInstance>(szExport, hInstance,
                                          [&](CShaperInstance& o) -> std::shared_ptr<CShaperParameter>
                                          {
                                              if (!bIndexIn(szExport, nIndex, o.nReturns()))
                                                  return nullptr;
                                              return o.oGetReturn(unsigned(nIndex));
                                          });
}

namespace
{

// A setter: false for a negative index, like one past the parameters.
template <class FSet> bool bSet(const char* szExport, void* hInstance, int nIndex, FSet fnSet)
{
    // The sign is tested first because unsigned(-1) would be 4294967295. Unlike bIndexIn, this
    // refuses without setting an error, and the upper end is left to fnSet.
    return tCallOn<CShaperInstance>(szExport, hInstance, false,
                                    [&](CShaperInstance& o)
                                    { return nIndex >= 0 && fnSet(o, unsigned(nIndex)); });
}

// A setter of an object: the handle's object as T, or false after reporting the handle.
template <class T> bool bSetObject(const char* szExport, void* hInstance, int nIndex, void* hObject)
{
    // T decides both what the handle must hold and which overload of bSetParameterValue is called.
    // With a negative index the object handle is not even looked up, so nothing is reported about
    // it.
    return bSet(szExport, hInstance, nIndex,
                [&](CShaperInstance& o, unsigned n)
                {
                    std::shared_ptr<T> po = poObjectOf<T>(szExport, hObject);
                    // The setter runs only when the object was found; the pointer is tested before
                    // it is moved into the call.
                    return po && o.bSetParameterValue(n, std::move(po));
                });
}

} // namespace

bool bSetParameterValue(const char* szExport, void* hInstance, int nIndex, bool bValue)
{
    return bSet(szExport, hInstance, nIndex,
                [&](CShaperInstance& o, unsigned n) { return o.bSetParameterValue(n, bValue); });
}

bool bSetParameterValue2(const char* szExport, void* hInstance, int nIndex, const char* szValue)
{
    // The conversion is needed for more than the encoding: a bare const char* would prefer a bool
    // overload to one taking QString, as the language ranks pointer to bool above a class
    // conversion.
    return bSet(szExport, hInstance, nIndex,
                [&](CShaperInstance& o, unsigned n) { return o.bSetParameterValue(n, strFromApi(szValue)); });
}

bool bSetParameterValue3(const char* szExport, void* hInstance, int nIndex, double dValue)
{
    return bSet(szExport, hInstance, nIndex,
                [&](CShaperInstance& o, unsigned n) { return o.bSetParameterValue(n, dValue); });
}

bool bSetParameterValue4(const char* szExport, void* hInstance, int nIndex, TY3Vector<float> vecValue)
{
    return bSet(szExport, hInstance, nIndex,
                [&](CShaperInstance& o, unsigned n) { return o.bSetParameterValue(n, vecValue); });
}

bool bSetParameterValue5(const char* szExport, void* hInstance, int nIndex, void* hDensity)
{
    return bSetObject<CDensityInstance>(szExport, hInstance, nIndex, hDensity);
}

bool bSetParameterValue6(const char* szExport, void* hInstance, int nIndex, void* hGeometry)
{
    // Asking for the base class lets one setter take any geometry instance, whereas the density
    // and map setters name their exact class.
    return bSetObject<CGeometryInstance>(szExport, hInstance, nIndex, hGeometry);
}

bool bSetParameterValue7(const char* szExport, void* hInstance, int nIndex, void* hMap)
{
    return bSetObject<CUVMap>(szExport, hInstance, nIndex, hMap);
}

bool bSetParameterValue8(const char* szExport, void* hInstance, int nIndex, void* hOperand)
{
    // By the item's kind; value items are refused.
    return bSetObject<IOperand::IItem>(szExport, hInstance, nIndex, hOperand);
}

bool bProduceResult(const char* szExport, void* hInstance)
{
    // False is also the fallback when the handle gives no instance, so false alone does not show
    // that the shaper itself failed.
    return tCallOn<CShaperInstance>(szExport, hInstance, false,
                                    [](CShaperInstance& o) { return o.bProduceResult(); });
}

void* oGetDensityReturn(const char* szExport, void* hInstance, int nIndex)
{
    return pReturnHandle<CDensityInstance>(szExport, hInstance, nIndex, {IOperand::OPERAND_TYPE_DENSITY},
                                           ", not a Density");
}

void* oGetGeometryReturn(const char* szExport, void* hInstance, int nIndex)
{
    // Three kinds count as geometry. For a lattice in slot 1, this getter and oGetLatticeReturn
    // both give a handle, while oGetAssemblyReturn reports the mismatch and gives none.
    return pReturnHandle<CGeometryInstance>(
        szExport, hInstance, nIndex,
        {IOperand::OPERAND_TYPE_ASSEMBLY, IOperand::OPERAND_TYPE_LATTICE, IOperand::OPERAND_TYPE_POINTCLOUD},
        ", which can't be converted to Geometry");
}

void* oGetAssemblyReturn(const char* szExport, void* hInstance, int nIndex)
{
    return pReturnHandle<CAssemblyInstance>(szExport, hInstance, nIndex, {IOperand::OPERAND_TYPE_ASSEMBLY},
                                            ", not an Assembly");
}

void* oGetLatticeReturn(const char* szExport, void* hInstance, int nIndex)
{
    // The last argument ends the mismatch message, after the slot and the name of the kind found
    // there. It starts with a comma because it continues that sentence.
    return pReturnHandle<CLatticeInstance>(szExport, hInstance, nIndex, {IOperand::OPERAND_TYPE_LATTICE},
                                           ", not a Lattice");
}

void* oGetOrientedPointCloudReturn(const char* szExport, void* hInstance, int nIndex)
{
    return pReturnHandle<COrientedPointCloudInstance>(
        szExport, hInstance, nIndex, {IOperand::OPERAND_TYPE_POINTCLOUD}, ", not an OrientedPointCloud");
}

void* oGetMapReturn(const char* szExport, void* hInstance, int nIndex)
{
    return pReturnHandle<CUVMap>(szExport, hInstance, nIndex, {IOperand::OPERAND_TYPE_MAP}, ", not a Map");
}

void* oGetOperandReturn(const char* szExport, void* hInstance, int nIndex)
{
    // Accepts the five object kinds and hands the item out as IOperand::IItem, so the caller need
    // not know the kind beforehand. Five kinds make poReturnItem use its own wording, so the
    // ending passed here is not used.
    return pReturnHandle<IOperand::IItem>(szExport, hInstance, nIndex,
                                          {IOperand::OPERAND_TYPE_ASSEMBLY, IOperand::OPERAND_TYPE_LATTICE,
                                           IOperand::OPERAND_TYPE_POINTCLOUD, IOperand::OPERAND_TYPE_DENSITY,
                                           IOperand::OPERAND_TYPE_MAP},
                                          "");
}

} // namespace
} // namespace ShaperInstanceBodies

// The two macros name the list and the namespace for the include, which has to stay below the
// bodies because nothing outside this source file can see them.
#define KV_FLAT_LIST "Utilities/ShaperInstanceExports.inc"
#define KV_FLAT_BODIES ShaperInstanceBodies
#include "Utilities/FlatDefine.inc"
