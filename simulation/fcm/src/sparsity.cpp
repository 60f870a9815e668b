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
    // Sorted on every core in our own merge sort: the library's parallel mode writes shared
    // state from each of its threads. Runs of equal length are sorted one per task, then
    // neighbouring runs merged pairwise, the run length doubling each round.
    const auto by_row = [](const Coupling& a, const Coupling& b) { return a.row < b.row; };
    const auto size = static_cast<std::int64_t>(couplings_.size());
    const std::int64_t runs = std::min<std::int64_t>(std::max(omp_get_max_threads(), 1) * 4, size / 4096 + 1);
    const std::int64_t run = (size + runs - 1) / runs;
    const auto at = [this, size](std::int64_t i)
    { return couplings_.begin() + static_cast<std::ptrdiff_t>(std::min(i, size)); };
#pragma omp parallel for schedule(dynamic, 1)
    for (std::int64_t r = 0; r < runs; ++r)
    {
        std::sort(at(r * run), at((r + 1) * run), by_row);
    }
    for (std::int64_t width = run; width < size; width *= 2)
    {
        const std::int64_t pairs = (size + 2 * width - 1) / (2 * width);
#pragma omp parallel for schedule(dynamic, 1)
        for (std::int64_t p = 0; p < pairs; ++p)
        {
            const std::int64_t first = p * 2 * width;
            std::inplace_merge(at(first), at(first + width), at(first + 2 * width), by_row);
        }
    }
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

    // The runs of couplings of one free row each; rows are independent, so they are merged on
    // every core: once to count their columns, once to write them at their offsets.
    std::vector<std::size_t> runs;
    for (std::size_t i = 0; i < couplings_.size(); ++i)
    {
        if ((i == 0 || couplings_[i].row != couplings_[i - 1].row) && couplings_[i].row < num_free)
        {
            runs.push_back(i);
        }
    }
    const auto num_runs = static_cast<std::int64_t>(runs.size());
    const auto merge_run = [&](std::int64_t r, std::vector<std::uint64_t>& scratch)
    {
        scratch.clear();
        const std::uint64_t row = couplings_[runs[r]].row;
        for (std::size_t i = runs[r]; i < couplings_.size() && couplings_[i].row == row; ++i)
        {
            for (std::uint64_t column : columns_of(couplings_[i]))
            {
                if (column < num_free && (!M::upper || column >= row))
                {
                    scratch.push_back(column);
                }
            }
        }
        std::sort(scratch.begin(), scratch.end());
        scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
        return row;
    };
#pragma omp parallel
    {
        std::vector<std::uint64_t> scratch;
#pragma omp for schedule(dynamic, 256)
        for (std::int64_t r = 0; r < num_runs; ++r)
        {
            const std::uint64_t row = merge_run(r, scratch);
            row_offsets[row + 1] = scratch.size();
        }
    }
    for (std::uint64_t row = 0; row < num_free; ++row)
    {
        row_offsets[row + 1] += row_offsets[row];
    }
    std::vector<std::uint64_t> columns(row_offsets[num_free]);
#pragma omp parallel
    {
        std::vector<std::uint64_t> scratch;
#pragma omp for schedule(dynamic, 256)
        for (std::int64_t r = 0; r < num_runs; ++r)
        {
            const std::uint64_t row = merge_run(r, scratch);
            std::copy(scratch.begin(), scratch.end(),
                      columns.begin() + static_cast<std::ptrdiff_t>(row_offsets[row]));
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
