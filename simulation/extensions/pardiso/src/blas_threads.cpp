#include "quenta/extensions/pardiso/blas_threads.h"

#include <algorithm>

// OpenBLAS's own controls; its header is not needed for two functions.
extern "C" void openblas_set_num_threads(int num_threads);
extern "C" int openblas_get_num_threads(void);

namespace quenta::extensions::pardiso
{

void set_num_blas_threads(int num_threads)
{
    openblas_set_num_threads(std::max(num_threads, 1));
}

int num_blas_threads()
{
    return openblas_get_num_threads();
}

} // namespace quenta::extensions::pardiso
