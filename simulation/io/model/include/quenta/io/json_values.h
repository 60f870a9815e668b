#pragma once

// The value forms shared by the model records: a number or a formula text, three numbers or three
// formulas, and optional members (JSON null stands for an empty optional).

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quenta::io
{

// A constant, or an expression text compiled when the model is assembled.
using number_or_formula = std::variant<double, std::string>;

// Three constants, or three expression texts.
using array_or_vector = std::variant<std::array<double, 3>, std::array<std::string, 3>>;

// A solution component index: a whole JSON number from 0 to 255, or a boolean. A number out of
// that range or not whole fails with the library's out-of-range error 406, naming the value's
// place; other values fail with its type error 302.
std::uint8_t read_component(const nlohmann::json& j);

} // namespace quenta::io

namespace nlohmann
{

// A JSON number gives the constant (written back as a floating number), a string the formula;
// anything else fails with a runtime error.
template <> struct adl_serializer<quenta::io::number_or_formula>
{
    static void from_json(const json& j, quenta::io::number_or_formula& value);
    static void to_json(json& j, const quenta::io::number_or_formula& value);
};

// The first element of the array decides: a number gives three numbers, a string three formulas.
template <> struct adl_serializer<quenta::io::array_or_vector>
{
    static void from_json(const json& j, quenta::io::array_or_vector& value);
    static void to_json(json& j, const quenta::io::array_or_vector& value);
};

// JSON null is the empty optional; any other value is read as the held type.
template <typename T> struct adl_serializer<std::optional<T>>
{
    static void from_json(const json& j, std::optional<T>& value)
    {
        if (j.is_null())
        {
            value.reset();
            return;
        }
        value = j.get<T>();
    }

    static void to_json(json& j, const std::optional<T>& value)
    {
        if (value)
        {
            j = *value;
        }
        else
        {
            j = nullptr;
        }
    }
};

} // namespace nlohmann
