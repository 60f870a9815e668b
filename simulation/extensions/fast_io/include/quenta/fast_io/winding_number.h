#pragma once

// Generalized winding numbers of a triangle mesh: the exact sum of solid angles, and a fast
// approximation that replaces each far cluster of triangles by a dipole expansion of order 2
// about the cluster's area-weighted centre (a cluster counts as far when the query is more than
// `accuracy` times its radius away). Computed in single precision; callers shift coordinates
// near the origin first.

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace quenta::fast_io
{

using FloatPoints = Eigen::Matrix<float, Eigen::Dynamic, 3, Eigen::RowMajor>;
using IntFaces = Eigen::Matrix<int, Eigen::Dynamic, 3, Eigen::RowMajor>;

class WindingNumberTree
{
public:
    // The faces index rows of the vertices; both must stay alive and unchanged while the tree is used.
    WindingNumberTree(const FloatPoints& vertices, const IntFaces& faces);

    float operator()(const Eigen::Vector3f& query, float accuracy) const;

    // All queries on the process's winding-number threads.
    std::vector<float> evaluate(const FloatPoints& queries, float accuracy) const;

private:
    struct Node
    {
        Eigen::Vector3f center = Eigen::Vector3f::Zero();
        float radius = 0.0f;
        // The sum of area times normal.
        Eigen::Vector3f dipole = Eigen::Vector3f::Zero();
        // m1[i][j] = sum of a n_i d_j, m2[i][j][k] = sum of n_i times the integral of d_j d_k, d the
        // offset from the centre.
        float m1[3][3] = {};
        float m2[3][3][3] = {};
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        std::int32_t left = -1;
        std::int32_t right = -1;
    };

    std::int32_t build(std::uint32_t first, std::uint32_t count);
    void fill_moments(Node& node) const;
    float exact(std::uint32_t first, std::uint32_t count, const Eigen::Vector3f& query) const;

    const FloatPoints& vertices_;
    const IntFaces& faces_;
    std::vector<std::uint32_t> order_;
    std::vector<Node> nodes_;
};

// The exact winding number, in double precision (a reference).
double exact_winding_number(const Eigen::Matrix<double, Eigen::Dynamic, 3, Eigen::RowMajor>& vertices,
                            const IntFaces& faces, const Eigen::Vector3d& query);

} // namespace quenta::fast_io
