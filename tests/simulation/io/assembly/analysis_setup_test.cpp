/*
 * Follows a model from its voxel domains to a solved linear system. Analysis builds the voxel grid
 * and mesh assembly, and numbered() gives each degree of freedom an id. strongly_constrain then
 * renumbers that map in place so that the free ids fill 0 to num_dofs() - 1 and the constrained
 * ones follow up to num_ids() - 1. Writing prescribed values and allocating the matrix both depend
 * on this split, so they come after it. The linear solvers are tested separately on a small matrix
 * with known answers.
 */
#include "../../util/log_capture.h"
#include "../../util/scratch_folder.h"
#include "../../util/stl_fixture.h"
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/multi_index.h"
#include "quenta/io/linear_solver.h"
#include "quenta/io/named_location_map.h"
#include "quenta/io/strong_constraints.h"
#include "quenta/io/system.h"
#include "quenta/util/voxel_domain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

namespace
{

using namespace quenta;
using Ijk = std::array<std::uint64_t, 3>;

// Domains of unit voxels on one grid of `cells` voxels, one voxel per element.
struct Analysis
{
    // Each predicate becomes one domain and picks its voxels. The grid's edge lengths equal its
    // cell counts, so every voxel has edge length 1 and voxel index i covers i to i + 1 in space.
    Analysis(const Ijk& cells, std::vector<std::function<bool(const Ijk&)>> insides, io::AnalysisType type,
             std::uint64_t p = 1)
        : voxelizations(
              fcm::GridGeometry<3>({0, 0, 0}, {double(cells[0]), double(cells[1]), double(cells[2])}, cells))
    {
        model.type = type;
        model.discretization.p = p;
        model.discretization.n_elements = cells;
        // One voxel per element, the same {1, 1, 1} that is passed to make_mesh_assembly below.
        // Model and assembly have to agree on this and on the element counts.
        model.discretization.n_voxels = {1, 1, 1};
        for (std::size_t d = 0; d < insides.size(); ++d)
        {
            io::Domain domain;
            domain.geometry = "domain" + std::to_string(d) + ".nii";
            model.domains.push_back(domain);
            // The predicate is copied into the lambda, which therefore does not depend on the
            // vector it came from.
            voxelizations.add(util::make_voxel_domain(
                                  {0, 0, 0}, voxelizations.grid().lengths(), cells,
                                  [inside = insides[d]](int i, int j, int k) {
                                      return inside({std::uint64_t(i), std::uint64_t(j), std::uint64_t(k)});
                                  }),
                              "grid", "domain" + std::to_string(d));
        }
        // Built only after the loop, when all domains have been added to the voxelizations.
        assembly =
            std::make_unique<fcm::MeshAssembly<3>>(fcm::make_mesh_assembly(voxelizations, cells, {1, 1, 1}));
    }

    // Each call numbers the model as it stands now and returns a new map without constraints.
    // Tests that change the model, or have already constrained a map, call it again instead of
    // reusing the old map.
    io::NamedLocationMap numbered() const
    {
        return io::make_location_map<3>(model, *assembly, io::get_num_fields(model.type));
    }

