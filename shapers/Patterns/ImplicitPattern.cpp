#include "Patterns/ImplicitPattern.h"

#include "Framework/RecipeProject.h"
#include "GeometryInstance/DensityInstance.h"
#include "Patterns/TPMSFunctions.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/Translation.h"
#include "Simd/PatternKernels.h"
#include "VoxelDrawing/ImplicitVoxelizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace Kv
{

using ImplicitPatternCommon::bIsValid;
using ECoordinateSystem = CImplicitPattern::ECoordinateSystem;
using EDirection = CImplicitPattern::EDirection;

namespace
{
const char* const szLogCategory = "ImplicitPattern";
constexpr float fPi = 3.1415927f;
constexpr float fTwoPi = 6.2831855f;
constexpr float fTiny = 1.1920929e-7f; // 2^-23

void Log(const QString& strText)
{
    YLogFile::poGlobal()->LogText(szLogCategory, strText);
}

// A point converted into the coordinates of the layout, with the range those coordinates
// take over the region box.
struct SConverted
{
    std::array<float, 3> q;
    TY3Vector<float> vecLo, vecHi;
};

SConverted oConvert(const std::array<float, 3>& p, const std::array<float, 3>& aMin,
                    const std::array<float, 3>& aMax, ECoordinateSystem eSystem, int iAxis)
{
    SConverted o;
    if (eSystem == ECoordinateSystem::Cartesian)
    {
        o.q = p;
        o.vecLo = {aMin[0], aMin[1], aMin[2]};
        o.vecHi = {aMax[0], aMax[1], aMax[2]};
        return o;
    }
    std::array<float, 3> c, h;
    for (int i = 0; i < 3; ++i)
    {
        c[i] = (aMin[i] + aMax[i]) / 2;
        h[i] = (aMax[i] - aMin[i]) / 2;
    }
    if (eSystem == ECoordinateSystem::Cylindrical)
    {
        // The axis component first, then the two after it.
        const int a0 = iAxis, a1 = (iAxis + 1) % 3, a2 = (iAxis + 2) % 3;
        const float d1 = p[a1] - c[a1], d2 = p[a2] - c[a2];
        o.q = {std::sqrt(d1 * d1 + d2 * d2), std::atan2(d2, d1), p[a0] - c[a0]};
        o.vecLo = {0, -fPi, -h[a0]};
        o.vecHi = {std::sqrt(h[a1] * h[a1] + h[a2] * h[a2]), fPi, h[a0]};
        return o;
    }
    const float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
    const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (r < fTiny)
        o.q = {0, 0, 0};
    else
        o.q = {r, std::acos(dz / r), std::fabs(dx) < fTiny ? 0.0f : std::atan2(dy, dx)};
    o.vecLo = {0, 0, -fPi};
    o.vecHi = {std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]), fPi, fPi};
    return o;
}

// The density of a level-set value g (less the isovalue) for a wall factor h, a wall thickness
// t and the mean wave number k: the distance estimate |g| / k - h t on the ramp of one voxel
// diagonal. A grain runs the same rule through the pattern density kernel.
inline TDensity tDensityOfLevel(float g, float h, float t, float k, double dDiagonal, double dDensityPerUnit)
{
    const float fDelta = std::fabs(g) / k - h * t;
    const double dValue = (dDiagonal - double(fDelta)) * dDensityPerUnit + 0.5;
    return (TDensity)std::clamp(dValue, 0.0, 65535.0);
}

// The period grading along its direction: the ramp runs from s to e (coordinates), where
// the local frequency goes from 1 to the factor v.
struct SGradingRamp
{
    float s, e;
};
SGradingRamp oGradingRamp(float fStart, float fEnd, float fLo, float fHi)
{
    return {fLo + (fHi - fLo) * fStart, fLo + (fHi - fLo) * fEnd};
}

