/*
 * Turns text into numbers, flags and integer triples, and compares file endings without regard to
 * case. Malformed numbers and wrong element counts throw std::runtime_error.
 */
#include "quenta/util/text.h"

#include <charconv>
#include <stdexcept>
#include <vector>

namespace quenta::util
{
namespace
{

// Parses the leading number and ignores what follows, so "12 mm" gives 12. Leading blanks, a plus
// sign, empty text and values out of T's range throw.
template <typename T> T parse_number(std::string_view text)
{
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    if (error != std::errc())
    {
        throw std::runtime_error("Failed to parse data: " + std::string(text));
    }
    return value;
}

} // namespace

template <> int to<int>(const std::string_view& text)
{
    return parse_number<int>(text);
}

template <> std::uint64_t to<std::uint64_t>(const std::string_view& text)
{
    return parse_number<std::uint64_t>(text);
}

// Anything but "true", in any case and with blanks trimmed, is false; nothing is refused.
template <> bool to<bool>(const std::string_view& text)
{
    return std::ranges::equal(trim(to_lower(text)), std::string_view("true"));
}

template <> std::array<int, 3> parse_array<int, 3, char>(const std::string_view& text, char separator)
{
    std::vector<std::string_view> pieces;
    // Empty text has no pieces, where splitting it would give one empty piece.
    if (!text.empty())
    {
        std::size_t begin = 0;
        for (std::size_t at = text.find(separator); at != std::string_view::npos;
             at = text.find(separator, begin))
        {
            pieces.push_back(text.substr(begin, at - begin));
            begin = at + 1;
        }
        // The rest after the last separator counts even when empty: "1,2," has three pieces and
        // fails later, at the number.
        pieces.push_back(text.substr(begin));
    }
    if (pieces.size() != 3)
    {
        throw std::runtime_error("Unexpected number of elements: expected 3, got " +
                                 std::to_string(pieces.size()));
    }
    return {to<int>(pieces[0]), to<int>(pieces[1]), to<int>(pieces[2])};
}

bool ends_with(const std::string& text, const std::string& suffix)
{
    // Needed before std::equal, which would read past the start of a shorter text.
    if (suffix.size() > text.size())
    {
        return false;
    }
    auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(),
                      [&](char a, char b) { return lower(a) == lower(b); });
}

} // namespace quenta::util
