#pragma once

// Cellular noise: weighted distances to the three nearest feature points, seeded per cell
// by a hash of its indices. The cells searched are those around the truncated position
// (toward zero), as the pattern has always been sampled.

#include "Framework/Shaper.h"

#include <cstdint>

namespace Kv
{

class CWorleyNoise final : public IPattern
{
public:
    TShaperParameterList aGetParameters() override;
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

    float m_fInvCellSize = 0;
    float m_fW1 = 0, m_fW2 = 0, m_fW3 = 0;
    bool m_bPoisson = true;
    float m_fRandomness = 0;
};

} // namespace Kv
