#pragma once

// Models of simple bodies written as model files, solved through the pipeline, and the solution
// read back at the corner nodes of the elements (vertex coefficients are nodal values).

#include "../util/scratch_folder.h"
#include "../util/stl_fixture.h"
#include "quenta/io/domain_voxelization.h"
#include "quenta/io/model_file.h"
#include "quenta/io/solution.h"
#include "quenta/run/simulation.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace pipeline_test
{

using namespace quenta;
using namespace stl_fixture;

inline io::BoundaryCondition condition(io::BoundaryConditionGeometry geometry, std::uint8_t component,
                                       io::BoundaryConditionDefinition definition)
{
    io::BoundaryCondition result;
    result.geometry = std::move(geometry);
    result.component = component;
    result.definition = std::move(definition);
    return result;
}

// Writes the model as a file in the folder and solves it from there.
inline std::shared_ptr<io::Solution<3>> solve_file(const io::Model& model, const ScratchFolder& folder)
{
    const std::string path = (folder / "model.json").string();
    std::ofstream(path) << io::write_json(io::ModelFile(model), 1);
    auto solution = std::dynamic_pointer_cast<io::Solution<3>>(run::solve<3>(path));
    if (!solution)
        throw std::runtime_error("not a solution object");
    return solution;
}

// Calls back with (corner position, id) for every corner mode of every element of every mesh,
// for the given field of a location map view of degree p over the solution's meshes.
inline void for_each_corner(const io::Solution<3>& solution, const fcm::LocationMapView& view,
                            std::uint64_t p, std::uint64_t field,
                            const std::function<void(const Point&, std::uint64_t)>& visit)
{
    std::uint64_t first = 0;
    const std::uint64_t q = p + 1;
    for (const auto& mesh : solution.data.mesh_assembly)
    {
        const std::uint64_t count = mesh.sparsity().num_elements();
        for (std::uint64_t e = 0; e < count; ++e)
        {
            const auto cell = mesh.sparsity().cell_multi_index(e);
            const auto origin = mesh.grid().cell_origin(cell);
            const auto size = mesh.grid().cell_size();
            for (std::uint64_t corner = 0; corner < 8; ++corner)
            {
                const std::uint64_t a[3] = {corner & 1, (corner >> 1) & 1, (corner >> 2) & 1};
                const std::uint64_t local = a[0] * p + q * (a[1] * p) + q * q * (a[2] * p);
                visit({origin[0] + size[0] * double(a[0]), origin[1] + size[1] * double(a[1]),
                       origin[2] + size[2] * double(a[2])},
                      view.entry(first + e, field, local));
            }
        }
        first += count;
    }
}

// The largest |u(x) - exact(x)| of a solution field over the corner nodes.
inline double nodal_error(const io::Solution<3>& solution, std::uint64_t field,
                          const std::function<double(const Point&)>& exact)
{
    double error = 0.0;
    for_each_corner(solution, solution.data.location_map.solids_map(), solution.model.discretization.p, field,
                    [&](const Point& x, std::uint64_t id)
                    { error = std::max(error, std::abs(solution.data.dofs[id] - exact(x))); });
    return error;
}

// The same for a projected flux component.
inline double projected_error(const io::Solution<3>& solution, std::uint64_t field,
                              const std::function<double(const Point&)>& exact)
{
    double error = 0.0;
    for_each_corner(solution, solution.data.projection.location_map.view(), solution.data.projection.degree,
                    field,
                    [&](const Point& x, std::uint64_t id)
                    { error = std::max(error, std::abs(solution.data.projection.values[id] - exact(x))); });
    return error;
}

} // namespace pipeline_test
