/*
 * Gives OpenMP's thread limit and the calling thread's number in its team as unsigned integers.
 */
#include "quenta/util/thread_storage.h"

#include <omp.h>

namespace quenta::util
{

std::uint64_t max_num_threads()
{
    return static_cast<std::uint64_t>(omp_get_max_threads());
}

std::uint64_t thread_id()
{
    return static_cast<std::uint64_t>(omp_get_thread_num());
}

} // namespace quenta::util