    io::Model model;
    fcm::MatchingVoxelizations voxelizations;
    // A pointer because the assembly can be made only in the constructor's body, once the
    // voxelizations are filled.
    std::unique_ptr<fcm::MeshAssembly<3>> assembly;
};

const auto everything = [](const Ijk&) { return true; };

// A flat copy, element after element, in which an id shared by several elements appears once for
// each of them. Being a copy, it keeps the old ids when strongly_constrain later rewrites the map.
std::vector<std::uint64_t> ids_of(const fcm::LocationMapView& view)
{
    return std::vector<std::uint64_t>(view.begin(), view.end());
}

// A value takes effect only where the flag of the same direction is set. rbe2({}, {}) leaves all
// six directions free.
io::Rbe2Definition rbe2(std::array<bool, 6> constrained, std::array<double, 6> values)
{
    io::Rbe2Definition definition;
    definition.dof_constrained = constrained;
    definition.dof_values = values;
    return definition;
}

io::BoundaryCondition face_condition(io::BoundaryConditionFace face, std::uint8_t component,
                                     io::BoundaryConditionDefinition definition)
{
    io::BoundaryCondition condition;
    condition.geometry = face;
    condition.component = component;
    condition.definition = std::move(definition);
    return condition;
}

TEST(DofNumbering, BlocksAndIds)
{
    // 10 elements in a row: 11 x 2 x 2 nodes of 3 fields.
    Analysis elastic({10, 1, 1}, {everything}, io::AnalysisType::LINEAR_ELASTIC);
    io::NamedLocationMap map = elastic.numbered();
    // 10 elements x 3 fields x 8 nodes = 240 entries, but only 3 x 44 = 132 different ids, because
    // neighbours share the nodes between them.
    EXPECT_EQ(map.solids_map().size(), 240u);
    EXPECT_EQ(map.solids_map().num_ids(), 3u * 44u);
    EXPECT_EQ(map.rbe2s_map().size(), 0u);
    EXPECT_EQ(map.num_ids(), 132u);
    EXPECT_EQ(map.num_dofs(), 132u);

    // Each RBE2 adds six ids behind those of the solids, so two of them take 132 to 143. Each also
    // counts as one element of the map, giving 10 + 2 = 12 below.
    elastic.model.rbe2 = {rbe2({}, {}), rbe2({}, {})};
    map = elastic.numbered();
    std::vector<std::uint64_t> expected(12);
    for (std::uint64_t i = 0; i < 12; ++i)
        expected[i] = 132 + i;
    EXPECT_EQ(ids_of(map.rbe2s_map()), expected);
    EXPECT_EQ(map.num_elements(), 12u);

    Analysis thermal({2, 2, 1}, {everything}, io::AnalysisType::THERMAL, 2);
    map = thermal.numbered();
    EXPECT_EQ(map.solids_map().num_fields(), 1u);
    // Three nodes in each direction, 27 per element. The 2 x 2 x 1 elements share nodes, which
    // leaves 5 x 5 x 3 = 75 ids for 108 entries.
    EXPECT_EQ(map.solids_map().num_element_ids(), 27u);
    EXPECT_EQ(map.solids_map().size(), 4u * 27u);
    EXPECT_EQ(map.num_ids(), 5u * 5u * 3u);

    // Two meshes: one solids block, the first mesh's elements first, disjoint ids.
    Analysis two({4, 1, 1}, {[](const Ijk& v) { return v[0] < 2; }, [](const Ijk& v) { return v[0] >= 2; }},
                 io::AnalysisType::ELECTRICAL);
    map = two.numbered();
    EXPECT_EQ(map.solids_map().num_elements(), 4u);
    const auto first = map.solids_map().field(0, 0);
    const auto last = map.solids_map().field(3, 0);
    EXPECT_LT(*std::max_element(first.begin(), first.end()), *std::min_element(last.begin(), last.end()));
    // Each half has 3 x 2 x 2 = 12 nodes of its own. The plane x = 2 is counted twice: a single
    // mesh would have 5 x 2 x 2 = 20 ids, the two have 24.
    EXPECT_EQ(map.num_ids(), 2u * 3u * 4u);
}

TEST(DofNumbering, FieldCountsAndDomainIndex)
{
    EXPECT_EQ(io::get_num_fields(io::AnalysisType::LINEAR_ELASTIC), 3u);
    EXPECT_EQ(io::get_num_fields(io::AnalysisType::MAGNETO_STATIC), 3u);
    EXPECT_EQ(io::get_num_fields(io::AnalysisType::THERMAL), 1u);
    EXPECT_EQ(io::get_num_fields(io::AnalysisType::ELECTRICAL), 1u);
    // Types without a field count must throw. ADD_FAILURE covers the case where nothing is thrown,
    // which would otherwise pass unnoticed.
    for (auto type : {io::AnalysisType::EIGENVALUE, io::AnalysisType::INVALID})
    {
        try
        {
            io::get_num_fields(type);
            ADD_FAILURE() << "no failure";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "invalid analysis type encountered");
        }
    }
    io::Model model;
    // "a.stl" is listed twice on purpose: the lookup returns the first match, 0 and not 2.
    for (const char* id : {"a.stl", "b.nii", "a.stl"})
    {
        io::Domain domain;
        domain.geometry = std::string(id);
        model.domains.push_back(domain);
    }
    EXPECT_EQ(io::get_domain_index(model, "a.stl"), 0u);
    EXPECT_EQ(io::get_domain_index(model, "b.nii"), 1u);
    expect_failure([&] { io::get_domain_index(model, "c"); }, "it != model.domains.end()",
                   "domain with id \"c\" not found");
}

