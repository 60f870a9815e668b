#include "quenta/fcm/sparsity.h"

#include "column_set.h"

#include "quenta/util/logging.h"
#include "quenta/util/team_size.h"
#include "quenta/util/team_wait.h"
#include "quenta/util/text.h"
#include "quenta/util/zeroed_vector.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <numeric>

#include <omp.h>

namespace quenta::fcm
{

namespace
{

// Chunks of work for the pool: at most a few per thread, none smaller than min_size items (one
// chunk on one thread).
std::int64_t num_chunks(std::size_t size, std::size_t per_thread, std::size_t min_size)
{
    const auto threads = static_cast<std::size_t>(std::max(omp_get_max_threads(), 1));
    if (size == 0)
    {
        return 0;
    }
    return static_cast<std::int64_t>(threads == 1 ? 1 : std::min(threads * per_thread, size / min_size + 1));
}

// The first item of chunk c of num_chunks over size items.
std::size_t chunk_begin(std::size_t size, std::int64_t chunks, std::int64_t c)
{
    return size * static_cast<std::size_t>(c) / static_cast<std::size_t>(chunks);
}

// The scratch of a counting sort that a team shares.
struct CountingScratch
{
    // The rows of a sort into num_rows rows go in blocks, each of which a thread sums and places.
    static std::int64_t num_blocks(std::size_t num_rows) { return num_chunks(num_rows, 4, 512); }

    // Room for a sort of num_items items into num_rows rows, made before a team starts (so that
    // a failed allocation throws where it can be caught).
    void reserve(std::size_t num_items, std::size_t num_rows)
    {
        const std::size_t count = static_cast<std::size_t>(num_chunks(num_items, 1, 4096)) * num_rows;
        if (count > size)
        {
            places.reset(new std::size_t[count]);
            size = count;
        }
        block_sums.assign(static_cast<std::size_t>(num_blocks(num_rows)), 0);
    }

    std::unique_ptr<std::size_t[]> places;
    std::size_t size = 0;
    std::vector<std::size_t> block_sums;
};

// The passes of one counting sort on a team, made before the team starts: the chunks' counts,
// the blocks' places and the chunks' puts, and for each block whether its sum is written.
struct CountingPasses
{
    CountingPasses(std::size_t num_items, std::size_t num_rows)
        : chunks(num_chunks(num_items, 1, 4096)), blocks(CountingScratch::num_blocks(num_rows)),
          count(static_cast<std::uint64_t>(chunks)), place(static_cast<std::uint64_t>(blocks)),
          put(static_cast<std::uint64_t>(chunks)),
          summed(new std::atomic<std::uint32_t>[static_cast<std::size_t>(blocks)])
    {
        for (std::int64_t b = 0; b < blocks; ++b)
        {
            summed[static_cast<std::size_t>(b)].store(0, std::memory_order_relaxed);
        }
    }

