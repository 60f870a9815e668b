#include "quenta/fcm/assembly.h"

#include "quenta/util/logging.h"
#include "quenta/util/team_size.h"
#include "quenta/util/team_wait.h"
#include "quenta/util/text.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

namespace quenta::fcm
{

namespace
{

static_assert(std::atomic_ref<double>::is_always_lock_free);

// A compare-and-swap loop: fetch_add on atomic_ref<double> compiles to exactly this.
void atomic_add(double& target, double value)
{
    std::atomic_ref<double> ref(target);
    double current = ref.load(std::memory_order_relaxed);
    while (!ref.compare_exchange_weak(current, current + value, std::memory_order_relaxed))
    {
    }
}

// The additions of the scatter: atomic where threads share the system, plain where one thread
// adds everything.
struct AtomicAdd
{
    void operator()(double& target, double value) const { atomic_add(target, value); }
};
struct PlainAdd
{
    void operator()(double& target, double value) const { target += value; }
};

// An addition kept to be made later, in the order kept: written through a cursor into room made
// before (no check per addition).
struct KeptAdd
{
    double* target;
    double value;
};
struct KeepAdd
{
    void operator()(double& target, double value) const { *(*next)++ = KeptAdd{&target, value}; }
    KeptAdd** next;
};

// The most additions the scatter of one element of n ids makes: per row its right-hand side, its
// free columns and, for each constrained column, its right-hand side and the constrained block.
constexpr std::size_t max_element_adds(std::size_t n)
{
    return n * (1 + 2 * n);
}

// A range's additions kept before its neighbours are done take at most this many entries (4 MiB)
// per thread; the rest of the range waits and is added plainly.
constexpr std::size_t max_kept_adds = std::size_t(1) << 18;

// The room of a thread's kept additions, kept with the thread for the next scatter, whose writes
// then find its pages present.
class KeptRoom
{
public:
    KeptAdd* room(std::size_t count)
    {
        if (size_ < count)
        {
            data_.reset(new KeptAdd[count]);
            size_ = count;
        }
        return data_.get();
    }

private:
    std::unique_ptr<KeptAdd[]> data_;
    std::size_t size_ = 0;
};

// The 32-bit signed loop counter of the element loop bounds the element count.
constexpr std::uint64_t max_elements = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

// Keeps the first exception thrown on any thread; the others stop at their next item.
class FirstException
{
public:
    bool raised() const { return raised_.load(std::memory_order_relaxed); }

    void capture()
    {
        bool expected = false;
        if (raised_.compare_exchange_strong(expected, true))
        {
            exception_ = std::current_exception();
        }
    }

