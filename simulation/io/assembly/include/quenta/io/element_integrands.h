/*
 * Evaluates element integrands point by point in a chain. PointwiseBasisEvaluator computes the
 * basis at x, the inner integrand lets a matrices functor fill its work matrices A and B, and the
 * returned entry object reads them for a pair (r, c). An entry holds just a pointer and a weight,
 * so use it before the next eval_point and keep its integrand alive and unmoved meanwhile. The
 * make functions at the end build this chain from an evaluator, a Jacobian and material values.
 */
#pragma once

// What one quadrature point contributes to an element: the "matrices" of a physics (the operator
// A and the material-weighted operator B = tensor·A), the integrands that turn them into an entry
// of an element matrix (Aᵀ·B) or of an operator matrix (A or B), and the pointwise evaluator that
// joins an integrand with its own basis evaluator and the inverse element Jacobian. Every object
// owns its work matrices, so two objects never share mutable state; one object serves one thread.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/multi_index.h"
#include "quenta/io/differential_operators.h"
#include "quenta/io/material_laws.h"
#include "quenta/util/array_math.h"
#include "quenta/util/logging.h"
#include "quenta/util/matrix.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>

namespace quenta::fcm
{

// Fills the operator A and B = (material tensor)·A of the basis at one point.
using MatricesFunction = std::function<void(const TensorBasisEval&, MultiIndex<3>, std::array<double, 3>,
                                            util::Matrix&, util::Matrix&)>;

namespace detail
{

// The same matrices serve one point after another, so the entries of the previous point must be
// cleared; the operators overwrite just their non-zero positions.
inline void zero_resize(util::Matrix& m, std::uint64_t rows, std::uint64_t cols)
{
    m.resize(rows, cols);
    std::fill(m.span().begin(), m.span().end(), 0.0);
}

// The operators read the derivatives of point 0 alone, so a basis with more points would lose the
// others without notice.
inline void require_one_point(const TensorBasisEval& basis, const char* message)
{
    if (!(basis.num_points() == 1))
    {
        util::assertion_failed("basis.num_points() == 1", message);
    }
}

} // namespace detail

// Evaluates the material at x on every call, so a law that varies in space is sampled at each
// quadrature point.
struct ElasticityMatrices
{
    ElasticityFunctor elasticity;

    void operator()(const TensorBasisEval& basis, MultiIndex<3>, std::array<double, 3> x, util::Matrix& A,
                    util::Matrix& B) const
    {
        const ElasticityTensor C = elasticity(x);
        const std::uint64_t n = basis.num_functions();
        detail::zero_resize(A, 6, 3 * n);
        detail::zero_resize(B, 6, 3 * n);
        linear_strain_operator<3>(basis, A);
        // Views the tensor as 36 consecutive doubles starting at its first row. The product has
        // the shape of A: with 8 shape functions both are 6 × 24.
        util::matrix_mult(util::MatrixView<double const>(util::Span<double const>(C[0].data(), 36), 6, 6),
                          A.matrix_view(), B);
    }
};

// The conductivity has one value per axis, that is, a diagonal tensor. B = k·A therefore needs no
// matrix product, just a scaling of each gradient row.
template <std::size_t D> struct DiffusionMatrices
{
    std::function<std::array<double, D>(std::array<double, D>)> conductivity;

    void operator()(const TensorBasisEval& basis, MultiIndex<D>, std::array<double, D> x, util::Matrix& A,
                    util::Matrix& B) const
    {
        detail::require_one_point(
            basis, "DiffusionMatrices failed: expecting only one shape function evaluation point");
        const std::array<double, D> k = conductivity(x);
        const std::uint64_t n = basis.num_functions();
        detail::zero_resize(A, D, n);
        detail::zero_resize(B, D, n);
        gradient_operator<D>(basis, A);
        for (std::uint64_t i = 0; i < D; ++i)
        {
            for (std::uint64_t j = 0; j < n; ++j)
            {
                // With k = (2, 2, 5) the z-derivatives in row 2 are multiplied by 5, the other two
                // rows by 2.
                B(i, j) = A(i, j) * k[i];
            }
        }
    }
};

// Vector counterpart of DiffusionMatrices: the curl has 3 rows and 3n columns, and the full 3 × 3
// tensor may couple its components. The tensor is multiplied as the functor returns it; nothing is
// inverted here.
struct MagneticMatrices
{
    PermeabilityFunctor permeability;

