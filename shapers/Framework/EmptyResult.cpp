/*
 * Reports empty results as warnings and tells whether an operand holds solid or empty density
 * fields. Warn also sets a flag, so a caller can call ResetWarned, run a shaper and then ask
 * bWarned whether a warning was already given.
 */
#include "Framework/EmptyResult.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/Operand.h"
#include "Runtime/Error.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"

namespace Kv::EmptyResult
{

namespace
{

// Each thread has its own flag: a Warn on a worker thread is not seen by bWarned on the thread
// that started it.
thread_local bool t_bWarned = false;

// Each density field of the operand's items, until fn answers true.
template <typename F> bool bAnyField(const std::shared_ptr<IOperand>& poOperand, F fn)
{
    if (!poOperand)
        return false;
    // Items of other kinds and density items without a field are skipped. An operand with no
    // density field thus answers false to both questions below, and one with a solid and an empty
    // field answers true to both.
    for (const std::shared_ptr<IOperand::IItem>& poItem : poOperand->m_apoItems)
        if (const auto* poDensity = dynamic_cast<const CDensityInstance*>(poItem.get()))
            if (const std::shared_ptr<CDensityField> poField = poDensity->poField(); poField && fn(*poField))
                return true;
    return false;
}

} // namespace

void Warn(const QString& strShaper, const QString& strWhy)
{
    t_bWarned = true;
    const QString strText = strWhy.isEmpty()
                                ? strShaper + YTr(": the result is empty, although the input is not")
                                : strShaper + QStringLiteral(": ") + strWhy + YTr("; the result is empty");
    YReportWarning(strText + YErrorSuffixScope::strCurrent());
}

void ResetWarned()
{
    t_bWarned = false;
}

bool bWarned()
{
    return t_bWarned;
}

bool bHoldsSolidDensity(const std::shared_ptr<IOperand>& poOperand)
{
    return bAnyField(poOperand, [](const CDensityField& o) { return !o.bIsEmpty(); });
}

bool bHoldsEmptyDensity(const std::shared_ptr<IOperand>& poOperand)
{
    return bAnyField(poOperand, [](const CDensityField& o) { return o.bIsEmpty(); });
}

} // namespace Kv::EmptyResult