    std::int64_t chunks;
    std::int64_t blocks;
    util::TeamPass count;
    util::TeamPass place;
    util::TeamPass put;
    std::unique_ptr<std::atomic<std::uint32_t>[]> summed;
};

// A counting sort by row of the items of num_groups groups of group_size items each: item i of
// group g has the row row_of(g * group_size + i), and items of rows at or above num_rows are left
// out. Each of a few chunks of groups counts its rows, the counts give every (row, chunk) its
// first place, and each chunk hands its items their places in their order through put(item,
// group, place). Writes the first place of every row and the end to row_firsts, which holds
// num_rows + 1 zeros. The scratch has the room of reserve and the passes were made for these
// items and rows. Called by any number of the threads of a team (or by one thread outside any),
// which share the passes; it returns once the sort is done.
template <typename RowOf, typename Put>
void counting_sort(std::size_t num_groups, std::size_t group_size, std::size_t num_rows, const RowOf& row_of,
                   const Put& put, std::vector<std::size_t>& row_firsts, CountingScratch& scratch,
                   CountingPasses& passes)
{
    const std::int64_t chunks = passes.chunks;
    if (chunks == 0)
    {
        // Every row empty, as row_firsts holds already.
        return;
    }
    const auto groups_of = [&](std::int64_t c) { return chunk_begin(num_groups, chunks, c); };
    // The places in row order, chunk by chunk within a row: blocks of rows sum their counts, and
    // each block finds its first place from the sums of the blocks before it (a few dozen, taken
    // as their blocks publish them) and hands out its places. Chunks and blocks go to whichever
    // thread is free, so that a thread the system holds back (the machine may be shared) delays
    // few of them.
    const std::int64_t blocks = passes.blocks;
    const auto rows_of = [&](std::int64_t b) { return chunk_begin(num_rows, blocks, b); };
    // places[c * num_rows + row]: the count of the row in chunk c, then its first place. Each
    // chunk clears its own counts.
    std::size_t* const places = scratch.places.get();
    std::size_t* const block_sums = scratch.block_sums.data();
    passes.count.run(
        [&](std::uint64_t item)
        {
            const auto c = static_cast<std::int64_t>(item);
            std::size_t* counts = places + static_cast<std::size_t>(c) * num_rows;
            std::fill(counts, counts + num_rows, std::size_t(0));
            for (std::size_t i = groups_of(c) * group_size; i < groups_of(c + 1) * group_size; ++i)
            {
                const std::uint64_t row = row_of(i);
                if (row < num_rows)
                {
                    ++counts[row];
                }
            }
        });
    passes.count.wait();
    passes.place.run(
        [&](std::uint64_t item)
        {
            const auto b = static_cast<std::int64_t>(item);
            std::size_t sum = 0;
            for (std::int64_t c = 0; c < chunks; ++c)
            {
                const std::size_t* counts = places + static_cast<std::size_t>(c) * num_rows;
                sum = std::accumulate(counts + rows_of(b), counts + rows_of(b + 1), sum);
            }
            block_sums[b] = sum;
            util::set_flag(passes.summed[item]);
            // The blocks before were taken before this one, by threads that publish their sums
            // before they wait for any.
            std::size_t place = 0;
            for (std::int64_t a = 0; a < b; ++a)
            {
                util::wait_for_flag(passes.summed[static_cast<std::size_t>(a)]);
                place += block_sums[a];
            }
            for (std::size_t row = rows_of(b); row < rows_of(b + 1); ++row)
            {
                row_firsts[row] = place;
                for (std::int64_t c = 0; c < chunks; ++c)
                {
                    std::size_t& entry = places[static_cast<std::size_t>(c) * num_rows + row];
                    const std::size_t count = entry;
                    entry = place;
                    place += count;
                }
            }
            if (b + 1 == blocks)
            {
                row_firsts[num_rows] = place;
            }
        });
    passes.place.wait();
    passes.put.run(
        [&](std::uint64_t item)
        {
            const auto c = static_cast<std::int64_t>(item);
            std::size_t* next = places + static_cast<std::size_t>(c) * num_rows;
            for (std::size_t g = groups_of(c); g < groups_of(c + 1); ++g)
            {
                for (std::size_t i = g * group_size; i < (g + 1) * group_size; ++i)
                {
                    const std::uint64_t row = row_of(i);
                    if (row < num_rows)
                    {
                        put(i, g, next[row]++);
                    }
                }
            }
        });
    passes.put.wait();
}

// The elements of every row below num_rows of a map's element blocks, in element order.
struct ElementRows
{
    // The room for the rows below num_rows of a map of at most 2^32 - 1 elements, and for the
    // scratch of their sort.
    ElementRows(LocationMapView map_, std::uint64_t num_rows, CountingScratch& scratch)
        : map(map_), block(map.num_fields() * map.num_element_ids()), firsts(num_rows + 1, 0)
    {
        const std::uint64_t num_elements = map.num_elements();
        if (num_elements > std::numeric_limits<std::uint32_t>::max())
        {
            util::assertion_failed("map.num_elements() <= std::numeric_limits<std::uint32_t>::max()",
                                   util::stringify("the sparsity pattern takes at most 2^32 - 1 elements per "
                                                   "map, not ",
                                                   num_elements));
        }
        // Room for every id: no pass over it, each place is written before it is read.
        elements.reset(new std::uint32_t[num_elements * block]);
        scratch.reserve(num_elements * block, num_rows);
        passes = std::make_unique<CountingPasses>(num_elements * block, num_rows);
    }

    // Lists the map's rows below num_rows. Called by any number of the threads of a team (or by
    // one thread outside any), which share the passes; it returns once the rows are listed.
    void fill(std::uint64_t num_rows, CountingScratch& scratch)
    {
        const std::uint64_t* ids = map.begin();
        counting_sort(
            map.num_elements(), block, num_rows, [&](std::size_t i) { return ids[i]; },
            [&](std::size_t, std::size_t element, std::size_t place)
            { elements[place] = static_cast<std::uint32_t>(element); },
            firsts, scratch, *passes);
    }

