#pragma once

#include "quenta/util/span.h"

#include <cstdint>
#include <vector>

namespace quenta::util
{

// Jagged array in one block: row i is data[offsets[i]] up to data[offsets[i + 1]].
template <typename T> class NestedVector
{
public:
    // Takes the offsets (one more than there are rows); all elements start at zero.
    explicit NestedVector(std::vector<std::uint64_t> offsets)
        : data_(offsets.empty() ? 0 : offsets.back(), T{}), offsets_(std::move(offsets))
    {
    }
    NestedVector(NestedVector&&) = default;
    ~NestedVector() = default;

    Span<T> span(std::uint64_t i)
    {
        return Span<T>(data_.data() + offsets_[i], offsets_[i + 1] - offsets_[i]);
    }
    Span<T const> span(std::uint64_t i) const
    {
        return Span<T const>(data_.data() + offsets_[i], offsets_[i + 1] - offsets_[i]);
    }

    std::uint64_t num_rows() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
    const std::vector<T>& data() const { return data_; }
    const std::vector<std::uint64_t>& offsets() const { return offsets_; }

private:
    std::vector<T> data_;
    std::vector<std::uint64_t> offsets_;
};

} // namespace quenta::util
