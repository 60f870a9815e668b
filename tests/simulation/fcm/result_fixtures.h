#pragma once

// A real finite cell mesh over a voxel domain with a numbered location map and a solution whose
// field 0 interpolates x and field 1 interpolates y (vertex nodes carry the coordinate, every
// higher mode 0), for the tests of the result postprocessors.

#include "fixtures.h"

#include "quenta/fcm/basis.h"
#include "quenta/fcm/location_map.h"
#include "quenta/fcm/node_numbering.h"
#include "quenta/fcm/point_location.h"
#include "quenta/fcm/sparse_grid_mesh.h"
#include "quenta/util/array_math.h"

#include <memory>
#include <random>
#include <vector>

struct LinearFieldMesh
{
    // 4 x 3 x 2 voxels of size 0.5 from (1, -1, 0.5); one voxel per element; an L of inside voxels.
    explicit LinearFieldMesh(std::uint64_t p)
        : degree(p), domain(l_shape()),
          mesh(quenta::fcm::make_sparse_grid_mesh(*domain, {4, 3, 2}, {1, 1, 1}, 0)),
          map(mesh.sparsity().num_elements(), 2, (p + 1) * (p + 1) * (p + 1)),
          evaluator(quenta::fcm::point_basis_evaluator(p, 3, quenta::fcm::integrated_legendre<1>))
    {
        quenta::fcm::make_location_map(mesh.sparsity(), p, map.view(), 0);
        solution.assign(map.num_ids(), 0.0);
        const auto& grid = mesh.grid();
        const std::uint64_t n = p + 1;
        for (std::uint64_t e = 0; e < mesh.sparsity().num_elements(); ++e)
        {
            const Ijk cell = mesh.sparsity().cell_multi_index(e);
            for (std::uint64_t c : {std::uint64_t{0}, p})
                for (std::uint64_t b : {std::uint64_t{0}, p})
                    for (std::uint64_t a : {std::uint64_t{0}, p})
                    {
                        const Point corner =
                            grid.cell_origin({cell[0] + a / p, cell[1] + b / p, cell[2] + c / p});
                        const std::uint64_t local = a + n * b + n * n * c;
                        solution[map.view().entry(e, 0, local)] = corner[0];
                        solution[map.view().entry(e, 1, local)] = corner[1];
                    }
        }
    }

    static std::unique_ptr<quenta::util::VoxelDomainData<3, bool>> l_shape()
    {
        std::vector<bool> inside;
        for (std::uint64_t k = 0; k < 2; ++k)
            for (std::uint64_t j = 0; j < 3; ++j)
                for (std::uint64_t i = 0; i < 4; ++i)
                    inside.push_back(i < 2 || j == 0);
        return std::make_unique<quenta::util::VoxelDomainData<3, bool>>(
            quenta::fcm::GridGeometry<3>({1.0, -1.0, 0.5}, {2.0, 1.5, 1.0}, {4, 3, 2}), std::move(inside));
    }

    // Evaluates the point postprocessor at xyz as every caller does: locate, evaluate the basis.
    template <typename T, typename Processor> std::vector<T> at(const Processor& processor, const Point& xyz)
    {
        const auto coords = quenta::fcm::find_element(xyz, mesh);
        const auto& shapes =
            evaluator.tensor_eval<3>(coords.rst, quenta::util::invert(mesh.grid().jacobian()));
        std::vector<T> values(processor.num_fields(), T(-99));
        processor(shapes, coords, quenta::util::Span<T>(values));
        return values;
    }

    // A random point strictly inside a random active element.
    Point random_point(std::mt19937& random) const
    {
        std::uniform_int_distribution<std::uint64_t> pick(0, mesh.sparsity().num_elements() - 1);
        std::uniform_real_distribution<double> local(-0.95, 0.95);
        const Ijk cell = mesh.sparsity().cell_multi_index(pick(random));
        return mesh.grid().xyz(cell, {local(random), local(random), local(random)});
    }

    std::uint64_t degree;
    std::unique_ptr<quenta::util::VoxelDomainData<3, bool>> domain;
    quenta::fcm::SparseGridMesh<3> mesh;
    quenta::fcm::LocationMap map;
    quenta::fcm::BasisEvaluator evaluator;
    std::vector<double> solution;
};
