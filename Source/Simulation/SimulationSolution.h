#pragma once

// The engine's handle on one solved analysis, possibly empty: point values, ranges, domain
// integrals, kinematic points, solution files and VTK output. Every query runs guarded and
// reports failures (error report or log, a neutral result); nothing throws to the caller.

#include "Math/Vector3.h"
#include "quenta/io/enumerations.h"
#include "quenta/io/rigid_body_element.h"
#include "quenta/io/solution.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Kv
{
class CDensityInstance;
class CGeometryInstance;

class CKinematicPointSolution
{
public:
    explicit CKinematicPointSolution(std::unique_ptr<quenta::io::AbsRigidBodyElement<3>> poElement)
        : m_poElement(std::move(poElement))
    {
    }
    // (0, 0, 0), reported, when the element cannot answer (an unknown name).
    TY3Vector<double> vecDisplacement() const;
    TY3Vector<double> vecRotation() const;

private:
    std::unique_ptr<quenta::io::AbsRigidBodyElement<3>> m_poElement;
};

class CSimulationSolution
{
public:
    CSimulationSolution() = default;
    explicit CSimulationSolution(std::shared_ptr<quenta::io::AbsSolution<3>> poSolution)
        : m_poSolution(std::move(poSolution))
    {
    }
    virtual ~CSimulationSolution() = default;

    bool bIsValid() const { return m_poSolution != nullptr; }
    const std::shared_ptr<quenta::io::AbsSolution<3>>& poSolution() const { return m_poSolution; }

    // The component's value at a point; 0, reported, on failure.
    float fEvaluate(quenta::io::Field eField, int iComponent, const TY3Vector<float>& vecPoint) const;
    // One value per point; empty (logged) without a solution or when evaluating fails.
    std::vector<float> aEvaluate(quenta::io::Field eField, int iComponent,
                                 const std::vector<TY3Vector<float>>& avecPoints) const;
    float fMinValue(quenta::io::Field eField, int iComponent) const;
    float fMaxValue(quenta::io::Field eField, int iComponent) const;
    // (smallest, largest); (0, 0), logged, on failure.
    std::pair<double, double> eval_minmax(quenta::io::Field eField, int iComponent) const;
    float fComputeDomainIntegral(quenta::io::Field eField, int iComponent) const;
    // The kinematic point of that name; null, reported, without a solution.
    std::shared_ptr<CKinematicPointSolution> oKinematicPoint(const std::string& strName) const;
    void ToFile(const std::string& strPath) const;
    // The fields on the surface of the STL file, written as the result files named by the output.
    void WriteToVTK(std::string strStlPath, std::string strOutput,
                    const std::vector<quenta::io::Field>& aeFields) const;
    // The fields on the analysis domain.
    void WriteToVTK(std::string strOutput, const std::vector<quenta::io::Field>& aeFields) const;

    // Colours the density instance's inside voxels with the component (a new colour field that
    // the instance then shares) and returns the range the colours span; nothing, reported, when
    // nothing was attached. Voxels outside the solution's grid show no value.
    std::optional<std::pair<double, double>>
    AttachColorField(quenta::io::Field eField, int iComponent,
                     const std::shared_ptr<CDensityInstance>& poInstance) const;
    // The same, then the instance becomes the project's main result and the colour bar shows the
    // range.
    void DisplayResult(quenta::io::Field eField, int iComponent,
                       const std::shared_ptr<CDensityInstance>& poInstance) const;
    // Colours the triangles of an assembly instance: 255 preview meshes, one per colour, and the
    // colour bar. False, logged, on any failure.
    bool bDisplayResult(quenta::io::Field eField, const std::shared_ptr<CGeometryInstance>& poGeometry) const;
    bool bDisplayResult(quenta::io::Field eField, int iComponent,
                        const std::shared_ptr<CGeometryInstance>& poGeometry) const;

private:
    std::shared_ptr<quenta::io::AbsSolution<3>> m_poSolution;
};

namespace Simulation
{
template <typename T>
std::vector<std::array<T, 3>> to_point3_vector(const std::vector<TY3Vector<float>>& avecPoints)
{
    std::vector<std::array<T, 3>> aPoints;
    aPoints.reserve(avecPoints.size());
    for (const auto& vec : avecPoints)
        aPoints.push_back({T(vec.x), T(vec.y), T(vec.z)});
    return aPoints;
}
} // namespace Simulation
} // namespace Kv
