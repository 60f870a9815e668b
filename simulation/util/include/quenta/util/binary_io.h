#pragma once

// Raw field reading and writing: the bytes of a value, or of every element of a span, as they
// lie in memory (little-endian here). `name` only appears in the error messages.
//
// Instances: binary_read of one value for short, int, unsigned int, std::array<double, 3> and
// std::array<std::int64_t, 3>; of a span for short, unsigned short, int, unsigned int, float,
// double and std::int64_t. binary_write of one value for short, int and the two arrays; of a span
// of const short, const int, const double, const std::int64_t and unsigned short.

#include "quenta/util/span.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace quenta::util
{

// Fails with "failed to read binary file [ <name> ]" when the stream cannot deliver the bytes.
template <typename T> void binary_read(std::istream& input, T& value, const std::string& name);

template <typename T> T binary_read(std::istream& input, const std::string& name)
{
    T value{};
    binary_read(input, value, name);
    return value;
}

template <typename T> void binary_read(std::istream& input, Span<T> values, const std::string& name);

// Fails with "failed to write binary file [<name>]" when the stream refuses the bytes.
template <typename T> void binary_write(std::ostream& output, const T& value, const std::string& name);

template <typename T> void binary_write(std::ostream& output, Span<T> values, const std::string& name);

// The bytes between the stream's position and its end: what a reader may allocate for before it
// reads counts a file announces.
std::uint64_t remaining_bytes(std::istream& input);

} // namespace quenta::util
