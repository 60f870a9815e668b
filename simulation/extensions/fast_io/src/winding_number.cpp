/*
 * Computes how often a triangle mesh winds around a point, by summing signed solid angles over 4
 * pi. The constructor sorts triangle numbers into a binary tree whose nodes each own a range of
 * order_ and carry the moments of that range. A query walks down from the root, takes the
 * expansion for far nodes and sums triangles directly in near leaves; evaluate runs many such
 * queries in parallel over the finished, read-only tree. The free function at the end visits every
 * triangle in double precision without a tree.
 */
#include "quenta/fast_io/winding_number.h"

#include "quenta/fast_io/eigen_mesh.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quenta::fast_io
{
namespace
{

// A node with this many triangles or fewer is not split.
constexpr std::uint32_t leaf_size = 8;

// The signed solid angle of the triangle seen from the origin of a, b, c (their corners relative
// to the query), over 4 pi.
template <typename Vector> auto solid_angle(const Vector& a, const Vector& b, const Vector& c)
{
    using Scalar = typename Vector::Scalar;
    const Scalar la = a.norm();
    const Scalar lb = b.norm();
    const Scalar lc = c.norm();
    // The tangent of half the solid angle is numerator over denominator. Corners on the three unit
    // axes give 1 / 1, so atan2 is pi / 4 and the result 2 * (pi / 4) / (4 pi) = 1/8, one octant
    // of the sphere.
    const Scalar numerator = a.dot(b.cross(c));
    const Scalar denominator = la * lb * lc + a.dot(b) * lc + a.dot(c) * lb + b.dot(c) * la;
    // atan2 rather than a division keeps the right angle when the denominator is zero or negative,
    // which happens when the triangle covers a quarter of the sphere or more.
    return Scalar(2) * std::atan2(numerator, denominator) / Scalar(4 * std::numbers::pi);
}

} // namespace

WindingNumberTree::WindingNumberTree(const FloatPoints& vertices, const IntFaces& faces)
    : vertices_(vertices), faces_(faces), order_(static_cast<std::size_t>(faces.rows()))
{
    for (std::uint32_t i = 0; i < order_.size(); ++i)
    {
        order_[i] = i;
    }
    // A mesh without faces leaves nodes_ empty, which the query operator answers with 0.
    if (!order_.empty())
    {
        // An estimate, not a bound: 36 triangles split into 8 leaves and 15 nodes, while this
        // reserves 11. The vector may therefore grow during build.
        nodes_.reserve(2 * order_.size() / leaf_size + 2);
        build(0, static_cast<std::uint32_t>(order_.size()));
    }
}

// Appends the node for this range of order_, then its subtrees, and returns its index. Nodes are
// addressed by index throughout, because a recursive call may reallocate nodes_ and leave
// references dangling. The root is built first and so has index 0, where queries start.
std::int32_t WindingNumberTree::build(std::uint32_t first, std::uint32_t count)
{
    const auto index = static_cast<std::int32_t>(nodes_.size());
    nodes_.push_back(Node{});
    nodes_[index].first = first;
    nodes_[index].count = count;
    nodes_[index].left = -1;
    nodes_[index].right = -1;
    fill_moments(nodes_[index]);
    if (count <= leaf_size)
    {
        return index;
    }
    // Split at the median centroid along the widest axis of the centroids.
    const auto centroid = [&](std::uint32_t t)
    {
        // The eval() forces a plain vector; without it the lambda would return an expression that
        // refers to temporaries already gone.
        return ((vertices_.row(faces_(t, 0)) + vertices_.row(faces_(t, 1)) + vertices_.row(faces_(t, 2))) /
                3.0f)
            .eval();
    };
    Eigen::Array3f low = Eigen::Array3f::Constant(std::numeric_limits<float>::max());
    Eigen::Array3f high = -low;
    for (std::uint32_t i = first; i < first + count; ++i)
    {
        const Eigen::Array3f c = centroid(order_[i]).transpose().array();
        low = low.min(c);
        high = high.max(c);
    }
    Eigen::Index axis = 0;
    (high - low).maxCoeff(&axis);
    // Halving by count, not by position, leaves at least 4 triangles on each side even when all
    // centroids coincide, so the recursion ends.
    const std::uint32_t half = count / 2;
    // Reorders only inside this node's own range, so the ranges of other subtrees and the moments
    // of the ancestors stay valid.
    std::nth_element(order_.begin() + first, order_.begin() + first + half, order_.begin() + first + count,
                     [&](std::uint32_t a, std::uint32_t b) { return centroid(a)(axis) < centroid(b)(axis); });
    const std::int32_t left = build(first, half);
    const std::int32_t right = build(first + half, count - half);
    nodes_[index].left = left;
    nodes_[index].right = right;
    return index;
}

// Needs first and count set, with at least one triangle in the range. The centre has to be
// complete before the second pass, since radius and higher moments are measured from it.
void WindingNumberTree::fill_moments(Node& node) const
{
    // Area-weighted centre first, then the moments about it, summed in double.
    Eigen::Vector3d center = Eigen::Vector3d::Zero();
    double total_area = 0.0;
    for (std::uint32_t i = node.first; i < node.first + node.count; ++i)
    {
        const std::uint32_t t = order_[i];
        const Eigen::Vector3d a = vertices_.row(faces_(t, 0)).transpose().cast<double>();
        const Eigen::Vector3d b = vertices_.row(faces_(t, 1)).transpose().cast<double>();
        const Eigen::Vector3d c = vertices_.row(faces_(t, 2)).transpose().cast<double>();
        const double area = 0.5 * (b - a).cross(c - a).norm();
        center += area * (a + b + c) / 3.0;
        total_area += area;
    }
    // When every triangle is degenerate there is no area to divide by, and the first corner serves
    // as centre.
    if (total_area > 0.0)
    {
        center /= total_area;
    }
    else
    {
        const std::uint32_t t = order_[node.first];
        center = vertices_.row(faces_(t, 0)).transpose().cast<double>();
    }
    Eigen::Vector3d dipole = Eigen::Vector3d::Zero();
    double m1[3][3] = {};
    double m2[3][3][3] = {};
    double radius = 0.0;
    for (std::uint32_t i = node.first; i < node.first + node.count; ++i)
    {
        const std::uint32_t t = order_[i];
        Eigen::Vector3d v[3];
        for (int k = 0; k < 3; ++k)
        {
            v[k] = vertices_.row(faces_(t, k)).transpose().cast<double>();
            // Taken over corners, not centroids, so that the ball holds every triangle of the node
            // whole.
            radius = std::max(radius, (v[k] - center).norm());
        }
        // Area times unit normal.
        const Eigen::Vector3d an = 0.5 * (v[1] - v[0]).cross(v[2] - v[0]);
        const double area = an.norm();
        const Eigen::Vector3d centroid = (v[0] + v[1] + v[2]) / 3.0;
        const Eigen::Vector3d d = centroid - center;
        // The integral of d d^T over the triangle: area (d d^T + 1/12 sum of (v - c)(v - c)^T).
        Eigen::Matrix3d second = area * d * d.transpose();
        for (int k = 0; k < 3; ++k)
        {
            const Eigen::Vector3d e = v[k] - centroid;
            second += area / 12.0 * e * e.transpose();
        }
        dipole += an;
        for (int a = 0; a < 3; ++a)
        {
            for (int b = 0; b < 3; ++b)
            {
                m1[a][b] += an(a) * d(b);
                for (int c = 0; c < 3; ++c)
                {
                    // Dividing by the area turns the vector into the unit normal. The lower limit
                    // avoids 0 / 0 for a degenerate triangle, which then adds zero.
                    m2[a][b][c] += an(a) / std::max(area, 1e-300) * second(b, c);
                }
            }
        }
    }
    node.center = center.cast<float>();
    node.radius = static_cast<float>(radius);
    node.dipole = dipole.cast<float>();
    for (int a = 0; a < 3; ++a)
    {
        for (int b = 0; b < 3; ++b)
        {
            node.m1[a][b] = static_cast<float>(m1[a][b]);
            for (int c = 0; c < 3; ++c)
            {
                node.m2[a][b][c] = static_cast<float>(m2[a][b][c]);
            }
        }
    }
}

// The range counts positions in order_, not triangle numbers.
float WindingNumberTree::exact(std::uint32_t first, std::uint32_t count, const Eigen::Vector3f& query) const
{
    float sum = 0.0f;
    for (std::uint32_t i = first; i < first + count; ++i)
    {
        const std::uint32_t t = order_[i];
        sum += solid_angle<Eigen::Vector3f>(vertices_.row(faces_(t, 0)).transpose() - query,
                                            vertices_.row(faces_(t, 1)).transpose() - query,
                                            vertices_.row(faces_(t, 2)).transpose() - query);
    }
    return sum;
}

float WindingNumberTree::operator()(const Eigen::Vector3f& query, float accuracy) const
{
    if (nodes_.empty())
    {
        return 0.0f;
    }
    float sum = 0.0f;
    // Each inner node popped pushes two, so the stack holds at most one entry more than the tree's
    // depth. Halving a 32-bit count down to 8 takes about thirty levels, well below 128.
    std::int32_t stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0)
    {
        const Node& node = nodes_[stack[--top]];
        const Eigen::Vector3f r = node.center - query;
        const float distance = r.norm();
        // At accuracy 2 a node of radius 3 is expanded only beyond distance 6. The strict
        // comparison also sends a query at the centre of a zero-radius node to the exact sum, so
        // the division below never sees zero.
        if (distance > accuracy * node.radius)
        {
            // k(y) = y / |y|^3 and its first two derivatives at r, contracted with the moments.
            const float inv = 1.0f / distance;
            const float inv3 = inv * inv * inv;
            const float inv5 = inv3 * inv * inv;
            const float inv7 = inv5 * inv * inv;
            float value = node.dipole.dot(r) * inv3;
            for (int i = 0; i < 3; ++i)
            {
                for (int j = 0; j < 3; ++j)
                {
                    // At r = (2, 0, 0) the xx entry is 1/8 - 3 * 4 / 32 = -0.25, the slope of 1 /
                    // x^2 at 2.
                    const float jacobian = (i == j ? inv3 : 0.0f) - 3.0f * r(i) * r(j) * inv5;
                    value += jacobian * node.m1[i][j];
                    for (int k = 0; k < 3; ++k)
                    {
                        // At the same r the xxx entry is -18 / 32 + 120 / 128 = 0.375. The 0.5
                        // applied below is the Taylor factor of the second-order term.
                        const float hessian =
                            -3.0f *
                                ((i == j ? r(k) : 0.0f) + (i == k ? r(j) : 0.0f) + (j == k ? r(i) : 0.0f)) *
                                inv5 +
                            15.0f * r(i) * r(j) * r(k) * inv7;
                        value += 0.5f * hessian * node.m2[i][j][k];
                    }
                }
            }
            // The same scale as solid_angle, so expanded and exact parts add up in one sum.
            sum += value / static_cast<float>(4 * std::numbers::pi);
        }
        else if (node.left < 0)
        {
            sum += exact(node.first, node.count, query);
        }
        else
        {
            stack[top++] = node.left;
            stack[top++] = node.right;
        }
    }
    return sum;
}