TEST(StrongConstraints, FaceConditionBecomesLastIds)
{
    // 3 x 2 x 1 elements, x dofs of the x = 0 face fixed at 0.25.
    Analysis a({3, 2, 1}, {everything}, io::AnalysisType::LINEAR_ELASTIC);
    a.model.boundary_conditions = {
        face_condition(io::BoundaryConditionFace::LEFT, 0, io::FixedDisplacement{0.25})};
    io::NamedLocationMap map = a.numbered();
    // The old ids of the face's x dofs: node 0, 2, 4, 6 (lower x) of the elements with x index 0.
    std::set<std::uint64_t> face;
    const auto before = map.solids_map();
    const auto& sparsity = a.assembly->domain(0).sparsity();
    for (std::uint64_t e = 0; e < before.num_elements(); ++e)
        if (sparsity.cell_multi_index(e)[0] == 0)
            for (std::uint64_t node : {0, 2, 4, 6})
                face.insert(before.entry(e, 0, node));
    // Two elements touch the face with four nodes each, eight insertions in all. They share two
    // nodes, so the set holds 3 x 2 = 6 ids.
    EXPECT_EQ(face.size(), 6u);
    // Taken before the constraining call, since the comparison below needs the ids from before the
    // renumbering.
    const std::vector<std::uint64_t> old_ids = ids_of(before);

    io::strongly_constrain<3>(a.model, *a.assembly, map);
    const std::uint64_t num_ids = map.num_ids();
    EXPECT_EQ(map.num_dofs(), num_ids - 6);
    const std::vector<std::uint64_t> new_ids = ids_of(map.solids_map());
    // As long as all ids, not just the free ones, because the prescribed values are stored behind
    // num_dofs().
    std::vector<double> u(num_ids, 0.0);
    io::set_constrained_values<3>(a.model, *a.assembly, map, u);
    // The same position in old_ids and new_ids means the same degree of freedom, so the two lists
    // can be compared entry by entry. Free entries must still be zero after the values were set.
    for (std::size_t i = 0; i < old_ids.size(); ++i)
    {
        const bool fixed = face.contains(old_ids[i]);
        EXPECT_EQ(new_ids[i] >= map.num_dofs(), fixed) << i;
        EXPECT_EQ(u[new_ids[i]], fixed ? 0.25 : 0.0);
        // Order among free and among fixed ids is kept.
        for (std::size_t k = 0; k < i; ++k)
            if (face.contains(old_ids[k]) == fixed)
            {
                // If free ids 3 and 7 surround a fixed id 5, the 7 moves down to fill the gap but
                // stays above the 3. Pairs of one free and one fixed id are left out, as their
                // order may change.
                EXPECT_EQ(old_ids[k] < old_ids[i], new_ids[k] < new_ids[i]);
            }
    }

    // Two conditions on the same face and component: the later value stays.
    a.model.boundary_conditions.push_back(
        face_condition(io::BoundaryConditionFace::LEFT, 0, io::FixedDisplacement{-1.0}));
    // Numbered afresh, as the earlier map has already been reordered. Two conditions on the same
    // dofs still constrain six ids, not twelve.
    map = a.numbered();
    io::strongly_constrain<3>(a.model, *a.assembly, map);
    EXPECT_EQ(map.num_dofs(), map.num_ids() - 6);
    // Removes the 0.25 entries of the first pass before the values are written again.
    std::fill(u.begin(), u.end(), 0.0);
    io::set_constrained_values<3>(a.model, *a.assembly, map, u);
    EXPECT_EQ(std::count(u.begin(), u.end(), -1.0), 6);
}

