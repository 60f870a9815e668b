/*
 * Checks how text becomes numbers, booleans and arrays and how values are turned back into text,
 * mostly through tables of inputs with the exact result or error message. Number parsing takes the
 * number a text starts with and ignores what follows, but throws std::runtime_error when there is
 * none or it does not fit the type. parse_array splits a text and applies the same rule to its
 * pieces, so both raise the same parse message.
 */
#include "log_capture.h"

#include "quenta/util/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>

namespace
{

using quenta::util::to;

// Texts parsed as int: the value, or nothing where the parse must fail with the text in the
// message.
TEST(Text, ToInt)
{
    // Parsing stops at the first character that cannot continue a decimal number, so 12abc gives
    // 12 and 0x1F gives the 0 before the x. A leading plus or space is not skipped and leaves
    // nothing to read.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"42", 42},
        {"-17", -17},
        {"12abc", 12},
        {"0x1F", 0},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483648", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& [text, value] : cases)
    {
        LogCapture capture;
        if (value)
        {
            EXPECT_EQ(to<int>(text), *value) << text;
            continue;
        }
        try
        {
            to<int>(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(std::string(error.what()), "Failed to parse data: " + text);
        }
        EXPECT_TRUE(capture.records().empty()) << "parse failures are not logged";
    }
}

TEST(Text, ToUnsignedAndBool)
{
    // The largest 64-bit value parses, one more overflows, and -1 is refused instead of wrapping
    // round to that largest value.
    EXPECT_EQ(to<std::uint64_t>("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_THROW(to<std::uint64_t>("18446744073709551616"), std::runtime_error);
    EXPECT_THROW(to<std::uint64_t>("-1"), std::runtime_error);

    for (std::string text : {"true", " TRUE\n", "\tTrUe \r\v\f"})
    {
        EXPECT_TRUE(to<bool>(text)) << text;
    }
    // Unlike a number, a text that does not match is no error here: it gives false.
    for (std::string text : {"True1", "1", "yes", "", "t rue", "false"})
    {
        EXPECT_FALSE(to<bool>(text)) << text;
    }
}

TEST(Text, ParseArray)
{
    using quenta::util::parse_array;
    EXPECT_EQ((parse_array<int, 3>("1,-2,3", ',')), (std::array<int, 3>{1, -2, 3}));
    EXPECT_EQ((parse_array<int, 3>("4x,5,6mm", ',')), (std::array<int, 3>{4, 5, 6}));

    // The pieces are counted before they are parsed: four commas make five empty pieces and give
    // the count error, not a parse error. A trailing comma adds an empty piece, while an empty
    // text has none.
    const std::vector<std::pair<std::string, std::string>> failures = {
        {"1,2,3,", "Unexpected number of elements: expected 3, got 4"},
        {"", "Unexpected number of elements: expected 3, got 0"},
        {"1,2", "Unexpected number of elements: expected 3, got 2"},
        {",,,,", "Unexpected number of elements: expected 3, got 5"},
        {"1, 2,3", "Failed to parse data:  2"},
        {"1,,3", "Failed to parse data: "},
    };
    for (const auto& [text, message] : failures)
    {
        try
        {
            parse_array<int, 3>(text, ',');
            ADD_FAILURE() << "accepted '" << text << "'";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(std::string(error.what()), message) << text;
        }
    }
}

TEST(Text, EndsWithIgnoresCase)
{
    using quenta::util::ends_with;
    EXPECT_TRUE(ends_with("part.QZD", ".qzd"));
    EXPECT_TRUE(ends_with("part.qzd", ".QzD"));
    EXPECT_FALSE(ends_with("part.qzd.bak", ".qzd"));
    EXPECT_FALSE(ends_with("zd", ".qzd"));
    EXPECT_TRUE(ends_with("", ""));
    EXPECT_TRUE(ends_with("anything", ""));
}

TEST(Text, Formatting)
{
    using quenta::util::stringify;
    using quenta::util::to_log_str;
    // Values are joined without separators, so 2.5 followed by 7 reads 2.57.
    EXPECT_EQ(stringify("a", 1, "b", 2.5, std::uint64_t(7), std::int64_t(-3)), "a1b2.57-3");
    EXPECT_EQ(stringify("", 0.1 + 0.2, " ", 1e-7, " ", 1234567.0), "0.3 1e-07 1.23457e+06");
    EXPECT_EQ(stringify(std::filesystem::path(R"(C:\dir\"x".qzd)"), " is bad"),
              R"("C:\\dir\\\"x\".qzd" is bad)");
    EXPECT_EQ(to_log_str(std::array<double, 3>{1, 2.5, 3}), "(1, 2.5, 3)");
    EXPECT_EQ(to_log_str(std::array<std::uint64_t, 3>{4, 0, 7}), "(4, 0, 7)");
    EXPECT_EQ(to_log_str(std::array<double, 2>{-0.5, 1e20}), "(-0.5, 1e+20)");
    EXPECT_EQ(quenta::util::to_string(std::array<std::uint64_t, 2>{1, 2}, ";"), "1;2");
}

} // namespace
