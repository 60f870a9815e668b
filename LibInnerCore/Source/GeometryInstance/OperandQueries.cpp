/*
 * Decides which operand type names may stand for each other, and picks the nth density operand out
 * of a list to return its density field or colour field. Both field lookups go through one search,
 * so the same n means the same instance in each.
 */
#include "GeometryInstance/OperandQueries.h"

#include "GeometryInstance/DensityInstance.h"

#include <QStringList>

namespace Kv
{

// The order of the names matters: "operand" with "map" is true, "map" with "operand" is false.
// Unknown names match just themselves.
bool bAreOperandTypesCompatible(const QString& strA, const QString& strB)
{
    if (strA == strB)
        return true;
    static const QStringList s_astrGeometry = {"geometry", "operand"};
    static const QStringList s_astrDensity = {"operand"};
    static const QStringList s_astrKinds = {"assembly", "lattice", "pointcloud"};
    static const QStringList s_astrAnything = {"map",      "assembly", "lattice",
                                               "geometry", "density",  "pointcloud"};
    if (s_astrKinds.contains(strA))
        return s_astrGeometry.contains(strB);
    if (strA == QLatin1String("density"))
        return s_astrDensity.contains(strB);
    if (strA == QLatin1String("geometry"))
        return s_astrKinds.contains(strB);
    if (strA == QLatin1String("operand"))
        return s_astrAnything.contains(strB);
    return false;
}

namespace
{

// Null operands, other types, empty operands and those whose first item is no density instance do
// not count. In a list of lattice, density, density, n = 1 gives the last one; an n that is
// negative or too large gives null.
const CDensityInstance* poNthDensityInstance(const std::vector<std::shared_ptr<IOperand>>& apoOperands, int n)
{
    int nCount = 0;
    for (const std::shared_ptr<IOperand>& poOperand : apoOperands)
    {
        if (!poOperand || poOperand->eOperandType() != IOperand::OPERAND_TYPE_DENSITY ||
            poOperand->m_apoItems.empty())
            continue;
        const auto* poDensity = dynamic_cast<const CDensityInstance*>(poOperand->m_apoItems.front().get());
        if (!poDensity)
            continue;
        if (nCount == n)
            return poDensity;
        ++nCount;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<CDensityField> poNthDensityField(const std::vector<std::shared_ptr<IOperand>>& apoOperands,
                                                 int n)
{
    const CDensityInstance* poDensity = poNthDensityInstance(apoOperands, n);
    return poDensity ? poDensity->poField() : nullptr;
}

std::shared_ptr<C8BitColorField>
poNthDensityColorField(const std::vector<std::shared_ptr<IOperand>>& apoOperands, int n)
{
    const CDensityInstance* poDensity = poNthDensityInstance(apoOperands, n);
    return poDensity ? poDensity->m_poColorField : nullptr;
}

} // namespace Kv
