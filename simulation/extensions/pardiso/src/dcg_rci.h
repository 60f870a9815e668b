#pragma once

// Preconditioned conjugate gradients driven by reverse communication: the iteration keeps its whole
// state in ipar, dpar and the work array tmp (4n doubles) and returns to the caller whenever it
// needs something done, with a request code:
//   1  y = A p with p = tmp[0, n) and y = tmp[n, 2n);
//   3  apply the preconditioner to tmp[2n, 3n) (the residual), into tmp[3n, 4n);
//   0  converged: the residual test passed (x holds the solution);
//   <0 stopped: -1 the iteration cap was reached, -2 the iteration broke down (a direction with
//      p.Ap <= 0 or a non-finite value), -10000 a call out of order.
// ipar: [0] n, [2] the stage, [3] the iteration, [4] the iteration cap, [7] the cap test on (1),
//       [8] the residual test on (1), [9] the caller's own test on (request 2), [10] preconditioner.
// dpar: [0] relative tolerance, [1] absolute tolerance, [2] the initial squared residual norm,
//       [3] the threshold dpar[0] dpar[2] + dpar[1], [4] the current squared residual norm,
//       [5] the previous one, [6] r.z of the last step.
// The residual test stops when dpar[4] <= dpar[3].

namespace quenta::extensions::dcgsolver::rci
{

void dcg_init(int n, const double* x, const double* b, int* request, int* ipar, double* dpar, double* tmp);
void dcg_check(int n, const double* x, const double* b, int* request, int* ipar, double* dpar, double* tmp);
void dcg(int n, double* x, const double* b, int* request, int* ipar, double* dpar, double* tmp);
void dcg_get(int n, const double* x, const double* b, const int* request, const int* ipar, const double* dpar,
             const double* tmp, int* iterations);

} // namespace quenta::extensions::dcgsolver::rci
