/*
 * Evaluates the periodic level-set functions for single points and for whole grains of 16 x 16 x
 * 16 voxels. The free functions and both grain evaluators run the same formula structs over
 * precomputed sines and cosines, so their values agree. The function objects spell out their own
 * unscaled expressions, some through trigonometric identities, so they can differ from the free
 * functions by a constant factor and by rounding. The bounds of each object belong to its unscaled
 * expression. Switches and constant tables lead from a pattern kind to its formula, free function,
 * wall factor or object.
 */
#include "Patterns/TPMSFunctions.h"

#include "Patterns/TPMSFormulas.h"

#include <cmath>

namespace Kv
{

using ImplicitPatternCommon::ETPMSPattern;

namespace
{
// Sines and cosines of a phase triple, single precision.
struct STrig
{
    float sx, sy, sz, cx, cy, cz;
    STrig(float x, float y, float z)
        : sx(std::sin(x)), sy(std::sin(y)), sz(std::sin(z)), cx(std::cos(x)), cy(std::cos(y)), cz(std::cos(z))
    {
    }
};

// The double angles from the single ones, for the function objects: two trigonometric
// calls per axis instead of four.
struct SDoubleFromSingle
{
    float s2x, s2y, s2z, c2x, c2y, c2z;
    // Uses sin 2a = 2 sin a cos a and cos 2a = cos² a - sin² a. The last bits may differ from a
    // direct sine or cosine of the doubled angle, which the formula structs use.
    explicit SDoubleFromSingle(const STrig& t)
        : s2x(2.0f * t.sx * t.cx), s2y(2.0f * t.sy * t.cy), s2z(2.0f * t.sz * t.cz),
          c2x(t.cx * t.cx - t.sx * t.sx), c2y(t.cy * t.cy - t.sy * t.sy), c2z(t.cz * t.cz - t.sz * t.sz)
    {
    }
};

// Amplitude of the S surface and Schwarz D bounds below.
const float fSqrt2 = std::sqrt(2.0f);
} // namespace

// Every free function is its kind's formula over the sines and cosines of its phase
// components, each computed once per component (see TPMSFormulas.h).
#define KV_DEFINE_TPMS_FREE_FUNCTION(Name)                                                                   \
    float f##Name(float x, float y, float z)                                                                 \
    {                                                                                                        \
        using F = TPMSFormulas::S##Name;                                                                     \
        return F::fValue(TPMSFormulas::oAxisTrig<F::nNeeds>(x), TPMSFormulas::oAxisTrig<F::nNeeds>(y),       \
                         TPMSFormulas::oAxisTrig<F::nNeeds>(z));                                             \
    }
// Each formula's needs mask decides at compile time which terms are computed: fSchwarzP makes
// three cosine calls and no sine call, while fLidinoid makes four calls per component.
KV_TPMS_FORMULAS(KV_DEFINE_TPMS_FREE_FUNCTION)
#undef KV_DEFINE_TPMS_FREE_FUNCTION

namespace
{
// The formula at every voxel of a grain from the per-axis tables of its phases. The terms
// along x lie term by term (each a row of 16), so that a row reads each as one run.
template <class F>
void EvaluateFormulaOnAxes(const std::array<float, 16>& afX, const std::array<float, 16>& afY,
                           const std::array<float, 16>& afZ, float* pfOut)
{
    // Trigonometry is done once per table entry, 48 times for the grain, instead of three times
    // for each of the 4096 voxels. The voxel loop below then only multiplies and adds.
    std::array<TPMSFormulas::SAxisTrig, 16> aoY, aoZ;
    std::array<float, 16> afSinX, afCosX, afSin2X, afCos2X;
    for (size_t i = 0; i < 16; ++i)
    {
        const TPMSFormulas::SAxisTrig oX = TPMSFormulas::oAxisTrig<F::nNeeds>(afX[i]);
        afSinX[i] = oX.s;
        afCosX[i] = oX.c;
        afSin2X[i] = oX.s2;
        afCos2X[i] = oX.c2;
        aoY[i] = TPMSFormulas::oAxisTrig<F::nNeeds>(afY[i]);
        aoZ[i] = TPMSFormulas::oAxisTrig<F::nNeeds>(afZ[i]);
    }
    for (size_t z = 0; z < 16; ++z)
        for (size_t y = 0; y < 16; ++y)
        {
            const TPMSFormulas::SAxisTrig oY = aoY[y], oZ = aoZ[z];
            // x runs fastest, then y, then z: the voxel at x 3, y 2, z 1 is written at 3 + 32 +
            // 256 = 291.
            float* pfRow = pfOut + 16 * y + 256 * z;
            for (size_t x = 0; x < 16; ++x)
                pfRow[x] =
                    F::fValue(TPMSFormulas::SAxisTrig{afSinX[x], afCosX[x], afSin2X[x], afCos2X[x]}, oY, oZ);
        }
}

// The formula at every voxel of a grain graded along axis D (see bEvaluateOnGradedAxes).
template <class F, int D>
void EvaluateFormulaOnGradedAxes(const std::array<float, 16>& afGraded, const TPhasePlane& aafFirst,
                                 const TPhasePlane& aafSecond, float* pfOut)
{
    using TPlaneTrig = std::array<std::array<TPMSFormulas::SAxisTrig, 16>, 16>;
    // The graded axis needs 16 entries. Each other axis needs 16 x 16, because its phase also
    // changes with the position along the graded axis. That makes 528 term sets in place of three
    // per voxel.
    std::array<TPMSFormulas::SAxisTrig, 16> aoGraded;
    TPlaneTrig aaoFirst, aaoSecond;
    for (size_t g = 0; g < 16; ++g)
    {
        aoGraded[g] = TPMSFormulas::oAxisTrig<F::nNeeds>(afGraded[g]);
        for (size_t i = 0; i < 16; ++i)
        {
            aaoFirst[g][i] = TPMSFormulas::oAxisTrig<F::nNeeds>(aafFirst[g][i]);
            aaoSecond[g][i] = TPMSFormulas::oAxisTrig<F::nNeeds>(aafSecond[g][i]);
        }
    }
    // The two other axes in ascending order: D = 0 gives 1 and 2, D = 1 gives 0 and 2, D = 2 gives
    // 0 and 1. This must match the order in which the caller passes the two planes.
    constexpr size_t nFirst = D == 0 ? 1 : 0, nSecond = D == 2 ? 1 : 2;
    for (size_t z = 0; z < 16; ++z)
        for (size_t y = 0; y < 16; ++y)
            for (size_t x = 0; x < 16; ++x)
            {
                const size_t ai[3] = {x, y, z};
                const size_t g = ai[D];
                // The terms go back into x, y, z order because some formulas, such as the
                // gyroid's, change when two axes are swapped. For D = 1 and the voxel (3, 2, 1), g
                // is 2, so x reads aaoFirst[2][3], y reads aoGraded[2] and z reads
                // aaoSecond[2][1].
                const TPMSFormulas::SAxisTrig* apo[3];
                apo[D] = &aoGraded[g];
                apo[nFirst] = &aaoFirst[g][ai[nFirst]];
                apo[nSecond] = &aaoSecond[g][ai[nSecond]];
                pfOut[x + 16 * y + 256 * z] = F::fValue(*apo[0], *apo[1], *apo[2]);
            }
}

template <class F>
bool bEvaluateFormulaOnGradedAxes(int iGraded, const std::array<float, 16>& afGraded,
                                  const TPhasePlane& aafFirst, const TPhasePlane& aafSecond, float* pfOut)
{
    // Turns the run-time axis into a template argument, so the axis choice is settled at compile
    // time inside the voxel loop. Any other axis returns false with pfOut untouched.
    switch (iGraded)
    {
    case 0:
        EvaluateFormulaOnGradedAxes<F, 0>(afGraded, aafFirst, aafSecond, pfOut);
        return true;
    case 1:
        EvaluateFormulaOnGradedAxes<F, 1>(afGraded, aafFirst, aafSecond, pfOut);
        return true;
    case 2:
        EvaluateFormulaOnGradedAxes<F, 2>(afGraded, aafFirst, aafSecond, pfOut);
        return true;
    default:
        return false;
    }
}
} // namespace

bool bEvaluateOnGradedAxes(ETPMSPattern ePattern, int iGraded, const std::array<float, 16>& afGraded,
                           const TPhasePlane& aafFirst, const TPhasePlane& aafSecond, float* pfOut)
{
    // The macro writes one case per listed formula. Each passes on the result of the axis check,
    // so false can mean either an unknown kind or a bad axis.
    switch (ePattern)
    {
#define KV_TPMS_FORMULA_CASE(Name)                                                                           \
    case ETPMSPattern::Name:                                                                                 \
        return bEvaluateFormulaOnGradedAxes<TPMSFormulas::S##Name>(iGraded, afGraded, aafFirst, aafSecond,   \
                                                                   pfOut);
        KV_TPMS_FORMULAS(KV_TPMS_FORMULA_CASE)
#undef KV_TPMS_FORMULA_CASE
    }
    return false;
}

