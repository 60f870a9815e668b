/*
 * Evaluates two smooth pseudo random patterns over a lattice that repeats every 256 cells. Setup
 * stores the inverse of the grid size; evaluation scales a position by it, splits each coordinate
 * into cell, fraction and faded weight, hashes the eight cell corners through one shared
 * permutation and blends them along x, then y, then z. The same corner and blend helpers serve
 * single points and whole grains, which keeps the two in agreement. bInitialize has to run first:
 * the inverse starts at 0, which would put every point in the same cell.
 */
#include "Patterns/NoisePatterns.h"

#include "Framework/CallArguments.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <cmath>
#include <cstdint>

namespace Kv
{

namespace
{
constexpr int32_t aiPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,
    69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,
    94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136,
    171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
    60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161,
    1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,
    164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126,
    255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
    119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
    19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193,
    238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
    222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180,
};

// The gradient of a corner from the low four bits of its hash, dotted with the offset:
// (+-u) + (+-v) with u one of x and y and v one of x, y and z, picked from tables (a sign
// applied as a product with +-1, which is exact).
inline float fGradient(int32_t iHash, float x, float y, float z)
{
    static constexpr uint8_t anU[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    static constexpr uint8_t anV[16] = {1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 0, 2};
    static constexpr float afSignU[2] = {1.0f, -1.0f};
    // Hash 13 picks u = y and v = z; its lowest bit is set and the next one clear, giving -y + z.
    // Hash 12 gives y + x.
    const unsigned h = unsigned(iHash) & 15u;
    const float af[3] = {x, y, z};
    return af[anU[h]] * afSignU[h & 1u] + af[anV[h]] * afSignU[(h >> 1) & 1u];
}

// The hashes of a cell's eight corners, in the order the blend reads them (x fastest, then
// y, then z).
std::array<int32_t, 8> aGradientCorners(int32_t X, int32_t Y, int32_t Z)
{
    const std::array<int32_t, 512>& P = CNoiseBase::aPermutation();
    // X, Y and Z have to be in 0..255: each sum is then at most 510, and the + 1 of the far corner
    // reaches 511, the last entry. At X = 255 the neighbour is entry 256, a copy of entry 0, so
    // the lattice repeats without a seam.
    const int32_t A = P[size_t(X)] + Y, AA = P[size_t(A)] + Z, AB = P[size_t(A + 1)] + Z;
    const int32_t B = P[size_t(X + 1)] + Y, BA = P[size_t(B)] + Z, BB = P[size_t(B + 1)] + Z;
    return {P[size_t(AA)],     P[size_t(BA)],     P[size_t(AB)],     P[size_t(BB)],
            P[size_t(AA + 1)], P[size_t(BA + 1)], P[size_t(AB + 1)], P[size_t(BB + 1)]};
}

// Gradient noise from the corner hashes of the cell and the three coordinates' cells.
float fGradientBlend(const std::array<int32_t, 8>& h, const CNoiseBase::SAxisCell& cx,
                     const CNoiseBase::SAxisCell& cy, const CNoiseBase::SAxisCell& cz)
{
    const float x = cx.f, y = cy.f, z = cz.f;
    using F = CNoiseBase;
    // Each corner sees the point relative to itself, hence the - 1 along each axis on which it is
    // the far corner. The nesting has to match the corner order of aGradientCorners.
    return F::fLerp(
        cz.w,
        F::fLerp(cy.w, F::fLerp(cx.w, fGradient(h[0], x, y, z), fGradient(h[1], x - 1, y, z)),
                 F::fLerp(cx.w, fGradient(h[2], x, y - 1, z), fGradient(h[3], x - 1, y - 1, z))),
        F::fLerp(cy.w, F::fLerp(cx.w, fGradient(h[4], x, y, z - 1), fGradient(h[5], x - 1, y, z - 1)),
                 F::fLerp(cx.w, fGradient(h[6], x, y - 1, z - 1), fGradient(h[7], x - 1, y - 1, z - 1))));
}

// The values of a cell's eight corners, in the order the blend reads them.
std::array<float, 8> aValueCorners(int32_t X, int32_t Y, int32_t Z)
{
    const std::array<int32_t, 512>& P = CNoiseBase::aPermutation();
    const std::array<float, 256>& V = CNoiseBase::aValues();
    // The same hash chain as in aGradientCorners, but the final hash indexes the value table
    // instead of choosing a gradient. The largest index into P is 255 + 255 + 1 = 511.
    auto fnCorner = [&](int i, int j, int l)
    { return V[size_t(P[size_t(P[size_t(P[size_t(X + i)] + Y + j)] + Z + l)])]; };
    return {fnCorner(0, 0, 0), fnCorner(1, 0, 0), fnCorner(0, 1, 0), fnCorner(1, 1, 0),
            fnCorner(0, 0, 1), fnCorner(1, 0, 1), fnCorner(0, 1, 1), fnCorner(1, 1, 1)};
}

// Value noise from the corner values of the cell and the three coordinates' cells.
float fValueBlend(const std::array<float, 8>& c, const CNoiseBase::SAxisCell& cx,
                  const CNoiseBase::SAxisCell& cy, const CNoiseBase::SAxisCell& cz)
{
    using F = CNoiseBase;
    return F::fLerp(cz.w, F::fLerp(cy.w, F::fLerp(cx.w, c[0], c[1]), F::fLerp(cx.w, c[2], c[3])),
                    F::fLerp(cy.w, F::fLerp(cx.w, c[4], c[5]), F::fLerp(cx.w, c[6], c[7])));
}

// A noise over a grain: the cells of each voxel coordinate once per axis, the corners of a
// lattice cell (fnCorners(X, Y, Z)) once per run of voxels in it, and fnBlend(corners, cx,
// cy, cz) at every voxel whose source is not 0.
template <class C, class B>
void EvaluateNoiseGrain(const TY3IntVector<int>& vecOrigin, float fVoxelEdge, float fInvGridSize,
                        const TDensity* ptSource, TDensity tSourceConstant, float* pfOut, const C& fnCorners,
                        const B& fnBlend)
{
    // Voxels are sampled at their centres: origin 16, i = 3, an edge of 0.1 and a grid size of 5
    // give 19.5 * 0.1 / 5 = 0.39. The position is formed before it is scaled, because another
    // grouping could round differently from fEvaluate.
    std::array<std::array<CNoiseBase::SAxisCell, 16>, 3> aaoCells;
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i < 16; ++i)
            aaoCells[size_t(a)][size_t(i)] =
                CNoiseBase::oAxisCell(((float(vecOrigin[a] + i) + 0.5f) * fVoxelEdge) * fInvGridSize);
    for (size_t z = 0; z < 16; ++z)
        for (size_t y = 0; y < 16; ++y)
        {
            const CNoiseBase::SAxisCell &cy = aaoCells[1][y], &cz = aaoCells[2][z];
            // No cell index is negative, so -1 makes the first evaluated voxel of each row fetch
            // its corners; those of the previous row belong to another y or z.
            int32_t iCellX = -1;
            decltype(fnCorners(0, 0, 0)) aCorners{};
            for (size_t x = 0; x < 16; ++x)
            {
                const size_t i = x + 16 * y + 256 * z;
                // Empty voxels stay empty and are not evaluated.
                const TDensity tSource = ptSource ? ptSource[i] : tSourceConstant;
                if (tSource == 0)
                {
                    pfOut[i] = 0;
                    continue;
                }
                const CNoiseBase::SAxisCell& cx = aaoCells[0][x];
                // The corners depend only on the wrapped index, so comparing that is enough. With
                // a grid size of 8 voxels a row touches at most three cells and fetches corners at
                // most three times instead of 16.
                if (cx.i != iCellX)
                {
                    iCellX = cx.i;
                    aCorners = fnCorners(cx.i, cy.i, cz.i);
                }
                pfOut[i] = fnBlend(aCorners, cx, cy, cz);
            }
        }
}
} // namespace

