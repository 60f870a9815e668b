/*
 * Supplies readable type names and the checked container for evaluated grid data. The container
 * takes over a raw byte buffer together with the typed spans pointing into it, and its constructor
 * verifies that the spans have whole component groups, lie inside the buffer and follow each other
 * without overlap. The helpers reduce spans of different element types to byte addresses so that
 * they can be compared.
 */
#include "quenta/fcm/postprocessor.h"

#include "quenta/util/logging.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace quenta::fcm
{

std::string detail::type_name(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle returns memory from malloc, so it has to be released with free rather than
    // delete.
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    // If demangling fails, the mangled name is returned instead of an empty string.
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

namespace
{

// Counts elements, not bytes, so it can be compared with a number of components.
std::uint64_t size(const PostprocessedSpan& data)
{
    return std::visit([](const auto& span) -> std::uint64_t { return span.size(); }, data);
}

const std::byte* begin(const PostprocessedSpan& data)
{
    return std::visit([](const auto& span) { return reinterpret_cast<const std::byte*>(span.data()); }, data);
}

// The end is computed in elements before the cast: a span of 10 floats ends 40 bytes after its
// beginning.
const std::byte* end(const PostprocessedSpan& data)
{
    return std::visit(
        [](const auto& span) { return reinterpret_cast<const std::byte*>(span.data() + span.size()); }, data);
}

} // namespace

// The members are initialised before the checks run, so the checks look at the stored data. Moving
// the vector keeps its buffer in place, and the spans still point into it.
EvaluatedPostprocessors::EvaluatedPostprocessors(std::vector<std::byte>&& raw_data,
                                                 std::vector<PostprocessedData>&& processor_data)
    : raw_data_(std::move(raw_data)), processor_data_(std::move(processor_data))
{
    // A postprocessor without components has no place in the layout (and would divide by zero).
    if (!std::ranges::all_of(
            processor_data_, [](const auto& processor)
            { return processor.num_fields > 0 && size(processor.data) % processor.num_fields == 0; }))
        util::assertion_failed(
            "std::ranges::all_of( processor_data_, [&size]( const auto& processor ) { return "
            "size( processor.data ) % processor.num_fields == 0; } )",
            "allocate_for_grid failed: invalid field size");
    // Even a grid without cells passes, because allocate_for_grid reserves extra bytes per
    // processor and so has a real address for empty blocks.
    if (!std::ranges::all_of(processor_data_,
                             [](const auto& processor) { return begin(processor.data) != nullptr; }))
        util::assertion_failed(
            "std::ranges::all_of( processor_data_, [&begin]( const auto& processor ) { return "
            "begin( processor.data ) != nullptr; } )",
            "allocate_for_grid failed: data span is null");
    const std::byte* raw_begin = raw_data_.data();
    const std::byte* raw_end = raw_data_.data() + raw_data_.size();
    for (std::size_t i = 0; i < processor_data_.size(); ++i)
    {
        const PostprocessedSpan& current = processor_data_[i].data;
        if (!(end(current) <= raw_end))
            util::assertion_failed("end( current.data ) <= &*raw_data_.end()",
                                   "allocate_for_grid failed: span out of expected container");
        if (!(begin(current) >= raw_begin))
            util::assertion_failed("begin( current.data ) >= raw_data_.data()",
                                   "allocate_for_grid failed: span out of expected container");
        // The last block has no successor to compare with; its bounds were tested above.
        if (i + 1 == processor_data_.size())
            continue;
        const PostprocessedSpan& next = processor_data_[i + 1].data;
        // Empty blocks (a grid without cells) may share their address; they hold nothing to overlap.
        const bool empty = size(current) == 0 || size(next) == 0;
        if (!(begin(current) < begin(next) || (empty && begin(current) == begin(next))))
            util::assertion_failed("begin( current.data ) < begin( next.data )",
                                   "allocate_for_grid failed: non sorted");
        // Comparing direct neighbours is enough: if each block ends before the next begins, no two
        // blocks in the list can overlap.
        if (!(end(current) <= begin(next)))
            util::assertion_failed("end( current.data ) <= begin( next.data )",
                                   "allocate_for_grid failed: non sorted");
    }
}

} // namespace quenta::fcm
