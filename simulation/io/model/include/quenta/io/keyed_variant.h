#pragma once

// Variants chosen in the model JSON by which key is present. Each keyed variant type has a table
// of keys, one per alternative in alternative order (keyed_variant_keys<V>::keys); in JSON the
// variant occupies the one member named by the held alternative's key.
//
// The required rule: exactly one of the keys is present, else "expected 1 key, but found <n> keys
// (<found>) [possible keys: <all>]". The optional rule: none or one. A value that is not an object
// has no keys. A key with a null value counts as present. On failure the target is unchanged.

#include "quenta/io/json_values.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace quenta::io
{

// Specialised for every keyed variant: static constexpr std::array<std::string_view, N> keys.
template <typename V> struct keyed_variant_keys;

template <typename V>
concept KeyedVariant = requires
{
    keyed_variant_keys<V>::keys;
}
&&keyed_variant_keys<V>::keys.size() == std::variant_size_v<V>;

// The key of the alternative a variant holds; a valueless variant throws std::bad_variant_access.
template <KeyedVariant V> std::string_view variant_key(const V& variant)
{
    if (variant.valueless_by_exception())
    {
        throw std::bad_variant_access();
    }
    return keyed_variant_keys<V>::keys[variant.index()];
}

namespace detail
{

// Which of the keys are members of j (none when j is not an object), in key order.
template <std::size_t N>
std::array<bool, N> present_keys(const nlohmann::json& j, const std::array<std::string_view, N>& keys)
{
    std::array<bool, N> present{};
    if (j.is_object())
    {
        for (std::size_t i = 0; i < N; ++i)
        {
            present[i] = j.contains(keys[i]);
        }
    }
    return present;
}

// The failure of either rule: the condition on the developer log, then the message, logged and
// thrown. `expected` is "1" or "0 or 1".
[[noreturn]] void fail_key_count(std::string_view condition, std::string_view expected, std::size_t hits,
                                 const std::string_view* keys, const bool* present, std::size_t count);

template <typename V, std::size_t I = 0>
void read_alternative(const nlohmann::json& j, std::size_t index, std::string_view key, V& variant)
{
    if constexpr (I < std::variant_size_v<V>)
    {
        if (index != I)
        {
            read_alternative<V, I + 1>(j, index, key, variant);
            return;
        }
        // Read into a fresh value first, so a failing reader leaves the target as it was.
        auto value = j.at(std::string(key)).template get<std::variant_alternative_t<I, V>>();
        if (variant.index() == I)
        {
            *std::get_if<I>(&variant) = std::move(value);
        }
        else
        {
            variant.template emplace<I>(std::move(value));
        }
    }
}

template <KeyedVariant V> std::size_t count_hits(const std::array<bool, std::variant_size_v<V>>& present)
{
    std::size_t hits = 0;
    for (bool p : present)
    {
        hits += p ? 1 : 0;
    }
    return hits;
}

} // namespace detail

// The required rule.
template <KeyedVariant V> void keyed_variant_from_json(const nlohmann::json& j, V& variant)
{
    constexpr auto& keys = keyed_variant_keys<V>::keys;
    const auto present = detail::present_keys(j, keys);
    const std::size_t hits = detail::count_hits<V>(present);
    if (hits != 1)
    {
        detail::fail_key_count("hits == 1", "1", hits, keys.data(), present.data(), keys.size());
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        if (present[i])
        {
            detail::read_alternative(j, i, keys[i], variant);
        }
    }
}

// The optional rule: no key leaves the optional as it is.
template <KeyedVariant V>
void optional_keyed_variant_from_json(const nlohmann::json& j, std::optional<V>& variant)
{
    constexpr auto& keys = keyed_variant_keys<V>::keys;
    const auto present = detail::present_keys(j, keys);
    const std::size_t hits = detail::count_hits<V>(present);
    if (hits > 1)
    {
        detail::fail_key_count("hits == 0 or hits == 1", "0 or 1", hits, keys.data(), present.data(),
                               keys.size());
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        if (present[i])
        {
            V value = variant.value_or(V{});
            detail::read_alternative(j, i, keys[i], value);
            variant = std::move(value);
        }
    }
}

// Sets the target's member named by the held alternative's key to that alternative's JSON form
// (a null target becomes an object).
template <KeyedVariant V> void keyed_variant_to_json(nlohmann::json& j, const V& variant)
{
    const std::string key(variant_key(variant));
    std::visit([&](const auto& alternative) { j[key] = alternative; }, variant);
}

} // namespace quenta::io

namespace nlohmann
{

// Every keyed variant reads by the required rule and writes as a one-member object.
template <typename V> struct adl_serializer<V, std::enable_if_t<quenta::io::KeyedVariant<V>>>
{
    static void from_json(const json& j, V& variant) { quenta::io::keyed_variant_from_json(j, variant); }

    static void to_json(json& j, const V& variant)
    {
        j = nullptr;
        quenta::io::keyed_variant_to_json(j, variant);
    }
};

} // namespace nlohmann
