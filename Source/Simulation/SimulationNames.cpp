/*
 * Holds the constant tables that turn analysis types and result fields into text, plus one lookup
 * that copes with a missing key. The three field tables share the same twelve keys, so a field
 * found in one is found in the others; a new displayable field needs an entry in each.
 */
#include "Simulation/SimulationNames.h"

namespace Kv::Simulation
{
using quenta::io::AnalysisType;
using quenta::io::Field;

const std::map<AnalysisType, std::string> AnalysisTypeNames{
    {AnalysisType::INVALID, "invalid"},         {AnalysisType::LINEAR_ELASTIC, "linear_elastic"},
    {AnalysisType::EIGENVALUE, "eigenvalue"},   {AnalysisType::MAGNETO_STATIC, "magneto_static"},
    {AnalysisType::THERMAL, "thermal"},         {AnalysisType::ELECTRICAL, "electrical"},
};

// Fields 4 (magnetic flux), 9 (unprojected stress) and 12 (electric field) are not displayed and
// have no entry.
const std::map<Field, std::string> FieldDisplayNames{
    {Field::INVALID, "unknown field"},
    {Field::TEMPERATURE, "Temperature"},
    {Field::HEAT_FLUX, "Heat flux"},
    {Field::DISPLACEMENT, "Displacement"},
    {Field::DISPLACEMENT_MAGNITUDE, "Displacement magnitude"},
    {Field::MAGNETIC_POTENTIAL, "Magnetic potential"},
    {Field::STRAIN, "Strain"},
    {Field::STRESS, "Stress"},
    {Field::VON_MISES, "von Mises Stress"},
    {Field::MAGNETIC_FIELD, "Magnetic field"},
    {Field::ELECTRIC_POTENTIAL, "Electric potential"},
    {Field::CURRENT_DENSITY, "Current density"},
};

namespace
{
// These lists must stay above FieldComponentNames: objects in one file are initialised in the
// order of their definition, and that map copies them while it is built. A scalar has one empty
// name, so the list's length still equals the number of components.
const std::vector<std::string> s_aScalar{""};
const std::vector<std::string> s_aVector{"x", "y", "z"};
// The mixed components in the order xy, yz, xz.
const std::vector<std::string> s_aTensor{"xx", "yy", "zz", "xy", "yz", "xz"};
} // namespace

// A name's place in its list is its component number: for STRESS, 0 is "xx" and 3 is "xy".
const std::map<Field, std::vector<std::string>> FieldComponentNames{
    {Field::INVALID, s_aScalar},
    {Field::TEMPERATURE, s_aScalar},
    {Field::HEAT_FLUX, s_aVector},
    {Field::DISPLACEMENT, s_aVector},
    {Field::DISPLACEMENT_MAGNITUDE, s_aScalar},
    {Field::MAGNETIC_POTENTIAL, s_aVector},
    {Field::STRAIN, s_aTensor},
    {Field::STRESS, s_aTensor},
    {Field::VON_MISES, s_aScalar},
    {Field::MAGNETIC_FIELD, s_aVector},
    {Field::ELECTRIC_POTENTIAL, s_aScalar},
    {Field::CURRENT_DENSITY, s_aVector},
};

// Lengths are in millimetres throughout, which fits MPa, as 1 MPa is 1 N/mm^2.
const std::map<Field, std::string> FieldUnits{
    {Field::INVALID, ""},
    {Field::TEMPERATURE, "[K]"},
    {Field::HEAT_FLUX, "[W/mm^2]"},
    {Field::DISPLACEMENT, "[mm]"},
    {Field::DISPLACEMENT_MAGNITUDE, "[mm]"},
    {Field::MAGNETIC_POTENTIAL, "[V*s/mm]"},
    {Field::STRAIN, "[-]"},
    {Field::STRESS, "[MPa]"},
    {Field::VON_MISES, "[MPa]"},
    {Field::MAGNETIC_FIELD, "[A/mm]"},
    {Field::ELECTRIC_POTENTIAL, "[V]"},
    {Field::CURRENT_DENSITY, "[A/mm^2]"},
};

std::string strAnalysisTypeName(AnalysisType eType)
{
    // INVALID has an entry and gives "invalid", so the empty text means a missing key, such as a
    // number cast to the enumeration.
    auto it = AnalysisTypeNames.find(eType);
    return it == AnalysisTypeNames.end() ? std::string() : it->second;
}
} // namespace Kv::Simulation