// The grading at the coordinate u along its direction: the local frequency factor o and the
// graded coordinate t (the integral of the local frequency).
struct SGradingAt
{
    float o, t;
};
SGradingAt oGradingAt(float u, float v, const SGradingRamp& oRamp)
{
    const float s = oRamp.s, e = oRamp.e;
    const float m = (s + e) / 2;
    float o, t;
    if (u < s)
    {
        o = 1;
        t = u;
    }
    else if (u > e)
    {
        o = v;
        t = (u - m) * v + m;
    }
    else
    {
        // The local frequency ramps linearly from 1 to v: T is its integral, continuous
        // with a continuous first derivative at both ends.
        o = ((u - s) * v + (e - u)) / (e - s);
        const double dUS = double(u - s), dUE = double(u - e);
        t = float((dUS * dUS * double(v) - dUE * dUE) / (2.0 * double(e - s))) + m;
    }
    return {o, t};
}

// A phase component a (wave number k, coordinates fLo..fHi) across the grading direction at
// the local frequency factor o: scaled about the middle of the range.
inline float fAcrossGrading(float o, float a, float k, float fLo, float fHi)
{
    return o * a - o * k * (fHi + fLo) / 2;
}

// A ramp setting is usable when its direction is one of the three and it does not divide
// by zero.
bool bUsableRamp(const CImplicitPattern::SGradingProperties& o)
{
    return bIsValid(o.eDirection) && o.fEnd != o.fStart;
}
} // namespace

float CImplicitPattern::CPatternEvaluator::operator()(const std::array<float, 3>& p) const
{
    const SConverted o = oConvert(p, m_aMin, m_aMax, m_eSystem, int(m_eAxis));
    std::array<float, 3> aS = oApplyFrequencyModulation(o.q, m_aK);
    if (m_oGrading)
        ApplyGradingOnPeriod(aS, m_aK, o.q, m_oGrading->fValue, m_oGrading->fStart, m_oGrading->fEnd, o.vecLo,
                             o.vecHi, m_oGrading->eDirection);
    return m_pfnFunction(aS[0], aS[1], aS[2]);
}

void ApplyGradingOnPeriod(std::array<float, 3>& aS, const std::array<float, 3>& aK,
                          const std::array<float, 3>& aQ, float fValue, float fStart, float fEnd,
                          const TY3Vector<float>& vecMin, const TY3Vector<float>& vecMax,
                          const ImplicitPatternCommon::EDirection& eDirection)
{
    const int d = int(eDirection);
    const SGradingAt o = oGradingAt(aQ[d], fValue, oGradingRamp(fStart, fEnd, vecMin[d], vecMax[d]));
    aS[d] = o.t * aK[d];
    for (int j = 0; j < 3; ++j)
        if (j != d)
            aS[j] = fAcrossGrading(o.o, aS[j], aK[j], vecMin[j], vecMax[j]);
}

CImplicitPattern::CImplicitPattern(const std::shared_ptr<CDensityInstance>& poInstance)
    : m_poInstance(poInstance)
{
    if (poInstance && poInstance->poField())
    {
        const TYAxisAlignedBox<float> oBox = poInstance->poField()->oBoundingBoxInUnits();
        m_aMin = {oBox.vecMin.x, oBox.vecMin.y, oBox.vecMin.z};
        m_aMax = {oBox.vecMax.x, oBox.vecMax.y, oBox.vecMax.z};
    }
    else
        YSetError(YTr("An internal error occured while creating ImplicitPattern: an invalid density field "
                      "was passed"));
}

CImplicitPattern::~CImplicitPattern() = default;

void CImplicitPattern::AddTPMS(ETPMSPattern ePattern)
{
    if (!bIsValid(ePattern))
    {
        YSetError(YTr("ImplicitPattern: Invalid TPMS pattern ") + QString::number(int32_t(ePattern)));
        return;
    }
    if (!m_aePatterns.empty())
    {
        YSetError(YTr("There is already a pattern in this TPMS class. To add another pattern, you need to "
                      "specify its start and end coordinates"));
        return;
    }
    m_aePatterns.push_back(ePattern);
}