    // Called after the region's barrier, which orders the write of exception_ before it.
    void rethrow() const
    {
        if (raised_.load())
        {
            std::rethrow_exception(exception_);
        }
    }

private:
    std::atomic<bool> raised_ = false;
    std::exception_ptr exception_;
};

// The caller's buffers of the scatter: the element's columns in ascending id order (NoId
// last), its free columns in that order with their element index, each free row's place in
// that order, and the places in the matrix found for each row's columns.
struct ScatterBuffers
{
    std::vector<std::uint32_t> order;
    std::vector<std::uint64_t> free_columns;
    std::vector<std::uint32_t> free_indices;
    std::vector<std::uint32_t> ranks;
    std::vector<std::uint64_t> places;
};

// The scatter with the addition add (atomic where threads share the system).
//
// A row's places are found by one forward pass over its columns. Where the element's ids are
// distinct, the row of the same node in the next field mostly holds the row's columns from its
// own id on (rows of one node share their elements), so its places, aligned at the rows' ends,
// give a guess for each of those that one look confirms; a place not confirmed is walked to.
// Rows go from the last field to the first for that. Distinct ids give every entry one addition
// per element, so the sums do not depend on the order of the rows.
template <typename M, typename Add>
void scatter_with(util::Span<const double> element_matrix, util::Span<const double> element_vector,
                  LocationMapView map, util::Span<const std::uint64_t> element_ids,
                  util::Span<const double> constrained_values, SystemView<M>& system, Add add,
                  ScatterBuffers& buffers)
{
    const std::uint64_t num_free = map.num_global_dofs();
    const std::uint64_t n = element_vector.size();

    // Columns in ascending id order (NoId last), so each row's column search is one forward
    // pass: the free ones first, then the constrained ones.
    std::vector<std::uint32_t>& order = buffers.order;
    order.resize(n);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return element_ids[a] < element_ids[b]; });
    std::vector<std::uint64_t>& free_columns = buffers.free_columns;
    std::vector<std::uint32_t>& free_indices = buffers.free_indices;
    free_columns.clear();
    free_indices.clear();
    std::size_t constrained_end = 0;
    bool distinct = true;
    for (; constrained_end < n && element_ids[order[constrained_end]] != NoId; ++constrained_end)
    {
        const std::uint64_t column = element_ids[order[constrained_end]];
        distinct = distinct && (constrained_end == 0 || element_ids[order[constrained_end - 1]] != column);
        if (column < num_free)
        {
            free_columns.push_back(column);
            free_indices.push_back(order[constrained_end]);
        }
    }
    const std::size_t num_free_columns = free_columns.size();
    // Guesses from the next field where the element has several fields of distinct ids.
    const std::uint64_t num_nodes = map.num_element_ids();
    const bool guess = distinct && num_nodes < n && n == map.num_fields() * num_nodes;
    constexpr std::uint32_t not_free = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t>& ranks = buffers.ranks;
    std::vector<std::uint64_t>& places = buffers.places;
    if (guess)
    {
        ranks.assign(n, not_free);
        for (std::size_t j = 0; j < num_free_columns; ++j)
        {
            ranks[free_indices[j]] = static_cast<std::uint32_t>(j);
        }
        places.resize(n * num_free_columns);
    }
    const util::Span<const std::uint64_t> row_offsets = system.matrix.row_offsets;
    const util::Span<const std::uint64_t> columns = system.matrix.columns;

    const bool full_rhs = system.rhs.size() > num_free;
    for (std::uint64_t step = 0; step < n; ++step)
    {
        const std::uint64_t a = guess ? n - 1 - step : step;
        const std::uint64_t row = element_ids[a];
        if (row == NoId)
        {
            continue;
        }
        if (row >= num_free)
        {
            if (full_rhs)
            {
                add(system.rhs[row], element_vector[a]);
            }
            continue;
        }
        add(system.rhs[row], element_vector[a]);
        const double* values = element_matrix.data() + a * n;
        for (std::size_t j = num_free_columns; j < constrained_end; ++j)
        {
            const std::uint32_t b = order[j];
            const std::uint64_t k = element_ids[b] - num_free;
            add(system.rhs[row], -values[b] * constrained_values[k]);
            if (system.constrained_block)
            {
                add((*system.constrained_block)(k, row), values[b]);
            }
        }

        // The upper variant starts at the row's own column.
        const std::size_t first =
            !M::upper ? 0
            : guess
                ? ranks[a]
                : static_cast<std::size_t>(std::lower_bound(free_columns.begin(), free_columns.end(), row) -
                                           free_columns.begin());
        const std::uint64_t row_begin = row_offsets[row];
        const std::uint64_t row_end = row_offsets[row + 1];
        std::uint64_t position = row_begin;
        // The row of the next field: its places from where its columns start among the row's
        // (its own column in the upper variant), moved to this row's end.
        std::size_t guessed_from = num_free_columns;
        const std::uint64_t* next = nullptr;
        std::uint64_t shift = 0;
        if (guess && a + num_nodes < n)
        {
            const std::uint32_t rank = ranks[a + num_nodes];
            if (rank != not_free && (!M::upper || rank > first))
            {
                guessed_from = M::upper ? rank : 0;
                next = places.data() + (a + num_nodes) * num_free_columns;
                shift = row_end - row_offsets[element_ids[a + num_nodes] + 1];
            }
        }
        std::uint64_t* found = guess ? places.data() + a * num_free_columns : nullptr;
        for (std::size_t j = first; j < num_free_columns; ++j)
        {
            const std::uint64_t column = free_columns[j];
            const std::uint64_t guessed = j >= guessed_from ? next[j] + shift : row_end;
            if (guessed < row_end && guessed >= position && columns[guessed] == column)
            {
                position = guessed;
            }
            else
            {
                while (position < row_end && columns[position] < column)
                {
                    ++position;
                }
                if (!(position < row_end && columns[position] == column))
                {
                    util::assertion_failed("position < row_end && columns[position] == column",
                                           util::stringify("the sparsity pattern lacks the entry (", row,
                                                           ", ", column, ") of the element"));
                }
            }
            if (found)
            {
                found[j] = position;
            }
            add(system.matrix.values[position], values[free_indices[j]]);
        }
    }
}