const std::array<int32_t, 512>& CNoiseBase::aPermutation()
{
    // C++ runs the initialisation of a local static once, even when several threads arrive
    // together.
    static const std::array<int32_t, 512> s_a = []()
    {
        std::array<int32_t, 512> a{};
        for (int i = 0; i < 512; ++i)
            a[size_t(i)] = aiPermutation[i & 255];
        return a;
    }();
    return s_a;
}

const std::array<float, 256>& CNoiseBase::aValues()
{
    // Six fixed leading values and the fixed extremes; the rest from a fixed sequence
    // strictly between the extremes.
    static const std::array<float, 256> s_a = []()
    {
        std::array<float, 256> a{};
        const float afLead[6] = {0.756073f, 0.393757f, 0.314327f, 0.619628f, 0.248488f, 0.566746f};
        for (int i = 0; i < 6; ++i)
            a[size_t(i)] = afLead[i];
        a[6] = 0.002723f;
        a[7] = 0.989404f;
        uint32_t r = 12345;
        // Every value depends on the one before, so changing the seed or a constant changes
        // existing patterns. The product needs 64 bits, as r * 48271 can exceed 32. The first step
        // gives r = 595905495, d of about 0.2775 and a[8] of about 0.2766.
        for (size_t i = 8; i < 256; ++i)
        {
            r = uint32_t((uint64_t(r) * 48271u) % 2147483647u);
            // r never becomes 0, because the modulus is prime and divides neither seed nor
            // multiplier, so d stays strictly between 0 and 1.
            const double d = double(r) / 2147483647.0;
            a[i] = float(0.003 + d * (0.989 - 0.003));
        }
        return a;
    }();
    return s_a;
}