    // Offers the ids of the row's elements to the row's column set.
    void offer_columns(std::uint64_t row, ColumnSet& set) const
    {
        for (std::size_t k = firsts[row]; k < firsts[row + 1]; ++k)
        {
            const std::uint64_t* ids = map.begin() + elements[k] * block;
            for (std::size_t i = 0; i < block; ++i)
            {
                set.offer(ids[i]);
            }
        }
    }

    // At most this many ids offered by the rows' elements.
    std::size_t num_offered(std::uint64_t begin, std::uint64_t end) const
    {
        return (firsts[end] - firsts[begin]) * block;
    }

    // Whether two rows have the same elements, in the same order.
    bool same_elements(std::uint64_t a, std::uint64_t b) const
    {
        return firsts[a + 1] - firsts[a] == firsts[b + 1] - firsts[b] &&
               std::equal(elements.get() + firsts[a], elements.get() + firsts[a + 1],
                          elements.get() + firsts[b]);
    }

    LocationMapView map;
    std::size_t block;
    std::vector<std::size_t> firsts;
    std::unique_ptr<std::uint32_t[]> elements;
    std::unique_ptr<CountingPasses> passes;
};

// The rows of a group share their elements in every map and have no other couplings, so each
// row's columns are those of the group's lead (its smallest row) from the row on, or all of them
// in the full variant: the lead is merged, the others take a part of its columns. A group is
// looked for among the ids at the row's node in the other fields of its first element.
class RowGroups
{
public:
    RowGroups(const std::vector<ElementRows>& maps, const std::vector<std::size_t>& coupling_firsts)
        : maps_(maps), coupling_firsts_(coupling_firsts)
    {
    }

    std::uint64_t lead_of(std::uint64_t row) const
    {
        if (coupled(row))
        {
            return row;
        }
        for (const ElementRows& rows : maps_)
        {
            if (rows.firsts[row] == rows.firsts[row + 1])
            {
                continue;
            }
            const std::uint64_t num_fields = rows.map.num_fields();
            const std::uint64_t num_nodes = rows.map.num_element_ids();
            if (num_fields < 2)
            {
                return row;
            }
            const util::Span<const std::uint64_t> ids = rows.map.element(rows.elements[rows.firsts[row]]);
            const auto node =
                static_cast<std::uint64_t>(std::find(ids.begin(), ids.end(), row) - ids.begin()) % num_nodes;
            std::uint64_t lead = row;
            for (std::uint64_t field = 0; field < num_fields; ++field)
            {
                const std::uint64_t id = ids[field * num_nodes + node];
                if (id < lead && alike(id, row))
                {
                    lead = id;
                }
            }
            return lead;
        }
        return row;
    }

private:
    bool coupled(std::uint64_t row) const { return coupling_firsts_[row] != coupling_firsts_[row + 1]; }

    bool alike(std::uint64_t a, std::uint64_t b) const
    {
        return !coupled(a) && std::all_of(maps_.begin(), maps_.end(),
                                          [&](const ElementRows& rows) { return rows.same_elements(a, b); });
    }