// Element ranges that the threads of a team scatter into one system with plain adds. The
// ranges are cut in element order so that no id written by a range is written by a range
// num_colours or more places away: the ranges of one colour (their index modulo num_colours) run
// at once, the colours one after another, each range in element order. Ranges hold at least
// min_range elements, and more where an element shares ids with elements far behind it. The cut
// depends on the map alone, so every team size adds in the same order.
class ScatterRanges
{
public:
    static constexpr std::uint64_t num_colours = 4;

    // At most this many ranges of num_elements elements.
    static std::uint64_t max_ranges(std::uint64_t num_elements)
    {
        return num_elements / min_range(num_elements) + 1;
    }

    // Room for cutting the ranges of num_elements elements that write ids below num_written,
    // made before the team starts (so that a failed allocation throws where it can be caught).
    void make_room(std::uint64_t num_elements, std::uint64_t num_written)
    {
        first_.assign(num_written, std::numeric_limits<std::uint32_t>::max());
        reach_.resize(num_elements);
        begins_.reserve(max_ranges(num_elements) + 1);
        order_.reserve(max_ranges(num_elements));
        const std::uint64_t pieces = (num_elements + piece_size - 1) / piece_size;
        firsts_pass_.set_count(pieces);
        reach_pass_.set_count(pieces);
    }

    // Cuts the ranges of the map's elements in the room made for them; ids below num_written are
    // the ones the scatter writes. Called by any number of the threads of a team, which share
    // the passes over the elements; it returns once the ranges are cut.
    void cut(LocationMapView map, std::uint64_t num_written)
    {
        const std::uint64_t num_elements = map.num_elements();
        if (num_elements == 0)
        {
            return;
        }
        const auto elements_of = [&](std::uint64_t piece)
        { return std::pair(piece * piece_size, std::min(num_elements, (piece + 1) * piece_size)); };
        // The first element of every written id, then the first element that shares an id with
        // each element (at most the element itself). Pieces of elements go to whichever thread
        // is free: a thread that the system holds back (the machine may be shared) does not hold
        // up the team.
        firsts_pass_.run(
            [&](std::uint64_t piece)
            {
                const auto [begin, end] = elements_of(piece);
                for (std::uint64_t e = begin; e < end; ++e)
                {
                    const auto element = static_cast<std::uint32_t>(e);
                    for (std::uint64_t id : map.element(e))
                    {
                        if (id < num_written)
                        {
                            std::atomic_ref<std::uint32_t> ref(first_[id]);
                            std::uint32_t current = ref.load(std::memory_order_relaxed);
                            while (element < current &&
                                   !ref.compare_exchange_weak(current, element, std::memory_order_relaxed))
                            {
                            }
                        }
                    }
                }
            });
        firsts_pass_.wait();
        // The thread that finishes the last piece of reaches cuts the ranges.
        const auto cut_ranges = [&]
        {
            std::vector<std::uint32_t>& reach = reach_;
            // reach[e] becomes the lowest reach of the elements from e on (it never decreases).
            for (std::size_t e = num_elements - 1; e-- > 0;)
            {
                reach[e] = std::min(reach[e], reach[e + 1]);
            }
            const std::uint64_t shortest = min_range(num_elements);
            begins_.push_back(0);
            std::uint64_t cut = 0;
            while (begins_.back() < num_elements)
            {
                // The range that starts here and all behind it reach no range num_colours - 1 or
                // more places before.
                const std::size_t j = begins_.size();
                const std::uint64_t bound = j + 1 >= num_colours ? begins_[j + 1 - num_colours] : 0;
                cut = std::max(cut, begins_.back() + 1);
                while (cut < num_elements && reach[cut] < bound)
                {
                    ++cut;
                }
                begins_.push_back(std::min(std::max(cut, begins_.back() + shortest), num_elements));
            }
            hand_out_order();
            std::vector<std::uint32_t>().swap(first_);
            std::vector<std::uint32_t>().swap(reach_);
        };
        reach_pass_.run(
            [&](std::uint64_t piece)
            {
                const auto [begin, end] = elements_of(piece);
                for (std::uint64_t e = begin; e < end; ++e)
                {
                    auto lowest = static_cast<std::uint32_t>(e);
                    for (std::uint64_t id : map.element(e))
                    {
                        if (id < num_written)
                        {
                            lowest = std::min(lowest, first_[id]);
                        }
                    }
                    reach_[e] = lowest;
                }
            },
            cut_ranges);
        reach_pass_.wait();
    }