TEST(StrongConstraints, Rbe2AndInertiaRelief)
{
    Analysis a({2, 1, 1}, {everything}, io::AnalysisType::LINEAR_ELASTIC, 2);
    // Only directions 0 and 5 are constrained. The fives belong to free directions and must not
    // turn up among the prescribed values.
    a.model.rbe2 = {rbe2({true, false, false, false, false, true}, {0.1, 5, 5, 5, 5, 0.01})};
    io::NamedLocationMap map = a.numbered();
    const auto rbe2_old = ids_of(map.rbe2s_map());
    io::strongly_constrain<3>(a.model, *a.assembly, map);
    const std::uint64_t num_ids = map.num_ids();
    EXPECT_EQ(map.num_dofs(), num_ids - 2);
    const auto rbe2_new = ids_of(map.rbe2s_map());
    // The two constrained directions take the last two ids in their old order: direction 0 comes
    // first with 0.1, then direction 5 with 0.01.
    EXPECT_EQ(rbe2_new[0], num_ids - 2);
    EXPECT_EQ(rbe2_new[5], num_ids - 1);
    std::vector<double> u(num_ids, 0.0);
    io::set_constrained_values<3>(a.model, *a.assembly, map, u);
    EXPECT_EQ(u[num_ids - 2], 0.1);
    EXPECT_EQ(u[num_ids - 1], 0.01);

    Analysis free_body({2, 2, 2}, {everything}, io::AnalysisType::LINEAR_ELASTIC, 2);
    // Inertia relief alone, with no boundary condition in the model, constrains six ids. That is
    // the number of rigid body motions of a free body in space.
    free_body.model.inertia_relief = io::InertiaRelief{};
    map = free_body.numbered();
    const auto old_ids = ids_of(map.solids_map());
    io::strongly_constrain<3>(free_body.model, *free_body.assembly, map);
    EXPECT_EQ(map.num_dofs(), map.num_ids() - 6);
    // Element 0's six support entries became the last six ids, in their old order.
    const auto support = io::inertia_relief_support(2);
    // Positions in element 0 count 27 nodes per field, so 0, 27 and 54 are node 0 in fields 0, 1
    // and 2. 29 is node 2 in field 1, 60 is node 6 in field 2 and 18 is node 18 in field 0.
    EXPECT_EQ(support, (std::array<std::uint64_t, 6>{0, 27, 54, 27 + 2, 54 + 6, 18}));
    std::vector<std::uint64_t> old_support;
    for (std::uint64_t position : support)
        old_support.push_back(old_ids[position]);
    // Sorted because the new ids follow the order of the old ids and not the order in which the
    // support lists them. The entry with the smallest old id gets num_dofs(), the next one
    // num_dofs() + 1.
    std::sort(old_support.begin(), old_support.end());
    const auto new_ids = ids_of(map.solids_map());
    for (std::uint64_t position : support)
    {
        const auto rank =
            std::find(old_support.begin(), old_support.end(), old_ids[position]) - old_support.begin();
        EXPECT_EQ(new_ids[position], map.num_dofs() + rank);
    }
}

