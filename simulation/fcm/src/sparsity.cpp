#include "quenta/fcm/sparsity.h"

#include "quenta/util/logging.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include <omp.h>

namespace quenta::fcm
{

void SparsityBuilder::add_coupling(util::Span<const std::uint64_t> rows,
                                   util::Span<const std::uint64_t> columns)
{
    for (std::uint64_t row : rows)
    {
        if (row != NoId)
        {
            couplings_.push_back({row, columns.data(), 0, columns.size()});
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
    std::uint64_t max_row = 0;
    for (const Coupling& coupling : couplings_)
    {
        max_row = std::max(max_row, coupling.row);
    }
    const auto by_row = [](const Coupling& a, const Coupling& b) { return a.row < b.row; };
    if (max_row / 4 > size)
    {
        // Rows far apart: a count per row would cost more than the sort.
        std::stable_sort(couplings_.begin(), couplings_.end(), by_row);
        return;
    }
    const std::size_t num_rows = static_cast<std::size_t>(max_row) + 1;
    const auto chunks = static_cast<std::int64_t>(
        std::min<std::size_t>(static_cast<std::size_t>(std::max(omp_get_max_threads(), 1)), size / 4096 + 1));
    const auto chunk_begin = [&](std::int64_t c)
    { return size * static_cast<std::size_t>(c) / static_cast<std::size_t>(chunks); };
    // places[c * num_rows + row]: the count of the row in chunk c, then its first place.
    std::vector<std::size_t> places(static_cast<std::size_t>(chunks) * num_rows, 0);
#pragma omp parallel for schedule(static, 1) if (chunks > 1)
    for (std::int64_t c = 0; c < chunks; ++c)
    {
        std::size_t* counts = places.data() + static_cast<std::size_t>(c) * num_rows;
        for (std::size_t i = chunk_begin(c); i < chunk_begin(c + 1); ++i)
        {
            ++counts[couplings_[i].row];
        }
    }
    std::size_t place = 0;
    for (std::size_t row = 0; row < num_rows; ++row)
    {
        for (std::int64_t c = 0; c < chunks; ++c)
        {
            std::size_t& entry = places[static_cast<std::size_t>(c) * num_rows + row];
            const std::size_t count = entry;
            entry = place;
            place += count;
        }
    }
    std::vector<Coupling> sorted(size);
#pragma omp parallel for schedule(static, 1) if (chunks > 1)
    for (std::int64_t c = 0; c < chunks; ++c)
    {
        std::size_t* next = places.data() + static_cast<std::size_t>(c) * num_rows;
        for (std::size_t i = chunk_begin(c); i < chunk_begin(c + 1); ++i)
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

    if (!std::is_sorted(couplings_.begin(), couplings_.end(),
                        [](const Coupling& a, const Coupling& b) { return a.row < b.row; }))
    {
        util::assertion_failed(
            "std::is_sorted( couplings_.begin(), couplings_.end(), coupling_comparer )",
            "crs_arrays should be called on after sorting the couplings. did you forget to "
            "call SparsityBuilder.sort()?");
    }

    // The runs of couplings of one free row each.
    std::vector<std::size_t> runs;
    for (std::size_t i = 0; i < couplings_.size(); ++i)
    {
        if ((i == 0 || couplings_[i].row != couplings_[i - 1].row) && couplings_[i].row < num_free)
        {
            runs.push_back(i);
        }
    }
    const auto num_runs = static_cast<std::int64_t>(runs.size());
    // Rows are independent: each is merged once, in chunks of neighbouring rows on every core.
    // A chunk appends its rows' columns to a buffer of its own (one chunk on one thread is the
    // result itself), then the buffers move to their rows' offsets. A column is taken once per
    // row by marking it with the row, and the row's columns are sorted.
    const int threads = std::max(omp_get_max_threads(), 1);
    const std::int64_t chunks = threads == 1 ? std::min<std::int64_t>(num_runs, 1)
                                             : std::min<std::int64_t>(num_runs, std::int64_t(threads) * 16);
    const auto chunk_begin = [&](std::int64_t c) { return num_runs * c / chunks; };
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
            for (std::size_t i = runs[chunk_begin(c)];
                 i < (chunk_begin(c + 1) < num_runs ? runs[chunk_begin(c + 1)] : couplings_.size()); ++i)
            {
                room += couplings_[i].count;
            }
            out.reserve(room);
            for (std::int64_t r = chunk_begin(c); r < chunk_begin(c + 1); ++r)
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
    for (std::uint64_t row = 0; row < num_free; ++row)
    {
        row_offsets[row + 1] += row_offsets[row];
    }
    if (chunks == 1)
    {
        return {std::move(row_offsets), std::move(chunk_columns[0])};
    }
    std::vector<std::uint64_t> columns(row_offsets[num_free]);
#pragma omp parallel for schedule(dynamic, 1)
    for (std::int64_t c = 0; c < chunks; ++c)
    {
        const std::vector<std::uint64_t>& in = chunk_columns[static_cast<std::size_t>(c)];
        if (!in.empty())
        {
            const std::uint64_t first_row = couplings_[runs[chunk_begin(c)]].row;
            std::copy(in.begin(), in.end(),
                      columns.begin() + static_cast<std::ptrdiff_t>(row_offsets[first_row]));
        }
    }
    return {std::move(row_offsets), std::move(columns)};
}

template std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>
    SparsityBuilder::crs_arrays<CRSMatrixBase<0>>(ConstrainedIds) const;
template std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>
    SparsityBuilder::crs_arrays<CRSMatrixBase<1>>(ConstrainedIds) const;

void add_element_self_coupling(LocationMapView map, SparsityBuilder& builder)
{
    // At most one coupling per id of every element: room for them at once, not by doubling.
    builder.reserve_couplings(map.num_elements() * map.num_fields() * map.num_element_ids());
    for (std::uint64_t element = 0; element < map.num_elements(); ++element)
    {
        const util::Span<const std::uint64_t> block = map.element(element);
        builder.add_coupling(block, block);
    }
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
