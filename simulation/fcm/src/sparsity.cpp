#include "quenta/fcm/sparsity.h"

#include "quenta/util/logging.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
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
    // Each chunk of elements counts its couplings, the counts give every chunk its first place,
    // and the chunks write their couplings there (in element order, as one pass would).
    const std::uint64_t num_elements = map.num_elements();
    const std::int64_t chunks = num_chunks(num_elements, 4, 256);
    const auto elements_of = [&](std::int64_t c) { return chunk_begin(num_elements, chunks, c); };
    std::vector<std::size_t> firsts(static_cast<std::size_t>(chunks) + 1, 0);
#pragma omp parallel for schedule(static, 1) if (chunks > 1)
    for (std::int64_t c = 0; c < chunks; ++c)
    {
        std::size_t count = 0;
        for (std::uint64_t element = elements_of(c); element < elements_of(c + 1); ++element)
        {
            const util::Span<const std::uint64_t> block = map.element(element);
            count += static_cast<std::size_t>(
                std::count_if(block.begin(), block.end(), [](std::uint64_t id) { return id != NoId; }));
        }
        firsts[static_cast<std::size_t>(c) + 1] = count;
    }
    firsts[0] = couplings_.size();
    std::partial_sum(firsts.begin(), firsts.end(), firsts.begin());
    couplings_.resize(firsts.back());
#pragma omp parallel for schedule(static, 1) if (chunks > 1)
    for (std::int64_t c = 0; c < chunks; ++c)
    {
        Coupling* out = couplings_.data() + firsts[static_cast<std::size_t>(c)];
        for (std::uint64_t element = elements_of(c); element < elements_of(c + 1); ++element)
        {
            const util::Span<const std::uint64_t> block = map.element(element);
            for (std::uint64_t row : block)
            {
                if (row != NoId)
                {
                    *out++ = Coupling(row, block.data(), 0, block.size());
                }
            }
        }
    }
}

