#pragma once

// The thread count of the dense kernels (OpenBLAS) under the direct solver. Its threads and the
// OpenMP threads of the simulation compete for the same cores, so a caller that runs the solver
// inside parallel work sets it here; the one place that does.

namespace quenta::extensions::pardiso
{

// At least one thread.
void set_num_blas_threads(int num_threads);
int num_blas_threads();

} // namespace quenta::extensions::pardiso
