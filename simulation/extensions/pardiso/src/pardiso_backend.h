#pragma once

// The direct solver's two entry points, one per index width, with the argument list of the
// solver manual's PARDISO and PARDISO_64 (everything by pointer, pt the solver's handle). They run
// on sequential MUMPS; pardiso_backend.cpp holds the mapping.

#include <cstdint>

namespace quenta::extensions::pardiso::backend
{

void pardiso_32(void** pt, const int* maxfct, const int* mnum, const int* mtype, const int* phase,
                const int* n, const void* a, const int* ia, const int* ja, int* perm, const int* nrhs,
                int* iparm, const int* msglvl, void* b, void* x, int* error);

void pardiso_64(void** pt, const long long* maxfct, const long long* mnum, const long long* mtype,
                const long long* phase, const long long* n, const void* a, const long long* ia,
                const long long* ja, long long* perm, const long long* nrhs, long long* iparm,
                const long long* msglvl, void* b, void* x, long long* error);

// The core-size limit of the hybrid memory mode in MB, as the environment holds it now (the
// solver's default of 2000 MB when unset or unreadable).
std::uint64_t out_of_core_max_core_size();

} // namespace quenta::extensions::pardiso::backend
