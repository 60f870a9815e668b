#pragma once

#include "quenta/util/span.h"

#include <cstdint>
#include <vector>

namespace quenta::util
{

// A fixed number of bits packed eight to a byte, bit i being bit (i mod 8), from the least
// significant, of byte i / 8. Filled byte-wise from file data through as_writable_bytes.
class BitVector
{
public:
    explicit BitVector(std::uint64_t num_bits) : bytes_((num_bits + 7) / 8, 0) {}

    // Throws std::out_of_range when the bit's byte lies beyond the vector.
    bool operator[](std::uint64_t i) const;

    Span<std::uint8_t> as_writable_bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace quenta::util