void CImplicitPattern::AddTPMS(ETPMSPattern ePattern, float fStartRelative, float fEndRelative)
{
    if (!bIsValid(ePattern))
    {
        YSetError(YTr("ImplicitPattern: Invalid TPMS pattern ") + QString::number(int32_t(ePattern)));
        return;
    }
    if (m_aePatterns.empty())
        Log(YTr(
            "There are no patterns specified so far in this implicit pattern, therefore this pattern will "
            "fill the entire domain, and fStartRelative and fEndRelative will be ignored."));
    else
    {
        // The weights divide by the interval's length.
        if (!(fEndRelative != fStartRelative))
        {
            YSetError(YTr("ImplicitPattern: The end of a transition interval must differ from its start."));
            return;
        }
        m_aoIntervals.push_back({fStartRelative, fEndRelative});
    }
    m_aePatterns.push_back(ePattern);
}

void CImplicitPattern::SetCellSize(const TY3Vector<float>& vecCellSize)
{
    if (vecCellSize.x == 0 || vecCellSize.y == 0 || vecCellSize.z == 0)
    {
        YSetError(YTr("ImplicitPattern: The cell size must not be 0."));
        return;
    }
    m_vecCellSize = vecCellSize;
}

void CImplicitPattern::SetConformal(const std::vector<TY3Vector<float>>&)
{
    throw std::logic_error("Conformal TPMS is currently not supported");
}

void CImplicitPattern::SetCoordinateSystem(ECoordinateSystem eSystem, EDirection eAxis)
{
    if (!bIsValid(eSystem) || !bIsValid(eAxis))
    {
        YSetError(YTr("ImplicitPattern: Invalid coordinate system ") + QString::number(int32_t(eSystem)) +
                  YTr(" or axis direction ") + QString::number(int32_t(eAxis)));
        return;
    }
    m_eCoordinateSystem = eSystem;
    m_eAxisDirection = eAxis;
}

void CImplicitPattern::SetGrading(const SGradingProperties& oGrading)
{
    if (!bUsableRamp(oGrading))
    {
        YSetError(YTr("ImplicitPattern: A grading needs a valid direction and an end that differs from its "
                      "start."));
        return;
    }
    m_oGrading = oGrading;
}

void CImplicitPattern::SetModulation(const SGradingProperties& oGrading)
{
    SetGrading(oGrading);
}

void CImplicitPattern::SetIsovalue(float fIsovalue)
{
    m_fIsovalue = fIsovalue;
}

void CImplicitPattern::SetSize(const TY3Vector<float>& vecMin, const TY3Vector<float>& vecMax)
{
    m_aMin = {vecMin.x, vecMin.y, vecMin.z};
    m_aMax = {vecMax.x, vecMax.y, vecMax.z};
}

void CImplicitPattern::SetTransitionDirection(const EDirection& eDirection)
{
    if (!bIsValid(eDirection))
    {
        YSetError(YTr("ImplicitPattern: Invalid direction ") + QString::number(int32_t(eDirection)));
        return;
    }
    m_eTransitionDirection = eDirection;
}

void CImplicitPattern::SetWallThickness(float fThickness)
{
    if (fThickness <= 0)
    {
        YSetError(YTr("Cannot set negative wall thickness"));
        return;
    }
    m_fWallThickness = fThickness;
}

void CImplicitPattern::SetWallThicknessModulation(const SGradingProperties& oModulation)
{
    if (!bUsableRamp(oModulation))
    {
        YSetError(YTr("ImplicitPattern: A wall thickness modulation needs a valid direction and an end that "
                      "differs from its start."));
        return;
    }
    m_oWallThicknessModulation = oModulation;
}

CImplicitPattern::ETPMSPattern CImplicitPattern::eGetPatternType(unsigned nIndex) const
{
    if (nIndex >= m_aePatterns.size())
    {
        YSetError(YTr("Invalid index ") + QString::number(nIndex) + YTr(" passed to eGetPatternType"));
        return ETPMSPattern::Gyroid;
    }
    return m_aePatterns[nIndex];
}

