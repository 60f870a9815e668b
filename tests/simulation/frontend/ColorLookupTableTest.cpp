/*
 * Checks how the rainbow table is resampled to a given number of colours and how a value is turned
 * into an interval index. The table tests pin exact RGB triples at the ends, in the middle and at
 * the full control size of 256. The interval tests cover clamping, collapsed ranges, NaN and lists
 * of values. Errors are checked twice, as the text of the thrown exception and as the lines
 * captured from the log.
 */
#include "Simulation/ColorLookupTable.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>

using namespace Kv::Simulation;

namespace
{
std::tuple<int, int, int> oColour(const ColorLookupTable& oTable, std::size_t i)
{
    const RGB& o = oTable.colors.at(i);
    return {o.r, o.g, o.b};
}

// Turns the exception into its text so that it can be compared in one line. The fallback text
// makes a missing exception fail the comparison, and other exception types pass through and fail
// the test.
std::string strThrown(const std::function<void()>& fn)
{
    try
    {
        fn();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "(nothing thrown)";
}
} // namespace

TEST(RainbowTable, SmallTables)
{
    using C = std::tuple<int, int, int>;
    // A table of one holds the middle colour, the same as entry 1 of the table of three. It is the
    // one size checked here that does not end on the last control colour.
    const ColorLookupTable o1 = make_rainbow_lookup_table(1);
    ASSERT_EQ(o1.colors.size(), 1u);
    EXPECT_EQ(oColour(o1, 0), C(254, 255, 5));
    const ColorLookupTable o2 = make_rainbow_lookup_table(2);
    ASSERT_EQ(o2.colors.size(), 2u);
    // Two colours are the two ends of the scale, without the middle.
    EXPECT_EQ(oColour(o2, 0), C(5, 97, 255));
    EXPECT_EQ(oColour(o2, 1), C(174, 13, 106));
    const ColorLookupTable o3 = make_rainbow_lookup_table(3);
    ASSERT_EQ(o3.colors.size(), 3u);
    EXPECT_EQ(oColour(o3, 0), C(5, 97, 255));
    EXPECT_EQ(oColour(o3, 1), C(254, 255, 5));
    EXPECT_EQ(oColour(o3, 2), C(174, 13, 106));
}

TEST(RainbowTable, DisplaySizeAndControlScale)
{
    using C = std::tuple<int, int, int>;
    const ColorLookupTable o255 = make_rainbow_lookup_table(255);
    ASSERT_EQ(o255.colors.size(), 255u);
    EXPECT_EQ(oColour(o255, 0), C(5, 97, 255));
    EXPECT_EQ(oColour(o255, 1), C(5, 99, 253));
    EXPECT_EQ(oColour(o255, 2), C(5, 101, 252));
    EXPECT_EQ(oColour(o255, 3), C(5, 103, 251));
    // With 255 entries a position can fall between two control colours. This one lies between
    // (252, 255, 4) and (255, 254, 5), which are entries 127 and 128 of the table of 256 below.
    EXPECT_EQ(oColour(o255, 127), C(253, 255, 4));
    EXPECT_EQ(oColour(o255, 128), C(255, 253, 7));
    EXPECT_EQ(oColour(o255, 254), C(174, 13, 106));

    // n = 256 is the control scale itself: rows of the scale's published table.
    const ColorLookupTable o256 = make_rainbow_lookup_table(256);
    ASSERT_EQ(o256.colors.size(), 256u);
    const std::vector<std::pair<std::size_t, C>> aScale{
        {0, C(5, 97, 255)},    {7, C(5, 110, 246)},   {80, C(6, 222, 106)},  {92, C(14, 238, 69)},
        {127, C(252, 255, 4)}, {128, C(255, 254, 5)}, {146, C(255, 220, 55)}, {203, C(254, 96, 55)},
        {219, C(252, 37, 55)}, {238, C(215, 10, 86)}, {255, C(174, 13, 106)}};
    for (const auto& [i, o] : aScale)
        EXPECT_EQ(oColour(o256, i), o) << i;
    // Neighbouring control colours never jump by more than 11 in a channel.
    for (std::size_t i = 1; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
        {
            const int a = (&o256.colors[i - 1].r)[c], b = (&o256.colors[i].r)[c];
            EXPECT_LE(std::abs(a - b), 11) << i;
        }
    // Every table ends on the last control colour.
    for (std::uint64_t n : {2u, 7u, 100u, 254u})
        EXPECT_EQ(oColour(make_rainbow_lookup_table(n), n - 1), C(174, 13, 106)) << n;
}

TEST(RainbowTable, SizesOutsideTheScaleThrow)
{
    // 0 and 257 are the nearest sizes that are refused; the tests above build tables of 1 and of
    // 256, so both limits themselves are accepted.
    for (std::uint64_t n : {0ull, 257ull, 1000ull})
        EXPECT_EQ(strThrown([n] { make_rainbow_lookup_table(n); }),
                  "Error when computing colormap: nColorPoints is not in (1,256)");
}

TEST(RainbowTable, IntervalsOfAValue)
{
    struct SCase
    {
        float fValue;
        std::uint64_t nExpected;
    };
    // Four intervals over 0 to 1 are 0.25 wide and include their lower edge: 0.25 gives 1 and
    // 0.2499 gives 0. The value 1.0 would come out as 4 and is held at 3, and values outside the
    // range go to the nearest end.
    for (const SCase& o : {SCase{0.25f, 1}, SCase{0.5f, 2}, SCase{0.999f, 3}, SCase{1.0f, 3}, SCase{-5.0f, 0},
                           SCase{7.0f, 3}, SCase{0.0f, 0}, SCase{0.2499f, 0}})
        EXPECT_EQ(find_interval(0.0f, 1.0f, 4, o.fValue), o.nExpected) << o.fValue;
    // A collapsed range puts every value, even one above max, in interval 0.
    for (float f : {-1.0f, 3.0f, 4.0f})
    {
        EXPECT_EQ(find_interval(3.0f, 3.0f, 255, f), 0u);
        // A float cannot hold 1 + 1e-8, so the sum rounds back to 1 and this range is collapsed
        // too.
        EXPECT_EQ(find_interval(1.0f, 1.0f + 1e-8f, 255, f), 0u);
    }
    // The collapse test is relative: displacements around 1e-8 keep their colours.
    EXPECT_EQ(find_interval(1e-8f, 2e-8f, 4, 1.6e-8f), 2u);
    // The value equals the maximum, so it belongs to the last interval, 255 - 1 = 254.
    EXPECT_EQ(find_interval(-2e-8f, 2e-8f, 255, 2e-8f), 254u);
    // A NaN value is past every comparison: the top interval.
    EXPECT_EQ(find_interval(0.0f, 1.0f, 255, std::numeric_limits<float>::quiet_NaN()), 254u);
    // The list form maps each value by itself and keeps the order: 0.25 gives 1, 7 is held at 3
    // and -1 at 0.
    EXPECT_EQ(find_intervals(0.0f, 1.0f, 4, std::vector<float>{0.25f, 7.0f, -1.0f}),
              (std::vector<std::uint64_t>{1, 3, 0}));
}

TEST(RainbowTable, MappingErrorsAreLoggedInOrder)
{
    // Has to exist before the failing calls, since the comparison below expects the lines of both.
    TestSupport::CLogCapture oLog;
    // Both the count and the range are wrong here, and the error is about the count, so that test
    // must come first.
    EXPECT_EQ(strThrown([] { find_interval(2.0f, 1.0f, 0, 1.5f); }),
              "ERROR: Internal error mapping colors. Number of intervals is zero!");
    EXPECT_EQ(strThrown([] { find_interval(2.0f, 1.0f, 4, 1.5f); }),
              "ERROR: Internal error mapping colors. Minimum and maximum values are flipped!");
    EXPECT_EQ(oLog.aTexts("Simulation"),
              (std::vector<std::string>{"ERROR: Internal error mapping colors. Number of intervals is zero!",
                                        "ERROR: Internal error mapping colors. Minimum and maximum values are flipped!"}));
    // An empty list checks nothing.
    EXPECT_TRUE(find_intervals(2.0f, 1.0f, 0, std::vector<float>{}).empty());
    // A single value is enough to reach the range check, which fails with the same text as
    // find_interval.
    EXPECT_EQ(strThrown([] { find_intervals(2.0f, 1.0f, 4, std::vector<float>{1.0f}); }),
              "ERROR: Internal error mapping colors. Minimum and maximum values are flipped!");
}
