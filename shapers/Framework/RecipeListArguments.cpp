// The recipe's list argument getters: every value of a parameter, or every item of the one
// operand it names.
#include "Framework/Recipe.h"

#include "Framework/RecipeArgumentText.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/ValueText.h"

namespace Kv
{

namespace
{

// The value operand that a variable of exactly one value names, or empty.
std::shared_ptr<IOperand> poSingleValueOperand(const CRecipe& oRecipe, const SArgumentLookup& o)
{
    // Several values are a plain list of literals, so only a lone value is looked up as an operand
    // name. The null result sends the callers on to the variable's own values.
    if (o.nValues != 1)
        return {};
    std::shared_ptr<IOperand> po = oRecipe.poFindOperand(o.strFirst());
    // An operand of another type also counts as no match, so the text is then read as a literal:
    // "true" with no value operand of that name becomes a list of one.
    return po && po->eOperandType() == IOperand::OPERAND_TYPE_VALUE ? po : nullptr;
}

// Density and geometry lists: all items of one named operand of an accepted type, or item 0
// of each of several named operands.
template <class TObject, class FAccepts, class FItem0>
bool bGetObjectList(const CRecipe& oRecipe, const SArgumentLookup& o, const QString& strShaper,
                    const char* szKind, std::vector<std::shared_ptr<TObject>>& apoOut, FAccepts fnAccepts,
                    FItem0 fnItem0)
{
    if (!o.bFound())
        return o.bReportMissing(strShaper);
    // One name takes the whole operand, several names take one item each: "a" with three items
    // gives three entries, while "a" and "b" give exactly two, however many items they hold.
    if (o.nValues < 2)
    {
        const QString strName = o.strFirst();
        const std::shared_ptr<IOperand> poOperand = oRecipe.poFindOperand(strName);
        if (!poOperand || !fnAccepts(poOperand->eOperandType()))
            return o.bReportNotFound(strShaper, szKind, strName);
        // Cleared only once the operand is accepted, so an absent name or a wrong type leaves the
        // caller's list as it was.
        apoOut.clear();
        for (const std::shared_ptr<IOperand::IItem>& poItem : poOperand->m_apoItems)
        {
            // Null items leave no gap, so the output can be shorter than the operand's list and
            // its indexes need not match.
            if (!poItem)
                continue;
            std::shared_ptr<TObject> po = std::dynamic_pointer_cast<TObject>(poItem);
            // The objects collected before the odd item stay in the output, so the list counts
            // only when the call succeeds.
            if (!po)
                return o.bReportItemType(strShaper);
            apoOut.push_back(std::move(po));
        }
        return true;
    }
    // Sized up front so that entry k belongs to the k-th name. When a name fails, its entry and
    // those after it are still null.
    apoOut.assign(o.nValues, nullptr);
    for (size_t k = 0; k < o.nValues; ++k)
    {
        const QString strName = o.poVariable->strValue(unsigned(k));
        apoOut[k] = fnItem0(strName);
        if (!apoOut[k])
            return o.bReportNotFound(strShaper, szKind, strName);
    }
    return true;
}

} // namespace

// The values come from one of two places: the items of a value operand when the single argument
// names one, else the argument's own texts. With a value operand "flags" of three items, "flags"
// gives three bools, but "flags" and "true" together are two literal texts, and the operand is not
// consulted.
bool CRecipe::bGetBoolListArgument(const YEnvironment& oArguments, const QString& strShaper,
                                   const QString& strParameter, std::vector<bool>& abOut) const
{
    const SArgumentLookup o(oArguments, strParameter);
    // Only the variable's absence is an error here. A variable that holds no values goes on to the
    // literal branch and gives an empty list with true.
    if (!o.poVariable)
        return o.bReportMissing(strShaper);
    if (const std::shared_ptr<IOperand> poOperand = poSingleValueOperand(*this, o))
    {
        abOut.clear();
        for (const std::shared_ptr<IOperand::IItem>& poItem : poOperand->m_apoItems)
        {
            if (!poItem)
                continue;
            const auto* poValue = dynamic_cast<const CValueOperand::CValueItem*>(poItem.get());
            // Empty text is reported instead of being converted. The reported number starts at 1
            // and counts accepted items, not skipped nulls: for null, "true", "" the last one is
            // number 2.
            if (!poValue || poValue->strText.isEmpty())
                return o.bReportInvalidItem(strShaper, abOut.size() + 1);
            abOut.push_back(bYBoolFromString(poValue->strText, false));
        }
        return true;
    }
    const std::vector<YVariable::SValue> aoValues = o.poVariable->vecValues();
    abOut.assign(aoValues.size(), false);
    for (size_t k = 0; k < aoValues.size(); ++k)
    {
        // Here the number is the plain position in the argument, again from 1, since nothing is
        // skipped in this branch.
        if (aoValues[k].strText.isEmpty())
            return o.bReportInvalidItem(strShaper, k + 1);
        abOut[k] = bYBoolFromString(aoValues[k].strText, false);
    }
    return true;
}

// Follows the same two sources as the bool getter, but an empty text is a valid string and is
// kept. Only an operand item that is no value item is reported.
bool CRecipe::bGetStringListArgument(const YEnvironment& oArguments, const QString& strShaper,
                                     const QString& strParameter, std::vector<QString>& astrOut) const
{
    const SArgumentLookup o(oArguments, strParameter);
    if (!o.poVariable)
        return o.bReportMissing(strShaper);
    if (const std::shared_ptr<IOperand> poOperand = poSingleValueOperand(*this, o))
    {
        astrOut.clear();
        for (const std::shared_ptr<IOperand::IItem>& poItem : poOperand->m_apoItems)
        {
            if (!poItem)
                continue;
            const auto* poValue = dynamic_cast<const CValueOperand::CValueItem*>(poItem.get());
            if (!poValue)
                return o.bReportTextType(strShaper, astrOut.size() + 1);
            astrOut.push_back(poValue->strText);
        }
        return true;
    }
    astrOut.clear();
    for (const YVariable::SValue& oValue : o.poVariable->vecValues())
        astrOut.push_back(oValue.strText);
    return true;
}

// Both branches of the shared helper are narrowed to densities: the type test guards the single
// name, and the item getter serves several names. The temporary lookup lives until the helper
// returns, so passing it by reference is sound.
bool CRecipe::bGetDensityListArgument(const YEnvironment& oArguments, const QString& strShaper,
                                      const QString& strParameter,
                                      std::vector<std::shared_ptr<CDensityInstance>>& apoOut) const
{
    return bGetObjectList(
        *this, SArgumentLookup(oArguments, strParameter), strShaper, "density", apoOut,
        [](IOperand::EOperandType e) { return e == IOperand::OPERAND_TYPE_DENSITY; },
        [this](const QString& strName) { return poGetDensityItem(strName, 0); });
}

// The density flag goes into both callbacks, so a density name is judged by the same setting
// whether it stands alone or among others.
bool CRecipe::bGetGeometryListArgument(const YEnvironment& oArguments, const QString& strShaper,
                                       const QString& strParameter,
                                       std::vector<std::shared_ptr<CGeometryInstance>>& apoOut,
                                       bool bAllowDensity) const
{
    return bGetObjectList(
        *this, SArgumentLookup(oArguments, strParameter), strShaper, "geometry", apoOut,
        [bAllowDensity](IOperand::EOperandType e)
        {
            // Value operands match none of these types, so a single name of one ends in the
            // "geometry" not-found report.
            return e == IOperand::OPERAND_TYPE_ASSEMBLY || e == IOperand::OPERAND_TYPE_LATTICE ||
                   e == IOperand::OPERAND_TYPE_POINTCLOUD ||
                   (bAllowDensity && e == IOperand::OPERAND_TYPE_DENSITY);
        },
        [this, bAllowDensity](const QString& strName)
        { return poGetGeometryItem(strName, 0, bAllowDensity); });
}

// No item type is checked here, so the callers must cast what they get. The single-name and
// several-name cases also treat an unknown name differently.
bool CRecipe::bGetOperandListArgument(const YEnvironment& oArguments, const QString& strShaper,
                                      const QString& strParameter,
                                      std::vector<std::shared_ptr<IOperand::IItem>>& apoOut) const
{
    const SArgumentLookup o(oArguments, strParameter);
    if (!o.bFound())
        return o.bReportMissing(strShaper);
    if (o.nValues < 2)
    {
        const std::shared_ptr<IOperand> poOperand = poFindOperand(o.strFirst());
        // An unknown single name gives an empty list and success, not a report. Items are taken
        // over as they stand, null ones included, and the pointers share ownership with the
        // operand.
        apoOut = poOperand ? poOperand->m_apoItems : std::vector<std::shared_ptr<IOperand::IItem>>();
        return true;
    }
    // With several names each must yield an item, so on success the list is as long as the
    // argument and holds no nulls.
    apoOut.assign(o.nValues, nullptr);
    for (size_t k = 0; k < o.nValues; ++k)
    {
        const QString strName = o.poVariable->strValue(unsigned(k));
        const std::shared_ptr<IOperand> poOperand = poFindOperand(strName);
        // An operand without items gives no first item: it is reported like an absent one.
        if (!poOperand || poOperand->m_apoItems.empty() || !poOperand->m_apoItems.front())
            return o.bReportNotFound(strShaper, "operand", strName);
        apoOut[k] = poOperand->m_apoItems.front();
    }
    return true;
}

} // namespace Kv