CImplicitPattern::SGradingProperties CImplicitPattern::oGetGrading() const
{
    if (!m_oGrading)
    {
        YSetError(YTr("No transition properties are set for this pattern. Returning default one."));
        return SGradingProperties{EDirection::X, 0, 0, 0};
    }
    return *m_oGrading;
}

std::pair<TY3Vector<float>, TY3Vector<float>> CImplicitPattern::oGetSize() const
{
    return {{m_aMin[0], m_aMin[1], m_aMin[2]}, {m_aMax[0], m_aMax[1], m_aMax[2]}};
}

void CImplicitPattern::Prepare()
{
    m_bFailed = false;
    if (m_aePatterns.empty())
        throw std::runtime_error("Cannot generate density field, because there are no TPMS patterns defined");
    if (!m_poInstance || !m_poInstance->poField())
        throw std::runtime_error("No input density field was defined for the pattern");
    const std::shared_ptr<CDensityField>& poInput = m_poInstance->poField();
    m_poOutput = std::make_shared<CDensityField>(poInput->oDataWindow(), poInput->oVoxelSize());

    for (int i = 0; i < 3; ++i)
        m_aK[i] = fTwoPi / m_vecCellSize[i];
    const double kx = m_aK[0], ky = m_aK[1], kz = m_aK[2];
    switch (m_eCoordinateSystem)
    {
    case ECoordinateSystem::Cartesian:
        m_fMeanWaveNumber = float(std::sqrt((kx * kx + ky * ky + kz * kz) / 3.0));
        break;
    case ECoordinateSystem::Cylindrical:
        m_fMeanWaveNumber = float(std::sqrt((kx * kx + kz * kz) / 2.0));
        break;
    case ECoordinateSystem::Spherical:
        m_fMeanWaveNumber = float(kx);
        break;
    }

    m_aoEvaluators.clear();
    m_afWallFactors.clear();
    for (ETPMSPattern ePattern : m_aePatterns)
    {
        CPatternEvaluator o;
        o.m_aMin = m_aMin;
        o.m_aMax = m_aMax;
        o.m_aK = m_aK;
        o.m_eSystem = m_eCoordinateSystem;
        o.m_eAxis = m_eAxisDirection;
        o.m_pfnFunction = oPatternFunctionTable().at(ePattern);
        o.m_oGrading = m_oGrading;
        m_aoEvaluators.push_back(o);
        m_afWallFactors.push_back(oWallFactorTable().at(ePattern));
    }

    // The density ramp and the sample positions use the project's voxel size, whatever the
    // field's; without a project, the field's.
    const IRecipeProject* poProject = IRecipeProject::poGlobal();
    const CVoxelSize oVoxelSize = poProject ? poProject->oVoxelSize() : poInput->oVoxelSize();
    m_dDiagonal = std::sqrt(3.0) * double(oVoxelSize.m_fVoxelSize);
    m_dDensityPerUnit = oVoxelSize.m_dDensityPerUnit;
    m_fVoxelEdge = oVoxelSize.m_fVoxelSize;
}

float CImplicitPattern::fRelativePosition(const std::array<float, 3>& p, EDirection eDirection) const
{
    const SConverted o = oConvert(p, m_aMin, m_aMax, m_eCoordinateSystem, int(EDirection::Z));
    const int d = int(eDirection);
    return (o.q[d] - o.vecLo[d]) / (o.vecHi[d] - o.vecLo[d]);
}

float CImplicitPattern::fWallThicknessAt(const std::array<float, 3>& p) const
{
    if (!m_oWallThicknessModulation)
        return m_fWallThickness;
    const SGradingProperties& o = *m_oWallThicknessModulation;
    const float u = fRelativePosition(p, o.eDirection);
    float fFactor;
    if (u < o.fStart)
        fFactor = 1;
    else if (u > o.fEnd)
        fFactor = o.fValue;
    else
        fFactor = 1 + (u - o.fStart) * (o.fValue - 1) / (o.fEnd - o.fStart);
    return m_fWallThickness * fFactor;
}

