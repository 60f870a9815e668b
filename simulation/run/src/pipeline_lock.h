#pragma once

// The geometry file cache, the thread counts and the loggers are process-wide: one pipeline at a
// time. Recursive, so that a driver that solves twice under one lock may call solve again.

#include <mutex>

namespace quenta::run::detail
{

std::recursive_mutex& pipeline_mutex();

} // namespace quenta::run::detail