bool bEvaluateOnAxes(ETPMSPattern ePattern, const std::array<float, 16>& afX,
                     const std::array<float, 16>& afY, const std::array<float, 16>& afZ, float* pfOut)
{
    switch (ePattern)
    {
#define KV_TPMS_FORMULA_CASE(Name)                                                                           \
    case ETPMSPattern::Name:                                                                                 \
        EvaluateFormulaOnAxes<TPMSFormulas::S##Name>(afX, afY, afZ, pfOut);                                  \
        return true;
        KV_TPMS_FORMULAS(KV_TPMS_FORMULA_CASE)
#undef KV_TPMS_FORMULA_CASE
    }
    // Reached only when no case matched; pfOut has not been written then.
    return false;
}

const std::map<ETPMSPattern, TPatternFunction>& oPatternFunctionTable()
{
    // Built once, on the first call, and shared by reference afterwards. The entries are listed by
    // hand, so a kind added to KV_TPMS_FORMULAS also needs a line here.
    static const std::map<ETPMSPattern, TPatternFunction> s_oTable = {
        {ETPMSPattern::Gyroid, &fGyroid},
        {ETPMSPattern::FischerKoch, &fFischerKoch},
        {ETPMSPattern::SSurface, &fSSurface},
        {ETPMSPattern::SchwarzD, &fSchwarzD},
        {ETPMSPattern::Lidinoid, &fLidinoid},
        {ETPMSPattern::SchwarzP, &fSchwarzP},
        {ETPMSPattern::FRD, &fFRD},
        {ETPMSPattern::SplitPSurface, &fSplitPSurface},
        {ETPMSPattern::SkeletalGyroid, &fSkeletalGyroid},
        {ETPMSPattern::SkeletalPSurface, &fSkeletalPSurface},
        {ETPMSPattern::OctoSurface, &fOctoSurface},
    };
    return s_oTable;
}