    const std::vector<ElementRows>& maps_;
    const std::vector<std::size_t>& coupling_firsts_;
};

} // namespace

void SparsityBuilder::add_coupling(util::Span<const std::uint64_t> rows,
                                   util::Span<const std::uint64_t> columns)
{
    for (std::uint64_t row : rows)
    {
        if (row != NoId)
        {
            couplings_.push_back(Coupling(row, columns.data(), 0, columns.size()));
        }
    }
}

void SparsityBuilder::add_element_blocks(LocationMapView map)
{
    element_maps_.push_back(map);
}

std::uint64_t SparsityBuilder::num_couplings() const
{
    // Counted when asked, so that collecting the blocks costs no pass over their ids. The ids of
    // whole elements only: those behind the last are no block's.
    std::uint64_t count = couplings_.size();
    for (const LocationMapView& map : element_maps_)
    {
        const std::uint64_t* ids = map.begin();
        count += static_cast<std::uint64_t>(
            std::count_if(ids, ids + map.num_elements() * map.num_fields() * map.num_element_ids(),
                          [](std::uint64_t id) { return id != NoId; }));
    }
    return count;
}

void SparsityBuilder::sort_couplings()
{
    // The order of couplings within a row does not matter: their columns are sorted per row.
    // Rows are ids, so a counting sort orders them in two passes over the couplings.
    const std::size_t size = couplings_.size();
    if (size < 2)
    {
        return;
    }
    const std::int64_t chunks = num_chunks(size, 1, 4096);
    const auto begin_of = [&](std::int64_t c) { return chunk_begin(size, chunks, c); };
    std::uint64_t max_row = 0;
#pragma omp parallel for schedule(static, 1) reduction(max : max_row) if (chunks > 1)
    for (std::int64_t c = 0; c < chunks; ++c)
    {
        for (std::size_t i = begin_of(c); i < begin_of(c + 1); ++i)
        {
            max_row = std::max(max_row, couplings_[i].row);
        }
    }
    const auto by_row = [](const Coupling& a, const Coupling& b) { return a.row < b.row; };
    if (max_row / 4 > size)
    {
        // Rows far apart: a count per row would cost more than the sort.
        std::stable_sort(couplings_.begin(), couplings_.end(), by_row);
        return;
    }
    std::vector<Coupling> sorted(size);
    std::vector<std::size_t> firsts(static_cast<std::size_t>(max_row) + 2);
    CountingScratch scratch;
    scratch.reserve(size, static_cast<std::size_t>(max_row) + 1);
    CountingPasses passes(size, static_cast<std::size_t>(max_row) + 1);
#pragma omp parallel if (chunks > 1)
    counting_sort(
        size, 1, static_cast<std::size_t>(max_row) + 1, [&](std::size_t i) { return couplings_[i].row; },
        [&](std::size_t i, std::size_t, std::size_t place) { sorted[place] = couplings_[i]; }, firsts,
        scratch, passes);
    couplings_ = std::move(sorted);
}

util::Span<const std::uint64_t> SparsityBuilder::columns_of(const Coupling& coupling) const
{
    const std::uint64_t* begin = coupling.columns ? coupling.columns : pool_.data() + coupling.offset;
    return util::Span<const std::uint64_t>(begin, coupling.count);
}

template <typename M>
std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>
SparsityBuilder::crs_arrays(ConstrainedIds ids) const
{
    auto [row_offsets, columns] = crs_parts<M>(ids, nullptr);
    return {std::move(row_offsets), std::vector<std::uint64_t>(columns.begin(), columns.end())};
}

template <typename M> M SparsityBuilder::crs_matrix(ConstrainedIds ids) const
{
    typename M::Values values;
    auto [row_offsets, columns] = crs_parts<M>(ids, &values);
    return M(std::move(row_offsets), std::move(columns), std::move(values));
}

template <typename M>
std::pair<std::vector<std::uint64_t>, util::DefaultInitVector<std::uint64_t>>
SparsityBuilder::crs_parts(ConstrainedIds ids, util::DefaultInitVector<double>* values) const
{
    const std::uint64_t num_free = ids.num_dofs;
    std::vector<std::uint64_t> row_offsets(num_free + 1, 0);

    // The first coupling of every free row (and the end), checking the order on the way.
    const std::size_t size = couplings_.size();
    std::vector<std::size_t> coupling_firsts(num_free + 1);
    std::uint64_t next_row = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        const std::uint64_t row = couplings_[i].row;
        if (i > 0 && row < couplings_[i - 1].row)
        {
            util::assertion_failed(
                "std::is_sorted( couplings_.begin(), couplings_.end(), coupling_comparer )",
                "crs_arrays should be called on after sorting the couplings. did you forget to "
                "call SparsityBuilder.sort()?");
        }
        for (; next_row <= std::min(row, num_free); ++next_row)
        {
            coupling_firsts[next_row] = i;
        }
    }
    for (; next_row <= num_free; ++next_row)
    {
        coupling_firsts[next_row] = size;
    }
    // The elements of every free row, per map (listed by the merge's team).
    CountingScratch scratch;
    std::vector<ElementRows> element_rows;
    element_rows.reserve(element_maps_.size());
    for (const LocationMapView& map : element_maps_)
    {
        element_rows.emplace_back(map, num_free, scratch);
    }

    const RowGroups groups(element_rows, coupling_firsts);

