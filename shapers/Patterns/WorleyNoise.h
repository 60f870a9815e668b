#pragma once

// Cellular noise: weighted distances to the three nearest feature points, seeded per cell
// by a hash of its indices. The cells searched are those around the truncated position
// (toward zero), as the pattern has always been sampled.

#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

#include <cstdint>

namespace Kv
{

class CWorleyNoise final : public TDeclaredParameters<CWorleyNoise, IPattern>
{
public:
    QString strDescription() override;
    bool bInitialize(std::shared_ptr<CDensityField> poField, CRecipe* poRecipe,
                     const YEnvironment& oArguments) override;
    float fEvaluate(const TY3Vector<float>& vecPosition, const float* pfModulation) override;
    // Each cell's feature points once per grain (when the grain meets few cells), the same
    // values as fEvaluate.
    void EvaluateGrain(const TY3IntVector<int>& vecOrigin, float fVoxelEdge, const float* pfModulation,
                       const TDensity* ptSource, TDensity tSourceConstant, float* pfOut) override;

private:
    struct SCellPoints;
    // The feature points of cell (i, j, l), in the order they are drawn.
    SCellPoints oCellPoints(int32_t i, int32_t j, int32_t l) const;
    // The weighted distances at a point of the scaled space, from the points of each cell
    // that fnCell(i, j, l) gives.
    template <class F> float fFromCells(float x, float y, float z, const F& fnCell) const;

    static SFloatEdit oNumber(const char* szName, const QString& strText)
    {
        return {QString::fromLatin1(szName), strText, 0.0f, 1, QString()};
    }
    static SFloatEdit oNumber(const char* szName, const QString& strText, float fMin, float fMax)
    {
        SFloatEdit o = oNumber(szName, strText);
        o.fMinAccepted = fMin;
        o.fMaxAccepted = fMax;
        return o;
    }

    // Above 0.
    TParam<double> m_dCellSize{this, oNumber("fCellSize", YTr("Cell Size")), SDoubleRange{1e-12, DBL_MAX}};
    // The weights of the nearest, second and third distance.
    TParam<float> m_fW1Argument{this, oNumber("fW1", YTr("W1"))};
    TParam<float> m_fW2Argument{this, oNumber("fW2", YTr("W2"))};
    TParam<float> m_fW3Argument{this, oNumber("fW3", YTr("W3"))};
    // One to four feature points per cell instead of one.
    TParam<bool> m_bPoissonArgument{this, SToggle{QStringLiteral("bPoisson"), YTr("Poisson"), true}};
    TParam<float> m_fRandomnessArgument{this, oNumber("fRandomness", YTr("Randomness"), 0.0f, 1.0f)};

    float m_fInvCellSize = 0;
    float m_fW1 = 0, m_fW2 = 0, m_fW3 = 0;
    bool m_bPoisson = true;
    float m_fRandomness = 0;
};

} // namespace Kv
