/*
 * Fills a density field with walls around the level sets of triply periodic functions, finding the
 * distance to a surface numerically from finite differences of the function value. The setters
 * only collect settings; oGenerateDensityField prepares them, then hands this object to the
 * voxelizer as the pattern to sample. For a point, tEvaluate goes to local orientation, then
 * distance, then wall thickness, then density, while the distance step calls the stored evaluator,
 * which combines phase, isovalue and blending between kinds. Preparation has to come before any
 * evaluation, because it creates that evaluator, sorts the cell size modulations and fixes the
 * phase at the origin.
 */
#include "Patterns/ImplicitPatternAccurate.h"

#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"
#include "VoxelDrawing/ImplicitVoxelizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Kv
{

using ImplicitPatternCommon::bIsValid;
using EDirection = CImplicitPatternAccurate::EDirection;
using ECoordinateSystem = CImplicitPatternAccurate::ECoordinateSystem;

namespace
{
constexpr float fFullTurn = 6.2831855f;
// Serves both as the shortest interval accepted for transitions and cell size modulations and as
// the radius and polar angle below which a spherical angle is set to 0.
constexpr float fEpsilon = 1e-6f;

// Records the text as the current error before throwing. Transitions and cell size modulations
// refuse input this way, whereas setters such as SetCellSize report the error and return, so
// callers of the former need a catch.
[[noreturn]] void Throw(const QString& strText)
{
    YSetError(strText);
    throw std::invalid_argument(strText.toStdString());
}

void RefuseDirection(const char* szWhere, EDirection e)
{
    Throw(QString::fromLatin1(szWhere) + YTr(": Invalid direction ") + QString::number(int32_t(e)));
}

// The constructor's initialisers run before its body checks for a field, so this and oBoxOf must
// give a value even without one: voxel size 1 and an empty box at the origin.
CVoxelSize oVoxelSizeOf(const std::shared_ptr<CDensityInstance>& poInstance)
{
    return poInstance && poInstance->poField() ? poInstance->poField()->oVoxelSize() : CVoxelSize(1.0f);
}

TYAxisAlignedBox<float> oBoxOf(const std::shared_ptr<CDensityInstance>& poInstance)
{
    if (poInstance && poInstance->poField())
        return poInstance->poField()->oBoundingBoxInUnits();
    return TYAxisAlignedBox<float>(TY3Vector<float>(0, 0, 0), TY3Vector<float>(0, 0, 0));
}
} // namespace

// Isovalue transitions -------------------------------------------------------------------

void CImplicitPatternAccurate::CIsovalueTransitionProperties::AddTransition(EDirection eDirection,
                                                                            float fValue, float fStart,
                                                                            float fEnd)
{
    if (!bIsValid(eDirection))
        RefuseDirection("Isovalue Transition Properties", eDirection);
    // fGetValue divides by this length, so an interval of no or negative length cannot be stored.
    if (fEnd - fStart < fEpsilon)
        Throw(YTr("Isovalue Transition Properties: End must be larger than start."));
    // fGetValue looks at a single coordinate for the whole list, which works only while all
    // transitions share one direction.
    if (m_oDirection && *m_oDirection != eDirection)
        Throw(YTr("Isovalue Transition Properties: All transitions must use the same direction."));
    m_oDirection = eDirection;
    m_aoTransitions.push_back({fValue, fStart, fEnd, fEnd - fStart});
    std::stable_sort(m_aoTransitions.begin(), m_aoTransitions.end(),
                     [](const SProperties& a, const SProperties& b) { return a.fStart < b.fStart; });
    // After the sort, comparing neighbours is enough. Intervals that merely touch are refused too:
    // 0 to 1 followed by 1 to 2 leaves a gap of 0, which is below the epsilon.
    for (size_t i = 1; i < m_aoTransitions.size(); ++i)
        if (m_aoTransitions[i].fStart - m_aoTransitions[i - 1].fEnd < fEpsilon)
            Throw(YTr("Isovalue Transition Properties: No overlapping transition intervals are allowed."));
}

// Each transition starts from the value the one before it ended at, and the last value reached
// holds between and after them. With base 0, a transition to 0.4 over 10 to 20 and one to 1 over
// 30 to 40, position 15 gives 0.2, 25 gives 0.4 and 35 gives 0.7. The early break relies on the
// list being sorted by start.
float CImplicitPatternAccurate::CIsovalueTransitionProperties::fGetValue(float fBase,
                                                                         const std::array<float, 3>& c) const
{
    float t = fBase;
    if (m_aoTransitions.empty() || !m_oDirection)
        return t;
    // The direction doubles as an index into the layout coordinates, so in a cylindrical layout X
    // means the radius, Y the angle and Z the height.
    const float h = c[size_t(*m_oDirection)];
    for (const SProperties& o : m_aoTransitions)
    {
        if (h < o.fStart)
            break;
        if (h < o.fEnd)
            return t + (h - o.fStart) * (o.fValue - t) / o.fLength;
        t = o.fValue;
    }
    return t;
}

// Settings ----------------------------------------------------------------------------------

CImplicitPatternAccurate::CImplicitPatternAccurate(const std::shared_ptr<CDensityInstance>& poInstance)
    : m_oVoxelSize(oVoxelSizeOf(poInstance)), m_oLocalOrientation(oBoxOf(poInstance)),
      m_fnWallThickness([](TY3Vector<float>) { return 0.5f; }),
      m_fnIsovalue([](TY3Vector<float>) { return 0.0f; })
{
    if (poInstance && poInstance->poField())
    {
        // The generator works on the instance's own copy of the field.
        poInstance->MakeContentWritable();
        // Read only after MakeContentWritable, so that this is the field the instance holds once
        // that call is done. Without a field the object still exists with m_poField empty, and
        // oGenerateDensityField then refuses to run.
        m_poField = poInstance->poField();
    }
    else
        YSetError(YTr("ImplicitPatternAccurate: No density field was given."));
}

CImplicitPatternAccurate::~CImplicitPatternAccurate() = default;

std::unique_ptr<CImplicitPatternAccurate::ITPMSFunction>
CImplicitPatternAccurate::oTPMSFunctionFromEnum(ETPMSPattern ePattern)
{
    return TPMSFunctions::oFunctionFromEnum(ePattern);
}

void CImplicitPatternAccurate::AddTPMS(ETPMSPattern ePattern)
{
    if (!bIsValid(ePattern))
    {
        YSetError(YTr("ImplicitPatternAccurate: Invalid TPMS pattern ") + QString::number(int32_t(ePattern)));
        return;
    }
    // A kind without an interval can only be the first one, since there would be no position at
    // which to blend into it.
    if (!m_apoFunctions.empty())
    {
        YSetError(YTr("There is already a pattern in this TPMS class. To add another pattern, you need to "
                      "specify its start and end coordinates"));
        return;
    }
    m_apoFunctions.push_back(oTPMSFunctionFromEnum(ePattern));
}

// Keeps one interval fewer than there are functions: interval i leads from function i to function
// i + 1. Intervals stay in the order they are added and the evaluator walks them in that order, so
// they must be added from low to high positions.
void CImplicitPatternAccurate::AddTPMS(ETPMSPattern ePattern, float fStart, float fEnd)
{
    if (!bIsValid(ePattern))
    {
        YSetError(YTr("ImplicitPatternAccurate: Invalid TPMS pattern ") + QString::number(int32_t(ePattern)));
        return;
    }
    if (m_apoFunctions.empty())
        YLogFile::poGlobal()->LogText("ImplicitPatternAccurate",
                                      YTr("There are no patterns specified so far in this implicit pattern, "
                                          "therefore this pattern will "
                                          "fill the entire domain, and fStart and fEnd will be ignored."));
    else
        m_aoIntervals.push_back({fStart, fEnd, fEnd - fStart});
    m_apoFunctions.push_back(oTPMSFunctionFromEnum(ePattern));
}

// iAxis is the coordinate whose cell size changes, eDirection the one whose position drives the
// change. The list is neither sorted nor checked for overlaps here; bPrepareCellSizeModulations
// does both before evaluation.
void CImplicitPatternAccurate::AddCellSizeModulation(int iAxis, EDirection eDirection, float fValue,
                                                     float fStart, float fEnd)
{
    if (!bIsValid(eDirection))
        RefuseDirection("Implicit Pattern Modulation", eDirection);
    if (fEnd - fStart < fEpsilon)
        Throw(YTr("Implicit Pattern Modulation: End must be larger than start."));
    // The wave number is divided by the factor.
    if (!(fValue != 0))
        Throw(YTr("Implicit Pattern Modulation: The factor must not be 0."));
    m_amapCellSizeModulations[size_t(iAxis)][eDirection].push_back({fValue, fStart, fEnd, fEnd - fStart});
}

void CImplicitPatternAccurate::AddCellSizeXModulation(EDirection eDirection, float fValue, float fStart,
                                                      float fEnd)
{
    AddCellSizeModulation(0, eDirection, fValue, fStart, fEnd);
}

void CImplicitPatternAccurate::AddCellSizeYModulation(EDirection eDirection, float fValue, float fStart,
                                                      float fEnd)
{
    AddCellSizeModulation(1, eDirection, fValue, fStart, fEnd);
}

void CImplicitPatternAccurate::AddCellSizeZModulation(EDirection eDirection, float fValue, float fStart,
                                                      float fEnd)
{
    AddCellSizeModulation(2, eDirection, fValue, fStart, fEnd);
}

void CImplicitPatternAccurate::AddIsovalueTransition(EDirection eDirection, float fValue, float fStart,
                                                     float fEnd)
{
    m_oIsovalueTransitions.AddTransition(eDirection, fValue, fStart, fEnd);
}

void CImplicitPatternAccurate::AddWallThicknessModulation(
    const SWallThicknessModulationProperties& oModulation)
{
    if (!bIsValid(oModulation.eDirection))
    {
        YSetError(YTr("ImplicitPatternAccurate: Invalid direction ") +
                  QString::number(int32_t(oModulation.eDirection)));
        return;
    }
    m_aoWallThicknessModulations.push_back(oModulation);
}

void CImplicitPatternAccurate::SetCellSize(const TY3Vector<float>& vecCellSize)
{
    // The phase is divided by each of these sizes. All three are checked before the assignment, so
    // a refused call keeps the previous cell size.
    if (vecCellSize.x == 0 || vecCellSize.y == 0 || vecCellSize.z == 0)
    {
        YSetError(YTr("ImplicitPatternAccurate: The cell size must not be 0."));
        return;
    }
    m_aCellSize = {vecCellSize.x, vecCellSize.y, vecCellSize.z};
}

// The direction selects a layout coordinate, and the transition intervals are absolute positions
// along it, not fractions of the region.
void CImplicitPatternAccurate::SetTransitionDirection(const EDirection& eDirection)
{
    if (!bIsValid(eDirection))
    {
        YSetError(YTr("ImplicitPatternAccurate: Invalid direction ") + QString::number(int32_t(eDirection)));
        return;
    }
    m_eTransitionDirection = eDirection;
}

void CImplicitPatternAccurate::SetCoordinateSystem(ECoordinateSystem eSystem, EDirection eAxis)
{
    if (!bIsValid(eSystem) || !bIsValid(eAxis))
    {
        YSetError(YTr("ImplicitPatternAccurate: Invalid coordinate system ") +
                  QString::number(int32_t(eSystem)) + YTr(" or axis direction ") +
                  QString::number(int32_t(eAxis)));
        return;
    }
    m_eCoordinateSystem = eSystem;
    m_eAxisDirection = eAxis;
    // The local orientation receives the system as well, so a layout change has to go through this
    // method rather than through the member alone.
    m_oLocalOrientation.SetCoordinateSystem(eSystem);
}

void CImplicitPatternAccurate::SetIsovalue(float fIsovalue)
{
    // A constant is wrapped as a position function so that evaluation has a single path for
    // constant and varying values.
    m_fnIsovalue = [fIsovalue](TY3Vector<float>) { return fIsovalue; };
}

void CImplicitPatternAccurate::SetIsovalue(FPositionFunction pfnIsovalue)
{
    // An empty function would fail only later, in the middle of sampling, so it is refused here
    // and the previous one stays. The function is called with layout coordinates, for instance
    // radius, angle and height, not with cartesian ones.
    if (!pfnIsovalue)
    {
        YSetError(YTr("ImplicitPatternAccurate: No isovalue function was given."));
        return;
    }
    m_fnIsovalue = pfnIsovalue;
}

void CImplicitPatternAccurate::SetWallThickness(float fThickness)
{
    m_fnWallThickness = [fThickness](TY3Vector<float>) { return fThickness; };
}

void CImplicitPatternAccurate::SetWallThickness(FPositionFunction pfnThickness)
{
    if (!pfnThickness)
    {
        YSetError(YTr("ImplicitPatternAccurate: No wall thickness function was given."));
        return;
    }
    m_fnWallThickness = pfnThickness;
}

void CImplicitPatternAccurate::SetLocalOrientation(const TY3Vector<float>& vecAngles,
                                                   const TY3Vector<float>& vecOrigin,
                                                   bool bMoveToDefaultOrigin)
{
    m_oLocalOrientation.SetOrientation(vecAngles, vecOrigin, bMoveToDefaultOrigin);
}

// Evaluation --------------------------------------------------------------------------------

std::tuple<float, float, float> CImplicitPatternAccurate::oConvertToCylindrical(float x, float y, float z,
                                                                                EDirection eAxis)
{
    // Returns radius, angle and height. The two cross axes are taken in cyclic order (y, z for X;
    // z, x for Y; x, y for Z), so the angle turns the same way about each axis. It comes from
    // atan2 in radians and therefore jumps by a full turn across one half plane.
    switch (eAxis)
    {
    case EDirection::X:
        return {std::hypot(y, z), std::atan2(z, y), x};
    case EDirection::Y:
        return {std::hypot(z, x), std::atan2(x, z), y};
    case EDirection::Z:
        break;
    }
    return {std::hypot(x, y), std::atan2(y, x), z};
}

std::tuple<float, float, float> CImplicitPatternAccurate::oConvertToSpherical(float x, float y, float z,
                                                                              EDirection eAxis)
{
    const float r = std::hypot(x, y, z);
    // At the centre the divisions by r below would give NaN, and neither angle has a meaning, so
    // all three coordinates become 0.
    if (r < fEpsilon)
        return {0.0f, 0.0f, 0.0f};
    float fPolar, fAzimuth;
    switch (eAxis)
    {
    case EDirection::X:
        fPolar = std::acos(x / r);
        fAzimuth = std::atan2(z, y);
        break;
    case EDirection::Y:
        fPolar = std::acos(y / r);
        fAzimuth = std::atan2(x, z);
        break;
    default:
        fPolar = std::acos(z / r);
        fAzimuth = std::atan2(y, x);
        break;
    }
    // On the positive axis the azimuth is arbitrary; pinning it to 0 keeps rounding noise in the
    // two cross coordinates from choosing the phase.
    if (fPolar <= fEpsilon)
        fAzimuth = 0;
    return {r, fPolar, fAzimuth};
}

std::array<float, 3> CImplicitPatternAccurate::oConvertCoordinate(float x, float y, float z) const
{
    std::tuple<float, float, float> o;
    switch (m_eCoordinateSystem)
    {
    case ECoordinateSystem::Cylindrical:
        o = oConvertToCylindrical(x, y, z, m_eAxisDirection);
        break;
    case ECoordinateSystem::Spherical:
        o = oConvertToSpherical(x, y, z, m_eAxisDirection);
        break;
    default:
        return {x, y, z};
    }
    return {std::get<0>(o), std::get<1>(o), std::get<2>(o)};
}

// Returns the phase in radians, one full turn per cell, for each layout coordinate. An angular
// coordinate takes its cell size in radians as well: a size of pi/4 gives 8 cells around the axis.
// The phase at the origin is not yet subtracted here; the evaluator does that.
TY3Vector<float> CImplicitPatternAccurate::vecComputePhase(float x, float y, float z) const
{
    const std::array<float, 3> c = oConvertCoordinate(x, y, z);
    TY3Vector<float> vecPhase;
    for (int i = 0; i < 3; ++i)
    {
        float a = m_aCellSize[size_t(i)];
        const auto& mapModulations = m_amapCellSizeModulations[size_t(i)];
        if (mapModulations.empty())
        {
            vecPhase[i] = c[size_t(i)] * fFullTurn / a;
            continue;
        }
        // Modulations along the other axes scale the cell size where the point lies.
        for (const auto& [eKey, aoList] : mapModulations)
        {
            if (int(eKey) == i)
                continue;
            const float ck = c[size_t(eKey)];
            for (const SCellSizeModulationProperties& o : aoList)
            {
                // Factors of several modulations multiply, so overlaps are harmless across axes. A
                // factor of 2 over 10 to 20 scales the cell size by 1.5 at position 15 and by 2
                // from 20 onwards.
                if (ck >= o.fEnd)
                    a *= o.fValue;
                else if (ck >= o.fStart)
                    a *= 1 + (o.fValue - 1) * (ck - o.fStart) / o.fLength;
            }
        }
        const auto it = mapModulations.find(EDirection(i));
        if (it == mapModulations.end() || it->second.empty())
        {
            vecPhase[i] = c[size_t(i)] * fFullTurn / a;
            continue;
        }
        // Along its own axis the inverse cell size ramps linearly across each modulation and
        // holds between them; the phase is its integral from the first start.
        const float ci = c[size_t(i)];
        // w is the inverse cell size in force, e the position up to which the integral is complete
        // and fSum the number of cells counted so far. Before the first start the sum is negative,
        // which continues the pattern evenly to that side.
        float w = 1 / a, e = it->second.front().fStart, fSum = 0;
        bool bStopped = false;
        // The walk depends on the list being sorted by start and free of overlaps; otherwise a
        // stretch would be counted twice or backwards.
        for (const SCellSizeModulationProperties& o : it->second)
        {
            if (ci <= o.fStart)
            {
                fSum += (ci - e) * w;
                bStopped = true;
                break;
            }
            // l is half the slope of the ramp, so the integral over a distance s into it is (s * l
            // + w) * s. With cell size 5 and factor 2 over 10 to 20, w is 0.2, w2 is 0.1 and l is
            // -0.005: position 15 adds 0.875 cells and the full ramp 1.5. As w2 derives from the
            // current w, successive factors compound.
            const float w2 = w / o.fValue;
            const float l = 0.5f * (w2 - w) / o.fLength;
            fSum += (o.fStart - e) * w;
            if (ci <= o.fEnd)
            {
                fSum += ((ci - o.fStart) * l + w) * (ci - o.fStart);
                bStopped = true;
                break;
            }
            fSum += (l * o.fLength + w) * o.fLength;
            w = w2;
            e = o.fEnd;
        }
        // Past the last modulation the remaining stretch runs at the final inverse cell size; gaps
        // between two modulations were added at the start of the following pass.
        if (!bStopped && ci > it->second.back().fEnd)
            fSum += (ci - e) * w;
        vecPhase[i] = fSum * fFullTurn;
    }
    return vecPhase;
}

float CImplicitPatternAccurate::fComputeFinalIsovalue(float x, float y, float z) const
{
    const float t = m_fnIsovalue(TY3Vector<float>(x, y, z));
    // Transitions apply on top of the position function: its value is the starting point, but once
    // a transition has ended the transition's own value replaces it.
    return m_oIsovalueTransitions.fGetValue(t, {x, y, z});
}

float CImplicitPatternAccurate::fComputeFinalWallThickness(float x, float y, float z) const
{
    const std::array<float, 3> c{x, y, z};
    float m = 1;
    for (const SWallThicknessModulationProperties& o : m_aoWallThicknessModulations)
    {
        const float v = c[size_t(o.eDirection)];
        if (v > o.fEnd)
            m *= o.fValue;
        else if (v > o.fStart)
            m *= 1 + (v - o.fStart) * (o.fValue - 1) / o.fLength;
    }
    return m_fnWallThickness(TY3Vector<float>(x, y, z)) * m;
}

float CImplicitPatternAccurate::fEvaluateTPMSFunctionValue(float, float, float,
                                                           const ITPMSFunction& oFunction,
                                                           const TY3Vector<float>& vecPhase,
                                                           float fRelativeIsovalue) const
{
    // The isovalue is relative to the function's own range, scaled by its maximum on the positive
    // side and its minimum on the negative side. With a maximum of 3, an isovalue of 0.5 selects
    // the level 1.5. Kinds with different ranges can thus share one setting across a transition.
    const float fBound = fRelativeIsovalue > 0 ? oFunction.fMaxValue() : oFunction.fMinValue();
    return oFunction.fValueAt(vecPhase.x, vecPhase.y, vecPhase.z) - std::fabs(fRelativeIsovalue) * fBound;
}

// Stores a closure over this object, so it is valid only while the object stays alive and in
// place. Settings are read at each call, but the choice between the single and the blended form is
// made here from the number of functions, so adding a kind requires preparing again.
void CImplicitPatternAccurate::CreateTPMSFunctionEvaluator()
{
    auto fnPrologue =
        [this](float x, float y, float z, std::array<float, 3>& c, float& t, TY3Vector<float>& phi)
    {
        c = oConvertCoordinate(x, y, z);
        t = fComputeFinalIsovalue(c[0], c[1], c[2]);
        // A coordinate modulated along its own axis counts its phase from the first modulation's
        // start. Subtracting the phase at the origin makes the pattern begin there with phase 0
        // whatever the modulations are.
        phi = vecComputePhase(x, y, z) - m_vecPhaseAtOrigin;
    };
    if (m_apoFunctions.size() == 1)
    {
        m_fnEvaluator = [this, fnPrologue](float x, float y, float z)
        {
            std::array<float, 3> c;
            float t;
            TY3Vector<float> phi;
            fnPrologue(x, y, z, c, t, phi);
            return fEvaluateTPMSFunctionValue(x, y, z, *m_apoFunctions[0], phi, t);
        };
        return;
    }
    m_fnEvaluator = [this, fnPrologue](float x, float y, float z)
    {
        std::array<float, 3> c;
        float t;
        TY3Vector<float> phi;
        fnPrologue(x, y, z, c, t, phi);
        const float u = c[size_t(m_eTransitionDirection)];
        // With functions A, B, C and intervals 10 to 20 and 30 to 40, position 5 gives A, 15 an
        // equal mix of A and B, 25 gives B, 35 mixes B and C, and 50 falls through to C after the
        // loop. An interval of zero length switches at once and never reaches the division.
        for (size_t i = 0; i < m_aoIntervals.size(); ++i)
        {
            const STransitionInterval& o = m_aoIntervals[i];
            if (o.fStart > u)
                return fEvaluateTPMSFunctionValue(x, y, z, *m_apoFunctions[i], phi, t);
            if (o.fEnd > u)
            {
                const float w = (u - o.fStart) / o.fLength;
                return (1 - w) * fEvaluateTPMSFunctionValue(x, y, z, *m_apoFunctions[i], phi, t) +
                       w * fEvaluateTPMSFunctionValue(x, y, z, *m_apoFunctions[i + 1], phi, t);
            }
        }
        return fEvaluateTPMSFunctionValue(x, y, z, *m_apoFunctions.back(), phi, t);
    };
}

float CImplicitPatternAccurate::fComputeUnsignedDistanceToSurface(float x, float y, float z) const
{
    const std::function<float(float, float, float)>& E = m_fnEvaluator;
    const float f0 = E(x, y, z);
    const double dAbs = std::fabs(double(f0));
    // Close enough to count as on the surface; this also spares the six further evaluations.
    if (dAbs < 0.0001)
        return 0;
    // The factors 100 below are 1 / h, written out: 0.5 * 100 for the central differences and 100
    // * 100 for the second ones. Changing the step means changing them too.
    const double h = 0.01;
    const float xp = float(x + h), xm = float(x - h), yp = float(y + h), ym = float(y - h), zp = float(z + h),
                zm = float(z - h);
    const double ex1 = E(xp, y, z), ex0 = E(xm, y, z);
    const double ey1 = E(x, yp, z), ey0 = E(x, ym, z);
    const double ez1 = E(x, y, zp), ez0 = E(x, y, zm);
    const double g =
        0.5 * 100.0 *
        std::sqrt((ex1 - ex0) * (ex1 - ex0) + (ey1 - ey0) * (ey1 - ey0) + (ez1 - ez0) * (ez1 - ez0));
    if (g > 1e-12)
        return float(dAbs / g);
    // A stationary point: the Hessian's curvature decides.
    const double dxx = ex1 + ex0 - 2 * double(f0), dyy = ey1 + ey0 - 2 * double(f0),
                 dzz = ez1 + ez0 - 2 * double(f0);
    // The second differences are left unscaled here, the mixed ones with their factor of a
    // quarter; the common division by h squared happens in n.
    const float dxy = 0.25f * (E(xp, yp, z) - E(xp, ym, z) - E(xm, yp, z) + E(xm, ym, z));
    const float dyz = 0.25f * (E(x, yp, zp) - E(x, yp, zm) - E(x, ym, zp) + E(x, ym, zm));
    const float dxz = 0.25f * (E(xp, y, zp) - E(xp, y, zm) - E(xm, y, zp) + E(xm, y, zm));
    // n is half the Frobenius norm of the Hessian, and the distance d solves |f0| = g * d + n * d
    // * d. With g at 0, a value of 0.5 and n of 2 this gives 0.5.
    const double n = 100.0 * 100.0 *
                     std::sqrt(0.25 * (dxx * dxx + dyy * dyy + dzz * dzz) +
                               0.5 * (double(dxy) * dxy + double(dyz) * dyz + double(dxz) * dxz));
    if (n > 0.0001)
        return float(std::sqrt(g * g / (4 * n * n) + dAbs / n) - g / (2 * n));
    // The function is flat here, so no surface can be estimated; tEvaluate turns the infinity into
    // density 0.
    return std::numeric_limits<float>::infinity();
}

TDensity CImplicitPatternAccurate::tEvaluate(float x, float y, float z) const
{
    // The point is moved into the local frame once; both the distance and the layout coordinates
    // for the thickness derive from the moved point.
    const TY3Vector<float> p = m_oLocalOrientation.matGetLocalOrientation() * TY3Vector<float>(x, y, z);
    const float d = fComputeUnsignedDistanceToSurface(p.x, p.y, p.z);
    if (std::isinf(d))
        return 0;
    const std::array<float, 3> c = oConvertCoordinate(p.x, p.y, p.z);
    const float w = fComputeFinalWallThickness(c[0], c[1], c[2]);
    // Distance to the wall's face rather than to its middle surface: negative inside the wall,
    // positive outside, since the thickness is split evenly between both sides.
    const float fDelta = d - 0.5f * w;
    // Density falls linearly with fDelta. One voxel diagonal outside the face only the rounding
    // term 0.5 is left, which the cast cuts to 0.
    const double dValue =
        (double(m_oVoxelSize.m_fVoxelDiagonal) - double(fDelta)) * m_oVoxelSize.m_dDensityPerUnit + 0.5;
    // Written as a negation so that NaN also ends here. Converting NaN or a value beyond the range
    // to an integer is undefined, hence this test and the upper clamp before the cast.
    if (!(dValue > 0))
        return 0;
    return dValue >= 65535.0 ? 65535 : (TDensity)dValue;
}

void CImplicitPatternAccurate::EvaluateGrain(const TY3IntVector<int>& vecOrigin, float fVoxelEdge,
                                             const TDensity* ptSource, TDensity tSourceConstant,
                                             TDensity* ptOut) const
{
    // The qualified call binds tEvaluate statically, so there is no virtual dispatch per voxel.
    EvaluateGrainPointwise(vecOrigin, fVoxelEdge, ptSource, tSourceConstant, ptOut,
                           [this](float x, float y, float z)
                           { return CImplicitPatternAccurate::tEvaluate(x, y, z); });
}

// Generation --------------------------------------------------------------------------------

bool CImplicitPatternAccurate::bPrepareCellSizeModulations()
{
    // Modulations whose factor or position is an angle cannot keep a continuous phase.
    bool bDropped = false;
    // Clears the stored settings themselves, so dropped modulations do not return when the layout
    // is later set back to cartesian.
    auto fnDrop = [&bDropped](std::vector<SCellSizeModulationProperties>& a)
    {
        bDropped = bDropped || !a.empty();
        a.clear();
    };
    auto& mapX = m_amapCellSizeModulations[0];
    auto& mapY = m_amapCellSizeModulations[1];
    auto& mapZ = m_amapCellSizeModulations[2];
    if (m_eCoordinateSystem == ECoordinateSystem::Cylindrical)
    {
        // In the cylindrical layout coordinate 1 is the angle: everything that scales it goes, as
        // does anything positioned along it. Radius and height may still modulate themselves and
        // each other.
        for (auto& [e, a] : mapY)
            fnDrop(a);
        fnDrop(mapX[EDirection::Y]);
        fnDrop(mapZ[EDirection::Y]);
    }
    else if (m_eCoordinateSystem == ECoordinateSystem::Spherical)
    {
        // In the spherical layout coordinates 1 and 2 are both angles, which leaves only the
        // radius modulated along itself.
        for (auto& [e, a] : mapY)
            fnDrop(a);
        for (auto& [e, a] : mapZ)
            fnDrop(a);
        fnDrop(mapX[EDirection::Y]);
        fnDrop(mapX[EDirection::Z]);
    }
    // Empty lists add nothing: keep the maps as they were (an empty map means none).
    for (auto& map : m_amapCellSizeModulations)
        for (auto it = map.begin(); it != map.end();)
            it = it->second.empty() ? map.erase(it) : std::next(it);
    if (bDropped)
        YReportWarning(
            YTr("Implicit Pattern Modulation: Modulations involving angles cannot be done. Ignoring "
                "these modulations."));
    for (auto& map : m_amapCellSizeModulations)
        for (auto& [e, a] : map)
            std::stable_sort(a.begin(), a.end(),
                             [](const SCellSizeModulationProperties& l,
                                const SCellSizeModulationProperties& r) { return l.fStart < r.fStart; });
    // Only lists along their own axis are checked, because only they are integrated piece by
    // piece. Touching is allowed here: 0 to 10 followed by 10 to 20 passes, while 8 to 20 after 0
    // to 10 is refused.
    for (int i = 0; i < 3; ++i)
    {
        const auto it = m_amapCellSizeModulations[size_t(i)].find(EDirection(i));
        if (it == m_amapCellSizeModulations[size_t(i)].end())
            continue;
        for (size_t k = 1; k < it->second.size(); ++k)
            if (it->second[k].fStart < it->second[k - 1].fEnd)
            {
                YSetError(YTr("Implicit Pattern Modulation: There are overlapping cell size modulations that "
                              "cannot be handled."));
                return false;
            }
    }
    // Must follow the dropping, sorting and overlap check, because vecComputePhase reads the same
    // lists and would otherwise give an origin that does not match the later samples.
    m_vecPhaseAtOrigin = vecComputePhase(0, 0, 0);
    return true;
}

bool CImplicitPatternAccurate::bPrepareForEvaluation()
{
    if (m_apoFunctions.empty())
    {
        YSetError(YTr("ImplicitPatternAccurate: No TPMS pattern has been added."));
        return false;
    }
    // The evaluator can be created before the modulations are prepared because it reads the lists
    // and the origin phase only when called.
    CreateTPMSFunctionEvaluator();
    return bPrepareCellSizeModulations();
}

bool CImplicitPatternAccurate::bProcessDensity(CDensityField& oOutput)
{
    const CDensityField& oInput = *m_poField;
    SImplicitPatternContext oContext;
    oContext.poPattern = this;
    // The generator samples at its own field's voxel size.
    oContext.fVoxelEdge = m_oVoxelSize.m_fVoxelSize;
    return CImplicitVoxelizer::bEvaluateField(oInput, oOutput, oContext);
}

// Returns an empty pointer when a check or step fails. The tests for a pattern and a field come
// first, so a call that cannot succeed leaves the modulations untouched.
std::shared_ptr<CDensityField> CImplicitPatternAccurate::oGenerateDensityField()
{
    if (m_apoFunctions.empty())
    {
        YSetError(YTr("ImplicitPatternAccurate: No TPMS pattern has been added."));
        return {};
    }
    if (!m_poField)
    {
        YSetError(YTr("ImplicitPatternAccurate: No density field was given."));
        return {};
    }
    if (!bPrepareForEvaluation())
        return {};
    std::shared_ptr<CDensityField> poOutput;
    try
    {
        // The output covers the input's data window, and both the field and the sampling step in
        // bProcessDensity use m_oVoxelSize, which was fixed at construction.
        poOutput = std::make_shared<CDensityField>(m_poField->oDataWindow(), m_oVoxelSize);
        if (!bProcessDensity(*poOutput))
            return {};
        // The result replaces the field just filled, and the test after the try block covers an
        // empty one. Only running out of memory is caught here; other exceptions pass to the
        // caller.
        poOutput = poOutput->poFixedGradientsCopy();
    }
    catch (const std::bad_alloc&)
    {
        YSetError(YTr("Implicit Pattern: Out of memory"));
        return {};
    }
    if (!poOutput)
        return {};
    poOutput->Simplify(nullptr, false);
    return poOutput;
}

} // namespace Kv
