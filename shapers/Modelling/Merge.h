#pragma once

// The smooth merge filter: the union of two density fields in which, wherever the two
// surfaces come closer than a distance g, the crease is replaced by a blend. Both fields'
// distances beyond their surfaces come from a chamfer propagation of extended densities
// (as in the offset, with -2^31 for "absent" and nothing kept below -g), run once upward
// and once downward over z; the upward values are kept in a sparse integer field per
// operand and combined with the downward ones into the cubic smooth minimum
//   min(D, E) - g h^3 / 6,  h = max(g - |D - E|, 0) / g
// of the two signed distances, evaluated in fixed point with 24 fraction bits.

#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "Framework/TypedParameters.h"
#include "Math/IntegerRect.h"
#include "Runtime/Translation.h"
#include "SparseField/SparseField.h"

#include <cfloat>
#include <memory>

namespace Kv
{

class CMerge : public TTypedShaper<CMerge>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

    // One z layer: seeds and sweeps both operands' current slices, then keeps them (upward)
    // or blends them with what the upward pass kept (downward). False when memory runs out.
    bool bProcessSlice(int z, const CDensityField::CZSlice& oSlice1, const CDensityField::CZSlice& oSlice2);
    // Seeds nCount rows from iFirst (relative to the operand's slices) of one operand's
    // current slice; the unit of work of the pool.
    void SeedRows(const CDensityField::CZSlice& oSlice, int iOperand, int iFirst, int nCount);

protected:
    // Stores the merge of the two inputs over "fDistance" (mm) as result 0, placed like
    // input 1. The second input is taken where its placement relative to the first puts it.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poInput1{this, SDensityInput{QStringLiteral("denInput1")}};
    TParam<CDensityInstance> m_poInput2{this, SDensityInput{QStringLiteral("denInput2")}};
    TParam<double> m_dDistance{
        this,
        SFloatEdit{QStringLiteral("fDistance"), YTr("Distance"), 0.0f, 1, QString(), 0.0f, FLT_MAX, true},
        SOwnNumber{QStringLiteral("Merge: missing or invalid value for parameter 'fDistance'.")}};

    struct SOperand
    {
        std::unique_ptr<TSparseField<int, long long>> poStore;
        // Current, previous and the one before.
        std::shared_ptr<TZSlice<int>> apoSlices[3];
        std::shared_ptr<TZSlice<int>> poReadBack;
        // Relative to the operand's slices.
        TYIntegerRect<int> rc{{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
    };

    void Sweep(SOperand& o, const CDensityField::CZSlice& oSlice) const;
    bool bBlend(int z, const TYIntegerRect<int>& rcCommon);

    // The steps of one run, in order, after the arguments are read into the record; each
    // returns false after its message (or on an abort).
    struct SRun;
    bool bReadInputs(SRun& o);
    bool bStartResult(SRun& o);
    bool bFindOverlap(SRun& o) const;
    bool bStartSlices(const SRun& o);
    bool bPasses(SRun& o);
    bool bPassLayer(SRun& o, int z);

    std::shared_ptr<CDensityField> m_poResult;
    SOperand m_aoOperands[2];
    int m_iDistance = 0; // g, in chamfer units
    bool m_bUpward = true;
    std::shared_ptr<CDensityField::CZSlice> m_poResultSlice;
};

} // namespace Kv
