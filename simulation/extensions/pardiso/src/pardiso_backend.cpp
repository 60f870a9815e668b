// The direct solver's entry points over sequential MUMPS.
//
// How the solver's arguments map onto MUMPS (one place, next to the calls):
// - pt[0] holds the MUMPS instance (double or single precision by iparm[27]); phase -1 ends it.
// - Matrix type 2 (symmetric positive definite) is SYM = 1; type -2 (symmetric indefinite) is
//   SYM = 2 with null-pivot detection (ICNTL(24) = 1), so singular systems such as the curl-curl
//   systems of magnetostatics factorise, as they do with pivot perturbation.
// - Phase 11 is JOB 1 (the ordering is MUMPS's automatic choice among those the build carries),
//   22 is JOB 2, 33 is JOB 3 with nrhs right-hand sides stacked in b, -1 is JOB -2.
// - The CSR upper triangle (iparm[34] = 1: zero-based, else one-based) becomes MUMPS's one-based
//   coordinate arrays once, at analysis. They are 32-bit in this build (the entry count is 64-bit),
//   so the 64-bit entry point serves up to n < 2^31 and refuses more with -8. The values are read
//   in place: the coordinate arrays follow the CSR order.
// - Memory (iparm[59]): 0 in-core (ICNTL(22) = 0), 2 out-of-core (ICNTL(22) = 1, files in the
//   system's temporary folder), 1 in-core when MUMPS's in-core estimate after analysis fits the
//   core-size limit of the environment, else out-of-core.
// - After analysis iparm[16] and iparm[62] get MUMPS's in-core and out-of-core estimates
//   (INFOG(16), INFOG(26), MB to KB); iparm[14] and iparm[15] the coordinate arrays this layer keeps.
// - msglvl 1 sends MUMPS's statistics to standard output (ICNTL(3) = 6, ICNTL(4) = 2); 0 silences
//   every MUMPS stream.
// - MUMPS's errors (INFOG(1) < 0) become the solver's codes: allocation -> -2, workspace too small
//   -> one retry with more workspace (ICNTL(14)), then -2; numerically singular or not positive
//   definite -> -4; structurally singular -> -7; ordering failures -> -3; 32-bit overflow -> -8;
//   out-of-core files -> -10 (opening) or -11 (reading and writing); anything else -> -5, with
//   MUMPS's code on the developer log.
#include "pardiso_backend.h"

#include "environment.h"
#include "quenta/util/logging.h"

