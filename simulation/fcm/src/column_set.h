#pragma once

// The columns of one row at a time, as bits over the ids: taking an id costs a few instructions
// and no branch, whether or not the row has it already, and the row comes out ascending and
// unique with no sort. A second level of bits marks the words in use, so that the row is read
// from the words it set alone: a row's columns lie in a few clusters far apart (one per field
// where fields are numbered one after another). Where even the marks lie too far apart for
// their scan to pay, the ids taken are sorted instead (the same result).

#include "quenta/util/default_init_vector.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace quenta::fcm
{

class ColumnSet
{
public:
    // A set over the ids below num_ids.
    explicit ColumnSet(std::uint64_t num_ids)
        : words_(num_ids / 64 + 2, 0), spare_(num_ids / 64 + 1), marks_(spare_ / 64 + 2, 0),
          spare_mark_(spare_ / 64 + 1)
    {
    }

    // Starts a row that takes the ids in [low, high) (high at most num_ids) of at most count
    // ids offered.
    void start(std::uint64_t low, std::uint64_t high, std::size_t count)
    {
        low_ = low;
        width_ = high > low ? high - low : 0;
        least_ = std::numeric_limits<std::uint64_t>::max();
        greatest_ = 0;
        // One place more: every offer writes its id, the ones out of range one place on.
        if (taken_.size() < count + 1)
        {
            taken_.resize(count + 1);
        }
        num_taken_ = 0;
    }

    // Takes the id where it lies in the row's range; others go to a spare word that is never read.
    void offer(std::uint64_t id)
    {
        const bool in = id - low_ < width_;
        const std::uint64_t word = in ? id / 64 : spare_;
        words_[word] |= std::uint64_t(in) << (id % 64);
        marks_[in ? word / 64 : spare_mark_] |= std::uint64_t(in) << (word % 64);
        least_ = in && id < least_ ? id : least_;
        greatest_ = in && id > greatest_ ? id : greatest_;
        taken_[num_taken_] = id;
        num_taken_ += in;
    }

    // Appends the row's columns to out in ascending order, each once, and empties the set.
    void take_row(util::DefaultInitVector<std::uint64_t>& out)
    {
        if (num_taken_ == 0)
        {
            return;
        }
        const std::uint64_t first = least_ / 4096, last = greatest_ / 4096;
        // A mark scanned costs about as much as a compare of a sort's.
        if (last - first <= 4 * num_taken_ + 16)
        {
            for (std::uint64_t m = first; m <= last; ++m)
            {
                std::uint64_t marked = marks_[m];
                marks_[m] = 0;
                while (marked != 0)
                {
                    const std::uint64_t w = m * 64 + static_cast<std::uint64_t>(std::countr_zero(marked));
                    marked &= marked - 1;
                    std::uint64_t bits = words_[w];
                    words_[w] = 0;
                    while (bits != 0)
                    {
                        out.push_back(w * 64 + static_cast<std::uint64_t>(std::countr_zero(bits)));
                        bits &= bits - 1;
                    }
                }
            }
            return;
        }
        const auto begin = taken_.begin(), end = begin + static_cast<std::ptrdiff_t>(num_taken_);
        std::sort(begin, end);
        const auto unique_end = std::unique(begin, end);
        for (auto it = begin; it != unique_end; ++it)
        {
            words_[*it / 64] = 0;
            marks_[*it / 4096] = 0;
            out.push_back(*it);
        }
    }

private:
    std::vector<std::uint64_t> words_;
    std::uint64_t spare_;
    // Bit w % 64 of mark w / 64: word w has bits.
    std::vector<std::uint64_t> marks_;
    std::uint64_t spare_mark_;
    std::vector<std::uint64_t> taken_;
    std::size_t num_taken_ = 0;
    std::uint64_t low_ = 0;
    std::uint64_t width_ = 0;
    std::uint64_t least_ = 0;
    std::uint64_t greatest_ = 0;
};

} // namespace quenta::fcm
