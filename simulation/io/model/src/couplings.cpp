/*
 * Converts couplings and RBE2 definitions to and from JSON. An RBE2 is kept as six directions,
 * where indices 0 to 2 are displacements and 3 to 5 rotations. Each direction is prescribed, on a
 * spring or free, and its entry in dof_values holds the prescribed value in the first case and the
 * load in the other two. Reading therefore merges four JSON triples (displacement, force,
 * rotation, moment) into these slots, and writing splits them again by looking at dof_constrained.
 */
#include "quenta/io/couplings.h"

#include "quenta/util/logging.h"
#include "quenta/util/tolerance.h"

#include <string>

namespace quenta::io
{
namespace
{

using Directions = std::array<FreeOrConstrained, 3>;

// Default for a missing "displacement" or "rotation" key: no entry holds a constraint, so the
// three directions are read as plain loads.
const Directions all_free{};

} // namespace

std::string get_id(const Rbe2Definition& rbe2)
{
    return rbe2.id;
}

void from_json(const nlohmann::json& j, CouplingDefinition& coupling)
{
    coupling.domain_1 = j.at("domain_1").get<std::string>();
    coupling.domain_2 = j.at("domain_2").get<std::string>();
    coupling.interface_path = j.at("interface_path").get<std::string>();
    // Cleared first, so that reading into a used object does not append to its old list; without a
    // "fields" key the list stays empty.
    coupling.fields.clear();
    if (j.contains("fields"))
    {
        const nlohmann::json& fields = j.at("fields");
        if (!fields.is_array())
        {
            // The library's type error for a value that is no list.
            (void)fields.get<std::vector<nlohmann::json>>();
        }
        // Read in place, so that a refused field is named by its place in the document.
        for (const nlohmann::json& field : fields)
        {
            coupling.fields.push_back(read_component(field));
        }
    }
}

void to_json(nlohmann::json& j, const CouplingDefinition& coupling)
{
    j = nlohmann::json::object();
    j["domain_1"] = coupling.domain_1;
    j["domain_2"] = coupling.domain_2;
    j["interface_path"] = coupling.interface_path;
    j["fields"] = coupling.fields;
}

// Handles one rotation that carries a constraint; the caller deals with free ones. Index i runs
// from 0 to 2 and is shifted by 3, so i = 1 fills slot 4, while the error message still names
// direction 1.
void apply_rbe2_rotation(Rbe2Definition& rbe2, std::size_t i, const DofConstraint& rotation,
                         const std::array<double, 3>& moment)
{
    if (const auto* value = std::get_if<double>(&rotation.value))
    {
        rbe2.dof_constrained[3 + i] = true;
        rbe2.dof_values[3 + i] = *value;
        // A prescribed rotation leaves no slot for a moment. One within the tolerance of zero
        // passes and is dropped, a larger one is an error.
        if (!util::is_zero(moment[i], util::default_eps<double>()))
        {
            util::assertion_failed(
                "util::is_zero( moment[i] )",
                "prescibed rotation and moment cannot be specified for the same direction " +
                    std::to_string(i));
        }
        return;
    }
    rbe2.dof_constrained[3 + i] = false;
    // With a spring the slot holds the moment, because a spring and a load may act in the same
    // direction.
    rbe2.dof_values[3 + i] = moment[i];
    rbe2.dof_elastic_constraints[3 + i] = std::get<ElasticSupportDefinition>(rotation.value);
}

void from_json(const nlohmann::json& j, Rbe2Definition& rbe2)
{
    using Triple = std::array<double, 3>;
    // Location and interface_path are required and throw when missing; the other keys fall back to
    // a default only when absent, so a present value of the wrong type still throws.
    rbe2.location = j.at("location").get<Triple>();
    rbe2.domain = j.value("domain", std::string());
    rbe2.interface_path = j.at("interface_path").get<std::string>();
    rbe2.id = j.value("id", std::string());
    rbe2.coordinate_system = j.value("coordinate_system", identity_coordinate_system());
    // The object's own current value is the fallback, so a missing key leaves the method as it
    // was.
    rbe2.constrain_method = j.value("constrain_method", rbe2.constrain_method);

    const auto displacement = j.value("displacement", all_free);
    const auto force = j.value("force", Triple{0.0, 0.0, 0.0});
    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto& constraint = displacement[i].constraint;
        // Null both for a free direction and for a spring; the two are told apart further down by
        // looking at the constraint itself.
        const auto* prescribed = constraint ? std::get_if<double>(&constraint->value) : nullptr;
        if (prescribed != nullptr)
        {
            rbe2.dof_constrained[i] = true;
            rbe2.dof_values[i] = *prescribed;
            if (!util::is_zero(force[i], util::default_eps<double>()))
            {
                util::assertion_failed(
                    "util::is_zero( force[i] )",
                    "prescribed displacement and force cannot be specified for the same direction " +
                        std::to_string(i));
            }
            continue;
        }
        rbe2.dof_constrained[i] = false;
        // Free and spring directions both store the force. For displacement {0.1, free, free} and
        // force {0, 5, 0}, slot 0 is constrained with 0.1 and slot 1 is unconstrained with 5.
        rbe2.dof_values[i] = force[i];
        if (constraint)
        {
            rbe2.dof_elastic_constraints[i] = std::get<ElasticSupportDefinition>(constraint->value);
        }
    }

    const auto rotation = j.value("rotation", all_free);
    const auto moment = j.value("moment", Triple{0.0, 0.0, 0.0});
    for (std::size_t i = 0; i < 3; ++i)
    {
        if (rotation[i].constraint)
        {
            apply_rbe2_rotation(rbe2, i, *rotation[i].constraint, moment);
        }
        else
        {
            rbe2.dof_constrained[3 + i] = false;
            rbe2.dof_values[3 + i] = moment[i];
        }
    }
}

void to_json(nlohmann::json& j, const Rbe2Definition& rbe2)
{
    j = nlohmann::json::object();
    j["location"] = rbe2.location;
    j["domain"] = rbe2.domain;
    j["interface_path"] = rbe2.interface_path;
    j["id"] = rbe2.id;
    j["coordinate_system"] = rbe2.coordinate_system;
    j["constrain_method"] = rbe2.constrain_method;
    // Per direction: the prescribed value, else the spring, else free; the loads of prescribed
    // directions are zero.
    std::array<FreeOrConstrained, 6> directions;
    // Starts at zero because the loop skips prescribed directions. With slot 4 prescribed as 0.1,
    // rotation[1] is written as 0.1 and moment[1] as 0, which passes the zero check on reading.
    std::array<double, 6> loads{};
    for (std::size_t d = 0; d < 6; ++d)
    {
        if (rbe2.dof_constrained[d])
        {
            directions[d].constraint = DofConstraint{rbe2.dof_values[d]};
            continue;
        }
        loads[d] = rbe2.dof_values[d];
        if (rbe2.dof_elastic_constraints[d])
        {
            directions[d].constraint = DofConstraint{*rbe2.dof_elastic_constraints[d]};
        }
    }
    j["displacement"] = std::array<FreeOrConstrained, 3>{directions[0], directions[1], directions[2]};
    j["rotation"] = std::array<FreeOrConstrained, 3>{directions[3], directions[4], directions[5]};
    j["force"] = std::array<double, 3>{loads[0], loads[1], loads[2]};
    j["moment"] = std::array<double, 3>{loads[3], loads[4], loads[5]};
}

} // namespace quenta::io
