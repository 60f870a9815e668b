/*
 * Converts body forces, heat sources and current densities between JSON and records. A source term
 * is either one constant for the whole model or a list of records, each tied to a geometry, and
 * the first element of the JSON value decides which is read. The three record types share one
 * reader and one writer and differ in the key of their value. Heat is scalar, so its constant has
 * a shorter JSON form than the vector-valued terms.
 */
#include "quenta/io/source_terms.h"

#include "quenta/util/logging.h"

namespace quenta::io
{
namespace
{

// All three keys are required, and a missing one throws. The value key is passed in because each
// record type names its quantity differently.
template <typename Record> void read_record(const nlohmann::json& j, Record& source, const char* value_key)
{
    source.geometry = j.at("geometry_path").get<std::string>();
    const auto value = j.at(value_key).get<number_or_formula>();
    // A JSON number is kept as a double and a string as formula text; the text is not evaluated
    // here.
    if (const auto* number = std::get_if<double>(&value))
    {
        source.value = *number;
    }
    else
    {
        source.value = std::get<std::string>(value);
    }
    source.component = read_component(j.at("component"));
}

// The record is refused before j is touched: j may be a value still under construction (a
// record converted inside an array), whose destructor would not free what was put into it.
template <typename Record> void write_record(nlohmann::json& j, const Record& source, const char* value_key)
{
    if (!std::holds_alternative<double>(source.value) && !std::holds_alternative<std::string>(source.value))
    {
        // Its text would read back as a formula that does not parse.
        util::assertion_failed("not std::holds_alternative<std::function<double( std::vector<double>& )>>( "
                               "source.value )",
                               "the source term on '" + get_id(source.geometry) +
                                   "' is a function set by code and cannot be written to a model file");
    }
    // Replaces whatever j held, so no key of an earlier value survives.
    j = nlohmann::json::object();
    j["geometry_path"] = get_id(source.geometry);
    if (const auto* number = std::get_if<double>(&source.value))
    {
        j[value_key] = *number;
    }
    else
    {
        j[value_key] = std::get<std::string>(source.value);
    }
    j["component"] = source.component;
}

// The element that decides the form: the first of an array, the first member's value of an
// object, the value itself otherwise (null fails with the library's error).
const nlohmann::json& first_element(const nlohmann::json& j)
{
    // An empty container has no first element, and dereferencing its begin() would be undefined,
    // so it is refused before that.
    if ((j.is_array() || j.is_object()) && j.empty())
    {
        util::assertion_failed("not j.empty()",
                               "a source term needs at least one value: an empty list cannot be read");
    }
    return *j.begin();
}

// [0, 0, -9.81] starts with a number and is read as a constant, while a list starting with
// {"geometry_path": ...} is read as records. Only the first element is looked at, so a number
// further down a record list fails when it is converted to a record.
template <typename Record> void read_vector_term(const nlohmann::json& j, SourceTerm<Record>& term)
{
    if (first_element(j).is_object())
    {
        term = j.get<std::vector<Record>>();
    }
    else
    {
        term = j.get<ConstantSource>();
    }
}

template <typename Record> void write_term(nlohmann::json& j, const SourceTerm<Record>& term)
{
    // Each alternative is written in its own JSON form. A list converts record by record, so a
    // function-valued record in it is refused by write_record.
    std::visit([&j](const auto& value) { j = value; }, term);
}

} // namespace

void from_json(const nlohmann::json& j, BodyForce& source)
{
    read_record(j, source, "force_per_unit_volume");
}

void to_json(nlohmann::json& j, const BodyForce& source)
{
    write_record(j, source, "force_per_unit_volume");
}

void from_json(const nlohmann::json& j, HeatSource& source)
{
    read_record(j, source, "heat_flux_per_unit_volume");
    // Heat has no direction, so a record with component 1 or 2 is refused after it has been read.
    if (source.component != 0)
    {
        util::assertion_failed("heat_source.component == 0",
                               "For heat_sources only the '0' component can be defined.");
    }
}

void to_json(nlohmann::json& j, const HeatSource& source)
{
    write_record(j, source, "heat_flux_per_unit_volume");
}

void from_json(const nlohmann::json& j, CurrentDensity& source)
{
    read_record(j, source, "current_density_cross_section");
}

void to_json(nlohmann::json& j, const CurrentDensity& source)
{
    write_record(j, source, "current_density_cross_section");
}

} // namespace quenta::io

namespace nlohmann
{

using namespace quenta::io;

void adl_serializer<SourceTerm<BodyForce>>::from_json(const json& j, SourceTerm<BodyForce>& term)
{
    read_vector_term(j, term);
}

void adl_serializer<SourceTerm<BodyForce>>::to_json(json& j, const SourceTerm<BodyForce>& term)
{
    write_term(j, term);
}

void adl_serializer<SourceTerm<CurrentDensity>>::from_json(const json& j, SourceTerm<CurrentDensity>& term)
{
    read_vector_term(j, term);
}

void adl_serializer<SourceTerm<CurrentDensity>>::to_json(json& j, const SourceTerm<CurrentDensity>& term)
{
    write_term(j, term);
}

void adl_serializer<SourceTerm<HeatSource>>::from_json(const json& j, SourceTerm<HeatSource>& term)
{
    // A plain number or string is its own first element, so it falls through to the scalar form
    // below.
    if (first_element(j).is_object())
    {
        term = j.get<std::vector<HeatSource>>();
        return;
    }
    // One scalar: the value of the first component.
    const auto value = j.get<number_or_formula>();
    if (const auto* number = std::get_if<double>(&value))
    {
        // The value 5.0 becomes {5.0, 0.0, 0.0}, which lets heat use the same three-entry constant
        // as the vector terms.
        term = ConstantSource(std::array<double, 3>{*number, 0.0, 0.0});
    }
    else
    {
        // The last two entries only fill the array; to_json writes back the first one alone.
        term = ConstantSource(std::array<std::string, 3>{std::get<std::string>(value), "", ""});
    }
}

void adl_serializer<SourceTerm<HeatSource>>::to_json(json& j, const SourceTerm<HeatSource>& term)
{
    if (const auto* constant = std::get_if<ConstantSource>(&term))
    {
        // Mirrors the scalar form read above: {5.0, 0.0, 0.0} is written as 5.0. The other two
        // entries are dropped, whatever they hold.
        std::visit([&j](const auto& entries) { j = entries[0]; }, *constant);
        return;
    }
    j = std::get<std::vector<HeatSource>>(term);
}

} // namespace nlohmann
