#pragma once

// A typed shaper made per row of a table, its class registered once per row
// (KV_REGISTER_SHAPER with the row, see Framework/ShaperRegistration.h). As a TTypedShaper it
// binds its TParam members before the body runs, but its messages name the row it was made
// from (TRow::szName), not one registered name of the class. A row that takes more parameters
// than the others declares them in a member struct held in std::optional after the members
// every row has, and emplaces it in the constructor when the row asks for it:
//
//     struct SDecimation { explicit SDecimation(CParameterList* po); CBoundedFloatParam fMaxError; };
//     std::optional<SDecimation> m_oDecimation;
//     CMyExport(const TRow& oRow) : TTypedRowShaper(oRow) { if (oRow.bDecimate) m_oDecimation.emplace(this);
//     }

#include "Framework/TypedParameters.h"

namespace Kv
{

template <class TRowType, class TKind = IFilter>
class TTypedRowShaper : public TKind, protected CParameterList
{
public:
    using TRow = TRowType;

    TShaperParameterList aGetParameters() override { return aDescribe(); }

    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress* poProgress) final
    {
        if (!poRecipe)
            return false;
        CCall oCall(oArguments, *poRecipe, QLatin1String(m_oRow.szName), nCount());
        return bBind(oCall) && bRun(oCall, poProgress);
    }

protected:
    explicit TTypedRowShaper(const TRow& oRow) : m_oRow(oRow) {}
    // The body, with every argument read and checked. False after YSetError.
    virtual bool bRun(const CCall& oCall, IYActionProgress* poProgress) = 0;

    const TRow& m_oRow;
};

} // namespace Kv
