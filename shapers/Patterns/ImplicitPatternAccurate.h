#pragma once

// The distance-accurate implicit pattern generator: walls of a given thickness around level
// sets of triply periodic surfaces, the distance to the level set estimated from central
// differences of the function (with a quadratic fallback at stationary points). Patterns are
// laid out in a local frame (rotated and moved), in cartesian, cylindrical or spherical
// coordinates, with cell-size modulations per axis that keep the phase continuous,
// isovalue transitions, wall thickness modulations, an isovalue relative to each kind's
// value range, and isovalue and wall thickness given as callbacks of the position.
//
// Kinds, coordinate systems and directions arriving as plain integers are refused where
// they enter, with an error text; the modulation and transition adders throw
// std::invalid_argument on refusal as on their other errors.

#include "DensityField/VoxelSize.h"
#include "Math/AxisAlignedBox.h"
#include "Math/Matrix44.h"
#include "Math/Vector3.h"
#include "Patterns/ImplicitPatternCommon.h"
#include "Patterns/TPMSFunctions.h"
#include "VoxelDrawing/ImplicitPattern.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace Kv
{

class CDensityField;
class CDensityInstance;

class CImplicitPatternAccurate : public IImplicitPattern
{
public:
    using ETPMSPattern = ImplicitPatternCommon::ETPMSPattern;
    using ECoordinateSystem = ImplicitPatternCommon::ECoordinateSystem;
    using EDirection = ImplicitPatternCommon::EDirection;
    using ITPMSFunction = TPMSFunctions::ITPMSFunction;
    // A callback of the (converted local) position; called on pool threads at once.
    using FPositionFunction = float (*)(TY3Vector<float>);

    struct STransitionInterval
    {
        float fStart = 0, fEnd = 0, fLength = 0;
    };
    struct SCellSizeModulationProperties
    {
        float fValue = 0, fStart = 0, fEnd = 0, fLength = 0;
    };
    struct SWallThicknessModulationProperties
    {
        EDirection eDirection = EDirection::X;
        float fValue = 0, fStart = 0, fEnd = 0, fLength = 0;
    };

    // Isovalue ramps along one direction, sorted by start, never overlapping.
    class CIsovalueTransitionProperties
    {
    public:
        struct SProperties
        {
            float fValue = 0, fStart = 0, fEnd = 0, fLength = 0;
        };
        // Throws std::invalid_argument (after setting the error text) for an end not above
        // the start, a second direction, or an overlap; the record of an overlap stays.
        void AddTransition(EDirection eDirection, float fValue, float fStart, float fEnd);
        float fGetValue(float fBase, const std::array<float, 3>& c) const;
        const std::vector<SProperties>& aGetTransitions() const { return m_aoTransitions; }

    private:
        std::vector<SProperties> m_aoTransitions;
        std::optional<EDirection> m_oDirection;
    };

    // The local frame of the generator: region box, coordinate system, optional origin,
    // rotation angles (degrees about X, Y, Z) and whether to move to the default origin (the
    // box minimum, or its centre for cylindrical and spherical layouts). The world-to-local
    // matrix is built once per change and cached: generation threads read it for every voxel.
    class CImplicitPatternAccurateLocalOrientation
    {
    public:
        explicit CImplicitPatternAccurateLocalOrientation(const TYAxisAlignedBox<float>& oBox);
        void SetCoordinateSystem(ECoordinateSystem eSystem);
        void SetOrientation(const TY3Vector<float>& vecAngles, const TY3Vector<float>& vecOrigin,
                            bool bMoveToDefaultOrigin);
        TY3Vector<float> vecGetDefaultOrigin() const;
        TY44Matrix<float> matGetLocalOrientation() const;

    private:
        TYAxisAlignedBox<float> m_oBox;
        ECoordinateSystem m_eSystem = ECoordinateSystem::Cartesian;
        std::optional<TY3Vector<float>> m_oOrigin;
        TY3Vector<float> m_vecAngles{0, 0, 0};
        bool m_bMoveToDefaultOrigin = true;
        // Guards building the matrix; the flag is read without it (release on store,
        // acquire on load), so a reader that sees it set sees the whole matrix.
        mutable std::mutex m_oLock;
        mutable std::atomic<bool> m_bCacheValid{false};
        mutable TY44Matrix<float> m_matCached;
    };

    explicit CImplicitPatternAccurate(const std::shared_ptr<CDensityInstance>& poInstance);
    ~CImplicitPatternAccurate() override;

    static std::unique_ptr<ITPMSFunction> oTPMSFunctionFromEnum(ETPMSPattern ePattern);

    void AddTPMS(ETPMSPattern ePattern);
    void AddTPMS(ETPMSPattern ePattern, float fStart, float fEnd);
    void AddCellSizeXModulation(EDirection eDirection, float fValue, float fStart, float fEnd);
    void AddCellSizeYModulation(EDirection eDirection, float fValue, float fStart, float fEnd);
    void AddCellSizeZModulation(EDirection eDirection, float fValue, float fStart, float fEnd);
    void AddIsovalueTransition(EDirection eDirection, float fValue, float fStart, float fEnd);
    void AddWallThicknessModulation(const SWallThicknessModulationProperties& oModulation);
    void SetCellSize(const TY3Vector<float>& vecCellSize);
    void SetTransitionDirection(const EDirection& eDirection);
    void SetCoordinateSystem(ECoordinateSystem eSystem, EDirection eAxis);
    void SetIsovalue(float fIsovalue);
    void SetIsovalue(FPositionFunction pfnIsovalue);
    void SetWallThickness(float fThickness);
    void SetWallThickness(FPositionFunction pfnThickness);
    void SetLocalOrientation(const TY3Vector<float>& vecAngles, const TY3Vector<float>& vecOrigin,
                             bool bMoveToDefaultOrigin);

    // A new field over the field's window; empty after reporting an error.
    std::shared_ptr<CDensityField> oGenerateDensityField();

    // Evaluation, valid once a generation has built the evaluator (or after
    // bPrepareForEvaluation): positions are converted local positions (isovalue, wall
    // thickness) or local positions (distance).
    float fComputeFinalIsovalue(float x, float y, float z) const;
    float fComputeFinalWallThickness(float x, float y, float z) const;
    float fComputeUnsignedDistanceToSurface(float x, float y, float z) const;
    float fEvaluateTPMSFunctionValue(float x, float y, float z, const ITPMSFunction& oFunction,
                                     const TY3Vector<float>& vecPhase, float fRelativeIsovalue) const;
    TY44Matrix<float> matGetWorldToLocalMatrix() const
    {
        return m_oLocalOrientation.matGetLocalOrientation();
    }
    // The phase of a local position, before the phase at the origin is taken off.
    TY3Vector<float> vecComputePhase(float x, float y, float z) const;
    // Builds the evaluator and prepares the modulations, as a generation does first.
    bool bPrepareForEvaluation();

    // The density at a world position in units.
    TDensity tEvaluate(float x, float y, float z) const override;
    // A grain point by point without a virtual call per voxel.
    void EvaluateGrain(const TY3IntVector<int>& vecOrigin, float fVoxelEdge, const TDensity* ptSource,
                       TDensity tSourceConstant, TDensity* ptOut) const override;

private:
    std::array<float, 3> oConvertCoordinate(float x, float y, float z) const;
    static std::tuple<float, float, float> oConvertToCylindrical(float x, float y, float z, EDirection eAxis);
    static std::tuple<float, float, float> oConvertToSpherical(float x, float y, float z, EDirection eAxis);
    bool bPrepareCellSizeModulations();
    void CreateTPMSFunctionEvaluator();
    void AddCellSizeModulation(int iAxis, EDirection eDirection, float fValue, float fStart, float fEnd);
    bool bProcessDensity(CDensityField& oOutput);

    std::shared_ptr<CDensityField> m_poField;
    CVoxelSize m_oVoxelSize;
    CImplicitPatternAccurateLocalOrientation m_oLocalOrientation;
    std::function<float(TY3Vector<float>)> m_fnWallThickness;
    std::vector<SWallThicknessModulationProperties> m_aoWallThicknessModulations;
    std::function<float(TY3Vector<float>)> m_fnIsovalue;
    CIsovalueTransitionProperties m_oIsovalueTransitions;
    std::array<float, 3> m_aCellSize{5, 5, 5};
    TY3Vector<float> m_vecPhaseAtOrigin{0, 0, 0};
    std::array<std::map<EDirection, std::vector<SCellSizeModulationProperties>>, 3> m_amapCellSizeModulations;
    std::vector<std::unique_ptr<ITPMSFunction>> m_apoFunctions;
    std::vector<STransitionInterval> m_aoIntervals;
    EDirection m_eTransitionDirection = EDirection::X;
    std::function<float(float, float, float)> m_fnEvaluator;
    ECoordinateSystem m_eCoordinateSystem = ECoordinateSystem::Cartesian;
    EDirection m_eAxisDirection = EDirection::X;
};

} // namespace Kv
