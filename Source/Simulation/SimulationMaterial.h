#pragma once

// The material of a simulation domain: one of four kinds, each with its main coefficient and a
// density. Every setter replaces the kind and drops a formula held before.

#include "quenta/io/materials.h"
#include "quenta/io/record_kinds.h"

namespace Kv
{
class CSimulationMaterial
{
public:
    // Linear elastic with all numbers 0.
    CSimulationMaterial() = default;
    explicit CSimulationMaterial(const quenta::io::Material& oMaterial) : m_oMaterial(oMaterial) {}

    void SetLinearElastic(double dE, double dNu, double dRho);
    // Density 1.0.
    void SetHeatConduction(double dKappa);
    // Kept for older apps; logs that it is deprecated.
    void SetHeatConduction(double dKappa, double dRho);
    void SetMagnetoStatic(double dMu);
    void SetSteadyCurrent(double dConductivity);

    quenta::io::MaterialType eGetType() const;
    const quenta::io::Material& oRecord() const { return m_oMaterial; }

private:
    quenta::io::Material m_oMaterial;
};
} // namespace Kv
