#pragma once

// The record of one solve: how long it took, on how many cores, how many degrees of freedom, and
// which analysis on how many domains. Local to each solve.

#include <QJsonObject>

#include <cstdint>
#include <string>

namespace Kv::Simulation
{
struct SAnalyticsContainer
{
    SAnalyticsContainer();

    // Milliseconds of the solve call; -1 until measured.
    std::int32_t elapsed = -1;
    // Hardware threads as the standard library reports them (0 when it cannot tell).
    std::int32_t n_cores = 0;
    // Cut to 32 bits; -1 until known.
    std::int32_t dofs = -1;
    std::string type = "unknown";
    std::int32_t num_domains = 0;
};

// {"simulation": {"n_cores", "elapsed", "dofs", "model": {"type", "num_domains"}}}
QJsonObject oToQJson(const SAnalyticsContainer& oRecord);
} // namespace Kv::Simulation