TDensity CImplicitPattern::tEvaluate(float x, float y, float z) const
{
    const std::array<float, 3> p{x, y, z};
    const float t = fWallThicknessAt(p);
    float g = 0, h = 0;
    if (m_aoIntervals.empty())
    {
        g = m_aoEvaluators[0](p) - m_fIsovalue;
        h = m_afWallFactors[0];
    }
    else
    {
        const float u = fRelativePosition(p, m_eTransitionDirection);
        for (size_t i = 0; i < m_aoEvaluators.size(); ++i)
        {
            const float w = fTransitionWeight(i, u);
            if (w > 1e-6f)
            {
                g += w * m_aoEvaluators[i](p);
                h += w * m_afWallFactors[i];
            }
        }
        g -= m_fIsovalue;
    }
    return tDensityOf(g, h, t);
}

float CImplicitPattern::fTransitionWeight(size_t i, float u) const
{
    const size_t n = m_aoIntervals.size();
    const float c = i == 0 ? -0.2f : m_aoIntervals[i - 1].fStart;
    const float b = i == 0 ? -0.1f : m_aoIntervals[i - 1].fEnd;
    const float d = i == n ? 1.1f : m_aoIntervals[i].fStart;
    const float e = i == n ? 1.2f : m_aoIntervals[i].fEnd;
    if (u < c)
        return 0;
    if (u < b)
        return (u - c) / (b - c);
    if (u < d)
        return 1;
    if (u < e)
        return 1 - (u - d) / (e - d);
    return 0;
}

TDensity CImplicitPattern::tDensityOf(float g, float h, float t) const
{
    return tDensityOfLevel(g, h, t, m_fMeanWaveNumber, m_dDiagonal, m_dDensityPerUnit);
}

// What the steps of one cartesian grain share. Over cartesian coordinates every setting is a
// function of one coordinate (the grading couples the other two phases to its own), so the
// grain is computed from per-axis and per-plane tables, with the point evaluation's
// operations in its order.
struct CImplicitPattern::SGrainRun
{
    // The coordinates of the voxel centres and the phases along each axis.
    std::array<std::array<float, 16>, 3> aafAt, aafPhase;
    // The phases of a graded grain, the same for every kind.
    int iGraded = -1;
    std::array<float, 16> afGraded{};
    TPhasePlane aafFirst{}, aafSecond{};
    // The wall thickness along the modulation's direction.
    size_t nWallAxis = 0;
    std::array<float, 16> afWall;
    // One kind's values; with transitions, the weighted sums of the kinds' values and wall
    // factors. The level-set values (less the isovalue still) are pfLevels; their wall factor
    // is fFactor, or afFactor voxel by voxel where bFactorPerVoxel.
    std::array<float, 4096> afValues, afLevel, afFactor;
    const float* pfLevels = nullptr;
    float fFactor = 0;
    bool bFactorPerVoxel = false;
    // The wall terms h t of the density ramp, laid out as the ramp kernel reads them.
    std::array<float, 4096> afWallTerms;

    // A point whose coordinate along axis a is that of the voxels at i (what the other two
    // are does not matter to a setting along a).
    std::array<float, 3> aPointOnAxis(size_t a, size_t i) const
    {
        std::array<float, 3> p{aafAt[0][0], aafAt[1][0], aafAt[2][0]};
        p[a] = aafAt[a][i];
        return p;
    }
};

