/*
 * Ties the displacement of a surface to the rigid motion of a reference point, which adds six
 * unknowns: three translations and three rotations along the axes of a coordinate system. At each
 * integration point a 3-row matrix b is built that maps all unknowns to the gap between the
 * displacement and the rigid motion. One integrand penalises this gap and computes matrix entries
 * on request from the b of the last evaluated point. The other adds traction terms from a material
 * callback and fills the whole element matrix at once. Both keep their matrices as members that
 * the next point overwrites.
 */
#include "quenta/fcm/rbe2.h"

#include "quenta/util/logging.h"
#include "quenta/util/text.h"

#include <algorithm>

namespace quenta::fcm
{

namespace
{

// Zeroed at the new size; keeps the storage, so that evaluating point after point allocates once.
void reset(util::Matrix& matrix, std::uint64_t num_rows, std::uint64_t num_cols)
{
    matrix.resize(num_rows, num_cols);
    std::fill(matrix.span().begin(), matrix.span().end(), 0.0);
}

} // namespace

// Columns are ordered by component first: the n functions of x, then of y, then of z, followed by
// three translations and three rotations. With n = 8 there are 30 columns; function 2 of component
// 1 is column 10, the translations are 24 to 26 and the rotations 27 to 29.
void rbe2_kinematic_matrix(const TensorBasisEval& shapes, const std::array<double, 3>& reference_point,
                           const CoordinateSystem& system, const std::array<double, 3>& x, util::Matrix& b)
{
    const std::uint64_t n = shapes.num_functions();
    // The loop below writes one component block per row, so the other two blocks depend on being
    // zeroed here.
    reset(b, 3, 3 * n + 6);
    const util::Span<const double> values = shapes.N(0);
    for (std::uint64_t c = 0; c < 3; ++c)
    {
        for (std::uint64_t i = 0; i < n; ++i)
        {
            b(c, c * n + i) = values[i];
        }
    }
    const std::array<double, 3> d = {reference_point[0] - x[0], reference_point[1] - x[1],
                                     reference_point[2] - x[2]};
    // The matrix of the cross product d × v. As d points from x to the reference point, d × axis
    // equals axis × (x - reference), the displacement of x under a small unit rotation. With the
    // reference at the origin, x = (1, 0, 0) and the z axis it is (0, 1, 0), so b gets -1 in row
    // 1.
    const double cross[3][3] = {{0.0, -d[2], d[1]}, {d[2], 0.0, -d[0]}, {-d[1], d[0], 0.0}};
    for (std::uint64_t axis = 0; axis < 3; ++axis)
    {
        const std::array<double, 3>& column = system.axes[axis];
        for (std::uint64_t r = 0; r < 3; ++r)
        {
            // The minus signs here and in the rotation columns make b times the unknowns the
            // surface displacement minus the rigid motion, which vanishes when the surface follows
            // the reference point.
            b(r, 3 * n + axis) = -column[r];
            b(r, 3 * n + 3 + axis) =
                -(cross[r][0] * column[0] + cross[r][1] * column[1] + cross[r][2] * column[2]);
        }
    }
}

Rbe2Integrand::Rbe2Integrand(const std::array<double, 3>& reference_point_, const CoordinateSystem& system,
                             double penalty_)
    : reference_point(reference_point_), coordinate_system(system), penalty(penalty_)
{
}

// Prepares b and the weight for operator(), which must not be called before this. The local
// coordinates and the normal play no part in the penalty term.
void Rbe2Integrand::eval_point(const TensorBasisEval& shapes, const std::array<double, 3>&,
                               const std::array<double, 3>& x, const std::array<double, 3>&, double weight_)
{
    rbe2_kinematic_matrix(shapes, reference_point, coordinate_system, x, b);
    weight = weight_;
}

// Entry (i, j) of penalty * weight * bᵀb, for indices below 3n + 6. It is symmetric in i and j, so
// a caller may evaluate one triangle.
double Rbe2Integrand::operator()(std::uint64_t i, std::uint64_t j) const
{
    double sum = 0.0;
    for (std::uint64_t r = 0; r < 3; ++r)
    {
        sum += b(r, i) * b(r, j);
    }
    return penalty * weight * sum;
}

NitscheRbe2Integrand::NitscheRbe2Integrand(const std::array<double, 3>& reference_point_,
                                           const CoordinateSystem& system, MaterialCallback material_,
                                           double stabilization_)
    : reference_point(reference_point_), coordinate_system(system), stabilization(stabilization_),
      material(std::move(material_))
{
}

// Computes the full matrix weight * (-tᵀb - bᵀt + stabilization * bᵀb), where t maps the unknowns
// to the traction on the surface. The normal enters through t, and its length scales the two
// traction terms.
void NitscheRbe2Integrand::eval_point(const TensorBasisEval& shapes, const std::array<double, 3>& rst,
                                      const std::array<double, 3>& x, const std::array<double, 3>& normal,
                                      double weight)
{
    rbe2_kinematic_matrix(shapes, reference_point, coordinate_system, x, b);
    const std::uint64_t n = 3 * shapes.num_functions();
    const std::uint64_t size = n + 6;
    material(shapes, MultiIndex<3>{0, {0, 0, 0}}, rst, working, stress);
    // The shape is checked because the callback sizes the matrix itself and the copy below reads 6
    // x 3n entries.
    if (!(stress.num_rows() == 6 && stress.num_cols() == n))
    {
        util::assertion_failed("stress.num_rows( ) == 6 && stress.num_cols( ) == 3 * N",
                               util::stringify("the material callback returned a stress matrix of ",
                                               stress.num_rows(), "x", stress.num_cols(), " for 6x", n));
    }
    // The six added columns stay zero, since a rigid motion causes no stress.
    reset(widened_stress, 6, size);
    for (std::uint64_t r = 0; r < 6; ++r)
    {
        for (std::uint64_t c = 0; c < n; ++c)
        {
            widened_stress(r, c) = stress(r, c);
        }
    }
    // Rows of the traction matrix pick the Voigt components (xx, yy, zz, xy, yz, zx) that σ·n needs.
    const double traction[3][6] = {{normal[0], 0.0, 0.0, normal[1], 0.0, normal[2]},
                                   {0.0, normal[1], 0.0, normal[0], normal[2], 0.0},
                                   {0.0, 0.0, normal[2], 0.0, normal[1], normal[0]}};
    util::Matrix& t = traction_;
    reset(t, 3, size);
    for (std::uint64_t r = 0; r < 3; ++r)
    {
        for (std::uint64_t v = 0; v < 6; ++v)
        {
            // At most three entries of a row are nonzero, and for a normal along an axis just one:
            // (1, 0, 0) picks xx, xy and zx for the three rows. Skipping the zeros saves a pass
            // over all columns for each.
            if (traction[r][v] != 0.0)
            {
                for (std::uint64_t c = 0; c < size; ++c)
                {
                    t(r, c) += traction[r][v] * widened_stress(v, c);
                }
            }
        }
    }
    reset(k, size, size);
    for (std::uint64_t i = 0; i < size; ++i)
    {
        for (std::uint64_t j = 0; j < size; ++j)
        {
            double sum = 0.0;
            for (std::uint64_t r = 0; r < 3; ++r)
            {
                // The first two products are transposes of each other, which keeps k symmetric.
                // Where i and j are both among the last six unknowns, t is zero and the
                // stabilization term alone remains.
                sum += -t(r, i) * b(r, j) - b(r, i) * t(r, j) + stabilization * b(r, i) * b(r, j);
            }
            k(i, j) = weight * sum;
        }
    }
}

} // namespace quenta::fcm