    // Rows are merged in chunks of neighbouring rows on every core: a chunk appends its rows'
    // columns to a buffer of its own, then the buffers move to their rows' offsets. Each row's
    // columns come ascending and unique out of a column set (bits over the free ids). The other
    // rows of a group take a part of their lead's columns: on one thread (one chunk, whose buffer
    // is the result) right away, as the lead comes first; on many once every lead is merged. The
    // team keeps to the CPUs free for it (the result does not depend on its size).
    const bool outermost = !omp_in_parallel();
    const int threads = outermost ? util::team_size() : std::max(omp_get_max_threads(), 1);
    const auto num_rows = static_cast<std::int64_t>(num_free);
    const std::int64_t chunks = threads == 1 ? std::min<std::int64_t>(num_rows, 1)
                                             : std::min<std::int64_t>(num_rows, std::int64_t(threads) * 16);
    const bool in_order = chunks == 1;
    const auto first_row = [&](std::int64_t c) { return static_cast<std::uint64_t>(num_rows * c / chunks); };
    std::vector<util::DefaultInitVector<std::uint64_t>> chunk_columns(static_cast<std::size_t>(chunks));
    // Each row's first column in its chunk's buffer (or its lead's), and its lead: the buffers
    // do not move, their room is reserved up front.
    std::vector<const std::uint64_t*> begins(num_free);
    std::vector<std::uint64_t> leads(in_order ? 0 : num_free);
    // The lead's columns from the row on (all of them in the full variant).
    const auto part_of_lead = [&](std::uint64_t row, std::uint64_t lead)
    {
        const std::uint64_t* begin = begins[lead];
        const std::uint64_t* end = begin + row_offsets[lead + 1];
        const std::uint64_t* first = M::upper ? std::lower_bound(begin, end, row) : begin;
        return util::Span<const std::uint64_t>(first, static_cast<std::uint64_t>(end - first));
    };
    // The many-chunk result: each chunk's columns follow those of the chunks before it.
    util::DefaultInitVector<std::uint64_t> columns;
    std::vector<std::uint64_t> firsts(static_cast<std::size_t>(chunks) + 1, 0);
    std::size_t num_pieces = 0;
    std::exception_ptr room_failure;
    // The team's passes, and for each chunk whether its leads are merged.
    util::TeamPass merge_pass(static_cast<std::uint64_t>(chunks));
    util::TeamPass touch_pass;
    util::TeamPass copy_pass(static_cast<std::uint64_t>(chunks));
    util::TeamPass free_pass(static_cast<std::uint64_t>(chunks));
    const std::unique_ptr<std::atomic<std::uint32_t>[]> merged(
        new std::atomic<std::uint32_t>[static_cast<std::size_t>(chunks)]);
    for (std::int64_t c = 0; c < chunks; ++c)
    {
        merged[static_cast<std::size_t>(c)].store(0, std::memory_order_relaxed);
    }
    const auto chunk_of = [&](std::uint64_t row)
    { return static_cast<std::int64_t>((static_cast<std::uint64_t>(chunks) * (row + 1) - 1) / num_free); };
    // The thread that counts the last chunk makes the result's room.
    const auto make_room = [&]
    {
        try
        {
            std::partial_sum(firsts.begin(), firsts.end(), firsts.begin());
            // Sized unwritten: the copy below writes every column and clears the values.
            const std::size_t bytes = firsts.back() * sizeof(std::uint64_t);
            columns.reserve(firsts.back());
            util::advise_huge_pages(columns.data(), bytes);
            columns.resize(firsts.back());
            if (values)
            {
                values->reserve(firsts.back());
                util::advise_huge_pages(values->data(), bytes);
                values->resize(firsts.back());
            }
            num_pieces = util::num_touch_pieces(bytes, omp_get_num_threads());
            touch_pass.set_count(num_pieces * (values ? 2 : 1));
        }
        catch (...)
        {
            // Rethrown after the team; every thread sees it once the merge is complete and skips
            // the copy.
            room_failure = std::current_exception();
        }
    };
    // One team lists the rows' elements, merges, finds the group rows' columns, makes the result's
    // room and copies. Its threads meet only where a pass needs the one before it complete, and
    // wait there only for threads that hold an item of it: a thread that starts late (a team
    // that slept wakes one thread after another) or is held back finds the items taken.
    util::TeamWatch watch(outermost && chunks > 1 ? threads : 0);
#pragma omp parallel if (chunks > 1) num_threads(threads)
    {
        watch.begin();
        for (ElementRows& rows : element_rows)
        {
            rows.fill(num_free, scratch);
        }
        ColumnSet set(num_free);
        merge_pass.run(
            [&](std::uint64_t item)
            {
                const auto c = static_cast<std::int64_t>(item);
                // The chunk's buffer, held here while the chunk merges and put in its place after:
                // the chunks' vectors lie next to each other, so that growing them in place would
                // pass their cache lines between the threads at every column.
                util::DefaultInitVector<std::uint64_t> out;
                const std::uint64_t begin = first_row(c), end = first_row(c + 1);
                // The thread's set, held here while the chunk merges so that the compiler may keep
                // its members in registers (no other reference to it is used meanwhile).
                ColumnSet local(std::move(set));
                // Room for every column of the chunk's blocks and couplings (untouched room costs
                // no memory).
                std::uint64_t room = 0;
                for (const ElementRows& rows : element_rows)
                {
                    room += rows.num_offered(begin, end);
                }
                for (std::size_t i = coupling_firsts[begin]; i < coupling_firsts[end]; ++i)
                {
                    room += couplings_[i].count;
                }
                out.reserve(room);
                util::advise_huge_pages(out.data(), room * sizeof(std::uint64_t));
                for (std::uint64_t row = begin; row < end; ++row)
                {
                    const std::size_t start = out.size();
                    const std::uint64_t lead = groups.lead_of(row);
                    if (!in_order)
                    {
                        leads[row] = lead;
                    }
                    if (lead != row)
                    {
                        if (in_order)
                        {
                            for (std::uint64_t column : part_of_lead(row, lead))
                            {
                                out.push_back(column);
                            }
                            begins[row] = out.data() + start;
                            row_offsets[row + 1] = out.size() - start;
                        }
                        continue;
                    }
                    // Free ids only, and for the upper variant none below the row.
                    std::size_t offered = 0;
                    for (const ElementRows& rows : element_rows)
                    {
                        offered += rows.num_offered(row, row + 1);
                    }
                    for (std::size_t i = coupling_firsts[row]; i < coupling_firsts[row + 1]; ++i)
                    {
                        offered += couplings_[i].count;
                    }
                    local.start(M::upper ? row : 0, num_free, offered);
                    for (const ElementRows& rows : element_rows)
                    {
                        rows.offer_columns(row, local);
                    }
                    for (std::size_t i = coupling_firsts[row]; i < coupling_firsts[row + 1]; ++i)
                    {
                        for (std::uint64_t column : columns_of(couplings_[i]))
                        {
                            local.offer(column);
                        }
                    }
                    local.take_row(out);
                    begins[row] = out.data() + start;
                    row_offsets[row + 1] = out.size() - start;
                }
                set = std::move(local);
                chunk_columns[static_cast<std::size_t>(c)] = std::move(out);
                if (in_order)
                {
                    return;
                }
                // The other rows of the chunk's groups, from their leads (a lead of a lead where
                // ids repeat in an element), once the chunks that hold them are merged: a lead
                // is a smaller row, merged by a chunk taken before this one.
                util::set_flag(merged[item]);
                const auto wait_merged = [&](std::uint64_t row)
                {
                    const std::int64_t d = chunk_of(row);
                    if (d != c)
                    {
                        util::wait_for_flag(merged[static_cast<std::size_t>(d)]);
                    }
                };
                std::uint64_t count = 0;
                for (std::uint64_t row = begin; row < end; ++row)
                {
                    std::uint64_t lead = leads[row];
                    if (lead != row)
                    {
                        for (;;)
                        {
                            wait_merged(lead);
                            const std::uint64_t next = leads[lead];
                            if (next == lead)
                            {
                                break;
                            }
                            lead = next;
                        }
                        const util::Span<const std::uint64_t> part = part_of_lead(row, lead);
                        begins[row] = part.data();
                        row_offsets[row + 1] = part.size();
                    }
                    count += row_offsets[row + 1];
                }
                firsts[static_cast<std::size_t>(c) + 1] = count;
            },
            [&]
            {
                if (!in_order)
                {
                    make_room();
                }
            });
        if (!in_order)
        {
            merge_pass.wait();
            if (!room_failure)
            {
                // The team makes the pages present first, each thread going on to the copy as
                // soon as no piece is left to take (a page not yet present is only slower to
                // write).
                touch_pass.run(
                    [&](std::uint64_t piece)
                    {
                        void* data = piece < num_pieces ? static_cast<void*>(columns.data()) : values->data();
                        util::touch_pages(data, firsts.back() * sizeof(std::uint64_t), piece % num_pieces,
                                          num_pieces);
                    });
                // From its first place each chunk sums its rows' counts into their offsets,
                // copies its rows' columns to their place and clears their values.
                copy_pass.run(
                    [&](std::uint64_t item)
                    {
                        const auto c = static_cast<std::int64_t>(item);
                        const std::uint64_t first = firsts[item];
                        std::uint64_t offset = first;
                        for (std::uint64_t row = first_row(c); row < first_row(c + 1); ++row)
                        {
                            const std::uint64_t count = row_offsets[row + 1];
                            std::copy_n(begins[row], count,
                                        columns.begin() + static_cast<std::ptrdiff_t>(offset));
                            offset += count;
                            row_offsets[row + 1] = offset;
                        }
                        if (values)
                        {
                            std::fill(values->begin() + static_cast<std::ptrdiff_t>(first),
                                      values->begin() + static_cast<std::ptrdiff_t>(offset), 0.0);
                        }
                    });
                // The buffers go back on the team (a group row's columns may lie in an earlier
                // chunk's buffer, so only once every chunk is copied).
                copy_pass.wait();
                free_pass.run([&](std::uint64_t item)
                              { util::DefaultInitVector<std::uint64_t>().swap(chunk_columns[item]); });
            }
        }
        watch.end();
    }
    if (room_failure)
    {
        std::rethrow_exception(room_failure);
    }
    if (in_order)
    {
        std::partial_sum(row_offsets.begin(), row_offsets.end(), row_offsets.begin());
        columns = std::move(chunk_columns[0]);
        if (values)
        {
            values->reserve(columns.size());
            util::advise_huge_pages(values->data(), columns.size() * sizeof(double));
            util::touch_pages_on_pool(values->data(), columns.size() * sizeof(double));
            values->assign(columns.size(), 0.0);
        }
    }
    return {std::move(row_offsets), std::move(columns)};
}