void CImplicitPattern::FillGrainTables(SGrainRun& r, const TY3IntVector<int>& vecOrigin,
                                       float fVoxelEdge) const
{
    for (size_t a = 0; a < 3; ++a)
        for (size_t i = 0; i < 16; ++i)
        {
            r.aafAt[a][i] = (float(vecOrigin[int(a)] + int(i)) + 0.5f) * fVoxelEdge;
            r.aafPhase[a][i] = r.aafAt[a][i] * m_aK[a];
        }
    if (m_oGrading)
    {
        r.iGraded = int(m_oGrading->eDirection);
        const size_t d = size_t(r.iGraded), nFirst = d == 0 ? 1 : 0, nSecond = d == 2 ? 1 : 2;
        const SGradingRamp oRamp = oGradingRamp(m_oGrading->fStart, m_oGrading->fEnd, m_aMin[d], m_aMax[d]);
        for (size_t g = 0; g < 16; ++g)
        {
            const SGradingAt o = oGradingAt(r.aafAt[d][g], m_oGrading->fValue, oRamp);
            r.afGraded[g] = o.t * m_aK[d];
            for (size_t i = 0; i < 16; ++i)
            {
                r.aafFirst[g][i] =
                    fAcrossGrading(o.o, r.aafPhase[nFirst][i], m_aK[nFirst], m_aMin[nFirst], m_aMax[nFirst]);
                r.aafSecond[g][i] = fAcrossGrading(o.o, r.aafPhase[nSecond][i], m_aK[nSecond],
                                                   m_aMin[nSecond], m_aMax[nSecond]);
            }
        }
    }
    r.nWallAxis = m_oWallThicknessModulation ? size_t(m_oWallThicknessModulation->eDirection) : 0;
    for (size_t i = 0; i < 16; ++i)
        r.afWall[i] = fWallThicknessAt(r.aPointOnAxis(r.nWallAxis, i));
}

bool CImplicitPattern::bGrainKind(SGrainRun& r, size_t nKind) const
{
    return m_oGrading ? bEvaluateOnGradedAxes(m_aePatterns[nKind], r.iGraded, r.afGraded, r.aafFirst,
                                              r.aafSecond, r.afValues.data())
                      : bEvaluateOnAxes(m_aePatterns[nKind], r.aafPhase[0], r.aafPhase[1], r.aafPhase[2],
                                        r.afValues.data());
}

bool CImplicitPattern::bGrainLevels(SGrainRun& r) const
{
    if (m_aoIntervals.empty())
    {
        // One kind: its values go to the ramp as they are, which takes the isovalue off.
        if (!bGrainKind(r, 0))
            return false;
        r.pfLevels = r.afValues.data();
        r.fFactor = m_afWallFactors[0];
        r.bFactorPerVoxel = false;
        return true;
    }
    // Each kind weighted by the transition along its direction, where its weight counts.
    r.afLevel.fill(0);
    r.afFactor.fill(0);
    const size_t nTransitionAxis = size_t(m_eTransitionDirection);
    for (size_t nKind = 0; nKind < m_aoEvaluators.size(); ++nKind)
    {
        std::array<float, 16> afWeight;
        bool bAny = false;
        for (size_t i = 0; i < 16; ++i)
        {
            afWeight[i] = fTransitionWeight(
                nKind, fRelativePosition(r.aPointOnAxis(nTransitionAxis, i), m_eTransitionDirection));
            bAny = bAny || afWeight[i] > 1e-6f;
        }
        if (!bAny)
            continue;
        if (!bGrainKind(r, nKind))
            return false;
        const float h = m_afWallFactors[nKind];
        for (size_t z = 0; z < 16; ++z)
            for (size_t y = 0; y < 16; ++y)
                for (size_t x = 0; x < 16; ++x)
                {
                    const size_t ai[3] = {x, y, z};
                    const float w = afWeight[ai[nTransitionAxis]];
                    const size_t i = x + 16 * y + 256 * z;
                    if (w > 1e-6f)
                    {
                        r.afLevel[i] += w * r.afValues[i];
                        r.afFactor[i] += w * h;
                    }
                }
    }
    r.pfLevels = r.afLevel.data();
    r.bFactorPerVoxel = true;
    return true;
}