    static std::uint64_t colour(std::uint64_t range) { return range % num_colours; }

    std::uint64_t num_ranges() const { return begins_.empty() ? 0 : begins_.size() - 1; }
    // The i-th range handed out: those of colour 0 first, then those of colour 1, and so on,
    // and within a colour the longest first.
    std::uint64_t in_colour_order(std::uint64_t i) const { return order_[i]; }
    std::uint64_t begin(std::uint64_t range) const { return begins_[range]; }
    std::uint64_t end(std::uint64_t range) const { return begins_[range + 1]; }

private:
    static std::uint64_t min_range(std::uint64_t num_elements)
    {
        return std::max<std::uint64_t>(num_elements / 512, 16);
    }

    // The cut leaves a few long ranges between runs of short ones (a range is as short as it may
    // be wherever the ranges before it span the ids that its elements share). A range waits only
    // for ranges of earlier colours, so any order of the ranges within a colour adds the same
    // sums: the longest go first, so that no thread takes a long range when the others are
    // almost done with its colour.
    void hand_out_order()
    {
        const std::uint64_t count = num_ranges();
        order_.resize(count);
        std::iota(order_.begin(), order_.end(), std::uint64_t(0));
        std::sort(order_.begin(), order_.end(),
                  [&](std::uint64_t a, std::uint64_t b)
                  {
                      if (colour(a) != colour(b))
                      {
                          return colour(a) < colour(b);
                      }
                      const std::uint64_t length_a = end(a) - begin(a), length_b = end(b) - begin(b);
                      return length_a != length_b ? length_a > length_b : a < b;
                  });
    }

    std::vector<std::uint64_t> begins_;
    std::vector<std::uint64_t> order_;
    // Scratch of the cut, whose passes take pieces of piece_size elements.
    static constexpr std::uint64_t piece_size = 64;
    util::TeamPass firsts_pass_;
    util::TeamPass reach_pass_;
    std::vector<std::uint32_t> first_;
    std::vector<std::uint32_t> reach_;
};

} // namespace

template <typename M>
void scatter(util::Span<const double> element_matrix, util::Span<const double> element_vector,
             LocationMapView map, util::Span<const std::uint64_t> element_ids,
             util::Span<const double> constrained_values, SystemView<M> system)
{
    ScatterBuffers buffers;
    scatter_with<M>(element_matrix, element_vector, map, element_ids, constrained_values, system, AtomicAdd{},
                    buffers);
}