void SparsityBuilder::sort_couplings()
{
    // The order of couplings within a row does not matter: their columns are sorted per row.
    // Rows are ids, so a counting sort orders them in two passes over the couplings: each of
    // a few chunks counts its rows, the counts give every (row, chunk) its first place, and
    // each chunk moves its couplings there in their order.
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
    const std::size_t num_rows = static_cast<std::size_t>(max_row) + 1;
    // places[c * num_rows + row]: the count of the row in chunk c, then its first place.
    std::vector<std::size_t> places(static_cast<std::size_t>(chunks) * num_rows, 0);
#pragma omp parallel for schedule(static, 1) if (chunks > 1)
    for (std::int64_t c = 0; c < chunks; ++c)
    {
        std::size_t* counts = places.data() + static_cast<std::size_t>(c) * num_rows;
        for (std::size_t i = begin_of(c); i < begin_of(c + 1); ++i)
        {
            ++counts[couplings_[i].row];
        }
    }
    // The places in row order, chunk by chunk within a row: blocks of rows sum their counts,
    // the sums give every block its first place, and each block hands out its places.
    const std::int64_t blocks = num_chunks(num_rows, 4, 512);
    const auto rows_of = [&](std::int64_t b) { return chunk_begin(num_rows, blocks, b); };
    std::vector<std::size_t> block_places(static_cast<std::size_t>(blocks) + 1, 0);
#pragma omp parallel for schedule(static, 1) if (blocks > 1)
    for (std::int64_t b = 0; b < blocks; ++b)
    {
        std::size_t sum = 0;
        for (std::int64_t c = 0; c < chunks; ++c)
        {
            const std::size_t* counts = places.data() + static_cast<std::size_t>(c) * num_rows;
            sum = std::accumulate(counts + rows_of(b), counts + rows_of(b + 1), sum);
        }
        block_places[static_cast<std::size_t>(b) + 1] = sum;
    }
    std::partial_sum(block_places.begin(), block_places.end(), block_places.begin());
#pragma omp parallel for schedule(static, 1) if (blocks > 1)
    for (std::int64_t b = 0; b < blocks; ++b)
    {
        std::size_t place = block_places[static_cast<std::size_t>(b)];
        for (std::size_t row = rows_of(b); row < rows_of(b + 1); ++row)
        {
            for (std::int64_t c = 0; c < chunks; ++c)
            {
                std::size_t& entry = places[static_cast<std::size_t>(c) * num_rows + row];
                const std::size_t count = entry;
                entry = place;
                place += count;
            }
        }
    }
    std::vector<Coupling> sorted(size);
#pragma omp parallel for schedule(static, 1) if (chunks > 1)
    for (std::int64_t c = 0; c < chunks; ++c)
    {
        std::size_t* next = places.data() + static_cast<std::size_t>(c) * num_rows;
        for (std::size_t i = begin_of(c); i < begin_of(c + 1); ++i)
        {
            sorted[next[couplings_[i].row]++] = couplings_[i];
        }
    }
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
    const std::uint64_t num_free = ids.num_dofs;
    std::vector<std::uint64_t> row_offsets(num_free + 1, 0);

    // The runs of couplings of one free row each, found by chunks of couplings on every core,
    // which check the order on the way.
    const std::size_t size = couplings_.size();
    const std::int64_t scan_chunks = num_chunks(size, 1, 4096);
    std::vector<std::vector<std::size_t>> chunk_runs(static_cast<std::size_t>(scan_chunks));
    bool unsorted = false;
#pragma omp parallel for schedule(static, 1) reduction(|| : unsorted) if (scan_chunks > 1)
    for (std::int64_t c = 0; c < scan_chunks; ++c)
    {
        std::vector<std::size_t>& out = chunk_runs[static_cast<std::size_t>(c)];
        for (std::size_t i = chunk_begin(size, scan_chunks, c); i < chunk_begin(size, scan_chunks, c + 1);
             ++i)
        {
            const std::uint64_t row = couplings_[i].row;
            if (i > 0 && row <= couplings_[i - 1].row)
            {
                unsorted = unsorted || row < couplings_[i - 1].row;
                continue;
            }
            if (row < num_free)
            {
                out.push_back(i);
            }
        }
    }
    if (unsorted)
    {
        util::assertion_failed(
            "std::is_sorted( couplings_.begin(), couplings_.end(), coupling_comparer )",
            "crs_arrays should be called on after sorting the couplings. did you forget to "
            "call SparsityBuilder.sort()?");
    }
    std::vector<std::size_t> runs;
    for (const std::vector<std::size_t>& chunk : chunk_runs)
    {
        runs.insert(runs.end(), chunk.begin(), chunk.end());
    }
    const auto num_runs = static_cast<std::int64_t>(runs.size());
    // Rows are independent: each is merged once, in chunks of neighbouring rows on every core.
    // A chunk appends its rows' columns to a buffer of its own (one chunk on one thread is the
    // result itself), then the buffers move to their rows' offsets. A column is taken once per
    // row by marking it with the row, and the row's columns are sorted.
    const int threads = std::max(omp_get_max_threads(), 1);
    const std::int64_t chunks = threads == 1 ? std::min<std::int64_t>(num_runs, 1)
                                             : std::min<std::int64_t>(num_runs, std::int64_t(threads) * 16);
    const auto runs_begin = [&](std::int64_t c) { return num_runs * c / chunks; };
    std::vector<std::vector<std::uint64_t>> chunk_columns(static_cast<std::size_t>(chunks));
#pragma omp parallel if (chunks > 1)
    {
        std::vector<std::uint64_t> marks(num_free, NoId);
#pragma omp for schedule(dynamic, 1)
        for (std::int64_t c = 0; c < chunks; ++c)
        {
            std::vector<std::uint64_t>& out = chunk_columns[static_cast<std::size_t>(c)];
            // Room for every column of the chunk's couplings (untouched room costs no memory).
            std::uint64_t room = 0;
            for (std::size_t i = runs[runs_begin(c)];
                 i < (runs_begin(c + 1) < num_runs ? runs[runs_begin(c + 1)] : couplings_.size()); ++i)
            {
                room += couplings_[i].count;
            }
            out.reserve(room);
            for (std::int64_t r = runs_begin(c); r < runs_begin(c + 1); ++r)
            {
                const std::size_t start = out.size();
                const std::uint64_t row = couplings_[runs[r]].row;
                for (std::size_t i = runs[r]; i < couplings_.size() && couplings_[i].row == row; ++i)
                {
                    for (std::uint64_t column : columns_of(couplings_[i]))
                    {
                        if (column < num_free && (!M::upper || column >= row) && marks[column] != row)
                        {
                            marks[column] = row;
                            out.push_back(column);
                        }
                    }
                }
                std::sort(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
                row_offsets[row + 1] = out.size() - start;
            }
        }
    }
    // Each chunk's columns follow those of the chunks before it: from there each chunk sums its
    // rows' counts into their offsets (rows before the first run stay at 0) and moves its
    // columns to their place.
    std::vector<std::uint64_t> firsts(static_cast<std::size_t>(chunks) + 1, 0);
    for (std::int64_t c = 0; c < chunks; ++c)
    {
        firsts[static_cast<std::size_t>(c) + 1] =
            firsts[static_cast<std::size_t>(c)] + chunk_columns[static_cast<std::size_t>(c)].size();
    }
    const auto first_row = [&](std::int64_t c)
    { return c < chunks ? couplings_[runs[static_cast<std::size_t>(runs_begin(c))]].row : num_free; };
    std::vector<std::uint64_t> columns;
    if (chunks > 1)
    {
        columns.resize(firsts.back());
    }
#pragma omp parallel for schedule(dynamic, 1) if (chunks > 1)
    for (std::int64_t c = 0; c < chunks; ++c)
    {
        std::uint64_t offset = firsts[static_cast<std::size_t>(c)];
        for (std::uint64_t row = first_row(c); row < first_row(c + 1); ++row)
        {
            offset += row_offsets[row + 1];
            row_offsets[row + 1] = offset;
        }
        if (chunks > 1)
        {
            const std::vector<std::uint64_t>& in = chunk_columns[static_cast<std::size_t>(c)];
            std::copy(in.begin(), in.end(),
                      columns.begin() + static_cast<std::ptrdiff_t>(firsts[static_cast<std::size_t>(c)]));
        }
    }
    if (chunks == 1)
    {
        return {std::move(row_offsets), std::move(chunk_columns[0])};
    }
    return {std::move(row_offsets), std::move(columns)};
}

template std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>
    SparsityBuilder::crs_arrays<CRSMatrixBase<0>>(ConstrainedIds) const;
template std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>
    SparsityBuilder::crs_arrays<CRSMatrixBase<1>>(ConstrainedIds) const;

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
    const std::vector<double>& values = matrix.values();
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