TEST(StrongConstraints, Failures)
{
    Analysis one({2, 1, 1}, {everything}, io::AnalysisType::LINEAR_ELASTIC);
    // Takes the model by value and numbers a new map for it, so no failing case can affect the
    // next one. The field count is fixed at 3 to fit the shared assembly, whatever kind of
    // condition is tried.
    const auto run = [&](io::Model model)
    {
        io::NamedLocationMap map = io::make_location_map<3>(model, *one.assembly, 3);
        io::strongly_constrain<3>(model, *one.assembly, map);
    };
    // Replaces the conditions instead of appending, so exactly one can be the cause of a failure.
    const auto with = [&](io::BoundaryCondition condition)
    {
        io::Model model = one.model;
        model.boundary_conditions = {std::move(condition)};
        return model;
    };
    try
    {
        // is_dirichlet accepts this type, as checked at the end of the test, yet it cannot be
        // imposed by removing ids. Being Dirichlet is not enough for strong constraining.
        run(with(face_condition(io::BoundaryConditionFace::TOP, 0, io::FixedMagneticPotential{})));
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Cannot make a strong Dirichlet boundary condition for given type");
    }
    // A value may be a number or a text expression, and a face condition takes only the number.
    // Even the short expression "x" is refused.
    expect_failure(
        [&] { run(with(face_condition(io::BoundaryConditionFace::TOP, 0, io::FixedTemperature{"x"}))); },
        "std::holds_alternative<double>( dirichlet.temperature )",
        "Temperature boundary conditions on faces are implemented only for constant values");
    expect_failure(
        [&] { run(with(face_condition(io::BoundaryConditionFace::TOP, 0, io::FixedDisplacement{"2*x"}))); },
        "std::holds_alternative<double>( dirichlet.displacement )",
        "Displacement boundary conditions on faces are implemented only for constant values");
    try
    {
        // The potential is a constant and would be accepted, so the face is the only reason for
        // the failure.
        run(with(face_condition(io::BoundaryConditionFace::INVALID, 0, io::ElectricPotential{1.0})));
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "boundary condition surface is not acceptable");
    }

    // Two domains give an assembly with two grids, while face conditions need exactly one.
    Analysis two({2, 1, 1}, {[](const Ijk& v) { return v[0] == 0; }, [](const Ijk& v) { return v[0] == 1; }},
                 io::AnalysisType::LINEAR_ELASTIC);
    two.model.boundary_conditions = {
        face_condition(io::BoundaryConditionFace::LEFT, 0, io::FixedDisplacement{0.0})};
    io::NamedLocationMap map = two.numbered();
    expect_failure([&] { io::strongly_constrain<3>(two.model, *two.assembly, map); },
                   "mesh_assembly.num_grids() == 1",
                   "strong constraining not implemented for mesh assemblies");
    // Without face conditions the RBE2 directions are constrained as usual.
    two.model.boundary_conditions.clear();
    two.model.rbe2 = {rbe2({false, true, false, false, false, false}, {})};
    // A new map is numbered because the previous one went into the call that failed.
    map = two.numbered();
    io::strongly_constrain<3>(two.model, *two.assembly, map);
    EXPECT_EQ(map.num_dofs(), map.num_ids() - 1);

    EXPECT_TRUE(io::is_dirichlet(io::ElasticSupportDefinition{}));
    EXPECT_TRUE(io::is_dirichlet(io::FixedMagneticPotential{}));
    EXPECT_FALSE(io::is_dirichlet(io::PressureDensity{}));
}

TEST(SystemAllocation, PatternAgainstElementIds)
{
    // Only voxel (2, 1, 1) has an index sum of 4, so the predicate cuts one corner and leaves 11
    // of 12 elements.
    Analysis a({3, 2, 2}, {[](const Ijk& v) { return v[0] + v[1] + v[2] != 4; }},
               io::AnalysisType::LINEAR_ELASTIC);
    a.model.boundary_conditions = {
        face_condition(io::BoundaryConditionFace::LEFT, 1, io::FixedDisplacement{0.0})};
    io::NamedLocationMap map = a.numbered();
    io::strongly_constrain<3>(a.model, *a.assembly, map);
    io::GlobalSystem system = io::allocate_system<3>(a.model, a.voxelizations, *a.assembly, map);
    const std::uint64_t num_dofs = map.num_dofs();
    // The pattern is worked out independently: two free ids are coupled when they occur in the
    // same element. Just the upper triangle c >= r is kept, and the set merges pairs found in
    // several elements.
    std::set<std::pair<std::uint64_t, std::uint64_t>> expected;
    const auto view = map.solids_map();
    for (std::uint64_t e = 0; e < view.num_elements(); ++e)
        for (std::uint64_t r : view.element(e))
            for (std::uint64_t c : view.element(e))
                if (r < num_dofs && c < num_dofs && c >= r)
                    expected.insert({r, c});
    std::set<std::pair<std::uint64_t, std::uint64_t>> stored;
    ASSERT_EQ(system.matrix.num_rows(), num_dofs);
    for (std::uint64_t r = 0; r < num_dofs; ++r)
    {
        const auto begin = system.matrix.row_offsets()[r];
        const auto end = system.matrix.row_offsets()[r + 1];
        // A row must hold at least its diagonal, otherwise reading its first column would already
        // belong to the next row.
        ASSERT_LT(begin, end);
        EXPECT_EQ(system.matrix.columns()[begin], r) << "the diagonal first";
        for (auto k = begin; k < end; ++k)
            stored.insert({r, system.matrix.columns()[k]});
    }
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(system.rhs.size(), num_dofs);
    // The face condition does constrain ids, but that alone creates no extra block, and the
    // right-hand side covers the free ids only.
    EXPECT_FALSE(system.fixed_free_block.has_value());
    const auto no_block = io::to_view(system);
    EXPECT_FALSE(no_block.constrained_block.has_value());
    EXPECT_EQ(no_block.rhs.size(), num_dofs);
    EXPECT_EQ(no_block.matrix.values.size(), system.matrix.num_nonzeros());

    Analysis free_body({2, 1, 1}, {everything}, io::AnalysisType::LINEAR_ELASTIC);
    free_body.model.inertia_relief = io::InertiaRelief{};
    map = free_body.numbered();
    io::strongly_constrain<3>(free_body.model, *free_body.assembly, map);
    system = io::allocate_system<3>(free_body.model, free_body.voxelizations, *free_body.assembly, map);
    // With inertia relief the right-hand side also has room for the six constrained ids. The
    // additional block has one row for each of them and one column for each free id.
    EXPECT_EQ(system.rhs.size(), map.num_ids());
    ASSERT_TRUE(system.fixed_free_block.has_value());
    EXPECT_EQ(system.fixed_free_block->num_rows(), 6u);
    EXPECT_EQ(system.fixed_free_block->num_cols(), map.num_dofs());
    const auto with_block = io::to_view(system);
    ASSERT_TRUE(with_block.constrained_block.has_value());
    EXPECT_EQ(with_block.constrained_block->num_rows(), 6u);
}

