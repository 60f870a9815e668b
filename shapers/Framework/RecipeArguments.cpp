// The recipe's stored-operand accessors and the argument getters of single values and
// objects; the list getters are in RecipeListArguments.cpp.
#include "Framework/Recipe.h"

#include "Framework/RecipeArgumentText.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "Math/VectorFromString.h"
#include "Runtime/Environment.h"
#include "Runtime/ValueText.h"
#include "Runtime/Variable.h"
#include "UVMap/UVMap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Kv
{

namespace
{

// Item min(nIndex, count - 1) of the operand, when its type is one of the accepted ones.
std::shared_ptr<IOperand::IItem> poItemOf(const std::shared_ptr<IOperand>& poOperand, int nIndex,
                                          std::initializer_list<IOperand::EOperandType> aeTypes)
{
    // An absent operand, an empty one and one of another type all give null, so callers can't tell
    // them apart. The empty test also keeps size() - 1 from wrapping in the clamp below.
    if (!poOperand || poOperand->m_apoItems.empty() ||
        std::find(aeTypes.begin(), aeTypes.end(), poOperand->eOperandType()) == aeTypes.end())
        return {};
    // Clamping lets an operand with one item serve each iteration of a longer call. With 4 items,
    // index -1 gives item 0 and index 9 gives item 3.
    const size_t n = std::min(size_t(std::max(0, nIndex)), poOperand->m_apoItems.size() - 1);
    // The slot itself may be null: bAssignReturn sizes the list for the whole call before its
    // later items have been assigned.
    return poOperand->m_apoItems[n];
}

} // namespace

// A key with no entry gives null, which poItemOf accepts, so the typed accessors need no check of
// their own.
std::shared_ptr<IOperand> CRecipe::poFindOperand(const QString& strKey) const
{
    const auto it = m_oStoredOperands.find(strKey);
    return it == m_oStoredOperands.end() ? nullptr : it->second;
}

// The type list tests the operand and the cast then tests the item, so a mismatch in either gives
// null. The other typed accessors follow the same pattern.
std::shared_ptr<CAssemblyInstance> CRecipe::poGetAssemblyItem(const QString& strName, int nIndex) const
{
    return std::dynamic_pointer_cast<CAssemblyInstance>(
        poItemOf(poFindOperand(strName), nIndex, {IOperand::OPERAND_TYPE_ASSEMBLY}));
}

std::shared_ptr<CLatticeInstance> CRecipe::poGetLatticeItem(const QString& strName, int nIndex) const
{
    return std::dynamic_pointer_cast<CLatticeInstance>(
        poItemOf(poFindOperand(strName), nIndex, {IOperand::OPERAND_TYPE_LATTICE}));
}

std::shared_ptr<COrientedPointCloudInstance> CRecipe::poGetPointCloudItem(const QString& strName,
                                                                          int nIndex) const
{
    return std::dynamic_pointer_cast<COrientedPointCloudInstance>(
        poItemOf(poFindOperand(strName), nIndex, {IOperand::OPERAND_TYPE_POINTCLOUD}));
}

std::shared_ptr<CDensityInstance> CRecipe::poGetDensityItem(const QString& strName, int nIndex) const
{
    return std::dynamic_pointer_cast<CDensityInstance>(
        poItemOf(poFindOperand(strName), nIndex, {IOperand::OPERAND_TYPE_DENSITY}));
}

std::shared_ptr<CUVMap> CRecipe::poGetMapItem(const QString& strName, int nIndex) const
{
    return std::dynamic_pointer_cast<CUVMap>(
        poItemOf(poFindOperand(strName), nIndex, {IOperand::OPERAND_TYPE_MAP}));
}

// Null is an ordinary answer here: the value getters take it to mean that the argument is a
// literal and read the variable's own value instead.
std::shared_ptr<CValueOperand::CValueItem> CRecipe::poGetValueItem(const QString& strName, int nIndex) const
{
    return std::dynamic_pointer_cast<CValueOperand::CValueItem>(
        poItemOf(poFindOperand(strName), nIndex, {IOperand::OPERAND_TYPE_VALUE}));
}

// Map and value operands are refused in both cases. A density operand gives null unless
// bAllowDensity is set, just as if the name were unknown.
std::shared_ptr<CGeometryInstance> CRecipe::poGetGeometryItem(const QString& strName, int nIndex,
                                                              bool bAllowDensity) const
{
    const std::shared_ptr<IOperand> poOperand = poFindOperand(strName);
    std::shared_ptr<IOperand::IItem> poItem =
        bAllowDensity ? poItemOf(poOperand, nIndex,
                                 {IOperand::OPERAND_TYPE_ASSEMBLY, IOperand::OPERAND_TYPE_LATTICE,
                                  IOperand::OPERAND_TYPE_POINTCLOUD, IOperand::OPERAND_TYPE_DENSITY})
                      : poItemOf(poOperand, nIndex,
                                 {IOperand::OPERAND_TYPE_ASSEMBLY, IOperand::OPERAND_TYPE_LATTICE,
                                  IOperand::OPERAND_TYPE_POINTCLOUD});
    return std::dynamic_pointer_cast<CGeometryInstance>(poItem);
}

// Value getters -------------------------------------------------------------------------

bool CRecipe::bGetBoolArgument(const YEnvironment& oArguments, const QString& strShaper,
                               const QString& strParameter, bool& bOut) const
{
    const SArgumentLookup o(oArguments, strParameter);
    if (!o.bFound())
        return o.bReportMissing(strShaper);
    // A stored value operand takes precedence over a literal. Only value 0 is tried as an operand
    // name, with iIndex picking the item inside it, whereas the literal is value vi of the list.
    const std::shared_ptr<CValueOperand::CValueItem> poItem = poGetValueItem(o.strFirst(), o.iIndex);
    const QString strText = poItem ? poItem->strText : o.oValue().strText;
    // Empty text gets its own message, different from that of an absent parameter, and leaves bOut
    // as it was.
    if (strText.isEmpty())
        return o.bReportMissingValue(strShaper);
    bOut = bYBoolFromString(strText, false);
    return true;
}

namespace
{

// The number of a numeric argument: from the stored value item the first value names, else
// from value vi when it is numeric. False after reporting the missing message.
bool bGetNumber(const CRecipe& oRecipe, const SArgumentLookup& o, const QString& strShaper, double& dOut)
{
    // dOut is written only on the two successful paths. The caller applies its own range
    // afterwards, so this step knows nothing of limits.
    if (!o.bFound())
        return o.bReportMissing(strShaper);
    if (const std::shared_ptr<CValueOperand::CValueItem> poItem =
            oRecipe.poGetValueItem(o.strFirst(), o.iIndex))
    {
        // Once the name matches a stored value, a non-numeric item is an error. There is no fall
        // back to the literal, which would only be the operand's name.
        if (!poItem->bIsNumber)
            return o.bReportMissing(strShaper);
        dOut = poItem->dValue;
        return true;
    }
    const YVariable::SValue oValue = o.oValue();
    if (!oValue.bNumeric)
        return o.bReportMissing(strShaper);
    dOut = oValue.dNumber;
    return true;
}

} // namespace

// dOut already holds the number when the range test fails, so a caller that wants to keep a
// default has to go by the return value and not by dOut.
bool CRecipe::bGetDoubleArgument(const YEnvironment& oArguments, const QString& strShaper,
                                 const QString& strParameter, double& dOut, double dMin, double dMax) const
{
    const SArgumentLookup o(oArguments, strParameter);
    if (!bGetNumber(*this, o, strShaper, dOut))
        return false;
    // Written so that NaN is out of every range.
    if (!(dOut >= dMin && dOut <= dMax))
        return o.bReportOutOfRange(strShaper, strRangeNumber(dMin), strRangeNumber(dMax));
    return true;
}

bool CRecipe::bGetFloatArgument(const YEnvironment& oArguments, const QString& strShaper,
                                const QString& strParameter, float& fOut, float fMin, float fMax) const
{
    const SArgumentLookup o(oArguments, strParameter);
    double d = 0;
    if (!bGetNumber(*this, o, strShaper, d))
        return false;
    // Beyond the floats' range a number is infinite, as the conversion would make it.
    fOut = std::fabs(d) > double(FLT_MAX) && std::isfinite(d)
               ? std::copysign(HUGE_VALF, float(d > 0 ? 1 : -1))
               : float(d);
    // The test runs on the converted float, not on the double that was read. A value of 1e39 has
    // become infinity by now and fails against a finite fMax, with the out-of-range message and
    // not the missing one. NaN fails both comparisons.
    if (!(fOut >= fMin && fOut <= fMax))
        return o.bReportOutOfRange(strShaper, strRangeNumber(double(fMin)), strRangeNumber(double(fMax)));
    return true;
}

bool CRecipe::bGetIntArgument(const YEnvironment& oArguments, const QString& strShaper,
                              const QString& strParameter, int& iOut, int iMin, int iMax) const
{
    const SArgumentLookup o(oArguments, strParameter);
    if (!o.bFound())
        return o.bReportMissing(strShaper);
    double d = 0;
    // Stored values and literals follow different rules for fractions, which is why this getter
    // doesn't share bGetNumber with the double and float getters.
    if (const std::shared_ptr<CValueOperand::CValueItem> poItem = poGetValueItem(o.strFirst(), o.iIndex))
    {
        // A stored value is truncated; only a literal must be whole.
        if (!poItem->bIsNumber || !std::isfinite(poItem->dValue))
            return o.bReportMissing(strShaper);
        // Truncation goes toward zero, so a stored 2.9 gives 2 and a stored -2.9 gives -2.
        d = std::trunc(poItem->dValue);
    }
    else
    {
        // A literal 3.0 passes and 3.5 is reported as missing or invalid. The finite test is
        // needed besides the whole-number test because infinity equals its own truncation.
        const YVariable::SValue oValue = o.oValue();
        if (!oValue.bNumeric || !std::isfinite(oValue.dNumber) ||
            oValue.dNumber != std::trunc(oValue.dNumber))
            return o.bReportMissing(strShaper);
        d = oValue.dNumber;
    }
    // A whole number beyond 32 bits has no int to set.
    if (d < -2147483648.0 || d > 2147483647.0)
        return o.bReportMissing(strShaper);
    // The 32-bit check has to come first, since converting a double that doesn't fit into an int
    // is undefined. Both limits are exactly representable as doubles, so 2147483647 itself is
    // still accepted. iOut is set before the caller's range is tested.
    iOut = int(d);
    if (iOut < iMin || iOut > iMax)
        return o.bReportOutOfRange(strShaper, QString::number(iMin), QString::number(iMax));
    return true;
}

bool CRecipe::bGetStringArgument(const YEnvironment& oArguments, const QString& strShaper,
                                 const QString& strParameter, QString& strOut) const
{
    const SArgumentLookup o(oArguments, strParameter);
    if (!o.bFound())
        return o.bReportMissing(strShaper);
    const std::shared_ptr<CValueOperand::CValueItem> poItem = poGetValueItem(o.strFirst(), o.iIndex);
    // Empty text is a valid string and succeeds, unlike in bGetBoolArgument; only a parameter
    // without values is an error.
    strOut = poItem ? poItem->strText : o.oValue().strText;
    return true;
}

bool CRecipe::bGetVectorArgument(const YEnvironment& oArguments, const QString& strShaper,
                                 const QString& strParameter, TY3Vector<float>& vecOut) const
{
    const SArgumentLookup o(oArguments, strParameter);
    if (!o.bFound())
        return o.bReportMissing(strShaper);
    if (const std::shared_ptr<CValueOperand::CValueItem> poItem = poGetValueItem(o.strFirst(), o.iIndex))
    {
        // A stored item must already hold a vector. Its text isn't parsed as a literal's would be,
        // and a number or plain text is reported as missing or invalid.
        if (!poItem->bIsVector)
            return o.bReportMissing(strShaper);
        vecOut = poItem->vecValue;
        return true;
    }
    // Parsing goes into a local, so vecOut keeps its earlier value when the text isn't a vector.
    TY3Vector<float> vec(0, 0, 0);
    if (!bYVectorFromString(o.oValue().strText, &vec))
        return o.bReportMissing(strShaper);
    vecOut = vec;
    return true;
}

// Object getters ------------------------------------------------------------------------

namespace
{

// The common path of the single-object getters: missing, then the accessor, then not-found.
template <class TObject, class FAccess>
bool bGetObject(const YEnvironment& oArguments, const QString& strShaper, const QString& strParameter,
                const char* szKind, bool bSilentWithoutShaper, std::shared_ptr<TObject>& poOut,
                FAccess fnAccess)
{
    const SArgumentLookup o(oArguments, strParameter);
    // With an empty shaper name, a getter that passes true for bSilentWithoutShaper fails without
    // setting an error, so a caller can probe whether an object is there.
    const bool bReport = !(bSilentWithoutShaper && strShaper.isEmpty());
    if (!o.bFound())
        return bReport ? o.bReportMissing(strShaper) : false;
    // Unlike the value getters, which try value 0 as the operand name, this takes the name from
    // value vi. With the names a, b and c, iteration 1 reads item 0 of b; with the single name a,
    // it reads item 1 of a.
    const QString strName = o.oValue().strText;
    std::shared_ptr<TObject> po = fnAccess(strName, o.iItemIndex());
    // An unknown name, an operand of the wrong type, an empty operand and a null slot all arrive
    // here as null and share the not-found message.
    if (!po)
        return bReport ? o.bReportNotFound(strShaper, szKind, strName) : false;
    // poOut is replaced only on success, so a failed call leaves the caller's pointer as it was.
    poOut = std::move(po);
    return true;
}

} // namespace

bool CRecipe::bGetAssemblyArgument(const YEnvironment& oArguments, const QString& strShaper,
                                   const QString& strParameter,
                                   std::shared_ptr<CAssemblyInstance>& poOut) const
{
    return bGetObject(oArguments, strShaper, strParameter, "assembly", true, poOut,
                      [this](const QString& strName, int n) { return poGetAssemblyItem(strName, n); });
}

bool CRecipe::bGetDensityArgument(const YEnvironment& oArguments, const QString& strShaper,
                                  const QString& strParameter, std::shared_ptr<CDensityInstance>& poOut) const
{
    // Passing false makes this getter report its errors even for an empty shaper name; the other
    // object getters stay silent then.
    return bGetObject(oArguments, strShaper, strParameter, "density", false, poOut,
                      [this](const QString& strName, int n) { return poGetDensityItem(strName, n); });
}

bool CRecipe::bGetGeometryArgument(const YEnvironment& oArguments, const QString& strShaper,
                                   const QString& strParameter, std::shared_ptr<CGeometryInstance>& poOut,
                                   bool bAllowDensity) const
{
    // When densities aren't allowed, naming one reports that the geometry was not found, not that
    // its type is wrong.
    return bGetObject(oArguments, strShaper, strParameter, "geometry", true, poOut,
                      [this, bAllowDensity](const QString& strName, int n)
                      { return poGetGeometryItem(strName, n, bAllowDensity); });
}

bool CRecipe::bGetLatticeArgument(const YEnvironment& oArguments, const QString& strShaper,
                                  const QString& strParameter, std::shared_ptr<CLatticeInstance>& poOut) const
{
    return bGetObject(oArguments, strShaper, strParameter, "lattice", true, poOut,
                      [this](const QString& strName, int n) { return poGetLatticeItem(strName, n); });
}

bool CRecipe::bGetMapArgument(const YEnvironment& oArguments, const QString& strShaper,
                              const QString& strParameter, std::shared_ptr<CUVMap>& poOut) const
{
    // The kind text is used only in the message; the operand type is decided by the accessor.
    return bGetObject(oArguments, strShaper, strParameter, "image map", true, poOut,
                      [this](const QString& strName, int n) { return poGetMapItem(strName, n); });
}

bool CRecipe::bGetOperandArgument(const YEnvironment& oArguments, const QString& strShaper,
                                  const QString& strParameter, std::shared_ptr<IOperand::IItem>& poOut) const
{
    return bGetObject(oArguments, strShaper, strParameter, "operand", true, poOut,
                      [this](const QString& strName, int n)
                      {
                          // The item is returned as its base type without a cast, so the caller
                          // has to check eOperandType before treating it as a particular kind.
                          return poItemOf(poFindOperand(strName), n,
                                          {IOperand::OPERAND_TYPE_ASSEMBLY, IOperand::OPERAND_TYPE_LATTICE,
                                           IOperand::OPERAND_TYPE_POINTCLOUD, IOperand::OPERAND_TYPE_DENSITY,
                                           IOperand::OPERAND_TYPE_MAP, IOperand::OPERAND_TYPE_VALUE});
                      });
}

bool CRecipe::bGetColorArgument(const YEnvironment& oArguments, const QString& strShaper,
                                const QString& strParameter, std::shared_ptr<TColorField>& poOut) const
{
    return bGetObject(oArguments, strShaper, strParameter, "color", true, poOut,
                      [](const QString&, int) { return std::shared_ptr<TColorField>(); });
}

} // namespace Kv