const std::map<ETPMSPattern, float>& oWallFactorTable()
{
    // These factors are separate from the scale inside each formula. A wall thickness of 2 stays 2
    // for SchwarzD and becomes 0.5 for OctoSurface.
    static const std::map<ETPMSPattern, float> s_oTable = {
        {ETPMSPattern::Gyroid, 0.70710677f},  {ETPMSPattern::FischerKoch, 0.35355338f},
        {ETPMSPattern::SSurface, 0.5f},       {ETPMSPattern::SchwarzD, 1.0f},
        {ETPMSPattern::Lidinoid, 0.5f},       {ETPMSPattern::SchwarzP, 0.5f},
        {ETPMSPattern::FRD, 0.17677669f},     {ETPMSPattern::SplitPSurface, 0.35355338f},
        {ETPMSPattern::SkeletalGyroid, 0.5f}, {ETPMSPattern::SkeletalPSurface, 0.70710677f},
        {ETPMSPattern::OctoSurface, 0.25f},
    };
    return s_oTable;
}

// Built while the library loads, as the generators expect of them.
namespace
{
// The comma operator calls both accessors for their side effect of building the tables and then
// yields true. A static initialiser elsewhere that runs earlier still gets a complete table, since
// the accessor builds it on demand.
[[maybe_unused]] const bool s_bTablesBuilt = (oPatternFunctionTable(), oWallFactorTable(), true);
}

// Scaling and shifting do not commute: a phase of 3 with factor 2 and shift 1 gives 7 when scaled
// first, but 8 when shifted first.
std::array<float, 3> oApplyFrequencyModulation(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return {a[0] * b[0], a[1] * b[1], a[2] * b[2]};
}