void CImplicitPattern::WriteGrainDensities(SGrainRun& r, const TDensity* ptSource, TDensity tSourceConstant,
                                           TDensity* ptOut) const
{
    // The wall terms h t: one row for every row where neither varies across rows, a row per
    // y or z where the wall does, every voxel where the factor does (the products as the point
    // evaluation forms them).
    YSimd::SPatternDensityParams o{};
    o.dDiagonal = m_dDiagonal;
    o.dDensityPerUnit = m_dDensityPerUnit;
    o.fIsovalue = m_fIsovalue;
    o.fWaveNumber = m_fMeanWaveNumber;
    float* pfTerms = r.afWallTerms.data();
    if (r.bFactorPerVoxel)
    {
        for (size_t z = 0; z < 16; ++z)
            for (size_t y = 0; y < 16; ++y)
                for (size_t x = 0; x < 16; ++x)
                {
                    const size_t ai[3] = {x, y, z};
                    const size_t i = x + 16 * y + 256 * z;
                    pfTerms[i] = r.afFactor[i] * r.afWall[ai[r.nWallAxis]];
                }
        o.nWallStrideY = 16;
        o.nWallStrideZ = 256;
    }
    else
    {
        const size_t nRows = r.nWallAxis == 0 ? 1 : 16;
        for (size_t j = 0; j < nRows; ++j)
            for (size_t x = 0; x < 16; ++x)
                pfTerms[16 * j + x] = r.fFactor * r.afWall[r.nWallAxis == 0 ? x : j];
        o.nWallStrideY = r.nWallAxis == 1 ? 16 : 0;
        o.nWallStrideZ = r.nWallAxis == 2 ? 16 : 0;
    }
    // A constant source is one row read for every row.
    std::array<TDensity, 16> atConstant;
    atConstant.fill(tSourceConstant);
    o.nSourceStrideY = ptSource ? 16 : 0;
    o.nSourceStrideZ = ptSource ? 256 : 0;
    YSimd::PatternGrainDensities(ptOut, r.pfLevels, pfTerms, ptSource ? ptSource : atConstant.data(), &o);
}

void CImplicitPattern::EvaluateGrain(const TY3IntVector<int>& vecOrigin, float fVoxelEdge,
                                     const TDensity* ptSource, TDensity tSourceConstant,
                                     TDensity* ptOut) const
{
    if (m_eCoordinateSystem != ECoordinateSystem::Cartesian)
    {
        EvaluateGrainPointwise(vecOrigin, fVoxelEdge, ptSource, tSourceConstant, ptOut,
                               [this](float x, float y, float z)
                               { return CImplicitPattern::tEvaluate(x, y, z); });
        return;
    }
    SGrainRun r;
    FillGrainTables(r, vecOrigin, fVoxelEdge);
    if (!bGrainLevels(r))
    {
        std::fill_n(ptOut, 4096, TDensity(0));
        return;
    }
    WriteGrainDensities(r, ptSource, tSourceConstant, ptOut);
}

bool CImplicitPattern::bRunBrickPass()
{
    const CDensityField& oInput = *m_poInstance->poField();
    CDensityField& oOutput = *m_poOutput;
    SImplicitPatternContext oContext;
    oContext.poPattern = this;
    oContext.fVoxelEdge = m_fVoxelEdge;
    if (!CImplicitVoxelizer::bEvaluateField(oInput, oOutput, oContext))
        return false;
    oOutput.Simplify(nullptr, false);
    return true;
}

std::shared_ptr<CDensityField> CImplicitPattern::oGenerateDensityField()
{
    bool bOk = false;
    try
    {
        Prepare();
        bOk = bRunBrickPass();
    }
    catch (const std::exception& e)
    {
        Log(QString::fromUtf8(e.what()));
    }
    catch (...)
    {
        Log(QStringLiteral("An internal error occured"));
    }
    if (!bOk || m_bFailed)
    {
        YSetError(YTr("An error occurred while generating the density field"));
        return {};
    }
    return m_poOutput;
}

} // namespace Kv
