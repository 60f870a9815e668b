#include "quenta/io/domain_voxelization.h"
#include "quenta/io/geometry_reference.h"
#include "quenta/io/model.h"
#include "quenta/io/model_checks.h"
#include "quenta/io/named_location_map.h"
#include "quenta/io/standard_boundary_condition.h"
#include "quenta/util/array_math.h"
#include "quenta/util/logging.h"
#include "quenta/util/subgrid.h"
#include "quenta/util/text.h"
#include "quenta/util/tolerance.h"

#include <algorithm>
#include <cmath>

namespace quenta::io
{
namespace
{

constexpr double zero_tolerance = util::default_eps<double>();

bool is_zero_axis(const std::array<double, 3>& axis)
{
    return util::is_zero(util::norm2(axis), zero_tolerance);
}

// Only a constant zero load counts as nothing; a non-finite constant is never "zero", although
// the tolerant test counts infinity as zero.
bool is_insignificant(const BoundaryCondition& condition, const Material& material)
{
    const StandardBoundaryCondition standard =
        make_standard_boundary_condition(condition.definition, material, 1.0, [] { return 1.0; });
    const auto* neumann = std::get_if<NeumannValue>(&standard);
    if (neumann == nullptr)
    {
        return false;
    }
    const auto* number = std::get_if<double>(&neumann->value_per_unit_volume);
    return number != nullptr && std::isfinite(*number) && util::is_zero(*number, zero_tolerance);
}

} // namespace

template <std::size_t D> std::array<std::uint64_t, D> get_default_num_elements(const Model& model)
{
    if (model.discretization.n_elements.has_value())
    {
        return *model.discretization.n_elements;
    }
    if (model.domains.empty())
    {
        util::assertion_failed("not model.domains.empty()",
                               "cannot compute the default number of elements without any domain");
    }
    const util::AxisAlignedBox<3, double> box = bounding_box<3>(model.domains);
    const std::optional<fcm::GridGeometry<3>> grid = find_fixed_grid<3>(model.domains);
    if (!grid.has_value())
    {
        util::assertion_failed("optional_fixed_grid",
                               "n_elements must be specified when simulating non-voxelized domains");
    }
    const util::AxisAlignedBox<3, double> padded = util::pad_fixed_grid<3>(box, *grid);
    const std::array<double, 3> h = grid->cell_size();
    std::array<std::uint64_t, D> counts{};
    for (std::size_t d = 0; d < D; ++d)
    {
        // The padded box holds whole voxels: round their count first, so that 100 voxels of 0.1
        // are 100 and not 100.00000000000001 (which would give one element too many).
        const double voxels = std::round((padded.max_vertex()[d] - padded.min_vertex()[d]) / h[d]);
        const auto n_voxels = static_cast<double>(model.discretization.n_voxels[d]);
        counts[d] = static_cast<std::uint64_t>(std::ceil(voxels / n_voxels));
    }
    return counts;
}

template std::array<std::uint64_t, 3> get_default_num_elements<3>(const Model&);

void complete_coordinate_system(CoordinateSystem& axes)
{
    if (is_zero_axis(axes.axis_2))
    {
        axes.axis_2 = util::cross(axes.axis_0, axes.axis_1);
    }
    else if (is_zero_axis(axes.axis_1))
    {
        axes.axis_1 = util::cross(axes.axis_2, axes.axis_0);
    }
    else if (is_zero_axis(axes.axis_0))
    {
        axes.axis_0 = util::cross(axes.axis_1, axes.axis_2);
    }
    std::array<std::array<double, 3>*, 3> all{&axes.axis_0, &axes.axis_1, &axes.axis_2};
    const char* conditions[] = {"not is_zero( axes.axis_0 )", "not is_zero( axes.axis_1 )",
                                "not is_zero( axes.axis_2 )"};
    const char* names[] = {"axis_0 ", "axis_1 ", "axis_2 "};
    for (std::size_t k = 0; k < 3; ++k)
    {
        if (is_zero_axis(*all[k]))
        {
            util::assertion_failed(conditions[k], names[k] + util::to_log_str(*all[k]) + " is zero");
        }
    }
    for (auto* axis : all)
    {
        *axis = util::normalize(*axis);
    }
    const auto dot = [&](std::size_t j, std::size_t k)
    {
        double sum = 0.0;
        for (std::size_t c = 0; c < 3; ++c)
        {
            sum += (*all[j])[c] * (*all[k])[c];
        }
        return sum;
    };
    const char* unit_conditions[] = {"util::equal( test( 0, 0 ), 1., 1e-9 )",
                                     "util::equal( test( 1, 1 ), 1., 1e-9 )",
                                     "util::equal( test( 2, 2 ), 1., 1e-9 )"};
    for (std::size_t k = 0; k < 3; ++k)
    {
        if (!util::equal(dot(k, k), 1.0, 1e-9))
        {
            util::assertion_warning(unit_conditions[k],
                                    names[k] + util::to_log_str(*all[k]) + " is not normalized");
        }
    }
    if (!(util::is_zero(dot(0, 1), 1e-5) && util::is_zero(dot(0, 2), 1e-5) && util::is_zero(dot(1, 2), 1e-5)))
    {
        util::assertion_warning(
            "util::is_zero( test( 0, 1 ), 1e-5 ) and util::is_zero( test( 0, 2 ), 1e-5 ) and "
            "util::is_zero( test( 1, 2 ), 1e-5 )",
            "axes are not orthogonal");
    }
    util::user_log().info("using kinematic-point coordinate system{},  {},  {}.",
                          util::to_log_str(axes.axis_0), util::to_log_str(axes.axis_1),
                          util::to_log_str(axes.axis_2));
}

void complete_coordinate_system(const Model&, CoordinateSystem& axes)
{
    complete_coordinate_system(axes);
}

void set_rbe2_defaults(const Model& model, Rbe2Definition& rbe2)
{
    if (rbe2.id.empty())
    {
        rbe2.id = rbe2.interface_path;
    }
    if (rbe2.domain.empty())
    {
        if (model.domains.size() != 1)
        {
            util::assertion_failed("model.domains.size() == 1",
                                   "Domain is not specified in rbe2 kinematic point");
        }
        rbe2.domain = get_id(model.domains.front().geometry);
    }
    complete_coordinate_system(model, rbe2.coordinate_system);
}

void complete_rbe2_definitions(Model& model)
{
    for (Rbe2Definition& rbe2 : model.rbe2)
    {
        set_rbe2_defaults(model, rbe2);
    }
}

template <>
std::size_t set_defaults<BoundaryCondition>(const Model& model, std::vector<BoundaryCondition>& records)
{
    if (records.empty())
    {
        return 0;
    }
    const Material& material = model.domains.at(0).material;
    const auto kept = std::stable_partition(records.begin(), records.end(),
                                            [&](const BoundaryCondition& condition)
                                            { return !is_insignificant(condition, material); });
    const auto removed = static_cast<std::size_t>(std::distance(kept, records.end()));
    records.erase(kept, records.end());
    return removed;
}

std::size_t remove_insignificant_conditions(Model& model)
{
    std::vector<BoundaryCondition> conditions = model.boundary_conditions;
    const std::size_t removed = set_defaults<BoundaryCondition>(model, conditions);
    model.boundary_conditions = std::move(conditions);
    if (removed > 0)
    {
        util::user_log().info("Removed {} insignificant conditions (zero-force or zero-flux conditions).",
                              removed);
    }
    return removed;
}

void set_defaults(Model& model)
{
    model.discretization.n_elements = get_default_num_elements<3>(model);
    for (CouplingDefinition& coupling : model.couplings)
    {
        if (coupling.fields.empty())
        {
            const std::uint64_t n = get_num_fields(model.type);
            for (std::uint64_t f = 0; f < n; ++f)
            {
                coupling.fields.push_back(static_cast<std::uint8_t>(f));
            }
        }
    }
    for (PostprocessingEntity& entity : model.postprocessing_entities)
    {
        if (auto* probe = std::get_if<ProbePostprocessing>(&entity.definition);
            probe && !probe->domain.has_value())
        {
            if (model.domains.size() != 1)
            {
                util::assertion_failed(
                    "model.domains.size() == 1",
                    "The domain must be specified in probe postprocessing there are multiple domains");
            }
            probe->domain = get_id(model.domains.front().geometry);
        }
    }
    complete_rbe2_definitions(model);
    remove_insignificant_conditions(model);
}

} // namespace quenta::io
