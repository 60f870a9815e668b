#pragma once

// Messages and manifest values: joining values into text, printing small arrays, and strict
// number parsing. Everything here ignores the global locale.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <locale>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>

namespace quenta::util
{

// Every argument inserted into a stream in order, nothing in between (paths come out quoted).
template <typename... Args> std::string stringify(const Args&... args)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    (stream << ... << args);
    return stream.str();
}

// The elements joined by the separator, in the stream's default number format.
template <typename T, std::size_t N>
std::string to_string(const std::array<T, N>& values, const std::string& separator)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    for (std::size_t i = 0; i < N; ++i)
    {
        stream << values[i];
        if (i + 1 < N)
        {
            stream << separator;
        }
    }
    return stream.str();
}

// "(a, b, c)" for messages.
template <typename T, std::size_t N> std::string to_log_str(std::array<T, N> values)
{
    return "(" + to_string(values, ", ") + ")";
}

// The decimal number at the start of the text, as std::from_chars reads it: an optional '-' for
// signed types, then digits; what follows the digits is ignored. No digit or a value out of range
// throws std::runtime_error "Failed to parse data: <text>" (not logged).
template <typename T> T to(const std::string_view& text);

template <> int to<int>(const std::string_view& text);
template <> std::uint64_t to<std::uint64_t>(const std::string_view& text);
// True only for "true" in any case, surrounded by any white space; never throws.
template <> bool to<bool>(const std::string_view& text);

// Exactly N pieces of the text split at every separator (empty pieces count; an empty text has
// none), each read as by to<T>.
template <typename T, std::size_t N, typename Separator>
std::array<T, N> parse_array(const std::string_view& text, Separator separator);

template <> std::array<int, 3> parse_array<int, 3, char>(const std::string_view& text, char separator);

// Whether the text ends with the suffix, ignoring case.
bool ends_with(const std::string& text, const std::string& suffix);

// The text with every character lowered, as a lazy view.
inline auto to_lower(std::string_view text)
{
    return text | std::views::transform(
                      [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
}

// The characters of a view without its leading and trailing white space, as a lazy view.
template <typename View> auto trim(View&& view)
{
    auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    return std::forward<View>(view) | std::views::drop_while(is_space) | std::views::reverse |
           std::views::drop_while(is_space) | std::views::reverse;
}

} // namespace quenta::util