TEST(SystemAllocation, Rbe2SurfaceCouplesItsElements)
{
    ScratchFolder scratch;
    Analysis a({4, 1, 1}, {everything}, io::AnalysisType::LINEAR_ELASTIC);
    const auto surface = scratch / "surface.stl";
    // Across elements 0, 1 and 2 of the row, not 3.
    stl_fixture::write_stl(surface, {{0.2, 0.2, 0.5, 2.8, 0.2, 0.5, 1.5, 0.8, 0.5}});
    io::Rbe2Definition definition = rbe2({}, {});
    // Has to equal the geometry text that the Analysis constructor gives its first domain.
    definition.domain = "domain0.nii";
    definition.interface_path = surface.string();
    a.model.rbe2 = {definition};
    io::NamedLocationMap map = a.numbered();
    // No direction is constrained here, so all ids remain free and the RBE2's ids have rows in the
    // matrix.
    io::strongly_constrain<3>(a.model, *a.assembly, map);
    const io::GlobalSystem system = io::allocate_system<3>(a.model, a.voxelizations, *a.assembly, map);
    std::set<std::pair<std::uint64_t, std::uint64_t>> stored;
    for (std::uint64_t r = 0; r < system.matrix.num_rows(); ++r)
        for (auto k = system.matrix.row_offsets()[r]; k < system.matrix.row_offsets()[r + 1]; ++k)
            stored.insert({r, system.matrix.columns()[k]});
    const auto rbe2_ids = ids_of(map.rbe2s_map());
    // Stored pairs have the smaller id first, so the query sorts its two ids and may be asked in
    // either order.
    const auto coupled = [&](std::uint64_t a_id, std::uint64_t b_id) {
        return stored.contains({std::min(a_id, b_id), std::max(a_id, b_id)});
    };
    for (std::uint64_t r : rbe2_ids)
        for (std::uint64_t c : rbe2_ids)
            EXPECT_TRUE(coupled(r, c));
    // The far nodes of element 2 lie at x = 3 and are also the near nodes of element 3. Testing
    // those would show a coupling for element 3 that comes from its neighbour.
    const auto view = map.solids_map();
    for (std::uint64_t e = 0; e < 4; ++e)
    {
        // Element 3 shares its face nodes with element 2: only its far nodes tell.
        for (std::uint64_t node : {1, 3, 5, 7})
            EXPECT_EQ(coupled(rbe2_ids[0], view.entry(e, 0, node)), e < 3) << "element " << e;
    }
}

