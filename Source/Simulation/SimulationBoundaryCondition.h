#pragma once

// One boundary condition: where it applies (a face of the domain box, a surface file, a density
// field or the outer surface of a region) and what it prescribes (twelve kinds, each a number or
// a formula). Kind and location are set in any order; the setters keep one rule across both: a
// Neumann-type condition with a formula is never placed on a density field, and on a surface file
// only on an STL file.

#include "Math/Vector3.h"
#include "Simulation/DensityFieldAdaptor.h"
#include "quenta/io/boundary_condition.h"
#include "quenta/io/record_kinds.h"

#include <memory>
#include <string>

namespace Kv
{
class CSimulationBoundaryCondition
{
public:
    // On face left, component 0, a fixed displacement of 0.0.
    CSimulationBoundaryCondition();
    explicit CSimulationBoundaryCondition(const quenta::io::BoundaryCondition& oRecord) : m_oRecord(oRecord) {}
    CSimulationBoundaryCondition(const CSimulationBoundaryCondition&) = default;

    void SetFixedDisplacement(double d);
    void SetFixedDisplacement(const std::string& strFormula);
    void SetFixedTemperature(double d);
    void SetFixedTemperature(const std::string& strFormula);
    void SetFixedMagneticPotential(double d);
    void SetFixedMagneticPotential(const std::string& strFormula);
    void SetFixedElectricPotential(double d);
    void SetFixedElectricPotential(const std::string& strFormula);
    void SetForcePerUnitVolume(double d);
    void SetForcePerUnitVolume(const std::string& strFormula);
    void SetTotalForce(double d);
    void SetTotalForce(const std::string& strFormula);
    void SetNormalFluxPerUnitArea(double d);
    void SetNormalFluxPerUnitArea(const std::string& strFormula);
    void SetTotalNormalFlux(double d);
    void SetTotalNormalFlux(const std::string& strFormula);
    void SetTotalNormalCurrent(double d);
    void SetTotalNormalCurrent(const std::string& strFormula);
    void SetNormalCurrentDensity(double d);
    void SetNormalCurrentDensity(const std::string& strFormula);
    void SetElasticSupport(double dValue, double dStiffness);
    void SetElasticSupport(const std::string& strFormula, double dStiffness);
    void SetPressureDensity(double d);

    void SetOnFace(quenta::io::BoundaryConditionFace eFace);
    void SetOnGeometry(const std::string& strPath);
    void SetOnDensityField(const std::shared_ptr<CDensityInstance>& poInstance);
    void SetOnExternalRegionSurface(const TY3Vector<double>& vecSeed);
    void SetOnExternalRegionSurface(const TY3Vector<double>& vecSeed,
                                    const std::shared_ptr<CDensityInstance>& poInstance);

    // Components 0 to 255; anything else is reported and changes nothing.
    void SetComponent(int iComponent);
    int iGetComponent() const { return m_oRecord.component; }
    quenta::io::BoundaryConditionType eGetType() const;

    const quenta::io::BoundaryCondition& oRecord() const { return m_oRecord; }

private:
    // Whether the value is a formula of a Neumann-type kind.
    bool bIsRestricted() const;
    // The text overload of a Neumann-type kind: refused on a density field.
    template <typename TKind> void SetNeumannFormula(const std::string& strFormula, const char* szMessage);

    quenta::io::BoundaryCondition m_oRecord;
    std::shared_ptr<DensityFieldAdaptor> m_poLocationAdaptor;
    std::shared_ptr<DensityFieldAdaptor> m_poExtraBoundaryAdaptor;
};
} // namespace Kv
