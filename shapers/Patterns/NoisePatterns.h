#pragma once

// Lattice noise patterns on a grid of a given size: improved gradient noise (the published
// 2002 algorithm) and value noise over the same hashing, both in [0, 1]. They ignore the
// modulation vector.

#include "Framework/Shaper.h"

#include <array>
#include <cstdint>

namespace Kv
{

class CNoiseBase : public IPattern
{
public:
    TShaperParameterList aGetParameters() override;
    // Reads fGridSize, a number not below 1e-12.
    bool bInitialize(std::shared_ptr<CDensityField> poField, CRecipe* poRecipe,
                     const YEnvironment& oArguments) override;

    // The published permutation, stored twice so that an index up to 511 needs no wrap.
    static const std::array<int32_t, 512>& aPermutation();
    // 256 fixed values in [0, 1), indexed by permutation values.
    static const std::array<float, 256>& aValues();
    // The blend that returns its ends exactly at weights at or beyond 0 and 1.
    static float fLerp(float t, float a, float b)
    {
        if (t <= 0)
            return a;
        if (t >= 1)
            return b;
        return a + t * (b - a);
    }
    static float fFade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

    // One coordinate of a point of the scaled space: its lattice cell (mod 256), the fraction
    // within the cell and its faded weight. The noises are functions of the three, so that a
    // grain takes them per axis and gives the same values as a point.
    struct SAxisCell
    {
        int32_t i = 0;
        float f = 0, w = 0;
    };
    static SAxisCell oAxisCell(float v);

protected:
    float m_fInvGridSize = 0;
};

class CPerlinNoise final : public CNoiseBase
{
public:
    QString strDescription() override;
    float fEvaluate(const TY3Vector<float>& vecPosition, const float* pfModulation) override;
    void EvaluateGrain(const TY3IntVector<int>& vecOrigin, float fVoxelEdge, const float* pfModulation,
                       const TDensity* ptSource, TDensity tSourceConstant, float* pfOut) override;
    // The noise itself, in [-1, 1], at a point of the scaled space.
    static float fNoise(float x, float y, float z);
};

class CValueNoise final : public CNoiseBase
{
public:
    QString strDescription() override;
    float fEvaluate(const TY3Vector<float>& vecPosition, const float* pfModulation) override;
    void EvaluateGrain(const TY3IntVector<int>& vecOrigin, float fVoxelEdge, const float* pfModulation,
                       const TDensity* ptSource, TDensity tSourceConstant, float* pfOut) override;
};

} // namespace Kv