#include <dmumps_c.h>
#include <smumps_c.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quenta::extensions::pardiso::backend
{
namespace
{

constexpr MUMPS_INT use_comm_world = -987654;
constexpr std::uint64_t default_max_core_size = 2000;

// Codes of the solver manual.
constexpr int input_inconsistent = -1;
constexpr int not_enough_memory = -2;
constexpr int reordering_problem = -3;
constexpr int zero_pivot = -4;
constexpr int unclassified = -5;
constexpr int diagonal_singular = -7;
constexpr int integer_overflow = -8;
constexpr int ooc_open = -10;
constexpr int ooc_read_write = -11;

int map_mumps_error(MUMPS_INT code)
{
    switch (code)
    {
    case -5:
    case -7:
    case -13:
    case -8:
    case -9:
    case -14:
    case -15:
    case -17:
    case -20:
        return not_enough_memory;
    case -10:
    case -40:
        return zero_pivot;
    case -6:
        return diagonal_singular;
    case -50:
    case -88:
    case -89:
        return reordering_problem;
    case -51:
    case -52:
        return integer_overflow;
    case -70:
    case -71:
    case -79:
        return ooc_open;
    case -90:
        return ooc_read_write;
    default:
        return unclassified;
    }
}

bool workspace_too_small(MUMPS_INT code)
{
    return code == -8 || code == -9 || code == -14 || code == -15 || code == -17 || code == -20;
}

// ICNTL(k) and INFOG(k) in MUMPS's one-based numbering.
template <typename Struc> MUMPS_INT& icntl(Struc& s, int k)
{
    return s.icntl[k - 1];
}
template <typename Struc> MUMPS_INT infog(const Struc& s, int k)
{
    return s.infog[k - 1];
}

void call(DMUMPS_STRUC_C& s)
{
    dmumps_c(&s);
}
void call(SMUMPS_STRUC_C& s)
{
    smumps_c(&s);
}

// MUMPS keeps an instance counter that is not guarded; starting and ending instances take turns.
std::mutex& lifecycle_mutex()
{
    static std::mutex mutex;
    return mutex;
}

class Instance
{
public:
    virtual ~Instance() = default;
    // Runs phase 11, 22 or 33 or ends the instance (-1); returns the solver's code.
    virtual int analyze(std::int64_t n, const void* a, int msglvl) = 0;
    virtual int factorize(const void* a, int msglvl, std::int64_t core_mode) = 0;
    virtual int solve(const void* a, int msglvl, std::int64_t nrhs, const void* b, void* x) = 0;
    virtual int end(int msglvl) = 0;
    virtual std::int64_t in_core_estimate_mb() const = 0;
    virtual std::int64_t out_of_core_estimate_mb() const = 0;

    std::vector<MUMPS_INT> irn;
    std::vector<MUMPS_INT> jcn;
    bool analyzed = false;
    bool factorized = false;
};

template <typename Struc, typename Value> class MumpsInstance final : public Instance
{
public:
    explicit MumpsInstance(std::int64_t mtype)
    {
        s_.comm_fortran = use_comm_world;
        s_.par = 1;
        s_.sym = mtype == 2 ? 1 : 2;
        s_.job = -1;
        {
            std::lock_guard lock(lifecycle_mutex());
            call(s_);
        }
        started_ = infog(s_, 1) >= 0;
        if (s_.sym == 2)
            icntl(s_, 24) = 1;
        icntl(s_, 7) = 7;
    }

    ~MumpsInstance() override { end(0); }

    bool started() const { return started_; }

    int analyze(std::int64_t n, const void* a, int msglvl) override
    {
        s_.n = static_cast<MUMPS_INT>(n);
        s_.nnz = static_cast<MUMPS_INT8>(irn.size());
        s_.nz = irn.size() <= static_cast<std::uint64_t>(std::numeric_limits<MUMPS_INT>::max())
                    ? static_cast<MUMPS_INT>(irn.size())
                    : 0;
        s_.irn = irn.data();
        s_.jcn = jcn.data();
        return run(1, a, msglvl);
    }

    int factorize(const void* a, int msglvl, std::int64_t core_mode) override
    {
        bool out_of_core = core_mode == 2;
        if (core_mode == 1)
            out_of_core = static_cast<std::uint64_t>(std::max<MUMPS_INT>(infog(s_, 16), 0)) >
                          out_of_core_max_core_size();
        icntl(s_, 22) = out_of_core ? 1 : 0;
        if (out_of_core)
        {
            const std::string folder = std::filesystem::temp_directory_path().string();
            if (folder.size() >= sizeof(s_.ooc_tmpdir))
                return ooc_open;
            std::strncpy(s_.ooc_tmpdir, folder.c_str(), sizeof(s_.ooc_tmpdir) - 1);
            std::strncpy(s_.ooc_prefix, "quenta_ooc_", sizeof(s_.ooc_prefix) - 1);
        }
        return run(2, a, msglvl);
    }

    int solve(const void* a, int msglvl, std::int64_t nrhs, const void* b, void* x) override
    {
        // MUMPS overwrites the right-hand sides with the solutions: it works in x.
        const std::size_t count = static_cast<std::size_t>(nrhs) * static_cast<std::size_t>(s_.n);
        if (x != b)
            std::memmove(x, b, count * sizeof(Value));
        s_.rhs = static_cast<Value*>(x);
        s_.nrhs = static_cast<MUMPS_INT>(nrhs);
        s_.lrhs = s_.n;
        return run(3, a, msglvl);
    }

    int end(int msglvl) override
    {
        if (!started_)
            return 0;
        started_ = false;
        set_streams(msglvl);
        s_.job = -2;
        std::lock_guard lock(lifecycle_mutex());
        call(s_);
        return infog(s_, 1) < 0 ? map_mumps_error(infog(s_, 1)) : 0;
    }

    std::int64_t in_core_estimate_mb() const override { return std::max<MUMPS_INT>(infog(s_, 16), 0); }
    std::int64_t out_of_core_estimate_mb() const override { return std::max<MUMPS_INT>(infog(s_, 26), 0); }

private:
    void set_streams(int msglvl)
    {
        const bool verbose = msglvl != 0;
        icntl(s_, 1) = verbose ? 6 : -1;
        icntl(s_, 2) = -1;
        icntl(s_, 3) = verbose ? 6 : -1;
        icntl(s_, 4) = verbose ? 2 : 0;
    }

    int run(int job, const void* a, int msglvl)
    {
        set_streams(msglvl);
        // MUMPS does not write the values it is given.
        s_.a = const_cast<Value*>(static_cast<const Value*>(a));
        s_.job = job;
        call(s_);
        if (infog(s_, 1) < 0 && workspace_too_small(infog(s_, 1)))
        {
            // The workspace estimate was short: once more with more room. Solves need their
            // factorisation redone with it.
            icntl(s_, 14) = std::max<MUMPS_INT>(2 * icntl(s_, 14), 100);
            if (job == 3)
            {
                s_.job = 2;
                call(s_);
            }
            if (infog(s_, 1) >= 0)
            {
                s_.job = job;
                call(s_);
            }
        }
        if (infog(s_, 1) < 0)
        {
            util::dev_log().warn("MUMPS JOB {:d} failed: INFOG(1) = {:d}, INFOG(2) = {:d}", job, infog(s_, 1),
                                 infog(s_, 2));
            return map_mumps_error(infog(s_, 1));
        }
        return 0;
    }

    Struc s_{};
    bool started_ = false;
};

std::unique_ptr<Instance> make_instance(bool single, std::int64_t mtype)
{
    if (single)
    {
        auto instance = std::make_unique<MumpsInstance<SMUMPS_STRUC_C, float>>(mtype);
        return instance->started() ? std::move(instance) : nullptr;
    }
    auto instance = std::make_unique<MumpsInstance<DMUMPS_STRUC_C, double>>(mtype);
    return instance->started() ? std::move(instance) : nullptr;
}

// The CSR upper triangle as one-based coordinates; -1 when the arrays are inconsistent (offsets
// that fall, columns outside the matrix or below the diagonal, which MUMPS would add to their
// mirror entries).
template <typename I>
int build_coordinates(Instance& instance, std::int64_t n, const I* ia, const I* ja, I base)
{
    const std::int64_t first = static_cast<std::int64_t>(ia[0]) - base;
    const std::int64_t last = static_cast<std::int64_t>(ia[n]) - base;
    if (first != 0 || last < 0)
        return input_inconsistent;
    instance.irn.assign(static_cast<std::size_t>(last), 0);
    instance.jcn.assign(static_cast<std::size_t>(last), 0);
    for (std::int64_t row = 0; row < n; ++row)
    {
        const std::int64_t begin = static_cast<std::int64_t>(ia[row]) - base;
        const std::int64_t end = static_cast<std::int64_t>(ia[row + 1]) - base;
        if (end < begin || end > last)
            return input_inconsistent;
        for (std::int64_t k = begin; k < end; ++k)
        {
            const std::int64_t column = static_cast<std::int64_t>(ja[k]) - base;
            if (column < row || column >= n)
                return input_inconsistent;
            instance.irn[static_cast<std::size_t>(k)] = static_cast<MUMPS_INT>(row + 1);
            instance.jcn[static_cast<std::size_t>(k)] = static_cast<MUMPS_INT>(column + 1);
        }
    }
    return 0;
}

std::int64_t kilobytes_of(const std::vector<MUMPS_INT>& values)
{
    return static_cast<std::int64_t>((values.size() * sizeof(MUMPS_INT) + 1023) / 1024);
}

template <typename I>
int run_phase(void** pt, I mtype, I phase, I n, const void* a, const I* ia, const I* ja, I nrhs, I* iparm,
              I msglvl, void* b, void* x)
{
    auto* instance = static_cast<Instance*>(pt[0]);
    if (phase == -1)
    {
        if (instance == nullptr)
            return 0;
        const int error = instance->end(msglvl != 0 ? 1 : 0);
        delete instance;
        pt[0] = nullptr;
        return error;
    }
    if ((mtype != 2 && mtype != -2) || n < 1 || nrhs < 0)
        return input_inconsistent;
    if (phase != 11 && phase != 12 && phase != 13 && phase != 22 && phase != 23 && phase != 33)
        return input_inconsistent;
    const int level = msglvl != 0 ? 1 : 0;

    if (phase / 10 == 1)
    {
        // MUMPS's coordinate arrays are 32-bit.
        if (static_cast<std::int64_t>(n) > std::numeric_limits<MUMPS_INT>::max())
            return integer_overflow;
        if (instance == nullptr)
        {
            instance = make_instance(iparm[27] == 1, static_cast<std::int64_t>(mtype)).release();
            if (instance == nullptr)
                return unclassified;
            pt[0] = instance;
        }
        instance->analyzed = instance->factorized = false;
        const I base = iparm[34] == 1 ? 0 : 1;
        if (const int error = build_coordinates(*instance, static_cast<std::int64_t>(n), ia, ja, base))
            return error;
        if (const int error = instance->analyze(static_cast<std::int64_t>(n), a, level))
            return error;
        instance->analyzed = true;
        iparm[14] = iparm[15] = static_cast<I>(kilobytes_of(instance->irn) + kilobytes_of(instance->jcn));
        iparm[16] = static_cast<I>(instance->in_core_estimate_mb() * 1024);
        iparm[62] = static_cast<I>(instance->out_of_core_estimate_mb() * 1024);
    }
    if (phase == 12 || phase == 13 || phase / 10 == 2)
    {
        if (instance == nullptr || !instance->analyzed)
            return input_inconsistent;
        instance->factorized = false;
        if (const int error = instance->factorize(a, level, static_cast<std::int64_t>(iparm[59])))
            return error;
        instance->factorized = true;
    }
    if (phase % 10 == 3 && nrhs > 0)
    {
        if (instance == nullptr || !instance->factorized)
            return input_inconsistent;
        if (const int error = instance->solve(a, level, static_cast<std::int64_t>(nrhs), b, x))
            return error;
    }
    return 0;
}

} // namespace

std::uint64_t out_of_core_max_core_size()
{
    const auto value = get_environment_variable(max_core_size_variable);
    if (!value)
        return default_max_core_size;
    std::uint64_t megabytes = 0;
    const char* end = value->data() + value->size();
    const auto [last, error] = std::from_chars(value->data(), end, megabytes);
    return error == std::errc() && last == end ? megabytes : default_max_core_size;
}

void pardiso_32(void** pt, const int* /*maxfct*/, const int* /*mnum*/, const int* mtype, const int* phase,
                const int* n, const void* a, const int* ia, const int* ja, int* /*perm*/, const int* nrhs,
                int* iparm, const int* msglvl, void* b, void* x, int* error)
{
    *error = run_phase<int>(pt, *mtype, *phase, *n, a, ia, ja, *nrhs, iparm, *msglvl, b, x);
}

void pardiso_64(void** pt, const long long* /*maxfct*/, const long long* /*mnum*/, const long long* mtype,
                const long long* phase, const long long* n, const void* a, const long long* ia,
                const long long* ja, long long* /*perm*/, const long long* nrhs, long long* iparm,
                const long long* msglvl, void* b, void* x, long long* error)
{
    *error = run_phase<long long>(pt, *mtype, *phase, *n, a, ia, ja, *nrhs, iparm, *msglvl, b, x);
}

} // namespace quenta::extensions::pardiso::backend