std::array<float, 3> oApplyPhaseShift(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

namespace TPMSFunctions
{

float CGyroid::fValueAt(float x, float y, float z) const
{
    const STrig t(x, y, z);
    return t.sx * t.cy + t.sy * t.cz + t.sz * t.cx;
}
float CGyroid::fMaxValue() const
{
    // Reached at x = y = z = pi/4, where each of the three products is 0.5.
    return 1.5f;
}
float CGyroid::fMinValue() const
{
    return -1.5f;
}

float CFischerKoch::fValueAt(float x, float y, float z) const
{
    const float cx = std::cos(x), cy = std::cos(y), cz = std::cos(z);
    const float c2x = std::cos(2.0f * x), c2y = std::cos(2.0f * y), c2z = std::cos(2.0f * z);
    // Four times the value of fFischerKoch, apart from rounding.
    return cx * cy + cy * cz + cz * cx - (c2x + c2y + c2z);
}
float CFischerKoch::fMaxValue() const
{
    // Reached where all three cosines are 0: the doubled cosines are then -1 each, and subtracting
    // their sum gives 3.
    return 3.0f;
}
float CFischerKoch::fMinValue() const
{
    // Reached at (0, 0, pi): the products sum to -1 and the doubled cosines to 3.
    return -4.0f;
}

float CSSurface::fValueAt(float x, float y, float z) const
{
    const STrig t(x, y, z);
    const SDoubleFromSingle d(t);
    return d.c2x * t.sy * t.cz + d.c2y * t.sz * t.cx + d.c2z * t.sx * t.cy - 0.4f;
}
float CSSurface::fMaxValue() const
{
    // The offset of -0.4 moves both bounds, to about 1.014 and -1.814. The point (0, pi/2, -pi/4)
    // reaches the upper one.
    return fSqrt2 - 0.4f;
}
float CSSurface::fMinValue() const
{
    return -fSqrt2 - 0.4f;
}

float CSchwarzD::fValueAt(float x, float y, float z) const
{
    // sx cy cz + sx sy sz = sx cos(y - z), cx sy cz + cx cy sz = cx sin(y + z).
    return std::sin(x) * std::cos(y - z) + std::cos(x) * std::sin(y + z);
}
float CSchwarzD::fMaxValue() const
{
    // For fixed y and z the sum is at most the root of cos²(y - z) + sin²(y + z), hence at most
    // the root of 2. It is reached at x = y = z = pi/4.
    return fSqrt2;
}
float CSchwarzD::fMinValue() const
{
    return -fSqrt2;
}

float CLidinoid::fValueAt(float x, float y, float z) const
{
    const STrig t(x, y, z);
    const SDoubleFromSingle d(t);
    return d.s2x * t.cy * t.sz + d.s2y * t.cz * t.sx + d.s2z * t.cx * t.sy -
           (d.c2x * d.c2y + d.c2y * d.c2z + d.c2z * d.c2x) + 0.3f;
}
float CLidinoid::fMaxValue() const
{
    return 2.3f;
}
float CLidinoid::fMinValue() const
{
    // Reached at the origin: the sine terms vanish and the cosine products sum to 3, so 0 - 3 +
    // 0.3 = -2.7.
    return -2.7f;
}

float CSchwarzP::fValueAt(float x, float y, float z) const
{
    return std::cos(x) + std::cos(y) + std::cos(z);
}
float CSchwarzP::fMaxValue() const
{
    return 3.0f;
}
float CSchwarzP::fMinValue() const
{
    return -3.0f;
}

float CFRD::fValueAt(float x, float y, float z) const
{
    const float cx = std::cos(x), cy = std::cos(y), cz = std::cos(z);
    const float c2x = std::cos(2.0f * x), c2y = std::cos(2.0f * y), c2z = std::cos(2.0f * z);
    // Sixteen times the value of fFRD, apart from rounding. The origin gives 8 + 1 - 3 = 6, the
    // upper bound, and (pi, 0, 0) gives -8 + 1 - 3 = -10, the lower one.
    return 8.0f * cx * cy * cz + c2x * c2y * c2z - c2x * c2y - c2y * c2z - c2z * c2x;
}
float CFRD::fMaxValue() const
{
    return 6.0f;
}
float CFRD::fMinValue() const
{
    return -10.0f;
}

float CSplitPSurface::fValueAt(float x, float y, float z) const
{
    const STrig t(x, y, z);
    const SDoubleFromSingle d(t);
    // Four times fSplitPSurface, apart from rounding. The origin gives -0.6 - 1.2 = -1.8, just
    // above the lower bound.
    return 1.1f * (d.s2x * t.sz * t.cy + d.s2y * t.sx * t.cz + d.s2z * t.sy * t.cx) -
           0.2f * (d.c2x * d.c2y + d.c2y * d.c2z + d.c2z * d.c2x) - 0.4f * (t.cx + t.cy + t.cz);
}
float CSplitPSurface::fMaxValue() const
{
    return 2.51766f;
}
float CSplitPSurface::fMinValue() const
{
    return -1.82438f;
}

float CSkeletalGyroid::fValueAt(float x, float y, float z) const
{
    const STrig t(x, y, z);
    const SDoubleFromSingle d(t);
    // The offset of -14 makes the range lopsided: x = y = z = pi/4 gives 15 - 0 - 14 = 1, while
    // -pi/4 on all axes gives -15 - 0 - 14 = -29.
    return 10.0f * (t.cx * t.sy + t.cy * t.sz + t.cz * t.sx) -
           0.5f * (d.c2x * d.c2y + d.c2y * d.c2z + d.c2z * d.c2x) - 14.0f;
}
float CSkeletalGyroid::fMaxValue() const
{
    return 1.0f;
}
float CSkeletalGyroid::fMinValue() const
{
    return -29.0f;
}

float CSkeletalPSurface::fValueAt(float x, float y, float z) const
{
    const float cx = std::cos(x), cy = std::cos(y), cz = std::cos(z);
    // The point (0, 0, pi) gives 10 + 5.1 - 14.6 = 0.5, the upper bound, and (pi, pi, pi) gives
    // -30 - 15.3 - 14.6 = -59.9, the lower one.
    return 10.0f * (cx + cy + cz) - 5.1f * (cx * cy + cy * cz + cz * cx) - 14.6f;
}
float CSkeletalPSurface::fMaxValue() const
{
    return 0.5f;
}
float CSkeletalPSurface::fMinValue() const
{
    return -59.9f;
}

float COctoSurface::fValueAt(float x, float y, float z) const
{
    const float cx = std::cos(x), cy = std::cos(y), cz = std::cos(z);
    // Eight times fOctoSurface, apart from rounding. The origin gives 12 - 2.8 + 3 + 1.5 = 13.7,
    // and (pi, pi, 0) gives -4 - 2.8 - 1 + 1.5 = -6.3, which are the two bounds.
    return 4.0f * (cx * cy + cy * cz + cz * cx) - 2.8f * cx * cy * cz + (cx + cy + cz) + 1.5f;
}
float COctoSurface::fMaxValue() const
{
    return 13.7f;
}
float COctoSurface::fMinValue() const
{
    return -6.3f;
}

std::unique_ptr<ITPMSFunction> oFunctionFromEnum(ETPMSPattern ePattern)
{
    // The caller owns the object returned. This switch is kept by hand like the two tables,
    // whereas the free functions and grain cases follow from the formula list.
    switch (ePattern)
    {
    case ETPMSPattern::Gyroid:
        return std::make_unique<CGyroid>();
    case ETPMSPattern::FischerKoch:
        return std::make_unique<CFischerKoch>();
    case ETPMSPattern::SSurface:
        return std::make_unique<CSSurface>();
    case ETPMSPattern::SchwarzD:
        return std::make_unique<CSchwarzD>();
    case ETPMSPattern::Lidinoid:
        return std::make_unique<CLidinoid>();
    case ETPMSPattern::SchwarzP:
        return std::make_unique<CSchwarzP>();
    case ETPMSPattern::FRD:
        return std::make_unique<CFRD>();
    case ETPMSPattern::SplitPSurface:
        return std::make_unique<CSplitPSurface>();
    case ETPMSPattern::SkeletalGyroid:
        return std::make_unique<CSkeletalGyroid>();
    case ETPMSPattern::SkeletalPSurface:
        return std::make_unique<CSkeletalPSurface>();
    case ETPMSPattern::OctoSurface:
        return std::make_unique<COctoSurface>();
    }
    // An unmatched value ends here with a null pointer, so callers must test the result before
    // using it.
    return {};
}

} // namespace TPMSFunctions

} // namespace Kv
