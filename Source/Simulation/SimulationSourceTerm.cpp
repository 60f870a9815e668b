/*
 * Collects a kind, a value, a component and a density field through independent setters and packs
 * them into one source-term value on request. The setters may run in any order, and a later
 * successful call replaces what an earlier one stored. When packing, only the kind is checked;
 * whether a field was set is a separate question, answered by bHasDensityField.
 */
#include "Simulation/SimulationSourceTerm.h"

#include "Runtime/Error.h"
#include "Simulation/DensityFieldAdaptor.h"
#include "Simulation/SimulationGuard.h"

namespace Kv
{
void CSimulationSourceTerm::SetCurrentDensity(double d)
{
    m_eType = quenta::io::SourceTermType::CURRENT_DENSITY;
    m_oValue = d;
}

void CSimulationSourceTerm::SetCurrentDensity(const std::string& strFormula)
{
    // Number and formula share m_oValue, so the last call of either overload wins.
    m_eType = quenta::io::SourceTermType::CURRENT_DENSITY;
    m_oValue = strFormula;
}

void CSimulationSourceTerm::SetComponent(int iComponent)
{
    if (iComponent > 255)
    {
        YSetError("SetComponent: the component id must be less than 255");
        return;
    }
    // A negative component would be kept as its low byte (-1 as 255, "unset").
    if (iComponent < 0)
    {
        YSetError("SetComponent: the component id must not be negative");
        return;
    }
    m_nComponent = std::uint8_t(iComponent);
}

void CSimulationSourceTerm::SetOnDensityField(const std::shared_ptr<CDensityInstance>& poInstance)
{
    if (!poInstance)
    {
        YSetError("Cannot set density field on source term: field is null");
        return;
    }
    // Built in a local first, so a failed conversion leaves a field set earlier in place.
    quenta::io::Denfield oField;
    if (!Simulation::bGuarded(
            [&] { oField = DensityFieldAdaptor(poInstance).create_quenta_denfield(Simulation::strNewId()); }))
    {
        YSetError("Cannot set density field on source term: field is null");
        return;
    }
    m_oField = std::move(oField);
}

bool CSimulationSourceTerm::bHasDensityField() const
{
    return !m_oField.id.empty();
}

quenta::io::SourceTerms CSimulationSourceTerm::oCreateSourceTerms() const
{
    using namespace quenta::io;
    if (m_eType != SourceTermType::CURRENT_DENSITY)
    {
        YSetError("Internal error: cannot create source term with unknown type");
        return SourceTerms(std::in_place_index<0>, ConstantSource(std::array<double, 3>{0.0, 0.0, 0.0}));
    }
    CurrentDensity oTerm;
    oTerm.geometry = m_oField;
    oTerm.component = m_nComponent;
    oTerm.value = m_oValue;
    // The alternative is picked by position: index 2 takes the list of current densities, index 0
    // above the uniform source.
    return SourceTerms(std::in_place_index<2>, std::vector<CurrentDensity>{std::move(oTerm)});
}
} // namespace Kv