// The 1D Laplacian with a spring at both ends: SPD, upper triangle stored.
fcm::CRSMatrixBase<1> laplacian(std::uint64_t n)
{
    std::vector<std::uint64_t> offsets{0};
    std::vector<std::uint64_t> columns;
    std::vector<double> values;
    // For n = 3 the rows are (3, -1), (2, -1) and (3), with offsets 0, 2, 4, 5. The diagonal leads
    // each row, as in the matrices that allocate_system returns.
    for (std::uint64_t r = 0; r < n; ++r)
    {
        columns.push_back(r);
        values.push_back(r == 0 || r + 1 == n ? 3.0 : 2.0);
        if (r + 1 < n)
        {
            columns.push_back(r + 1);
            values.push_back(-1.0);
        }
        offsets.push_back(columns.size());
    }
    return fcm::CRSMatrixBase<1>(offsets, columns, values);
}

std::vector<double> multiply(const fcm::CRSMatrixBase<1>& a, const std::vector<double>& x)
{
    std::vector<double> y(x.size(), 0.0);
    // Each stored entry off the diagonal stands for two of the full matrix and is applied to both
    // rows. The diagonal must count once, hence the test c != r. For n = 3 and a vector of ones
    // the result is (2, 0, 2).
    for (std::uint64_t r = 0; r < a.num_rows(); ++r)
        for (auto k = a.row_offsets()[r]; k < a.row_offsets()[r + 1]; ++k)
        {
            const auto c = a.columns()[k];
            y[r] += a.values()[k] * x[c];
            if (c != r)
                y[c] += a.values()[k] * x[r];
        }
    return y;
}

TEST(LinearSolver, DirectAndConjugateGradient)
{
    const auto matrix = laplacian(40);
    io::Model model;
    model.type = io::AnalysisType::THERMAL;
    std::vector<io::SolverMethod> methods{io::PardisoSolver{io::PardisoSolver::CoreMode::MemoryOnly},
                                          io::DCGSolver{1e-18, 200}};
    for (const auto& method : methods)
    {
        model.solver.method = method;
        // Made once per method and called twice, so nothing left from the first solve may disturb
        // the second.
        auto solve = io::make_linear_system_solver(model, matrix);
        // Two right-hand sides through the same function.
        for (int k = 1; k <= 2; ++k)
        {
            std::vector<double> expected(40);
            // The solution is chosen first and the right-hand side computed from it, so the error
            // can be measured directly. k changes both the wave and the offset, which makes the
            // two solutions clearly different.
            for (std::size_t i = 0; i < expected.size(); ++i)
                expected[i] = std::sin(0.3 * double(i) * k) + k;
            std::vector<double> rhs = multiply(matrix, expected);
            std::vector<double> x(40, 0.0);
            solve(rhs, x);
            for (std::size_t i = 0; i < x.size(); ++i)
                EXPECT_NEAR(x[i], expected[i], 1e-8) << "method " << method.index() << " i " << i;
        }
    }
    // A magnetostatic model is factorised as indefinite; the result is the same.
    model.type = io::AnalysisType::MAGNETO_STATIC;
    model.solver.method = io::PardisoSolver{};
    auto solve = io::make_linear_system_solver(model, matrix);
    // For ones the right-hand side is 2 at both ends and 0 between them, so the entry checked in
    // the middle depends on the coupling between rows.
    std::vector<double> ones(40, 1.0);
    std::vector<double> rhs = multiply(matrix, ones);
    std::vector<double> x(40);
    solve(rhs, x);
    EXPECT_NEAR(x[17], 1.0, 1e-10);
}

TEST(LinearSolver, SettingsChecks)
{
    // The limit itself still counts as small; one more makes the switch.
    EXPECT_FALSE(io::uses_64_bit_indices(500'000'000));
    EXPECT_TRUE(io::uses_64_bit_indices(500'000'001));
    // The core mode is checked before anything looks at the matrix (which has no row at all).
    io::Model model;
    model.solver.method = io::PardisoSolver{io::PardisoSolver::CoreMode::Invalid};
    const fcm::CRSMatrixBase<1> empty({0}, {}, {});
    try
    {
        io::make_linear_system_solver(model, empty);
        ADD_FAILURE() << "no failure";
    }
    catch (const std::invalid_argument& error)
    {
        // std::invalid_argument does not derive from std::runtime_error, so the handlers used in
        // the other tests would not catch it.
        EXPECT_STREQ(error.what(), "invalid solver core mode encountered");
    }
}

} // namespace
