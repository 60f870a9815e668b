#pragma once

// The fast implicit pattern generator: fills the solid of a density instance with walls
// around the level sets of one or more triply periodic surfaces, with transitions between
// kinds along a direction, period grading, wall thickness modulation and cartesian,
// cylindrical or spherical layout. The distance to the wall is estimated from the function
// value and the mean wave number; the density ramp spans one voxel diagonal of the project's
// voxel size. The output holds min(pattern, input) at every voxel.
//
// Values that arrive as plain integers from apps (kinds, coordinate systems, directions)
// and settings that would divide by zero are refused where they enter, with an error text,
// and leave the generator unchanged.

#include "Math/Vector3.h"
#include "Patterns/ImplicitPatternCommon.h"
#include "VoxelDrawing/ImplicitPattern.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Kv
{

class CDensityField;
class CDensityInstance;

class CImplicitPattern : public IImplicitPattern
{
public:
    using ETPMSPattern = ImplicitPatternCommon::ETPMSPattern;
    using ECoordinateSystem = ImplicitPatternCommon::ECoordinateSystem;
    using EDirection = ImplicitPatternCommon::EDirection;

    // A factor reached at the end of a ramp between two relative positions along a
    // direction (0 at the low end of the region, 1 at the high end).
    struct SGradingProperties
    {
        EDirection eDirection = EDirection::X;
        float fValue = 0;
        float fStart = 0;
        float fEnd = 0;
    };
    struct STransitionInterval
    {
        float fStart = 0;
        float fEnd = 0;
    };

    // The value of one kind at a point in units, in the layout of the generation.
    class CPatternEvaluator
    {
    public:
        float operator()(const std::array<float, 3>& p) const;

        std::array<float, 3> m_aMin{}, m_aMax{}, m_aK{};
        ECoordinateSystem m_eSystem = ECoordinateSystem::Cartesian;
        EDirection m_eAxis = EDirection::X;
        float (*m_pfnFunction)(float, float, float) = nullptr;
        std::optional<SGradingProperties> m_oGrading;
    };

    explicit CImplicitPattern(const std::shared_ptr<CDensityInstance>& poInstance);
    ~CImplicitPattern() override;

    void AddTPMS(ETPMSPattern ePattern);
    void AddTPMS(ETPMSPattern ePattern, float fStartRelative, float fEndRelative);
    void SetCellSize(const TY3Vector<float>& vecCellSize);
    // Not available: always throws std::logic_error.
    void SetConformal(const std::vector<TY3Vector<float>>& avecCurve);
    void SetCoordinateSystem(ECoordinateSystem eSystem, EDirection eAxis);
    void SetGrading(const SGradingProperties& oGrading);
    void SetModulation(const SGradingProperties& oGrading);
    void SetIsovalue(float fIsovalue);
    void SetSize(const TY3Vector<float>& vecMin, const TY3Vector<float>& vecMax);
    void SetTransitionDirection(const EDirection& eDirection);
    void SetWallThickness(float fThickness);
    void SetWallThicknessModulation(const SGradingProperties& oModulation);

    ETPMSPattern eGetPatternType(unsigned nIndex) const;
    EDirection eGetTransitionDirection() const { return m_eTransitionDirection; }
    float fGetIsovalue() const { return m_fIsovalue; }
    float fGetWallThickness() const { return m_fWallThickness; }
    SGradingProperties oGetGrading() const;
    const std::optional<SGradingProperties>& oGetModulation() const { return m_oGrading; }
    const std::optional<SGradingProperties>& oGetWallThicknessModulation() const
    {
        return m_oWallThicknessModulation;
    }
    std::pair<TY3Vector<float>, TY3Vector<float>> oGetSize() const;
    const std::vector<ETPMSPattern>& oGetTPMSPatterns() const { return m_aePatterns; }
    const std::vector<STransitionInterval>& oGetTransitionIntervals() const { return m_aoIntervals; }
    const TY3Vector<float>& vecGetCellSize() const { return m_vecCellSize; }

    // A new field over the instance's data window; empty after reporting an error.
    std::shared_ptr<CDensityField> oGenerateDensityField();

    // The pattern density at a point in units; valid after a preparation (every generation
    // prepares first). Pure: called on many threads at once.
    TDensity tEvaluate(float x, float y, float z) const override;
    // A grain as a whole (see IImplicitPattern): over cartesian coordinates from per-axis
    // tables of its terms (per-plane ones for the two phases a grading couples to its
    // direction), the same values bit for bit; cylindrical and spherical layouts point by
    // point without a virtual call.
    void EvaluateGrain(const TY3IntVector<int>& vecOrigin, float fVoxelEdge, const TDensity* ptSource,
                       TDensity tSourceConstant, TDensity* ptOut) const override;

    // Rebuilds the derived state; throws std::runtime_error without a pattern or instance.
    void Prepare();

private:
    // The relative position along a direction (the cylinder axis always Z).
    float fRelativePosition(const std::array<float, 3>& p, EDirection eDirection) const;
    float fWallThicknessAt(const std::array<float, 3>& p) const;
    // The weight of kind i at the relative position u along the transition direction.
    float fTransitionWeight(size_t i, float u) const;
    bool bRunBrickPass();
    // The steps of a cartesian grain (ImplicitPattern.cpp): the per-axis and per-plane
    // tables, one kind's values, the level-set values and wall factors of all kinds (false
    // when a kind has no values there), and the densities from them (with the wall terms).
    struct SGrainRun;
    void FillGrainTables(SGrainRun& r, const TY3IntVector<int>& vecOrigin, float fVoxelEdge) const;
    bool bGrainKind(SGrainRun& r, size_t nKind) const;
    bool bGrainLevels(SGrainRun& r) const;
    void WriteGrainDensities(SGrainRun& r, const TDensity* ptSource, TDensity tSourceConstant,
                             TDensity* ptOut) const;
    // The density of a level-set value g (less the isovalue) for a wall factor h and wall
    // thickness t.
    TDensity tDensityOf(float g, float h, float t) const;

    std::array<float, 3> m_aMin{}, m_aMax{};
    TY3Vector<float> m_vecCellSize{5, 5, 5};
    float m_fWallThickness = 0.5f;
    float m_fIsovalue = 0;
    std::vector<ETPMSPattern> m_aePatterns;
    EDirection m_eTransitionDirection = EDirection::X;
    std::vector<STransitionInterval> m_aoIntervals;
    std::optional<SGradingProperties> m_oGrading;
    std::optional<SGradingProperties> m_oWallThicknessModulation;
    ECoordinateSystem m_eCoordinateSystem = ECoordinateSystem::Cartesian;
    EDirection m_eAxisDirection = EDirection::X;
    std::shared_ptr<CDensityInstance> m_poInstance;

    // Derived by Prepare.
    std::shared_ptr<CDensityField> m_poOutput;
    bool m_bFailed = false;
    std::vector<CPatternEvaluator> m_aoEvaluators;
    std::vector<float> m_afWallFactors;
    std::array<float, 3> m_aK{};
    float m_fMeanWaveNumber = 0;
    // The voxel diagonal of the project's voxel size and 32767.5 over it.
    double m_dDiagonal = 0;
    double m_dDensityPerUnit = 0;
    float m_fVoxelEdge = 0;
};

// The period grading of one direction, in place on the scaled phase aS (see the
// generator's algorithm notes in ImplicitPattern.cpp).
void ApplyGradingOnPeriod(std::array<float, 3>& aS, const std::array<float, 3>& aK,
                          const std::array<float, 3>& aQ, float fValue, float fStart, float fEnd,
                          const TY3Vector<float>& vecMin, const TY3Vector<float>& vecMax,
                          const ImplicitPatternCommon::EDirection& eDirection);

} // namespace Kv
