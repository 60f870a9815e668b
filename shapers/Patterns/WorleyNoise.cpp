/*
 * Computes cellular noise in a space scaled so that a cell has edge 1. The points of a cell are
 * drawn from a generator seeded by the cell's indices alone, so they can be recomputed anywhere
 * with the same result and nothing is stored between calls. Single points and whole grains share
 * one distance search; they differ only in whether the cells are drawn on demand or looked up in a
 * table filled beforehand.
 */
#include "Patterns/WorleyNoise.h"

#include "Framework/ShaperRegistration.h"
#include "Runtime/Translation.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace Kv
{

namespace
{
constexpr uint32_t nModulus = 2147483647u;

uint32_t nNext(uint32_t r)
{
    // The product needs 64 bits, since r can be close to 2^31. The modulus is prime, so a nonzero
    // state never becomes 0.
    return uint32_t((uint64_t(r) * 48271u) % nModulus);
}

uint32_t nSeed(int32_t i, int32_t j, int32_t l)
{
    uint32_t h = 2166136261u;
    h = (h ^ uint32_t(i)) * 16777619u;
    h = (h ^ uint32_t(j)) * 16777619u;
    h = (h ^ uint32_t(l)) * 16777619u;
    const uint32_t r = h % nModulus;
    // Zero would stay zero through every nNext and put all points in the cell's corner.
    return r == 0 ? 1 : r;
}
} // namespace

QString CWorleyNoise::strDescription()
{
    return YTr(
        "Worley noise is used to create procedural textures. It comes close to simulating the textures "
        "of stone, water or biological cells.");
}

bool CWorleyNoise::bInitialize(std::shared_ptr<CDensityField>, CRecipe* poRecipe,
                               const YEnvironment& oArguments)
{
    // Without a recipe the getters read the call alone; a recipe only adds stored value operands.
    CCall oCall = oCallFor(oArguments, poRecipe);
    if (!bBind(oCall))
        return false;
    m_fW1 = oCall[m_fW1Argument];
    m_fW2 = oCall[m_fW2Argument];
    m_fW3 = oCall[m_fW3Argument];
    m_bPoisson = oCall[m_bPoissonArgument];
    m_fRandomness = oCall[m_fRandomnessArgument];
    m_fInvCellSize = float(1.0 / oCall[m_dCellSize]);
    return true;
}

struct CWorleyNoise::SCellPoints
{
    int n = 0;
    float afX[4], afY[4], afZ[4];
};

CWorleyNoise::SCellPoints CWorleyNoise::oCellPoints(int32_t i, int32_t j, int32_t l) const
{
    // Brings a draw into 0 to 1, times the randomness. A randomness of 0 puts the point at the
    // cell's lowest corner; the Poisson mode ignores the setting.
    const float u = float(1.0 / 2147483648.0) * (m_bPoisson ? 1.0f : m_fRandomness);
    SCellPoints o;
    uint32_t r = nSeed(i, j, l);
    o.n = 1;
    if (m_bPoisson)
    {
        r = nNext(r);
        // The limits split the generator's range into shares of about 18, 29, 39 and 13 percent
        // for one, two, three and four points.
        o.n = r <= 393325349u ? 1 : r <= 1022645909u ? 2 : r <= 1861739989u ? 3 : 4;
    }
    for (int n = 0; n < o.n; ++n)
    {
        const uint32_t r1 = nNext(r), r2 = nNext(r1), r3 = nNext(r2);
        r = r3;
        // The first draw goes to z and the third to x; another order would change the noise for
        // existing settings.
        o.afZ[n] = float(r1) * u + float(l);
        o.afY[n] = float(r2) * u + float(j);
        o.afX[n] = float(r3) * u + float(i);
    }
    return o;
}

template <class F> float CWorleyNoise::fFromCells(float x, float y, float z, const F& fnCell) const
{
    // Squared distances, kept in ascending order. The 27 cells hold at least one point each,
    // enough to fill all three places.
    float afF[3] = {1000000.0f, 1000000.0f, 1000000.0f};
    // Truncation gives the cell holding the point or, for negative values, the one above it: -1.5
    // gives -1 and searches -2 to 0, which still includes cell -2.
    const int32_t ix = int32_t(x), iy = int32_t(y), iz = int32_t(z);
    for (int32_t i = ix - 1; i <= ix + 1; ++i)
        for (int32_t j = iy - 1; j <= iy + 1; ++j)
            for (int32_t l = iz - 1; l <= iz + 1; ++l)
            {
                // The reference keeps a cell returned by value alive for this pass, and avoids a
                // copy when the cell comes from the table.
                const SCellPoints& o = fnCell(i, j, l);
                for (int n = 0; n < o.n; ++n)
                {
                    const float dz = o.afZ[n] - z;
                    const float dy = o.afY[n] - y;
                    const float dx = o.afX[n] - x;
                    const float d2 = dy * dy + dx * dx + dz * dz;
                    // Insertion from the top: an equal value goes before the one it meets.
                    for (int k = 2; k >= 0 && d2 <= afF[k]; --k)
                    {
                        // Putting 4 into {1, 9, 16} overwrites 16, then moves 9 up and takes its
                        // place, and stops at 1, leaving {1, 4, 9}.
                        if (k < 2)
                            afF[k + 1] = afF[k];
                        afF[k] = d2;
                    }
                }
            }
    float fResult = 0;
    const float afW[3] = {m_fW1, m_fW2, m_fW3};
    for (int k = 0; k < 3; ++k)
        if (afW[k] != 0)
            fResult += afW[k] * std::sqrt(afF[k]);
    return fResult;
}

float CWorleyNoise::fEvaluate(const TY3Vector<float>& vecPosition, const float*)
{
    return fFromCells(vecPosition.x * m_fInvCellSize, vecPosition.y * m_fInvCellSize,
                      vecPosition.z * m_fInvCellSize,
                      [this](int32_t i, int32_t j, int32_t l) { return oCellPoints(i, j, l); });
}

void CWorleyNoise::EvaluateGrain(const TY3IntVector<int>& vecOrigin, float fVoxelEdge,
                                 const float* pfModulation, const TDensity* ptSource,
                                 TDensity tSourceConstant, float* pfOut)
{
    // The scaled coordinates of the voxel centres per axis, and the cells they search (one
    // beyond the truncated position on each side; the truncation never falls as a voxel
    // index grows).
    std::array<std::array<float, 16>, 3> aafAt;
    std::array<int32_t, 3> aiFirst, aiCount;
    for (int a = 0; a < 3; ++a)
    {
        // The product with the voxel edge is formed first, as a position would be, so that
        // rounding agrees with fEvaluate.
        for (int i = 0; i < 16; ++i)
            aafAt[size_t(a)][size_t(i)] = ((float(vecOrigin[a] + i) + 0.5f) * fVoxelEdge) * m_fInvCellSize;
        // With cell size 10, voxel edge 1 and origin 0 the coordinates run from 0.05 to 1.55, so
        // the first cell is -1 and the count is 4, up to cell 2.
        aiFirst[size_t(a)] = int32_t(aafAt[size_t(a)][0]) - 1;
        aiCount[size_t(a)] = int32_t(aafAt[size_t(a)][15]) + 2 - aiFirst[size_t(a)];
    }
    constexpr int32_t nMaxCells = 8;
    if (aiCount[0] > nMaxCells || aiCount[1] > nMaxCells || aiCount[2] > nMaxCells || aiCount[0] < 1 ||
        aiCount[1] < 1 || aiCount[2] < 1)
    {
        // Cells smaller than a few voxels: each voxel draws its own.
        IPattern::EvaluateGrain(vecOrigin, fVoxelEdge, pfModulation, ptSource, tSourceConstant, pfOut);
        return;
    }
    // The table lives on the stack, about 26 KB, which grows with the cube of nMaxCells.
    std::array<SCellPoints, size_t(nMaxCells * nMaxCells * nMaxCells)> aoCells;
    for (int32_t l = 0; l < aiCount[2]; ++l)
        for (int32_t j = 0; j < aiCount[1]; ++j)
            for (int32_t i = 0; i < aiCount[0]; ++i)
                aoCells[size_t(i + nMaxCells * (j + nMaxCells * l))] =
                    oCellPoints(aiFirst[0] + i, aiFirst[1] + j, aiFirst[2] + l);
    auto fnCell = [&](int32_t i, int32_t j, int32_t l) -> const SCellPoints& {
        // The stride is nMaxCells whatever the counts are, and has to match the loop that fills
        // the table.
        return aoCells[size_t((i - aiFirst[0]) +
                              nMaxCells * ((j - aiFirst[1]) + nMaxCells * (l - aiFirst[2])))];
    };
    for (size_t z = 0; z < 16; ++z)
        for (size_t y = 0; y < 16; ++y)
            for (size_t x = 0; x < 16; ++x)
            {
                const size_t i = x + 16 * y + 256 * z;
                // Empty voxels stay empty and are not evaluated.
                const TDensity tSource = ptSource ? ptSource[i] : tSourceConstant;
                pfOut[i] = tSource == 0 ? 0.0f : fFromCells(aafAt[0][x], aafAt[1][y], aafAt[2][z], fnCell);
            }
}

KV_REGISTER_SHAPER(CWorleyNoise, "WorleyNoise", SHAPER_TYPE_PATTERN);

} // namespace Kv
