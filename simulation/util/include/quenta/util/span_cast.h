#pragma once

// Views a run of bytes as elements of another type, for buffers that hold several typed blocks.

#include "quenta/util/logging.h"

#include <cstdint>
#include <span>

namespace quenta::util
{

// The bytes must be a whole number of elements of To and start at an address aligned for To;
// otherwise fails through the failure habit.
template <typename To, typename From> std::span<To> span_cast(std::span<From> span)
{
    if ((span.size() * sizeof(From)) % sizeof(To) != 0)
    {
        assertion_failed("( span.size() * sizeof( From ) ) % sizeof( To ) == 0",
                         "span size is not a multiple of sizeof(T)");
    }
    if (reinterpret_cast<std::uintptr_t>(span.data()) % alignof(To) != 0)
    {
        assertion_failed("reinterpret_cast<std::uintptr_t>( span.data() ) % alignof( To ) == 0",
                         "span data is not properly aligned for the target type");
    }
    return std::span<To>(reinterpret_cast<To*>(span.data()), span.size() * sizeof(From) / sizeof(To));
}

} // namespace quenta::util
