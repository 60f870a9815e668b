/*
 * Reads single bits out of packed bytes, lowest bit first: index 10 is bit 2 of byte 1.
 */
#include "quenta/util/bit_vector.h"

#include <stdexcept>

namespace quenta::util
{

bool BitVector::operator[](std::uint64_t i) const
{
    if (i / 8 >= bytes_.size())
    {
        throw std::out_of_range("invalid vector subscript");
    }
    return (bytes_[i / 8] >> (i % 8)) & 1u;
}

} // namespace quenta::util
