#pragma once

// Rigid couplings: a surface of the elastic body moves with the six rigid-body dofs of a reference
// point (three translations, then three rotations, about the axes of a local coordinate system),
// imposed weakly with a penalty term or with the symmetric Nitsche method. Both are point
// integrands: eval_point takes the shape functions and the point of one surface quadrature point,
// then the call operator gives that point's contribution to each entry of the element matrix. The
// element matrix covers the element's 3N displacement ids (component after component) followed by
// the reference point's six ids, the layout of assemble_coupled_faces with those six as extra ids.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/multi_index.h"
#include "quenta/util/matrix.h"

#include <array>
#include <cstdint>
#include <functional>

namespace quenta::fcm
{

// Three axis vectors; the matrix C with these columns maps local components to global ones.
struct CoordinateSystem
{
    std::array<std::array<double, 3>, 3> axes;
};

// Arguments: basis values, multi-index, local coordinates, working matrix, stress matrix. The
// stress matrix must come back as 6 × 3N: the stress at the point in Voigt order (xx, yy, zz, xy, yz,
// zx) per displacement id.
using MaterialCallback = std::function<void(const TensorBasisEval&, const MultiIndex<3>&,
                                            const std::array<double, 3>&, util::Matrix&, util::Matrix&)>;

// The 3 × (3N + 6) matrix mapping (displacement ids, reference ids) to the gap
// u(x) − (U + Θ × (x − reference point)) at x, for the values of row 0 of the basis.
void rbe2_kinematic_matrix(const TensorBasisEval& shapes, const std::array<double, 3>& reference_point,
                           const CoordinateSystem& system, const std::array<double, 3>& x, util::Matrix& b);

// Point matrix penalty · weight · BᵀB.
class Rbe2Integrand
{
public:
    Rbe2Integrand(const std::array<double, 3>& reference_point, const CoordinateSystem& system,
                  double penalty);

    // The local coordinates and the normal are not used.
    void eval_point(const TensorBasisEval& shapes, const std::array<double, 3>& rst,
                    const std::array<double, 3>& x, const std::array<double, 3>& normal, double weight);

    double operator()(std::uint64_t i, std::uint64_t j) const;

    std::array<double, 3> reference_point;
    CoordinateSystem coordinate_system;
    double penalty;
    util::Matrix b;
    double weight = 0.0;
};

// Point matrix weight · (−TᵀB − BᵀT + stabilization · BᵀB), T the traction σ(u)·n per id.
class NitscheRbe2Integrand
{
public:
    NitscheRbe2Integrand(const std::array<double, 3>& reference_point, const CoordinateSystem& system,
                         MaterialCallback material, double stabilization);

    // Fails with std::bad_function_call for an empty material callback, and through the failure
    // habit when the stress matrix does not come back as 6 × 3N.
    void eval_point(const TensorBasisEval& shapes, const std::array<double, 3>& rst,
                    const std::array<double, 3>& x, const std::array<double, 3>& normal, double weight);

    double operator()(std::uint64_t i, std::uint64_t j) const { return k(i, j); }

    std::array<double, 3> reference_point;
    CoordinateSystem coordinate_system;
    double stabilization;
    MaterialCallback material;
    util::Matrix working;
    util::Matrix stress;
    util::Matrix widened_stress;
    util::Matrix b;
    util::Matrix k;

private:
    util::Matrix traction_;
};

} // namespace quenta::fcm
