#pragma once

// The table of dof ids of a mesh: for every element, field and node, the global id of the dof
// there. Ids are stored element-major, then field, then node: the id of node k of field f of
// element e stands at (e · num_fields + f) · num_element_ids + k, so one element's ids are one
// block and element vectors and matrices follow the same order.
//
// After the constraint step ids below num_dofs are free (rows of the system) and ids from
// num_dofs upward are constrained; num_dofs is NoId until then.

#include "quenta/fcm/no_id.h"
#include "quenta/util/span.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace quenta::fcm
{

// A non-owning view, passed by value; it must not outlive the ids it points into.
class LocationMapView
{
public:
    // num_fields and num_element_ids must be at least 1; ids behind the last whole element are
    // reached only through begin/end.
    LocationMapView(util::Span<std::uint64_t> ids, std::uint64_t num_dofs, std::uint64_t num_fields,
                    std::uint64_t num_element_ids)
        : ids_(ids), num_dofs_(num_dofs), num_fields_(num_fields), num_element_ids_(num_element_ids),
          num_elements_(ids.size() / (num_fields * num_element_ids))
    {
    }

    std::uint64_t index(std::uint64_t element, std::uint64_t field, std::uint64_t node) const
    {
        return (element * num_fields_ + field) * num_element_ids_ + node;
    }

    std::uint64_t& entry(std::uint64_t element, std::uint64_t field, std::uint64_t node)
    {
        return *iterator(element, field, node);
    }
    const std::uint64_t& entry(std::uint64_t element, std::uint64_t field, std::uint64_t node) const
    {
        return *iterator(element, field, node);
    }

    util::Span<std::uint64_t> element(std::uint64_t element)
    {
        return util::Span<std::uint64_t>(iterator(element, 0, 0), num_fields_ * num_element_ids_);
    }
    util::Span<const std::uint64_t> element(std::uint64_t element) const
    {
        return util::Span<const std::uint64_t>(iterator(element, 0, 0), num_fields_ * num_element_ids_);
    }
    util::Span<const std::uint64_t> field(std::uint64_t element, std::uint64_t field) const
    {
        return util::Span<const std::uint64_t>(iterator(element, field, 0), num_element_ids_);
    }

    std::uint64_t* begin() { return ids_.begin(); }
    std::uint64_t* end() { return ids_.end(); }
    const std::uint64_t* begin() const { return ids_.begin(); }
    const std::uint64_t* end() const { return ids_.end(); }
    std::uint64_t size() const { return ids_.size(); }

    std::uint64_t num_fields() const { return num_fields_; }
    std::uint64_t num_element_ids() const { return num_element_ids_; }
    std::uint64_t num_elements() const { return num_elements_; }

    // The number of distinct ids (NoId counts as one where present); sorts a copy.
    std::uint64_t num_ids() const;

    // The number of free dofs; fails while it is unset.
    std::uint64_t num_global_dofs() const;

    // Whether the id is a free dof (not checked that the count is set).
    bool is_unconstrained(std::uint64_t id) const { return id < num_dofs_; }

    // Elements first .. first + count - 1 (not range checked).
    LocationMapView subview(std::uint64_t first, std::uint64_t count) const
    {
        const std::uint64_t block = num_fields_ * num_element_ids_;
        LocationMapView view(util::Span<std::uint64_t>(ids_.data() + first * block, count * block), num_dofs_,
                             num_fields_, num_element_ids_);
        view.num_elements_ = count;
        return view;
    }

private:
    std::uint64_t num_global_dofs_unsafe() const { return num_dofs_; }
    std::uint64_t* iterator(std::uint64_t element, std::uint64_t field, std::uint64_t node) const
    {
        return ids_.data() + index(element, field, node);
    }

    util::Span<std::uint64_t> ids_;
    std::uint64_t num_dofs_;
    std::uint64_t num_fields_;
    std::uint64_t num_element_ids_;
    std::uint64_t num_elements_;
};

// Owns the ids of a location map, all NoId at first. Moving keeps the storage's address.
class LocationMap
{
public:
    LocationMap(std::uint64_t num_elements, std::uint64_t num_fields, std::uint64_t num_element_ids)
        : ids_(num_elements * num_fields * num_element_ids, NoId), num_fields_(num_fields),
          num_element_ids_(num_element_ids), num_elements_(num_elements)
    {
    }
    // Takes over numbered ids; the number of elements is the id count over fields × ids per
    // element (both at least 1), the dof count stays unset.
    LocationMap(std::vector<std::uint64_t> ids, std::uint64_t num_fields, std::uint64_t num_element_ids)
        : ids_(std::move(ids)), num_fields_(num_fields), num_element_ids_(num_element_ids),
          num_elements_(ids_.size() / (num_fields * num_element_ids))
    {
    }
    LocationMap(LocationMap&&) noexcept = default;
    LocationMap& operator=(LocationMap&&) noexcept = default;
    LocationMap(const LocationMap&) = delete;
    LocationMap& operator=(const LocationMap&) = delete;

    // Views are how the numbering writes into a map, so the const form gives a mutable view too.
    LocationMapView view() const
    {
        return LocationMapView(
            util::Span<std::uint64_t>(const_cast<std::uint64_t*>(ids_.data()), ids_.size()), num_dofs_,
            num_fields_, num_element_ids_);
    }
    operator LocationMapView() const { return view(); }

    std::uint64_t* begin() { return ids_.data(); }
    std::uint64_t* end() { return ids_.data() + ids_.size(); }
    const std::uint64_t* begin() const { return ids_.data(); }
    const std::uint64_t* end() const { return ids_.data() + ids_.size(); }
    std::vector<std::uint64_t> vector() const { return ids_; }

    std::uint64_t num_ids() const { return view().num_ids(); }
    std::uint64_t num_fields() const { return num_fields_; }
    std::uint64_t num_element_ids() const { return num_element_ids_; }
    std::uint64_t num_elements() const { return num_elements_; }

    void set_num_dofs(std::uint64_t n) { num_dofs_ = n; }

private:
    std::vector<std::uint64_t> ids_;
    std::uint64_t num_dofs_ = NoId;
    std::uint64_t num_fields_;
    std::uint64_t num_element_ids_;
    std::uint64_t num_elements_;
};

// Gives the ids first, first + 1, ... in storage order: no two places share an id.
void uniformly_populate(LocationMapView view, std::uint64_t first);

// The number of distinct values (NoId counts as one where present); sorts a copy.
std::uint64_t count_distinct_ids(const std::uint64_t* begin, const std::uint64_t* end);

} // namespace quenta::fcm
