#pragma once

// Solved analyses of simple bodies with closed forms, shared by the tests of solution queries,
// files and postprocessing; and a solution built by hand, without a solve.

#include "../util/log_capture.h"
#include "pipeline_fixtures.h"
#include "quenta/fcm/block_location_map.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/fcm/node_numbering.h"
#include "quenta/io/material_laws.h"
#include "quenta/io/solution_file.h"
#include "quenta/io/solution_file_codec.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace solution_test
{

using namespace pipeline_test;
using Ijk = std::array<std::uint64_t, 3>;

inline io::Domain domain_of(const std::string& path, io::Material material)
{
    io::Domain domain;
    domain.geometry = path;
    domain.material = std::move(material);
    return domain;
}

inline io::LinearElasticDefinition elastic(double E, double nu)
{
    io::LinearElasticDefinition material;
    material.E = E;
    material.nu = nu;
    return material;
}

// A slab [0, 2] x [0, 1] x [0, 1] with T = T1 at x = 0 and T2 at x = 2: T = T1 + (T2 - T1) x / 2.
struct Slab
{
    static constexpr double T1 = 3.0, T2 = 7.0, L = 2.0, kappa = 2.0;
    // 4 x 1 x 1 elements of 2 x 2 x 2 voxels: voxels of 0.25 along x.
    static constexpr double voxel = 0.25;

    static io::Model model(const ScratchFolder& folder)
    {
        const std::string slab = (folder / "slab.stl").string();
        write_box(slab, {0, 0, 0}, {L, 1, 1});
        io::Model model;
        model.type = io::AnalysisType::THERMAL;
        model.discretization.p = 1;
        model.discretization.n_elements = Ijk{4, 1, 1};
        model.domains = {domain_of(slab, io::HeatConductionDefinition{kappa, 1.0, std::nullopt})};
        model.boundary_conditions = {condition(io::BoundaryConditionFace::LEFT, 0, io::FixedTemperature{T1}),
                                     condition(io::BoundaryConditionFace::RIGHT, 0, io::FixedTemperature{T2})};
        return model;
    }
    static double exact(const Point& x) { return T1 + (T2 - T1) * x[0] / L; }
};

// A bar [0, 4] x [0, 1] x [0, 1] (ν = 0) on rollers left, front and bottom, pulled by the total
// force F on its right face: σ_xx = F / A, ε_xx = F / (E A), u_x = F x / (E A).
struct Bar
{
    static constexpr double F = 2.5, E = 1000.0, L = 4.0, A = 1.0;

    static io::Model model(const ScratchFolder& folder, double nu = 0.0)
    {
        const std::string bar = (folder / "bar.stl").string();
        const std::string end = (folder / "end.stl").string();
        write_box(bar, {0, 0, 0}, {L, 1, 1});
        write_stl(end, rectangle(0, L, {0, 0}, {1, 1}));
        io::Model model;
        model.type = io::AnalysisType::LINEAR_ELASTIC;
        model.discretization.p = 1;
        model.discretization.n_elements = Ijk{4, 1, 1};
        model.domains = {domain_of(bar, elastic(E, nu))};
        model.boundary_conditions = {condition(io::BoundaryConditionFace::LEFT, 0, io::FixedDisplacement{0.0}),
                                     condition(io::BoundaryConditionFace::FRONT, 1, io::FixedDisplacement{0.0}),
                                     condition(io::BoundaryConditionFace::BOTTOM, 2, io::FixedDisplacement{0.0}),
                                     condition(end, 0, io::TotalForce{F})};
        return model;
    }
};

// The records of a solution, changed and rebuilt into a new shared solution.
template <typename Change>
std::shared_ptr<io::Solution<3>> rebuilt(const io::Solution<3>& solution, Change&& change)
{
    io::v1::KvFile file = io::to_serialized(solution);
    auto& serialized = std::get<io::v1::SerializedSolution>(file.solution);
    change(serialized);
    return std::make_shared<io::Solution<3>>(io::to_class(serialized));
}

// Every boolean voxel domain of the records turned into floats of the given value where inside.
inline void set_voxel_values(io::v1::SerializedSolution& serialized, float value)
{
    for (auto& domain : std::get<io::v1::SerializedDomains>(serialized.voxelizations).domains.container)
    {
        const std::vector<bool>& inside = std::get<io::v1::VectorBoolWrapper>(domain.values).container;
        std::vector<float> values(inside.size());
        for (std::size_t i = 0; i < inside.size(); ++i)
            values[i] = inside[i] ? value : 0.0f;
        domain.values = io::v1::ContainerWrapper<std::vector<float>>(std::move(values));
    }
}

// A solution without a solve: one domain on a 2 x 2 x 2 voxel grid whose inside voxels are given,
// no elements unless a voxel is inside, the RBE2 list of the model with the given six values each.
inline std::shared_ptr<io::Solution<3>> hand_made_solution(io::Model model, const std::vector<bool>& inside,
                                                           const std::vector<std::array<double, 6>>& rbe2_values)
{
    const fcm::GridGeometry<3> grid({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    fcm::MatchingVoxelizations voxelizations(grid);
    voxelizations.add(std::make_unique<util::VoxelDomainData<3, bool>>(grid, inside), "name", "subgrid");
    fcm::MeshAssembly<3> assembly = fcm::make_mesh_assembly(voxelizations, {1, 1, 1}, {2, 2, 2});
    const std::uint64_t num_fields = io::get_num_fields(model.type);
    const std::uint64_t rows = io::constitutive_operator_rows(model.domains.at(0).material, 3);
    const std::uint64_t elements = fcm::count_elements(assembly);
    std::vector<fcm::LocationMapBlock> blocks(2);
    blocks[0].set_num_ids(elements * num_fields * 8).set_view_factory(
        [num_fields](util::Span<std::uint64_t> ids, std::uint64_t dofs)
        { return fcm::LocationMapView(ids, dofs, num_fields, 8); });
    blocks[1].set_num_ids(6 * rbe2_values.size()).set_view_factory(
        [](util::Span<std::uint64_t> ids, std::uint64_t dofs) { return fcm::LocationMapView(ids, dofs, 6, 1); });
    fcm::BlockLocationMap map(std::move(blocks));
    std::vector<double> dofs;
    std::uint64_t next = 0;
    for (std::uint64_t* id = map.begin(); id != map.end(); ++id)
        *id = next++;
    dofs.assign(next - 6 * rbe2_values.size(), 0.0);
    for (const auto& values : rbe2_values)
        dofs.insert(dofs.end(), values.begin(), values.end());
    io::LocationMapNames names;
    names.solids_index() = 0;
    names.rbe2s_index() = 1;
    io::SolutionMembers<3> members(
        std::move(dofs), io::SolutionData({}, fcm::make_location_map<3>(assembly, 1, rows), 1),
        io::NamedLocationMap(names, std::move(map)), std::move(assembly),
        [](std::uint64_t p, double x, std::array<util::Span<double>, 2> targets)
        { fcm::integrated_legendre<1>(p, x, targets); },
        std::move(voxelizations));
    return std::make_shared<io::Solution<3>>(std::move(members), std::move(model));
}

} // namespace solution_test