TShaperParameterList CNoiseBase::aGetParameters()
{
    // bInitialize reads the argument by this same name, so the two strings have to stay equal.
    return {std::make_shared<CFloatEditBoxParameter>(QStringLiteral("fGridSize"), YTr("Grid Size"), 0.0f, 1,
                                                     QString())};
}

bool CNoiseBase::bInitialize(std::shared_ptr<CDensityField>, CRecipe*, const YEnvironment& oArguments)
{
    double dGridSize = 0;
    // The negated >= also refuses NaN, for which the comparison is false.
    if (!bReadNumber(oArguments, QStringLiteral("fGridSize"), dGridSize) || !(dGridSize >= 1e-12))
    {
        YSetError(YTr("Noise: missing or invalid value for parameter 'fGridSize'."));
        return false;
    }
    m_fInvGridSize = float(1.0 / dGridSize);
    return true;
}

CNoiseBase::SAxisCell CNoiseBase::oAxisCell(float v)
{
    // Rounding down instead of towards zero keeps the cells continuous across 0: v = -0.25 gives
    // fl = -1, cell 255, fraction 0.75 and a weight of about 0.896.
    const float fl = std::floor(v);
    SAxisCell o;
    o.i = int32_t(fl) & 255;
    o.f = v - fl;
    o.w = fFade(o.f);
    return o;
}

float CPerlinNoise::fNoise(float fx, float fy, float fz)
{
    const SAxisCell cx = oAxisCell(fx), cy = oAxisCell(fy), cz = oAxisCell(fz);
    // At a lattice point all fractions and weights are 0, so only the first corner counts and its
    // gradient term is 0. The noise is therefore 0 there, and fEvaluate returns 0.5.
    return fGradientBlend(aGradientCorners(cx.i, cy.i, cz.i), cx, cy, cz);
}

float CPerlinNoise::fEvaluate(const TY3Vector<float>& p, const float*)
{
    const float n = fNoise(p.x * m_fInvGridSize, p.y * m_fInvGridSize, p.z * m_fInvGridSize);
    return (n + 1) * 0.5f;
}

void CPerlinNoise::EvaluateGrain(const TY3IntVector<int>& vecOrigin, float fVoxelEdge, const float*,
                                 const TDensity* ptSource, TDensity tSourceConstant, float* pfOut)
{
    // The lambda repeats the (n + 1) * 0.5 mapping of fEvaluate; a change to one has to be made in
    // both, or grains and single points disagree.
    EvaluateNoiseGrain(
        vecOrigin, fVoxelEdge, m_fInvGridSize, ptSource, tSourceConstant, pfOut, &aGradientCorners,
        [](const std::array<int32_t, 8>& h, const SAxisCell& cx, const SAxisCell& cy, const SAxisCell& cz)
        { return (fGradientBlend(h, cx, cy, cz) + 1) * 0.5f; });
}

float CValueNoise::fEvaluate(const TY3Vector<float>& p, const float*)
{
    const SAxisCell cx = oAxisCell(p.x * m_fInvGridSize), cy = oAxisCell(p.y * m_fInvGridSize),
                    cz = oAxisCell(p.z * m_fInvGridSize);
    // The table values already lie in [0, 1), so the blend is returned without the remapping the
    // gradient noise needs.
    return fValueBlend(aValueCorners(cx.i, cy.i, cz.i), cx, cy, cz);
}

void CValueNoise::EvaluateGrain(const TY3IntVector<int>& vecOrigin, float fVoxelEdge, const float*,
                                const TDensity* ptSource, TDensity tSourceConstant, float* pfOut)
{
    EvaluateNoiseGrain(vecOrigin, fVoxelEdge, m_fInvGridSize, ptSource, tSourceConstant, pfOut,
                       &aValueCorners, &fValueBlend);
}

QString CPerlinNoise::strDescription()
{
    return YTr(
        "Perlin noise is a procedural texture primitive, which has a pseudo random appearance, still all "
        "of its visual details are the same size.");
}

QString CValueNoise::strDescription()
{
    return YTr("Value noise, like Perlin noise, is a procedural texture primitive, which has a pseudo random "
               "appearance, with the difference that there is an interpolation between cells.");
}

// Only the two concrete noises are registered; CNoiseBase just holds what they share.
KV_REGISTER_SHAPER(CPerlinNoise, "PerlinNoise", SHAPER_TYPE_PATTERN);
KV_REGISTER_SHAPER(CValueNoise, "ValueNoise", SHAPER_TYPE_PATTERN);

} // namespace Kv
