// The JSON conventions every model record follows: the library's error texts (with the JSON
// pointer its diagnostics add), number-or-formula values, three-number arrays and optionals.
#include "record_equality.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace quenta::io;
using nlohmann::json;

namespace
{

// The text of the JSON library's exception the call throws ("" when it throws none).
std::string library_error(const std::function<void()>& call)
{
    try
    {
        // Only the library's own exception type is turned into text. Anything else thrown by the
        // call leaves this helper and fails the test that used it.
        call();
    }
    catch (const json::exception& error)
    {
        return error.what();
    }
    // An empty text matches none of the expected messages, so a read that wrongly succeeds shows
    // up as a mismatch.
    return "";
}

// Tells the library's exceptions apart from the readers' own. json::exception derives from
// std::exception and not from std::runtime_error, so it needs its own handler. The prefix keeps a
// library text from being mistaken for a message thrown by a reader.
std::string runtime_error_text(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const json::exception& error)
    {
        return std::string("library error: ") + error.what();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "";
}

} // namespace

// The texts the records rely on, as the installed library words them, each naming the offending
// value's place in the document.
TEST(JsonConventions, LibraryErrorTextsCarryTheJsonPointer)
{
    // `read` gets the whole document and walks down to the value itself. The pointer in the
    // message is built from the parents of the value, so reading a detached copy would shorten it.
    struct Case
    {
        const char* document;
        std::function<void(const json&)> read;
        const char* expected;
    };
    // The rows cover a wrong type (302), at() and value() on something that is no object (304,
    // 306), a short array (401) and a missing key (403). For the last two the pointer ends at the
    // container, because the element itself does not exist: [4, 4] has indices 0 and 1, and asking
    // for 2 names /discretization/n_voxels.
    const Case cases[] = {
        {R"({"discretization": {"p": "one"}})",
         [](const json& j) { j.at("discretization").get<Discretization>(); },
         "[json.exception.type_error.302] (/discretization/p) type must be number, but is string"},
        {R"({"postprocessing_entities": [{"fields": "stress", "domain": {}}]})",
         [](const json& j) { j.at("postprocessing_entities").at(0).get<PostprocessingEntity>(); },
         "[json.exception.type_error.302] (/postprocessing_entities/0/fields) type must be array, but is "
         "string"},
        {R"({"domain": [{"geometry_path": "a.stl", "linear_elasticity": {"E": null, "nu": 0.3, "rho": 1}}]})",
         [](const json& j) { j.at("domain").at(0).get<Domain>(); },
         "[json.exception.type_error.302] (/domain/0/linear_elasticity/E) type must be string, but is null"},
        {R"({"bc": {"pressure_density": 2}})",
         [](const json& j) { j.at("bc").get<BoundaryConditionDefinition>(); },
         "[json.exception.type_error.304] (/bc/pressure_density) cannot use at() with number"},
        {R"({"discretization": []})", [](const json& j) { j.at("discretization").get<Discretization>(); },
         "[json.exception.type_error.306] (/discretization) cannot use value() with array"},
        {R"({"discretization": {"n_voxels": [4, 4]}})",
         [](const json& j) { j.at("discretization").get<Discretization>(); },
         "[json.exception.out_of_range.401] (/discretization/n_voxels) array index 2 is out of range"},
        {R"({"material": {"E": 210000, "rho": 1}})",
         [](const json& j) { j.at("material").get<LinearElasticDefinition>(); },
         "[json.exception.out_of_range.403] (/material) key 'nu' not found"},
    };
    for (const auto& c : cases)
    {
        // A named document, alive during the read, since the diagnostics follow links to the
        // parent values.
        const json document = json::parse(c.document);
        EXPECT_EQ(library_error([&] { c.read(document); }), c.expected) << c.document;
    }
}

TEST(JsonConventions, NumberOrFormula)
{
    // The integer 12 must land in the floating alternative, equal to 12.0, so that a number has
    // one representation whatever its spelling.
    EXPECT_EQ(json(12).get<number_or_formula>(), number_or_formula(12.0));
    EXPECT_EQ(json(12.5).get<number_or_formula>(), number_or_formula(12.5));
    EXPECT_EQ(json("x * 2").get<number_or_formula>(), number_or_formula("x * 2"));
    // An integer is written back as a floating number.
    EXPECT_EQ(json(json(3).get<number_or_formula>()).dump(), "3.0");
    EXPECT_EQ(json(number_or_formula("y")).dump(), "\"y\"");
    // The expected text carries no "library error: " prefix, which proves that the reader refuses
    // these kinds itself instead of passing on a type error.
    for (const char* text : {"true", "null", "{}", "[1]"})
    {
        EXPECT_EQ(runtime_error_text([&] { json::parse(text).get<number_or_formula>(); }),
                  "Got neither number nor formula when reading number_or_formula type")
            << text;
    }
}

TEST(JsonConventions, ArrayOrVector)
{
    // Three elements are read and a fourth is ignored: the 7 leaves no trace and causes no error.
    EXPECT_EQ(json::parse("[0, 0, -9.81, 7]").get<array_or_vector>(),
              array_or_vector(std::array<double, 3>{0, 0, -9.81}));
    // The first element decides the kind, so "0" stays a formula text here and is not turned into
    // a number.
    EXPECT_EQ(json::parse(R"(["x", "y", "0"])").get<array_or_vector>(),
              array_or_vector(std::array<std::string, 3>{"x", "y", "0"}));
    EXPECT_EQ(runtime_error_text([] { json::parse("[true, 1, 2]").get<array_or_vector>(); }),
              "Got neither number nor formula when reading array_or_vector type");
    // A mixed array fails on the element that does not fit the first one's kind.
    EXPECT_EQ(library_error([] { json::parse(R"([0, "y", 1])").get<array_or_vector>(); }),
              "[json.exception.type_error.302] (/1) type must be number, but is string");
    // Indices 0 and 1 are read and index 2 fails. The array is the root of its document, so the
    // message has no pointer.
    EXPECT_EQ(library_error([] { json::parse("[1, 2]").get<array_or_vector>(); }),
              "[json.exception.out_of_range.401] array index 2 is out of range");
    EXPECT_EQ(json(array_or_vector(std::array<double, 3>{1, 2, 3})).dump(), "[1.0,2.0,3.0]");
}

TEST(JsonConventions, OptionalsReadNullAsEmptyAndWriteEmptyAsNull)
{
    EXPECT_EQ(json(nullptr).get<std::optional<std::uint64_t>>(), std::nullopt);
    EXPECT_EQ(json(4).get<std::optional<std::uint64_t>>(), std::optional<std::uint64_t>(4));
    // An empty optional is written as an explicit null, which the first check of this test reads
    // back as empty.
    EXPECT_EQ(json(std::optional<std::uint64_t>()).dump(), "null");
    EXPECT_EQ(json(std::optional<std::string>("a")).dump(), "\"a\"");
}
