/*
 * Builds small symmetric matrices for the solver tests and measures solutions without help from
 * the solver. The builders assemble full rows in maps, both triangles included, and upper_of keeps
 * the upper half as CSR. reference_product restores the missing half while multiplying, and
 * relative_residual uses it to judge one system of a stack of solutions. Everything is
 * deterministic, so a failing test can be repeated with the same numbers.
 */
#pragma once

// Symmetric test systems as upper-triangle CSR (zero-based) and a plain reference product.

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

// For a matrix made by upper_of, offsets has n + 1 elements starting at 0, and row r occupies
// positions offsets[r] up to but not including offsets[r + 1]. Columns ascend within a row and
// none is smaller than r. Tests may break these rules on purpose by editing the fields.
struct UpperCsr
{
    std::uint64_t n = 0;
    std::vector<long long> offsets;
    std::vector<long long> columns;
    std::vector<double> values;

    // Converts element by element into a new vector; an index has to fit into I, which the small
    // test systems ensure.
    template <typename I> std::vector<I> offsets_as() const
    {
        return std::vector<I>(offsets.begin(), offsets.end());
    }
    template <typename I> std::vector<I> columns_as() const
    {
        return std::vector<I>(columns.begin(), columns.end());
    }
    template <typename V> std::vector<V> values_as() const
    {
        return std::vector<V>(values.begin(), values.end());
    }
};

using RowMaps = std::vector<std::map<long long, double>>;

// Drops the entries below the diagonal without comparing them to their mirror images, so the
// caller has to supply a symmetric matrix. The rows {0: 2, 1: -1} and {0: -1, 1: 2} become offsets
// 0, 2, 3, columns 0, 1, 1 and values 2, -1, 2. The ordered map is what makes the columns ascend.
inline UpperCsr upper_of(const RowMaps& rows)
{
    UpperCsr csr;
    csr.n = rows.size();
    csr.offsets.push_back(0);
    for (std::size_t r = 0; r < rows.size(); ++r)
    {
        for (const auto& [c, v] : rows[r])
        {
            if (c >= static_cast<long long>(r))
            {
                csr.columns.push_back(c);
                csr.values.push_back(v);
            }
        }
        // Added for empty rows too, which keeps offsets at n + 1 elements.
        csr.offsets.push_back(static_cast<long long>(csr.columns.size()));
    }
    return csr;
}

// The 7-point Laplacian on m^3 interior nodes with a fixed boundary (positive definite), or, with
// `fixed` false, the graph Laplacian of the node grid (singular: constants are its null space).
inline UpperCsr laplacian_3d(int m, bool fixed = true)
{
    RowMaps rows(static_cast<std::size_t>(m) * m * m);
    // i runs fastest, then j, then k: with m = 7 the node (1, 2, 3) gets 1 + 7 * (2 + 7 * 3) =
    // 162.
    auto id = [m](int i, int j, int k) { return static_cast<long long>(i + m * (j + m * k)); };
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i)
            {
                const long long r = id(i, j, k);
                double diagonal = 0.0;
                const std::array<std::array<int, 3>, 6> steps{
                    {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
                for (const auto& s : steps)
                {
                    const int a = i + s[0], b = j + s[1], c = k + s[2];
                    const bool inside = a >= 0 && a < m && b >= 0 && b < m && c >= 0 && c < m;
                    if (inside)
                        rows[static_cast<std::size_t>(r)][id(a, b, c)] = -1.0;
                    // With a fixed boundary a neighbour outside the grid still counts, so each
                    // diagonal is 6. Without it the diagonal is the number of real neighbours, 3
                    // at a corner when m > 1, and each row sums to zero, which makes constants the
                    // null space.
                    if (inside || fixed)
                        diagonal += 1.0;
                }
                rows[static_cast<std::size_t>(r)][r] = diagonal;
            }
    return upper_of(rows);
}

// Linear elasticity on m^3 trilinear hexahedra of the unit cube (E = 1, nu = 0.3), the nodes at
// x = 0 clamped: 3 m (m + 1)^2 unknowns.
inline UpperCsr elasticity_3d(int m)
{
    // The cubes are all equal, with edge h, so one 24 x 24 element matrix (8 nodes with 3
    // displacements each) is computed once and added for each of them.
    const double h = 1.0 / m, young = 1.0, nu = 0.3;
    const double lambda = young * nu / ((1 + nu) * (1 - 2 * nu)), mu = young / (2 * (1 + nu));
    // Element stiffness by 2x2x2 Gauss points.
    std::array<double, 24 * 24> ke{};
    const double g = 1.0 / std::sqrt(3.0);
    for (int q = 0; q < 8; ++q)
    {
        // The three bits of q choose the sign of each coordinate. Node a is coded the same way
        // below, bit 0 for x, bit 1 for y and bit 2 for z, and the node lambda of the assembly has
        // to keep to that order.
        const double xi[3] = {(q & 1) ? g : -g, (q & 2) ? g : -g, (q & 4) ? g : -g};
        double dn[8][3];
        for (int a = 0; a < 8; ++a)
        {
            const double s[3] = {(a & 1) ? 1.0 : -1.0, (a & 2) ? 1.0 : -1.0, (a & 4) ? 1.0 : -1.0};
            for (int d = 0; d < 3; ++d)
            {
                // The shape function is the product of (1 + s[e] * xi[e]) over the three
                // directions, divided by 8. Its derivative along d replaces factor d by s[d] and
                // keeps the other two.
                double v = s[d] / 8.0;
                for (int e = 0; e < 3; ++e)
                    if (e != d)
                        v *= 1 + s[e] * xi[e];
                // The reference cube has edge 2 and the real one edge h, so the chain rule brings
                // in 2 / h.
                dn[a][d] = v * 2.0 / h;
            }
        }
        // Volume factor of the same mapping. The Gauss weights are 1, so the eight points add up
        // to the cube's volume h^3.
        const double weight = (h / 2) * (h / 2) * (h / 2);
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b)
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                    {
                        // Isotropic B^T D B block of nodes a and b.
                        double v = lambda * dn[a][i] * dn[b][j] + mu * dn[a][j] * dn[b][i];
                        if (i == j)
                            for (int d = 0; d < 3; ++d)
                                v += mu * dn[a][d] * dn[b][d];
                        ke[(3 * a + i) * 24 + 3 * b + j] += weight * v;
                    }
    }
    const int p = m + 1;
    // Maps each displacement to its equation number; -1 marks the clamped ones. The numbering loop
    // starts at i = 1, so the nodes at x = 0 keep the -1. For m = 2 this leaves 3 * 2 * 3^2 = 54
    // unknowns.
    std::vector<long long> dof(static_cast<std::size_t>(p) * p * p * 3, -1);
    long long n = 0;
    for (int k = 0; k < p; ++k)
        for (int j = 0; j < p; ++j)
            for (int i = 1; i < p; ++i)
                for (int d = 0; d < 3; ++d)
                    dof[static_cast<std::size_t>(3 * (i + p * (j + p * k)) + d)] = n++;
    RowMaps rows(static_cast<std::size_t>(n));
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i)
                for (int a = 0; a < 8; ++a)
                    for (int b = 0; b < 8; ++b)
                        for (int di = 0; di < 3; ++di)
                            for (int dj = 0; dj < 3; ++dj)
                            {
                                auto node = [&](int c) {
                                    return (i + (c & 1)) +
                                           p * ((j + ((c >> 1) & 1)) + p * (k + ((c >> 2) & 1)));
                                };
                                const long long r = dof[static_cast<std::size_t>(3 * node(a) + di)];
                                const long long c = dof[static_cast<std::size_t>(3 * node(b) + dj)];
                                // Skipping clamped rows and columns amounts to prescribing zero
                                // displacement there, which removes the rigid body motions and
                                // makes the matrix positive definite. Neighbouring cubes share
                                // nodes, so contributions are summed and not assigned.
                                if (r >= 0 && c >= 0)
                                    rows[static_cast<std::size_t>(r)][c] +=
                                        ke[(3 * a + di) * 24 + 3 * b + dj];
                            }
    return upper_of(rows);
}