    void operator()(const TensorBasisEval& basis, MultiIndex<3>, std::array<double, 3> x, util::Matrix& A,
                    util::Matrix& B) const
    {
        detail::require_one_point(
            basis, "MagneticMatrices failed: expecting only one shape function evaluation point");
        const PermeabilityTensor nu = permeability(x);
        const std::uint64_t n = basis.num_functions();
        detail::zero_resize(A, 3, 3 * n);
        detail::zero_resize(B, 3, 3 * n);
        linear_curl_operator<3>(basis, A);
        util::matrix_mult(util::MatrixView<double const>(util::Span<double const>(nu[0].data(), 9), 3, 3),
                          A.matrix_view(), B);
    }
};

inline ElasticityMatrices make_elasticity_matrices(double E, double nu)
{
    return {make_isotropic_elasticity_functor(E, nu)};
}

// Takes a constant; the overload below takes a function of the point. Both end in the same functor
// type, so the integrands need not tell them apart.
template <std::size_t D> DiffusionMatrices<D> make_diffusion_matrices(const double& k)
{
    return {make_isotropic_conductivity_functor<D>(k)};
}

template <std::size_t D, PointFunction F> DiffusionMatrices<D> make_diffusion_matrices(const F& k)
{
    return {make_isotropic_conductivity_functor<D>(k)};
}

template <PointFunction F> MagneticMatrices make_magnetic_matrices(const F& mu)
{
    return {make_isotropic_permeability_functor(mu)};
}

// The bilinear form: entry (r, c) = w · Σ_k A(k, r)·B(k, c), r the test and c the trial function.
template <std::size_t D> class MatrixIntegrand
{
public:
    // size is the full number of columns of A and B, not the number of shape functions: n for a
    // scalar field, 3n for a vector field. It has to match what the functor produces, as add_to
    // runs its column loops up to it.
    MatrixIntegrand(MatricesFunction matrices, std::uint64_t size)
        : matrices_(std::move(matrices)), size_(size)
    {
    }

    std::uint64_t num_rows() const { return size_; }
    std::uint64_t num_cols() const { return size_; }

    // Reads the work matrices in place: valid until the next evaluation of the same integrand.
    class Entry
    {
    public:
        Entry(const MatrixIntegrand* integrand, double weight) : integrand_(integrand), weight_(weight) {}

        // With weight 0.5, column r of A equal to (1, 2) and column c of B equal to (3, 4), the
        // entry is 0.5·(1·3 + 2·4) = 5.5.
        double operator()(std::uint64_t r, std::uint64_t c) const
        {
            const util::Matrix& A = integrand_->A_;
            const util::Matrix& B = integrand_->B_;
            double sum = 0.0;
            for (std::uint64_t k = 0; k < A.num_rows(); ++k)
            {
                sum += A(k, r) * B(k, c);
            }
            return weight_ * sum;
        }

        // Adds every entry into the rows × cols target. The same sums as operator() in the same
        // order (k rising from 0 for every entry), arranged so that the inner loop runs along a row.
        void add_to(util::MatrixView<double> target, std::vector<double>& row) const
        {
            const util::Matrix& A = integrand_->A_;
            const util::Matrix& B = integrand_->B_;
            const std::uint64_t size = integrand_->size_;
            // The caller lends this scratch row, so repeated calls can reuse its memory. Its
            // former content does not matter, as it is cleared for every r.
            row.resize(size);
            for (std::uint64_t r = 0; r < size; ++r)
            {
                std::fill(row.begin(), row.end(), 0.0);
                for (std::uint64_t k = 0; k < A.num_rows(); ++k)
                {
                    const double a = A(k, r);
                    // Relies on Matrix storing its rows one after another without gaps: with 24
                    // columns, row 2 starts at element 48.
                    const double* b = B.span().begin() + k * B.num_cols();
                    for (std::uint64_t c = 0; c < size; ++c)
                    {
                        row[c] += a * b[c];
                    }
                }
                // The target row is written through a raw pointer, so its size entries must be
                // contiguous. With size 0 the outer loop never gets here.
                double* out = &target(r, 0);
                for (std::uint64_t c = 0; c < size; ++c)
                {
                    // The weight is applied to the finished sum, as in operator(). Folding it into
                    // a above would change the rounding and break the agreement between the two
                    // ways. The target is added to, not overwritten, so the contributions of
                    // several points pile up.
                    out[c] += weight_ * row[c];
                }
            }
        }

    private:
        const MatrixIntegrand* integrand_;
        double weight_;
    };

    // Overwrites A_ and B_. An entry from an earlier call would then combine its old weight with
    // the new matrices, so finish with one point before evaluating the next.
    Entry eval_point(const TensorBasisEval& basis, MultiIndex<D> index, std::array<double, D> x,
                     double weight)
    {
        matrices_(basis, index, x, A_, B_);
        return Entry(this, weight);
    }

private:
    MatricesFunction matrices_;
    std::uint64_t size_;
    util::Matrix A_;
    util::Matrix B_;
};

namespace detail
{

// An integrand whose entry is w·A(r, c) (UseB false) or w·B(r, c) (UseB true).
template <typename Matrices, bool UseB> class OperatorEntry
{
public:
    // The flag does not select anything in here; the caller's pointer does. UseB only keeps the
    // entry types of the two operators apart.
    OperatorEntry(const util::Matrix* m, double weight) : m_(m), weight_(weight) {}
    double operator()(std::uint64_t r, std::uint64_t c) const { return weight_ * (*m_)(r, c); }

private:
    const util::Matrix* m_;
    double weight_;
};

} // namespace detail

// Strain (A) and stress (B = C·A) operators of elasticity: 6 × 3n.
template <std::size_t D, bool Stress> class ElasticOperatorIntegrand
{
public:
    // Here n is the number of scalar shape functions; num_cols multiplies by D itself. Passing 3n,
    // as MatrixIntegrand needs, would make the column count three times too large.
    ElasticOperatorIntegrand(ElasticityMatrices matrices, std::uint64_t n)
        : matrices_(std::move(matrices)), n_(n)
    {
    }

    // Must agree with the 6 rows that ElasticityMatrices gives A and B.
    std::uint64_t num_rows() const { return constitutive_operator_size(D); }
    std::uint64_t num_cols() const { return D * n_; }

    detail::OperatorEntry<ElasticityMatrices, Stress>
    eval_point(const TensorBasisEval& basis, MultiIndex<D> index, std::array<double, D> x, double weight)
    {
        // Fills both matrices whichever is wanted, so a strain evaluation also pays for the
        // product with the material tensor. The flag then decides which one the entry points to.
        matrices_(basis, index, x, A_, B_);
        return {Stress ? &B_ : &A_, weight};
    }

private:
    ElasticityMatrices matrices_;
    std::uint64_t n_;
    util::Matrix A_;
    util::Matrix B_;
};

template <std::size_t D> using StrainIntegrand = ElasticOperatorIntegrand<D, false>;
template <std::size_t D> using StressIntegrand = ElasticOperatorIntegrand<D, true>;

// Gradient (A), flux (B = k·A) and magnetic field (B = ν·curl) operators: 3 × n or 3 × 3n.
template <std::size_t D, typename Matrices, bool UseB, std::uint64_t Components> class FieldOperatorIntegrand
{
public:
    // As in ElasticOperatorIntegrand, n counts scalar shape functions, and Components turns it
    // into columns: 8 functions give 8 columns for a scalar field and 24 for a three-component
    // one.
    FieldOperatorIntegrand(Matrices matrices, std::uint64_t n) : matrices_(std::move(matrices)), n_(n) {}

    std::uint64_t num_rows() const { return D; }
    std::uint64_t num_cols() const { return Components * n_; }

    detail::OperatorEntry<Matrices, UseB> eval_point(const TensorBasisEval& basis, MultiIndex<D> index,
                                                     std::array<double, D> x, double weight)
    {
        matrices_(basis, index, x, A_, B_);
        return {UseB ? &B_ : &A_, weight};
    }

private:
    Matrices matrices_;
    util::Matrix A_;
    util::Matrix B_;
    std::uint64_t n_;
};

// Components has to fit the matrices type: DiffusionMatrices fills n columns, MagneticMatrices 3n.
// A wrong pairing would compile and let num_cols disagree with the matrix.
template <std::size_t D> using GradientIntegrand = FieldOperatorIntegrand<D, DiffusionMatrices<D>, false, 1>;
template <std::size_t D> using FluxIntegrand = FieldOperatorIntegrand<D, DiffusionMatrices<D>, true, 1>;
template <std::size_t D> using MagneticFieldIntegrand = FieldOperatorIntegrand<D, MagneticMatrices, true, 3>;

// An integrand with its own basis evaluator and the element's inverse Jacobian: the loops pass
// only points and weights.
template <std::size_t D, typename Integrand> class PointwiseBasisEvaluator
{
public:
    // Integrand is a parameter of the class, so && is a plain rvalue reference here and the
    // integrand is moved in, never copied.
    PointwiseBasisEvaluator(BasisEvaluator evaluator, std::array<double, D> inverse_jacobian,
                            Integrand&& integrand)
        : evaluator_(std::move(evaluator)), inverse_jacobian_(inverse_jacobian),
          integrand_(std::move(integrand))
    {
    }

    std::uint64_t num_rows() const { return integrand_.num_rows(); }
    std::uint64_t num_cols() const { return integrand_.num_cols(); }

    // The basis is consumed within this call. The returned entry points into integrand_, a member,
    // so this object must stay in place while the entry is in use.
    auto eval_point(MultiIndex<D> index, std::array<double, D> x, double weight)
    {
        const TensorBasisEval& basis = evaluator_.template tensor_eval<D>(x, inverse_jacobian_);
        return integrand_.eval_point(basis, index, x, weight);
    }

private:
    BasisEvaluator evaluator_;
    std::array<double, D> inverse_jacobian_;
    Integrand integrand_;
};

namespace detail
{

// Pass the integrand as an rvalue: Integrand is then deduced as a plain type and stored by value.
// The Jacobian has one entry per axis and is inverted once here instead of at every point.
template <typename Integrand>
PointwiseBasisEvaluator<3, Integrand> pointwise(BasisEvaluator evaluator,
                                                const std::array<double, 3>& jacobian, Integrand&& integrand)
{
    return {std::move(evaluator), util::invert<3>(jacobian), std::move(integrand)};
}

// The callers derive matrix sizes from this count, so it must equal the num_functions() of the
// basis that tensor_eval delivers, from which A and B are sized.
inline std::uint64_t num_shape_functions(const BasisEvaluator& evaluator)
{
    return evaluator.eval().num_functions();
}

} // namespace detail

inline PointwiseBasisEvaluator<3, MatrixIntegrand<3>>
make_elasticity_matrix_integrand(BasisEvaluator evaluator, const std::array<double, 3>& jacobian, double E,
                                 double nu)
{
    // Read in a statement of its own before the evaluator is moved. Inside the call below, the
    // order of evaluating the arguments is unspecified, and the count could be taken from a
    // moved-from object.
    const std::uint64_t n = detail::num_shape_functions(evaluator);
    // Three displacement components per shape function: 8 functions give a 24 × 24 element matrix.
    return detail::pointwise(std::move(evaluator), jacobian,
                             MatrixIntegrand<3>(make_elasticity_matrices(E, nu), 3 * n));
}

template <std::size_t D, PointFunction F>
PointwiseBasisEvaluator<3, MatrixIntegrand<3>>
make_diffusion_matrix_integrand(BasisEvaluator evaluator, const std::array<double, 3>& jacobian, const F& k)
{
    // The result type is fixed to three dimensions, so any other D is rejected at compile time.
    static_assert(D == 3);
    const std::uint64_t n = detail::num_shape_functions(evaluator);
    // The field is scalar, so the size is n itself: 8 functions give an 8 × 8 matrix.
    return detail::pointwise(std::move(evaluator), jacobian,
                             MatrixIntegrand<3>(make_diffusion_matrices<3>(k), n));
}

template <PointFunction F>
PointwiseBasisEvaluator<3, MatrixIntegrand<3>>
make_magnetic_matrix_integrand(BasisEvaluator evaluator, const std::array<double, 3>& jacobian, const F& mu)
{
    const std::uint64_t n = detail::num_shape_functions(evaluator);
    return detail::pointwise(std::move(evaluator), jacobian,
                             MatrixIntegrand<3>(make_magnetic_matrices(mu), 3 * n));
}

// Despite the parameter D, only D = 3 compiles, because pointwise returns the three-dimensional
// evaluator. The same goes for the operator factories below.
template <std::size_t D>
PointwiseBasisEvaluator<D, StrainIntegrand<D>>
make_strain_integrand(BasisEvaluator evaluator, const std::array<double, D>& jacobian, double E, double nu)
{
    const std::uint64_t n = detail::num_shape_functions(evaluator);
    // Passes n, not 3n, since the operator integrand multiplies by the number of components
    // itself.
    return detail::pointwise(std::move(evaluator), jacobian,
                             StrainIntegrand<D>(make_elasticity_matrices(E, nu), n));
}

template <std::size_t D>
PointwiseBasisEvaluator<D, StressIntegrand<D>>
make_stress_integrand(BasisEvaluator evaluator, const std::array<double, D>& jacobian, double E, double nu)
{
    const std::uint64_t n = detail::num_shape_functions(evaluator);
    return detail::pointwise(std::move(evaluator), jacobian,
                             StressIntegrand<D>(make_elasticity_matrices(E, nu), n));
}

template <std::size_t D>
PointwiseBasisEvaluator<D, GradientIntegrand<D>>
make_gradient_integrand(BasisEvaluator evaluator, const std::array<double, D>& jacobian, double k)
{
    const std::uint64_t n = detail::num_shape_functions(evaluator);
    // The gradient does not depend on k, but the shared matrices functor needs a conductivity to
    // fill B as well.
    return detail::pointwise(std::move(evaluator), jacobian,
                             GradientIntegrand<D>(make_diffusion_matrices<D>(k), n));
}

template <std::size_t D>
PointwiseBasisEvaluator<D, FluxIntegrand<D>>
make_flux_integrand(BasisEvaluator evaluator, const std::array<double, D>& jacobian, double k)
{
    const std::uint64_t n = detail::num_shape_functions(evaluator);
    // The entries are +k·∇N without a minus sign; a caller who wants the flux towards falling
    // values has to negate them.
    return detail::pointwise(std::move(evaluator), jacobian,
                             FluxIntegrand<D>(make_diffusion_matrices<D>(k), n));
}

template <std::size_t D>
PointwiseBasisEvaluator<D, MagneticFieldIntegrand<D>>
make_magnetic_field_integrand(BasisEvaluator evaluator, const std::array<double, D>& jacobian, double mu)
{
    const std::uint64_t n = detail::num_shape_functions(evaluator);
    // make_magnetic_matrices accepts just functions of the point, so the constant is wrapped in
    // one. The lambda captures mu by value because the integrand outlives this call.
    return detail::pointwise(
        std::move(evaluator), jacobian,
        MagneticFieldIntegrand<D>(make_magnetic_matrices([mu](std::array<double, 3>) { return mu; }), n));
}

} // namespace quenta::fcm
