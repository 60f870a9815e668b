/*
 * Keeps one boundary condition as a record of three parts: where it acts, on which component, and
 * what it prescribes. Each setter replaces one part and leaves the others, so they can be called
 * one after another. Some combinations of a formula with a location are refused, and the check
 * looks at what the record holds at that moment, so the order of calls matters. A refused call
 * sets the error text and leaves the record unchanged. Density fields are converted by an adaptor,
 * which is kept beside the record.
 */
#include "Simulation/SimulationBoundaryCondition.h"

#include "Runtime/Error.h"
#include "Simulation/SimulationGuard.h"
#include "quenta/util/stl.h"

namespace Kv
{
namespace
{
using namespace quenta::io;

const char* const s_szNeumannMessage = "Assigning space-dependent values to Neumann-type boundary conditions are only "
                                       "allowed in combination with STL files.";
// The force-per-volume setter has always reported it without the blank.
const char* const s_szNeumannMessageForce = "Assigning space-dependent values to Neumann-type boundary "
                                            "conditionsare only allowed in combination with STL files.";

// The numbers are positions in the definition variant. Adding or reordering kinds there means
// adapting this list, and the compiler will not point it out.
bool bIsNeumannKind(std::size_t nKind)
{
    return nKind == 4 || nKind == 5 || nKind == 6 || nKind == 7 || nKind == 9 || nKind == 10;
}

// The value of any kind but the pressure density, whose value is a plain number.
const number_or_formula* poValueOf(const BoundaryConditionDefinition& oDefinition)
{
    // The pointer leads into the caller's definition and is valid only until that definition is
    // assigned again.
    return std::visit(
        [](const auto& oKind) -> const number_or_formula*
        {
            using TKind = std::decay_t<decltype(oKind)>;
            if constexpr (std::is_same_v<TKind, PressureDensity>)
                return nullptr;
            else if constexpr (std::is_same_v<TKind, ElasticSupportDefinition>)
                return &oKind.value;
            else
            {
                // Works for kinds with exactly one member, whatever its name. Elastic support has
                // a stiffness as well and therefore needs its own branch above.
                const auto& [value] = oKind;
                return &value;
            }
        },
        oDefinition);
}
} // namespace

CSimulationBoundaryCondition::CSimulationBoundaryCondition()
{
    // A new condition holds the left face at zero displacement in component 0, so every part has a
    // value before the first setter runs.
    m_oRecord.geometry = BoundaryConditionFace::LEFT;
    m_oRecord.component = 0;
    m_oRecord.definition = FixedDisplacement{0.0};
}

// True only for a Neumann kind whose value is a formula. A total force of 5 is not restricted,
// while a total force given as text is.
bool CSimulationBoundaryCondition::bIsRestricted() const
{
    const number_or_formula* poValue = poValueOf(m_oRecord.definition);
    return bIsNeumannKind(m_oRecord.definition.index()) && poValue &&
           std::holds_alternative<std::string>(*poValue);
}

// Common path of the formula setters for Neumann kinds. The location is tested before the
// assignment, so a refusal keeps the previous kind and value. The message is a parameter because
// one setter reports a different spelling.
template <typename TKind>
void CSimulationBoundaryCondition::SetNeumannFormula(const std::string& strFormula, const char* szMessage)
{
    if (std::holds_alternative<Denfield>(m_oRecord.geometry))
    {
        YSetError(szMessage);
        return;
    }
    m_oRecord.definition = TKind{strFormula};
}

// Assigning a kind discards the previous one with its value, since the variant holds one at a
// time. Setters that take a number do so without looking at the location.
void CSimulationBoundaryCondition::SetFixedDisplacement(double d) { m_oRecord.definition = FixedDisplacement{d}; }
void CSimulationBoundaryCondition::SetFixedDisplacement(const std::string& str)
{
    m_oRecord.definition = FixedDisplacement{str};
}
void CSimulationBoundaryCondition::SetFixedTemperature(double d) { m_oRecord.definition = FixedTemperature{d}; }
void CSimulationBoundaryCondition::SetFixedTemperature(const std::string& str)
{
    m_oRecord.definition = FixedTemperature{str};
}
void CSimulationBoundaryCondition::SetFixedMagneticPotential(double d)
{
    m_oRecord.definition = FixedMagneticPotential{d};
}
void CSimulationBoundaryCondition::SetFixedMagneticPotential(const std::string& str)
{
    m_oRecord.definition = FixedMagneticPotential{str};
}
void CSimulationBoundaryCondition::SetFixedElectricPotential(double d)
{
    m_oRecord.definition = ElectricPotential{d};
}
void CSimulationBoundaryCondition::SetFixedElectricPotential(const std::string& str)
{
    m_oRecord.definition = ElectricPotential{str};
}
void CSimulationBoundaryCondition::SetForcePerUnitVolume(double d) { m_oRecord.definition = ForcePerUnitVolume{d}; }
void CSimulationBoundaryCondition::SetForcePerUnitVolume(const std::string& str)
{
    SetNeumannFormula<ForcePerUnitVolume>(str, s_szNeumannMessageForce);
}
void CSimulationBoundaryCondition::SetTotalForce(double d) { m_oRecord.definition = TotalForce{d}; }
void CSimulationBoundaryCondition::SetTotalForce(const std::string& str)
{
    SetNeumannFormula<TotalForce>(str, s_szNeumannMessage);
}
void CSimulationBoundaryCondition::SetNormalFluxPerUnitArea(double d)
{
    m_oRecord.definition = NormalFluxPerUnitArea{d};
}
void CSimulationBoundaryCondition::SetNormalFluxPerUnitArea(const std::string& str)
{
    SetNeumannFormula<NormalFluxPerUnitArea>(str, s_szNeumannMessage);
}
void CSimulationBoundaryCondition::SetTotalNormalFlux(double d) { m_oRecord.definition = TotalNormalFlux{d}; }
void CSimulationBoundaryCondition::SetTotalNormalFlux(const std::string& str)
{
    SetNeumannFormula<TotalNormalFlux>(str, s_szNeumannMessage);
}
void CSimulationBoundaryCondition::SetTotalNormalCurrent(double d) { m_oRecord.definition = TotalNormalCurrent{d}; }
void CSimulationBoundaryCondition::SetTotalNormalCurrent(const std::string& str)
{
    SetNeumannFormula<TotalNormalCurrent>(str, s_szNeumannMessage);
}
void CSimulationBoundaryCondition::SetNormalCurrentDensity(double d)
{
    m_oRecord.definition = NormalCurrentDensity{d};
}
void CSimulationBoundaryCondition::SetNormalCurrentDensity(const std::string& str)
{
    SetNeumannFormula<NormalCurrentDensity>(str, s_szNeumannMessage);
}
// Value and stiffness are replaced together; neither can be changed alone.
void CSimulationBoundaryCondition::SetElasticSupport(double dValue, double dStiffness)
{
    m_oRecord.definition = ElasticSupportDefinition{dValue, dStiffness};
}
void CSimulationBoundaryCondition::SetElasticSupport(const std::string& strFormula, double dStiffness)
{
    m_oRecord.definition = ElasticSupportDefinition{strFormula, dStiffness};
}
// Has no formula form, because this kind stores a plain number.
void CSimulationBoundaryCondition::SetPressureDensity(double d) { m_oRecord.definition = PressureDensity{d}; }

void CSimulationBoundaryCondition::SetOnFace(BoundaryConditionFace eFace)
{
    m_oRecord.geometry = eFace;
}

void CSimulationBoundaryCondition::SetOnGeometry(const std::string& strPath)
{
    // The simulation reads a surface file as STL by the same (case-insensitive) test.
    if (bIsRestricted() && !quenta::util::is_stl(strPath))
    {
        YSetError(s_szNeumannMessage);
        return;
    }
    m_oRecord.geometry = strPath;
}

// Gives the condition a density field as its location. A restricted condition is refused before
// the field is looked at, so with a null field as well, the formula message is the one reported.
void CSimulationBoundaryCondition::SetOnDensityField(const std::shared_ptr<CDensityInstance>& poInstance)
{
    if (bIsRestricted())
    {
        YSetError(s_szNeumannMessage);
        return;
    }
    if (!poInstance)
    {
        YSetError("Cannot set density field on boundary condition: field is null");
        return;
    }
    auto poAdaptor = std::make_shared<DensityFieldAdaptor>(poInstance);
    Denfield oField;
    // The result goes into a local first. If the conversion fails, both the old location and the
    // old adaptor remain.
    if (!Simulation::bGuarded([&] { oField = poAdaptor->create_quenta_denfield(Simulation::strNewId()); }))
    {
        YSetError("Cannot set density field on boundary condition: field is null");
        return;
    }
    // Adaptor and location change together, once nothing can be refused any more.
    m_poLocationAdaptor = std::move(poAdaptor);
    m_oRecord.geometry = std::move(oField);
}

void CSimulationBoundaryCondition::SetOnExternalRegionSurface(const TY3Vector<double>& vecSeed)
{
    // The empty second part means that no extra boundary limits the region found from the seed
    // point.
    m_oRecord.geometry = ExternalRegionSurface{{vecSeed.x, vecSeed.y, vecSeed.z}, std::nullopt};
}

void CSimulationBoundaryCondition::SetOnExternalRegionSurface(const TY3Vector<double>& vecSeed,
                                                              const std::shared_ptr<CDensityInstance>& poInstance)
{
    if (!poInstance)
    {
        YSetError("Cannot set density field on boundary condition: field is null");
        return;
    }
    auto poAdaptor = std::make_shared<DensityFieldAdaptor>(poInstance);
    Denfield oField;
    if (!Simulation::bGuarded([&] { oField = poAdaptor->create_quenta_denfield(Simulation::strNewId()); }))
    {
        YSetError("Cannot set density field on boundary condition: field is null");
        return;
    }
    // Uses a member of its own, so the adaptor of a location set by SetOnDensityField is not
    // replaced. The field is here a part of the region's description, not the location itself.
    m_poExtraBoundaryAdaptor = std::move(poAdaptor);
    m_oRecord.geometry =
        ExternalRegionSurface{{vecSeed.x, vecSeed.y, vecSeed.z}, GeometryReference(std::move(oField))};
}

void CSimulationBoundaryCondition::SetComponent(int iComponent)
{
    // The record keeps one byte: a larger or negative component would silently become another.
    if (iComponent < 0 || iComponent > 255)
    {
        YSetError("SetComponent: the component id must be between 0 and 255");
        return;
    }
    m_oRecord.component = std::uint8_t(iComponent);
}

BoundaryConditionType CSimulationBoundaryCondition::eGetType() const
{
    // The enumeration must list the kinds in the order of the variant, because the position is
    // cast directly.
    return BoundaryConditionType(int(m_oRecord.definition.index()));
}
} // namespace Kv
