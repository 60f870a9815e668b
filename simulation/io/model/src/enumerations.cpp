/*
 * Maps enumerations to and from their JSON text by one table per type. The conversions at the end
 * pick a table and pass it to one of two shared templates, which search it from the front. The
 * first row doubles as the fallback in both directions, and in these tables it pairs the invalid
 * enumerator with null. Bad text therefore raises no error here; it comes out as the invalid
 * value, which later code has to check for.
 */
#include "quenta/io/enumerations.h"

#include "quenta/io/solver_records.h"

#include <utility>
#include <vector>

namespace quenta::io
{
namespace
{

// The text is held as JSON rather than as a string, so that a row can also stand for null.
template <typename E> using Table = std::vector<std::pair<E, nlohmann::json>>;

// Compares whole JSON values, so case and type matter: "thermal" gives THERMAL, but "Thermal", 3
// and null all end at the first row and give INVALID.
template <typename E> void read_by_table(const Table<E>& table, const nlohmann::json& j, E& value)
{
    for (const auto& [enumerator, text] : table)
    {
        if (text == j)
        {
            value = enumerator;
            return;
        }
    }
    // Needs a table with at least one row, as front() of an empty vector is undefined.
    value = table.front().first;
}

// An enumerator without a row is written as the first row's text, here null. A new enumerator
// therefore needs a row in its table, or its value is lost on writing without an error.
template <typename E> void write_by_table(const Table<E>& table, nlohmann::json& j, E value)
{
    for (const auto& [enumerator, text] : table)
    {
        if (enumerator == value)
        {
            j = text;
            return;
        }
    }
    j = table.front().second;
}

const Table<AnalysisType>& analysis_types()
{
    // Built on the first call and kept, so the table does not depend on the order in which global
    // objects are initialised. The other tables work the same way.
    static const Table<AnalysisType> table{
        {AnalysisType::INVALID, nullptr},
        {AnalysisType::LINEAR_ELASTIC, "linear_elastic"},
        {AnalysisType::MAGNETO_STATIC, "magneto_static"},
        {AnalysisType::THERMAL, "thermal"},
        {AnalysisType::ELECTRICAL, "electrical"},
        {AnalysisType::EIGENVALUE, "eigenvalue"},
    };
    return table;
}

const Table<BoundaryConditionFace>& faces()
{
    // The invalid row has to stay in front; moving it would turn unknown text into a real face.
    static const Table<BoundaryConditionFace> table{
        {BoundaryConditionFace::INVALID, nullptr}, {BoundaryConditionFace::LEFT, "left"},
        {BoundaryConditionFace::RIGHT, "right"},   {BoundaryConditionFace::FRONT, "front"},
        {BoundaryConditionFace::BACK, "back"},     {BoundaryConditionFace::BOTTOM, "bottom"},
        {BoundaryConditionFace::TOP, "top"},
    };
    return table;
}

const Table<PardisoSolver::CoreMode>& core_modes()
{
    static const Table<PardisoSolver::CoreMode> table{
        {PardisoSolver::CoreMode::Invalid, nullptr},
        {PardisoSolver::CoreMode::MemoryOnly, "memory_only"},
        {PardisoSolver::CoreMode::MemoryDiskHybrid, "memory_disk_hybrid"},
        {PardisoSolver::CoreMode::DiskMostly, "disk_mostly"},
    };
    return table;
}

const Table<DefaultParameterGroup>& parameter_groups()
{
    // None and Invalid differ: the text "none" gives None, while unknown text gives Invalid. The
    // model reader also uses None when the key is absent.
    static const Table<DefaultParameterGroup> table{
        {DefaultParameterGroup::Invalid, nullptr},
        {DefaultParameterGroup::None, "none"},
        {DefaultParameterGroup::KvDesign, "KvDesign"},
    };
    return table;
}

const Table<Field>& fields()
{
    // Each text appears once. With a duplicate text, reading would stop at the earlier row and the
    // later enumerator could not be read back.
    static const Table<Field> table{
        {Field::INVALID, nullptr},
        {Field::TEMPERATURE, "temperature"},
        {Field::HEAT_FLUX, "heat_flux"},
        {Field::DISPLACEMENT, "displacement"},
        {Field::DISPLACEMENT_MAGNITUDE, "displacement_magnitude"},
        {Field::MAGNETIC_POTENTIAL, "magnetic_potential"},
        {Field::MAGNETIC_FLUX, "magnetic_flux"},
        {Field::MAGNETIC_FIELD, "magnetic_field"},
        {Field::STRAIN, "strain"},
        {Field::STRESS, "stress"},
        {Field::VON_MISES, "von_mises"},
        {Field::ELECTRIC_POTENTIAL, "electric_potential"},
        {Field::ELECTRIC_FIELD, "electric_field"},
        {Field::CURRENT_DENSITY, "current_density"},
        {Field::UNPROJECTED_STRESS, "unprojected_stress"},
    };
    return table;
}

const Table<MultiPhysicsType>& multiphysics_types()
{
    // With a single valid row, any text other than "multiphysics" reads as INVALID.
    static const Table<MultiPhysicsType> table{
        {MultiPhysicsType::INVALID, nullptr},
        {MultiPhysicsType::MULTIPHYSICS, "multiphysics"},
    };
    return table;
}

} // namespace

void from_json(const nlohmann::json& j, AnalysisType& value)
{
    read_by_table(analysis_types(), j, value);
}

void to_json(nlohmann::json& j, AnalysisType value)
{
    write_by_table(analysis_types(), j, value);
}

void from_json(const nlohmann::json& j, BoundaryConditionFace& value)
{
    read_by_table(faces(), j, value);
}

void to_json(nlohmann::json& j, BoundaryConditionFace value)
{
    write_by_table(faces(), j, value);
}

void from_json(const nlohmann::json& j, PardisoSolver::CoreMode& value)
{
    read_by_table(core_modes(), j, value);
}

void to_json(nlohmann::json& j, PardisoSolver::CoreMode value)
{
    write_by_table(core_modes(), j, value);
}

// Unknown group names become Invalid without an error; since the model reader compares with
// KvDesign, they switch no preset on.
void from_json(const nlohmann::json& j, DefaultParameterGroup& value)
{
    read_by_table(parameter_groups(), j, value);
}

void from_json(const nlohmann::json& j, Field& value)
{
    read_by_table(fields(), j, value);
}

void to_json(nlohmann::json& j, Field value)
{
    write_by_table(fields(), j, value);
}

void from_json(const nlohmann::json& j, MultiPhysicsType& value)
{
    read_by_table(multiphysics_types(), j, value);
}

void to_json(nlohmann::json& j, MultiPhysicsType value)
{
    write_by_table(multiphysics_types(), j, value);
}

} // namespace quenta::io