template <typename M>
void assemble(LocationMapView map, util::Span<const double> constrained_values, SystemView<M>& system,
              const ElementCallback& callback)
{
    const std::uint64_t num_elements = map.num_elements();
    if (!(num_elements < max_elements))
    {
        util::assertion_failed("num_elements < static_cast<size_t>( std::numeric_limits<long>::max() )",
                               util::stringify("The specified number of elements exceeds the capacity of the "
                                               "element storage ",
                                               num_elements, " > ", max_elements));
    }
    // Checked here as well as in the scatter, so that it fails before any work.
    const std::uint64_t num_free = map.num_global_dofs();

    const std::uint64_t n = map.num_fields() * map.num_element_ids();
    const auto count = static_cast<std::int32_t>(num_elements);
    FirstException failure;

    // A team of its own (not inside another) scatters by element ranges with plain adds where
    // the ids leave enough ranges for every thread in each colour; otherwise with atomics. The
    // team cuts the ranges itself. Its size keeps to the CPUs free for it (the sums do not depend
    // on it).
    const bool outermost = !omp_in_parallel();
    const int threads = outermost ? util::team_size() : omp_get_max_threads();
    const std::uint64_t num_written = system.rhs.size() > num_free ? system.rhs.size() : num_free;
    const bool team = threads > 1 && outermost;
    util::TeamWatch watch(team ? threads : 0);
    ScatterRanges ranges;
    if (team)
    {
        ranges.make_room(num_elements, num_written);
    }
    // The ranges handed out so far, and which are done.
    std::atomic<std::uint64_t> next_range = 0;
    const std::uint64_t room = team ? ScatterRanges::max_ranges(num_elements) : 0;
    const std::unique_ptr<std::atomic<std::uint32_t>[]> done(new std::atomic<std::uint32_t>[room]);
    for (std::uint64_t range = 0; range < room; ++range)
    {
        done[range].store(0, std::memory_order_relaxed);
    }

#pragma omp parallel num_threads(threads)
    {
        watch.begin();
        std::vector<double> element_matrix(n * n);
        std::vector<double> element_vector(n);
        ScatterBuffers buffers;
        if (team)
        {
            ranges.cut(map, num_written);
        }
        const std::uint64_t num_ranges = ranges.num_ranges();
        const bool by_ranges = num_ranges >= ScatterRanges::num_colours * static_cast<std::uint64_t>(threads);
        const auto add_element = [&](std::uint64_t element, auto add)
        {
            if (failure.raised())
            {
                return;
            }
            try
            {
                std::fill(element_matrix.begin(), element_matrix.end(), 0.0);
                std::fill(element_vector.begin(), element_vector.end(), 0.0);
                callback(element, element_matrix, element_vector);
                scatter_with<M>(element_matrix, element_vector, map, map.element(element), constrained_values,
                                system, add, buffers);
            }
            catch (...)
            {
                failure.capture();
            }
        };
        if (by_ranges)
        {
            static thread_local KeptRoom kept;
            // Threads take the ranges in colour order, and each range waits for the ranges next
            // to it (the only ones that may share its ids) of earlier colours. Every id gets its
            // adds in the order of colours, as with a barrier after each colour, without waiting
            // for a colour's slowest range. A range only waits for ranges taken before it, so
            // every wait ends.
            //
            // While a range's neighbours are not done, it does what needs no order: its elements'
            // matrices and the places of their entries, kept as the additions the scatter would
            // make, in its order. Once they are done it makes the kept additions and adds the rest
            // of the range plainly: the same additions in the same order, so the same sums. The
            // colour chain then holds little more than the additions.
            const std::size_t element_adds = max_element_adds(n);
            for (std::uint64_t i = next_range.fetch_add(1, std::memory_order_relaxed); i < num_ranges;
                 i = next_range.fetch_add(1, std::memory_order_relaxed))
            {
                const std::uint64_t range = ranges.in_colour_order(i);
                const auto earlier = [&](std::uint64_t d, const auto& visit)
                {
                    if (range >= d && ScatterRanges::colour(range - d) < ScatterRanges::colour(range))
                    {
                        visit(done[range - d]);
                    }
                    if (range + d < num_ranges &&
                        ScatterRanges::colour(range + d) < ScatterRanges::colour(range))
                    {
                        visit(done[range + d]);
                    }
                };
                const auto neighbours_done = [&]
                {
                    bool all = true;
                    for (std::uint64_t d = 1; d < ScatterRanges::num_colours; ++d)
                    {
                        earlier(d, [&](const std::atomic<std::uint32_t>& flag)
                                { all = all && flag.load(std::memory_order_acquire) != 0; });
                    }
                    return all;
                };
                std::uint64_t element = ranges.begin(range);
                const std::uint64_t end = ranges.end(range);
                if (!neighbours_done())
                {
                    KeptAdd* const first = kept.room(std::max(max_kept_adds, element_adds));
                    KeptAdd* const last = first + std::max(max_kept_adds, element_adds);
                    KeptAdd* next = first;
                    while (element < end && static_cast<std::size_t>(last - next) >= element_adds)
                    {
                        add_element(element++, KeepAdd{&next});
                        if (neighbours_done())
                        {
                            break;
                        }
                    }
                    for (std::uint64_t d = 1; d < ScatterRanges::num_colours; ++d)
                    {
                        earlier(d, [](const std::atomic<std::uint32_t>& flag) { util::wait_for_flag(flag); });
                    }
                    for (const KeptAdd* add = first; add != next; ++add)
                    {
                        *add->target += add->value;
                    }
                }
                for (; element < end; ++element)
                {
                    add_element(element, PlainAdd{});
                }
                util::set_flag(done[range]);
            }
        }
        else
        {
            // A thread alone (not inside another team) adds in element order without atomics:
            // the same sums as atomics would give.
            const bool alone = omp_get_num_threads() == 1 && !omp_in_parallel();
#pragma omp for schedule(static)
            for (std::int32_t e = 0; e < count; ++e)
            {
                if (alone)
                {
                    add_element(static_cast<std::uint64_t>(e), PlainAdd{});
                }
                else
                {
                    add_element(static_cast<std::uint64_t>(e), AtomicAdd{});
                }
            }
        }
        watch.end();
    }
    failure.rethrow();
}

