/*
 * Balances the loads of a body by subtracting the inertia forces of its rigid-body acceleration
 * from the right-hand side. The rigid modes come from solves with the free stiffness matrix, the
 * mass and the loads are projected onto them, and a small dense system gives the modal
 * acceleration. That is expanded to all ids, and a second pass over the elements subtracts mass
 * times acceleration. The other loads must already be in the right-hand side, because it is read
 * for the projection before it is changed.
 */
#include "quenta/io/inertia_relief.h"

#include "quenta/fcm/voxel_operators.h"
#include "quenta/io/preintegration.h"
#include "quenta/util/logging.h"
#include "quenta/util/text.h"
#include "quenta/util/thread_storage.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>

#include <omp.h>

#include <cmath>

namespace quenta::io
{
namespace
{

// Every material alternative must have a rho of the same type, as std::visit needs one common
// return type.
double density_of(const Material& material)
{
    return std::visit([](const auto& record) { return record.rho; }, material);
}

// Resizes every thread's buffer in a parallel region, so that each is touched by its own thread.
void prepare_buffers(util::ThreadStorage<std::vector<double>>& buffers, std::uint64_t size)
{
#pragma omp parallel
    {
        // The assemble loops index these buffers without checking their size, so this must run
        // before them for each domain. assign also clears what the previous domain left.
        buffers.get().assign(size, 0.0);
    }
}

} // namespace

// Tabulates the mass terms once for the quadrature points, scaled by the domain's density, so the
// integrator can reuse them for each cell. The voxel count of the first axis is used for all
// three, so cells are taken to have equally many voxels per axis.
fcm::CellIntegrator make_mass_integrator(const Model& model, std::uint64_t domain,
                                         const fcm::GridGeometry<3>& element_grid,
                                         const fcm::BasisFunction& basis, std::uint64_t num_fields)
{
    const fcm::SplitQuadrature rule = make_quadrature(model, element_grid.det_j());
    const fcm::BasisEval table = fcm::eval_basis_1d(model.discretization.p, rule.r(), basis);
    const double rho = density_of(model.domains.at(domain).material);
    const std::uint64_t n = model.discretization.n_voxels[0];
    return fcm::make_preintegrated_integrator(preintegrate_mass<3>(rule, table, num_fields, rho), {n, n, n},
                                              true);
}

// Row r is the displacement that results when constrained unknown r is set to 1 and the other
// constrained ones to 0, without load: the free part is -K_ff⁻¹ times row r of the constrained
// block. These are rigid motions when the constraints just suffice to hold the body. For a unit
// spring with its second end constrained, K_ff = 1 and the block is -1, so the free end gets 1 and
// the mode is (1, 1), a pure shift.
util::Matrix compute_rigid_modes(const fcm::SystemView<fcm::CRSMatrixBasePtr<1>>& target,
                                 const LinearSolveFunction& solve)
{
    if (!target.constrained_block.has_value())
    {
        util::assertion_failed("target.fixed_free_block.has_value()",
                               "the fixed_free_block of the stiffness matrix was not computed");
    }
    const util::MatrixView<double>& block = *target.constrained_block;
    const std::uint64_t k = block.num_rows();
    const std::uint64_t nfree = target.matrix.num_rows();
    // Columns are ids: the free ones first, then the k constrained ones.
    util::Matrix modes(k, nfree + k);
    // One right-hand side per call: the conjugate-gradient solve takes no stacked right-hand
    // sides; the direct solve reuses its one factorisation either way.
    std::vector<double> rhs(nfree);
    std::vector<double> solution(nfree);
    for (std::uint64_t r = 0; r < k; ++r)
    {
        const auto row = block.row(r);
        // Refilled in every pass, because solve receives a writable span and may overwrite it. The
        // block's rows must be no longer than nfree, the size of rhs.
        std::copy(row.begin(), row.end(), rhs.begin());
        solve(rhs, solution);
        for (std::uint64_t i = 0; i < nfree; ++i)
        {
            modes(r, i) = -solution[i];
        }
        // With 300 free ids, mode 2 gets its 1 in column 302. The other constrained columns are
        // not written, so they rely on the matrix starting at zero.
        modes(r, nfree + r) = 1.0;
    }
    return modes;
}

// Computes the modal mass Φ·M·Φᵀ and the modal load Φ·f, with the modes as rows of Φ. The mass is
// projected element by element, so no global mass matrix is ever stored.
DenseSystem assemble_modal_system(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                                  const fcm::MeshAssembly<3>& assembly, const NamedLocationMap& map,
                                  const fcm::BasisFunction& basis, const util::Matrix& modes,
                                  util::Span<const double> rhs)
{
    const std::uint64_t k = modes.num_rows();
    DenseSystem modal{util::Matrix(k, k), std::vector<double>(k, 0.0), std::nullopt};
    const fcm::LocationMapView view = map.solids_map();
    const std::uint64_t num_fields = view.num_fields();
    const std::uint64_t n = num_fields * view.num_element_ids();
    util::ThreadStorage<std::vector<double>> mass(std::vector<double>{});
    util::ThreadStorage<std::vector<double>> projected(std::vector<double>{});
    fcm::for_each_domain(
        voxelizations, assembly, view,
        [&](std::uint64_t i, const util::VoxelDomain<3>& domain, const fcm::SparseGridMesh<3>& mesh,
            fcm::LocationMapView part)
        {
            // Sized per domain and ahead of the element loop, whose callback takes the calling
            // thread's own buffer.
            prepare_buffers(mass, n * n);
            prepare_buffers(projected, k * n);
            const fcm::CellIntegrator integrator =
                make_mass_integrator(model, i, mesh.grid(), basis, num_fields);
            fcm::SystemView<util::MatrixView<double>> dense{modal.matrix.matrix_view(), modal.rhs};
            fcm::assemble(part.num_elements(), dense,
                          [&](std::uint64_t element, util::Span<double> matrix, util::Span<double>)
                          {
                              std::vector<double>& Me = mass.get();
                              // A thread reuses its buffer for many elements, so the previous
                              // element's mass has to be cleared first.
                              std::fill(Me.begin(), Me.end(), 0.0);
                              integrator(domain, mesh, element, Me);
                              const util::Span<const std::uint64_t> ids = part.element(element);
                              // P = Φ_eᵀ·M_e (k × n), then P·Φ_e (k × k).
                              std::vector<double>& P = projected.get();
                              // Projecting in two steps saves work. With k = 6 and n = 24 they
                              // take 6*24*24 + 36*24 = 4320 products, against 36*24*24 = 20736 for
                              // a direct quadruple loop.
                              for (std::uint64_t r = 0; r < k; ++r)
                              {
                                  for (std::uint64_t b = 0; b < n; ++b)
                                  {
                                      double sum = 0.0;
                                      for (std::uint64_t a = 0; a < n; ++a)
                                      {
                                          sum += modes(r, ids[a]) * Me[a * n + b];
                                      }
                                      P[r * n + b] = sum;
                                  }
                              }
                              for (std::uint64_t r = 0; r < k; ++r)
                              {
                                  for (std::uint64_t s = 0; s < k; ++s)
                                  {
                                      double sum = 0.0;
                                      for (std::uint64_t b = 0; b < n; ++b)
                                      {
                                          sum += P[r * n + b] * modes(s, ids[b]);
                                      }
                                      // The local matrix is k × k and indexed by mode, not by id,
                                      // since the projection is already done here.
                                      matrix[r * k + s] += sum;
                                  }
                              }
                          });
        });
    // Runs once over the ids, outside the element loop: rhs is already assembled, and ids shared
    // by several elements would otherwise be counted repeatedly. rhs needs an entry for each
    // column of modes, which the caller checks.
    for (std::uint64_t r = 0; r < k; ++r)
    {
        double sum = 0.0;
        for (std::uint64_t id = 0; id < modes.num_cols(); ++id)
        {
            sum += modes(r, id) * rhs[id];
        }
        modal.rhs[r] = sum;
    }
    return modal;
}

// Afterwards the loads are orthogonal to the rigid modes, up to rounding, so the constraints used
// to find those modes carry no net reaction. solve must belong to the same stiffness matrix as
// target.
template <std::size_t D, typename M>
void assemble_inertia_relief(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                             const fcm::MeshAssembly<D>& assembly, const NamedLocationMap& map,
                             const fcm::BasisFunction& basis, const LinearSolveFunction& solve,
                             util::Span<const double> fixed_values, fcm::SystemView<M> target)
{
    if (!model.inertia_relief)
    {
        return;
    }
    const util::Matrix modes = compute_rigid_modes(target, solve);
    const std::uint64_t k = modes.num_rows();
    const std::uint64_t num_ids = modes.num_cols();
    // The projection reads one entry per id, constrained ones included. A vector covering just the
    // free ids would be read past its end.
    if (!(target.rhs.size() == num_ids))
    {
        util::assertion_failed("target.rhs.size() == num_ids",
                               util::stringify("the right-hand side has ", target.rhs.size(),
                                               " entries, but inertia relief needs one per id (", num_ids,
                                               ")"));
    }
    const DenseSystem modal =
        assemble_modal_system(model, voxelizations, assembly, map, basis, modes,
                              util::Span<const double>(target.rhs.data(), target.rhs.size()));

    const auto k_index = static_cast<Eigen::Index>(k);
    // Both maps view the storage of modal without copying, so modal must outlive them. RowMajor
    // matches the r * k + s layout used during assembly.
    const Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> mm(
        modal.matrix.span().data(), k_index, k_index);
    const Eigen::Map<const Eigen::VectorXd> fm(modal.rhs.data(), k_index);
    // Cholesky works only for a positive definite matrix, so it also serves as the test that the
    // body has mass in every mode.
    const Eigen::LLT<Eigen::MatrixXd> llt(mm);
    // Without mass for the six modes the acceleration would be meaningless and the solve would
    // still report success.
    if (llt.info() != Eigen::Success || !mm.allFinite())
    {
        util::assertion_failed(
            "llt.info( ) == Eigen::Success",
            "inertia relief failed: the rigid-body mass matrix is not positive definite "
            "(check that every domain has a positive density \"rho\" and enough material)");
    }
    const Eigen::VectorXd acceleration = llt.solve(fm);
    if (!acceleration.allFinite())
    {
        util::assertion_failed("acceleration.allFinite( )",
                               "inertia relief failed: the rigid-body acceleration is not finite");
    }
    // Expands the modal acceleration to one value per id, a = Φᵀ times acceleration, which the
    // element loop can look up directly.
    std::vector<double> a(num_ids, 0.0);
    for (std::uint64_t id = 0; id < num_ids; ++id)
    {
        double sum = 0.0;
        for (std::uint64_t r = 0; r < k; ++r)
        {
            sum += modes(r, id) * acceleration[static_cast<Eigen::Index>(r)];
        }
        a[id] = sum;
    }

    const fcm::LocationMapView view = map.solids_map();
    const std::uint64_t num_fields = view.num_fields();
    const std::uint64_t n = num_fields * view.num_element_ids();
    util::ThreadStorage<std::vector<double>> mass(std::vector<double>{});
    // Integrates the element masses again, since the first pass kept none of them. Both passes use
    // the same integrator setup, which the balance depends on: a different mass here would leave a
    // net load.
    fcm::for_each_domain(voxelizations, assembly, view,
                         [&](std::uint64_t i, const util::VoxelDomain<3>& domain,
                             const fcm::SparseGridMesh<3>& mesh, fcm::LocationMapView part)
                         {
                             prepare_buffers(mass, n * n);
                             const fcm::CellIntegrator integrator =
                                 make_mass_integrator(model, i, mesh.grid(), basis, num_fields);
                             // The callback leaves the matrix span untouched and writes the vector
                             // alone.
                             fcm::assemble(
                                 part, fixed_values, target,
                                 [&](std::uint64_t element, util::Span<double>, util::Span<double> vector)
                                 {
                                     std::vector<double>& Me = mass.get();
                                     std::fill(Me.begin(), Me.end(), 0.0);
                                     integrator(domain, mesh, element, Me);
                                     const util::Span<const std::uint64_t> ids = part.element(element);
                                     for (std::uint64_t r = 0; r < n; ++r)
                                     {
                                         double sum = 0.0;
                                         for (std::uint64_t c = 0; c < n; ++c)
                                         {
                                             sum += Me[r * n + c] * a[ids[c]];
                                         }
                                         // Subtracted, since inertia acts against the
                                         // acceleration. A body of mass 2 under a force of 10
                                         // accelerates with 5, and its inertia forces sum to -10,
                                         // leaving a net load of 0.
                                         vector[r] -= sum;
                                     }
                                 });
                         });
}

// Only this combination is available to other sources. The helpers take three-dimensional meshes,
// so another D would not compile.
template void assemble_inertia_relief<3, fcm::CRSMatrixBasePtr<1>>(
    const Model&, const fcm::MatchingVoxelizations&, const fcm::MeshAssembly<3>&, const NamedLocationMap&,
    const fcm::BasisFunction&, const LinearSolveFunction&, util::Span<const double>,
    fcm::SystemView<fcm::CRSMatrixBasePtr<1>>);

} // namespace quenta::io
