#pragma once

// The engine pool's size for one benchmark row, set back when the row ends (the tests' guard).
// Rows name the threads they run on, so that a row means the same on every machine: the pool's own size
// follows the machine (one worker fewer than its cores).

#include "support/ScopedPoolWorkers.h"

#include <optional>

namespace BenchPool
{

// Workers of a row whose calling thread works beside them (a save compresses on it, the
// import reads on it): with the caller, the 8 threads a peer of "8 threads" runs on.
constexpr unsigned nWorkersBesideCaller = 7;

using CPoolThreads = support::CScopedPoolWorkers;

// The pool at the caller and 7 workers while an 8-thread row runs; a row that runs inside one
// pool task (bEightThreads false) leaves it as it is.
inline std::optional<CPoolThreads> oEightThreadRow(bool bEightThreads)
{
    if (!bEightThreads)
        return std::nullopt;
    return std::optional<CPoolThreads>(std::in_place, nWorkersBesideCaller);
}

} // namespace BenchPool
