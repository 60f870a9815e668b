/*
 * Checks the postprocessor wrappers themselves and the container that takes over their results. A
 * wrapper remembers the value type of its callback, derives its sizes from that type and refuses a
 * span of another type before the callback runs. Copying a wrapper copies the callback together
 * with its state. The container validates the spans it is given against its byte buffer, and a
 * table of layouts pairs each refused one with its exact condition and message.
 */
#include "quenta/fcm/postprocessor.h"

#include "../util/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace quenta::fcm;
namespace util = quenta::util;

// The callback overwrites the whole target with 7, a value that the tests do not use as input, so
// a call that gets through by mistake is visible.
template <typename T> Postprocessor<3> point_processor(std::uint64_t num_fields)
{
    return Postprocessor<3>("p", num_fields,
                            typename Postprocessor<3>::template Callback<T>(
                                [](const TensorBasisEval&, const ElementCoords<3>&, util::Span<T> target)
                                {
                                    for (auto& v : target)
                                        v = T(7);
                                }));
}

TEST(Postprocessor, SizesByElementType)
{
    EXPECT_EQ(point_processor<unsigned char>(1).type_size(), 1u);
    // size() is the field count times the size of the value type: 6 * 8 = 48 bytes.
    EXPECT_EQ(point_processor<double>(6).size(), 48u);
    EXPECT_EQ(point_processor<float>(3).size(), 12u);
    EXPECT_EQ(point_processor<std::uint64_t>(2).size(), 16u);
}

TEST(Postprocessor, WrongTypedCallLeavesSpanUntouched)
{
    const auto processor = point_processor<float>(2);
    std::vector<double> values{1.0, 2.0};
    // The callback ignores the basis and the coordinates; they are built here just because the
    // call requires them.
    const BasisEvaluator evaluator = point_basis_evaluator(1, 3, integrated_legendre<1>);
    ElementCoords<3> coords{};
    try
    {
        // The processor was made for float, so a span of double has to throw instead of being
        // reinterpreted.
        processor(evaluator.eval(), coords, util::Span<double>(values));
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "postprocessor data type mismatch");
    }
    // Still 1 and 2 rather than 7, which shows that the type check comes before the callback.
    EXPECT_EQ(values, (std::vector<double>{1.0, 2.0}));

    const GridPostprocessor<3> grid(
        "g", 1,
        GridPostprocessor<3>::Callback<double>([](MultiIndex<3>, util::Span<double> t) { t[0] = 1.0; }));
    std::vector<float> target{5.0f};
    try
    {
        grid(MultiIndex<3>{0, {0, 0, 0}}, util::Span<float>(target));
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        // The grid variant names both types, first that of the span passed in, then that of the
        // stored callback.
        EXPECT_STREQ(error.what(), "postprocessor data type mismatch: float versus double");
    }
    EXPECT_EQ(target[0], 5.0f);
}

// A copy carries its own captured scratch.
TEST(Postprocessor, CopiesDoNotShareScratch)
{
    // The lambda is mutable and counts its own calls, so the value it writes reveals which state a
    // call used. The wrapper is const and the count still advances.
    const GridPostprocessor<3> counter(
        "count", 1,
        GridPostprocessor<3>::Callback<std::uint64_t>(
            [calls = std::uint64_t(0)](MultiIndex<3>, util::Span<std::uint64_t> t) mutable
            { t[0] = ++calls; }));
    std::uint64_t value = 0;
    counter(MultiIndex<3>{}, util::Span<std::uint64_t>(&value, 1));
    counter(MultiIndex<3>{}, util::Span<std::uint64_t>(&value, 1));
    // The copy starts from the count of 2 reached so far. Both objects then reach 3 on their own;
    // with a shared counter the original's next call would give 4.
    const GridPostprocessor<3> copy = counter;
    copy(MultiIndex<3>{}, util::Span<std::uint64_t>(&value, 1));
    EXPECT_EQ(value, 3u);
    counter(MultiIndex<3>{}, util::Span<std::uint64_t>(&value, 1));
    EXPECT_EQ(value, 3u);
    copy(MultiIndex<3>{}, util::Span<std::uint64_t>(&value, 1));
    EXPECT_EQ(value, 4u);
}

// Layouts of evaluated postprocessors: accepted, or the exact message.
TEST(EvaluatedPostprocessors, Layouts)
{
    struct Entry
    {
        std::uint64_t offset; // in bytes
        std::uint64_t count;  // floats
        std::uint64_t num_fields;
        bool null = false;
    };
    // An empty message marks a layout that must be accepted; otherwise condition and message are
    // the expected texts of the failure.
    struct Case
    {
        const char* name;
        std::uint64_t bytes;
        std::vector<Entry> entries;
        std::string condition;
        std::string message;
    };
    const std::string sorted = "allocate_for_grid failed: non sorted";
    const std::string outside = "allocate_for_grid failed: span out of expected container";
    const std::string field_size = "allocate_for_grid failed: invalid field size";
    const std::string divisible =
        "std::ranges::all_of( processor_data_, [&size]( const auto& processor ) { return "
        "size( processor.data ) % processor.num_fields == 0; } )";
    // Offsets are bytes while counts are floats. In the back-to-back case 6 floats end at byte 24,
    // exactly where the next block begins, which is allowed. In the overlap case 4 floats end at
    // 16 but the next block begins at 8. Past the end means 8 + 4 * 4 = 24 in a buffer of 16.
    // Equal starts are refused for filled blocks but accepted when the grid has no cells and the
    // blocks are empty.
    const std::vector<Case> cases{
        {"nothing", 0, {}, "", ""},
        {"two arrays back to back", 64, {{0, 6, 3}, {24, 2, 1}}, "", ""},
        {"a grid without cells", 64, {{0, 0, 3}, {0, 0, 1}, {0, 0, 2}}, "", ""},
        {"same start", 64, {{0, 2, 1}, {0, 2, 1}}, "begin( current.data ) < begin( next.data )", sorted},
        {"overlap", 64, {{0, 4, 1}, {8, 2, 1}}, "end( current.data ) <= begin( next.data )", sorted},
        {"not divisible", 64, {{0, 7, 2}}, divisible, field_size},
        {"no components", 64, {{0, 0, 0}}, divisible, field_size},
        {"past the end", 16, {{8, 4, 1}}, "end( current.data ) <= &*raw_data_.end()", outside},
        {"null",
         16,
         {{0, 0, 1, true}},
         "std::ranges::all_of( processor_data_, [&begin]( const auto& processor ) { return begin( "
         "processor.data ) "
         "!= nullptr; } )",
         "allocate_for_grid failed: data span is null"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::byte> raw(c.bytes);
        std::vector<PostprocessedData> data;
        for (const Entry& e : c.entries)
        {
            // The spans point into raw, so raw must have its final size by now; resizing it later
            // could move the buffer.
            float* begin = e.null ? nullptr : reinterpret_cast<float*>(raw.data() + e.offset);
            data.emplace_back("a", e.num_fields, std::span<float>(begin, e.count));
        }
        if (c.message.empty())
        {
            // Moving a vector hands over its heap buffer, so the spans in data keep pointing into
            // it. A copy would leave them pointing at a different buffer.
            const EvaluatedPostprocessors evaluated(std::move(raw), std::move(data));
            EXPECT_EQ(evaluated.num_postprocessors(), c.entries.size());
            EXPECT_EQ(evaluated.processor_data().size(), c.entries.size());
        }
        else
        {
            expect_failure([&] { EvaluatedPostprocessors(std::move(raw), std::move(data)); }, c.condition,
                           c.message);
        }
    }
}

} // namespace