template std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>
    SparsityBuilder::crs_arrays<CRSMatrixBase<0>>(ConstrainedIds) const;
template std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>
    SparsityBuilder::crs_arrays<CRSMatrixBase<1>>(ConstrainedIds) const;
template CRSMatrixBase<0> SparsityBuilder::crs_matrix<CRSMatrixBase<0>>(ConstrainedIds) const;
template CRSMatrixBase<1> SparsityBuilder::crs_matrix<CRSMatrixBase<1>>(ConstrainedIds) const;

void add_element_self_coupling(LocationMapView map, SparsityBuilder& builder)
{
    builder.add_element_blocks(map);
}

SparsityBuilder get_element_self_coupling(LocationMapView map)
{
    SparsityBuilder builder;
    add_element_self_coupling(map, builder);
    return builder;
}

void warn_zeros_in_sparsity(const CRSMatrixBase<1>& matrix)
{
    const CRSMatrixBase<1>::Values& values = matrix.values();
    const auto zeros = static_cast<std::uint64_t>(
        std::count_if(values.begin(), values.end(), [](double value) { return value == 0.0; }));
    if (zeros > 0)
    {
        util::dev_log().warn("there are {:d} [{:3.2e}%] zeros in the sparsity pattern", zeros,
                             100.0 * static_cast<double>(zeros) / static_cast<double>(values.size()));
    }
}

void print_as_dense(CRSMatrixBasePtr<1> matrix)
{
    const std::uint64_t n = matrix.num_rows();
    std::vector<double> dense(n * n, 0.0);
    for (std::uint64_t row = 0; row < n; ++row)
    {
        for (std::uint64_t k = matrix.row_offsets[row]; k < matrix.row_offsets[row + 1]; ++k)
        {
            const std::uint64_t column = matrix.columns[k];
            dense[row * n + column] = matrix.values[k];
            dense[column * n + row] = matrix.values[k];
        }
    }
    std::ostream& out = std::cout;
    const std::streamsize precision = out.precision(std::numeric_limits<double>::max_digits10);
    out << "[";
    for (std::uint64_t row = 0; row < n; ++row)
    {
        out << (row == 0 ? "[" : ",\n [");
        for (std::uint64_t column = 0; column < n; ++column)
        {
            out << (column == 0 ? "" : ", ") << dense[row * n + column];
        }
        out << "]";
    }
    out << "]" << std::endl;
    out.precision(precision);
}

} // namespace quenta::fcm
