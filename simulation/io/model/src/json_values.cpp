/*
 * Reads and writes small JSON values that allow more than one form: a component number, a number
 * or formula, and a triple of either. The form is chosen from the JSON type, for a triple from its
 * first entry, and a value that fits no form throws.
 */
#include "quenta/io/json_values.h"

#include <cmath>
#include <stdexcept>

namespace quenta::io
{

// Accepts whole numbers from 0 to 255 in any numeric form: 3 and 3.0 give 3, while 3.5, -1 and 300
// throw. Without the range check the conversion would wrap 300 to 44.
std::uint8_t read_component(const nlohmann::json& j)
{
    if (j.is_number())
    {
        bool fits = false;
        // Tested first, since is_number_integer() is also true for unsigned values.
        if (j.is_number_unsigned())
        {
            fits = j.get<std::uint64_t>() <= 255;
        }
        else if (j.is_number_integer())
        {
            const std::int64_t value = j.get<std::int64_t>();
            fits = value >= 0 && value <= 255;
        }
        else
        {
            const double value = j.get<double>();
            fits = std::isfinite(value) && value == std::trunc(value) && value >= 0.0 && value <= 255.0;
        }
        if (!fits)
        {
            // The library's own exception, so that its diagnostics give the value's place.
            throw nlohmann::json::out_of_range::create(
                406, "component " + j.dump() + " is not a whole number from 0 to 255", &j);
        }
        // Every whole number up to 255 is exact as a double, so one conversion serves all three
        // forms.
        return static_cast<std::uint8_t>(j.get<double>());
    }
    // The library decides about the rest: true becomes 1, and a string throws its type error.
    return j.get<std::uint8_t>();
}

} // namespace quenta::io

namespace nlohmann
{

void adl_serializer<quenta::io::number_or_formula>::from_json(const json& j,
                                                              quenta::io::number_or_formula& value)
{
    if (j.is_number())
    {
        value = j.get<double>();
    }
    else if (j.is_string())
    {
        value = j.get<std::string>();
    }
    else
    {
        throw std::runtime_error("Got neither number nor formula when reading number_or_formula type");
    }
}

void adl_serializer<quenta::io::number_or_formula>::to_json(json& j,
                                                            const quenta::io::number_or_formula& value)
{
    if (const auto* number = std::get_if<double>(&value))
    {
        j = *number;
    }
    else
    {
        j = std::get<std::string>(value);
    }
}

void adl_serializer<quenta::io::array_or_vector>::from_json(const json& j, quenta::io::array_or_vector& value)
{
    // The container check and the short-array errors are the library's own.
    const json& first = j.is_array() ? j.at(0) : j;
    // The first entry sets the type for all three, so [1, "x", 2] is read as numbers and throws at
    // "x".
    if (!j.is_array() || first.is_number())
    {
        value = j.get<std::array<double, 3>>();
    }
    else if (first.is_string())
    {
        value = j.get<std::array<std::string, 3>>();
    }
    else
    {
        throw std::runtime_error("Got neither number nor formula when reading array_or_vector type");
    }
}

void adl_serializer<quenta::io::array_or_vector>::to_json(json& j, const quenta::io::array_or_vector& value)
{
    // Either alternative is written as a plain array of three.
    std::visit([&j](const auto& entries) { j = entries; }, value);
}

} // namespace nlohmann
