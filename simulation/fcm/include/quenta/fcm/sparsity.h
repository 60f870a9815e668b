#pragma once

// Sparsity patterns and compressed-row matrices over the free ids of a location map.
//
// The pattern is collected as couplings (a row id with the column ids it touches), then turned into
// row offsets and columns. Constrained, missing (NoId) and, for the upper variant, lower columns
// are left out. CRSMatrixBase<1> keeps the upper triangle of a symmetric matrix (column >= row),
// CRSMatrixBase<0> every free column.

#include "quenta/fcm/constraints.h"
#include "quenta/fcm/location_map.h"
#include "quenta/fcm/no_id.h"
#include "quenta/util/default_init_vector.h"
#include "quenta/util/span.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace quenta::fcm
{

template <std::size_t N> class CRSMatrixBase
{
    static_assert(N == 0 || N == 1);

public:
    static constexpr bool upper = N == 1;

    // The columns and values are sized on one thread and written on many: a resize leaves them
    // unwritten.
    using Columns = util::DefaultInitVector<std::uint64_t>;
    using Values = util::DefaultInitVector<double>;

    CRSMatrixBase(std::vector<std::uint64_t> row_offsets, Columns columns, Values values)
        : row_offsets_(std::move(row_offsets)), columns_(std::move(columns)), values_(std::move(values))
    {
    }
    template <typename ColumnAllocator, typename ValueAllocator>
    CRSMatrixBase(std::vector<std::uint64_t> row_offsets,
                  const std::vector<std::uint64_t, ColumnAllocator>& columns,
                  const std::vector<double, ValueAllocator>& values)
        : row_offsets_(std::move(row_offsets)), columns_(columns.begin(), columns.end()),
          values_(values.begin(), values.end())
    {
    }

    std::uint64_t num_rows() const { return row_offsets_.empty() ? 0 : row_offsets_.size() - 1; }
    std::uint64_t num_nonzeros() const { return columns_.size(); }

    const std::vector<std::uint64_t>& row_offsets() const { return row_offsets_; }
    const Columns& columns() const { return columns_; }
    const Values& values() const { return values_; }
    Values& values() { return values_; }

private:
    std::vector<std::uint64_t> row_offsets_;
    Columns columns_;
    Values values_;
};

// A non-owning view of a CRSMatrixBase<N>; the assembly writes its values through it.
template <std::size_t N> struct CRSMatrixBasePtr
{
    static constexpr bool upper = N == 1;

    explicit CRSMatrixBasePtr(CRSMatrixBase<N>& matrix)
        : row_offsets(matrix.row_offsets()), columns(matrix.columns()), values(matrix.values())
    {
    }

    std::uint64_t num_rows() const { return row_offsets.size() == 0 ? 0 : row_offsets.size() - 1; }

    util::Span<const std::uint64_t> row_offsets;
    util::Span<const std::uint64_t> columns;
    util::Span<double> values;
};

class SparsityBuilder
{
public:
    SparsityBuilder() = default;
    SparsityBuilder(SparsityBuilder&&) noexcept = default;
    SparsityBuilder& operator=(SparsityBuilder&&) noexcept = default;

    // Copies the columns [first, last) once into the builder and couples every row that is not
    // NoId with them.
    template <typename Iterator>
    void add_coupling(util::Span<const std::uint64_t> rows, Iterator first, Iterator last)
    {
        const std::uint64_t offset = pool_.size();
        pool_.insert(pool_.end(), first, last);
        const std::uint64_t count = pool_.size() - offset;
        for (std::uint64_t row : rows)
        {
            if (row != NoId)
            {
                couplings_.push_back(Coupling(row, nullptr, offset, count));
            }
        }
    }

    // Couples every row that is not NoId with the caller's columns, which are not copied and must
    // outlive crs_arrays.
    void add_coupling(util::Span<const std::uint64_t> rows, util::Span<const std::uint64_t> columns);

    // Couples every id of every element that is not NoId with the element's whole id block. The
    // map is kept (it must outlive crs_arrays), not copied into couplings: crs_arrays lists
    // each row's elements.
    void add_element_blocks(LocationMapView map);

    // Room for count more couplings.
    void reserve_couplings(std::uint64_t count) { couplings_.reserve(couplings_.size() + count); }

    void sort_couplings();

    // Row offsets (num_dofs + 1) and ascending, unique columns per row. The couplings must be sorted.
    template <typename M>
    std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>> crs_arrays(ConstrainedIds ids) const;

    // The matrix of those arrays with zero values (the values are made on the pool alongside the
    // columns). The couplings must be sorted.
    template <typename M> M crs_matrix(ConstrainedIds ids) const;

    // The couplings, one per row of each call and per id of each element block that is not NoId.
    std::uint64_t num_couplings() const;

private:
    struct Coupling
    {
        // Left uninitialized, so that room for couplings is made without a pass over it: every
        // place is written before it is read.
        Coupling() {}
        Coupling(std::uint64_t row_, const std::uint64_t* columns_, std::uint64_t offset_,
                 std::uint64_t count_)
            : row(row_), columns(columns_), offset(offset_), count(count_)
        {
        }

        std::uint64_t row;
        // The caller's columns, or null for the range (offset, count) of the pool.
        const std::uint64_t* columns;
        std::uint64_t offset;
        std::uint64_t count;
    };

    util::Span<const std::uint64_t> columns_of(const Coupling& coupling) const;

    // The arrays of crs_arrays, and zero values for them where values is not null.
    template <typename M>
    std::pair<std::vector<std::uint64_t>, util::DefaultInitVector<std::uint64_t>>
    crs_parts(ConstrainedIds ids, util::DefaultInitVector<double>* values) const;

    std::vector<std::uint64_t> pool_;
    std::vector<Coupling> couplings_;
    std::vector<LocationMapView> element_maps_;
};

// One coupling per id of every element with the element's whole id block (spans into the map,
// which must outlive crs_arrays).
void add_element_self_coupling(LocationMapView map, SparsityBuilder& builder);
SparsityBuilder get_element_self_coupling(LocationMapView map);

template <typename M> M allocate_matrix(const SparsityBuilder& builder, ConstrainedIds ids)
{
    return builder.crs_matrix<M>(ids);
}

// Warns on the developer log how many stored values are exactly zero (entries nothing was added to).
void warn_zeros_in_sparsity(const CRSMatrixBase<1>& matrix);

// Prints the full symmetric matrix densely to standard output (a debugging aid).
void print_as_dense(CRSMatrixBasePtr<1> matrix);

} // namespace quenta::fcm