std::vector<float> WindingNumberTree::evaluate(const FloatPoints& queries, float accuracy) const
{
    std::vector<float> result(static_cast<std::size_t>(queries.rows()));
    // Every iteration writes only its own slot and the tree is only read, so no locking is needed.
    // Chunks are handed out dynamically because the cost of a query depends on how many nodes it
    // has to open.
    const auto n = static_cast<std::int64_t>(queries.rows());
#pragma omp parallel for schedule(dynamic, 256) num_threads(num_threads())
    for (std::int64_t i = 0; i < n; ++i)
    {
        result[static_cast<std::size_t>(i)] = (*this)(queries.row(i).transpose(), accuracy);
    }
    return result;
}

// Cost grows with the number of faces for each query; a mesh without faces gives 0.
double exact_winding_number(const Eigen::Matrix<double, Eigen::Dynamic, 3, Eigen::RowMajor>& vertices,
                            const IntFaces& faces, const Eigen::Vector3d& query)
{
    double sum = 0.0;
    for (Eigen::Index t = 0; t < faces.rows(); ++t)
    {
        sum += solid_angle<Eigen::Vector3d>(vertices.row(faces(t, 0)).transpose() - query,
                                            vertices.row(faces(t, 1)).transpose() - query,
                                            vertices.row(faces(t, 2)).transpose() - query);
    }
    return sum;
}

} // namespace quenta::fast_io