void assemble(std::uint64_t count, SystemView<util::MatrixView<double>> system,
              const ElementCallback& callback)
{
    if (!(count < max_elements))
    {
        util::assertion_failed(
            "count < std::numeric_limits<std::int32_t>::max()",
            util::stringify("The specified number of items exceeds the capacity of the loop ", count, " > ",
                            max_elements));
    }
    const std::uint64_t rows = system.matrix.num_rows();
    const std::uint64_t cols = system.matrix.num_cols();
    const auto items = static_cast<std::int32_t>(count);
    FirstException failure;

#pragma omp parallel
    {
        std::vector<double> matrix(rows * cols);
        std::vector<double> vector(rows);
#pragma omp for schedule(static)
        for (std::int32_t item = 0; item < items; ++item)
        {
            if (failure.raised())
            {
                continue;
            }
            try
            {
                std::fill(matrix.begin(), matrix.end(), 0.0);
                std::fill(vector.begin(), vector.end(), 0.0);
                callback(static_cast<std::uint64_t>(item), matrix, vector);
                for (std::uint64_t i = 0; i < rows * cols; ++i)
                {
                    atomic_add(system.matrix.span()[i], matrix[i]);
                }
                for (std::uint64_t i = 0; i < rows; ++i)
                {
                    atomic_add(system.rhs[i], vector[i]);
                }
            }
            catch (...)
            {
                failure.capture();
            }
        }
    }
    failure.rethrow();
}

template void assemble<CRSMatrixBasePtr<0>>(LocationMapView, util::Span<const double>,
                                            SystemView<CRSMatrixBasePtr<0>>&, const ElementCallback&);
template void assemble<CRSMatrixBasePtr<1>>(LocationMapView, util::Span<const double>,
                                            SystemView<CRSMatrixBasePtr<1>>&, const ElementCallback&);
template void scatter<CRSMatrixBasePtr<0>>(util::Span<const double>, util::Span<const double>,
                                           LocationMapView, util::Span<const std::uint64_t>,
                                           util::Span<const double>, SystemView<CRSMatrixBasePtr<0>>);
template void scatter<CRSMatrixBasePtr<1>>(util::Span<const double>, util::Span<const double>,
                                           LocationMapView, util::Span<const std::uint64_t>,
                                           util::Span<const double>, SystemView<CRSMatrixBasePtr<1>>);

} // namespace quenta::fcm
