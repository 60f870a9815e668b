/*
 * Turns plain coefficients into one alternative of the material variant and reads the kind back
 * from the variant's index. Each setter assigns a complete new definition, so the last call wins.
 * The numbers are stored as given, without a range check.
 */
#include "Simulation/SimulationMaterial.h"

#include "Simulation/SimulationGuard.h"

namespace Kv
{
void CSimulationMaterial::SetLinearElastic(double dE, double dNu, double dRho)
{
    m_oMaterial = quenta::io::LinearElasticDefinition{dE, dNu, dRho, std::nullopt};
}

void CSimulationMaterial::SetHeatConduction(double dKappa)
{
    m_oMaterial = quenta::io::HeatConductionDefinition{dKappa, 1.0, std::nullopt};
}

void CSimulationMaterial::SetHeatConduction(double dKappa, double dRho)
{
    // The call still takes effect after the log line: dRho is stored where the one-argument
    // overload puts 1.0.
    Simulation::LogSimulation("The function SetHeatConduction(double dKappa, double dRho) is deprecated. Consider "
                              "using SetHeatConduction(double dKappa) instead");
    m_oMaterial = quenta::io::HeatConductionDefinition{dKappa, dRho, std::nullopt};
}

void CSimulationMaterial::SetMagnetoStatic(double dMu)
{
    m_oMaterial = quenta::io::MagnetoStaticDefinition{dMu, 1.0, std::nullopt};
}

void CSimulationMaterial::SetSteadyCurrent(double dConductivity)
{
    m_oMaterial = quenta::io::SteadyCurrentDefinition{dConductivity, 1.0, std::nullopt};
}

quenta::io::MaterialType CSimulationMaterial::eGetType() const
{
    // The cases follow the order of the variant's alternatives, so reordering those would change
    // the answers. Index 0 takes the default branch.
    switch (m_oMaterial.index())
    {
    case 1:
        return quenta::io::MaterialType::HEAT_CONDUCTION;
    case 2:
        return quenta::io::MaterialType::MAGNETO_STATIC;
    case 3:
        return quenta::io::MaterialType::STEADY_CURRENT;
    default:
        return quenta::io::MaterialType::LINEAR_ELASTIC;
    }
}
} // namespace Kv