// y = A x for the symmetric matrix of the upper triangle, in double whatever the types.
template <typename X> std::vector<double> reference_product(const UpperCsr& a, const std::vector<X>& x)
{
    std::vector<double> y(a.n, 0.0);
    for (std::uint64_t r = 0; r < a.n; ++r)
        for (long long k = a.offsets[r]; k < a.offsets[r + 1]; ++k)
        {
            const auto c = static_cast<std::uint64_t>(a.columns[static_cast<std::size_t>(k)]);
            const double v = a.values[static_cast<std::size_t>(k)];
            // A stored entry (r, c) also stands for (c, r), hence the second addition; the
            // diagonal has no mirror image and must count once. For the matrix with rows 2, -1 and
            // -1, 2 and x = (1, 2), y[0] = 2 - 2 = 0 and y[1] = -1 + 4 = 3.
            y[r] += v * static_cast<double>(x[c]);
            if (c != r)
                y[c] += v * static_cast<double>(x[r]);
        }
    return y;
}

// Right-hand sides without structure, count systems of size n one after the other.
inline std::vector<double> test_rhs(std::uint64_t n, std::uint64_t count = 1)
{
    std::vector<double> b(n * count);
    // The index runs on across the systems, so stacked right-hand sides differ and a solver that
    // mixes them up is noticed.
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = std::sin(0.7 * static_cast<double>(i) + 0.3) + 0.25;
    return b;
}

// ||A x - b|| / ||b|| of one system in a stack.
template <typename X>
double relative_residual(const UpperCsr& a, const std::vector<X>& x, const std::vector<double>& b,
                         std::uint64_t system = 0)
{
    // Cuts out one solution: with n = 8, system 1 is elements 8 to 15. x and b must both hold at
    // least system + 1 systems.
    std::vector<X> xs(x.begin() + static_cast<long>(system * a.n),
                      x.begin() + static_cast<long>((system + 1) * a.n));
    const std::vector<double> ax = reference_product(a, xs);
    double r2 = 0.0, b2 = 0.0;
    for (std::uint64_t i = 0; i < a.n; ++i)
    {
        const double bi = b[system * a.n + i];
        r2 += (ax[i] - bi) * (ax[i] - bi);
        b2 += bi * bi;
    }
    // b must not be zero for the chosen system. A NaN in x makes the result NaN, which is not less
    // than any bound, so the tests' comparisons fail as they should.
    return std::sqrt(r2 / b2);
}
