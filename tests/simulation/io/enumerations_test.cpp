// The enumerations' JSON tables: reading by JSON equality in table order, the invalid value for
// anything unknown, null for values without an entry.
#include "record_equality.h"

#include <gtest/gtest.h>

using namespace quenta::io;
using nlohmann::json;

namespace
{

// Goes through the enumeration's JSON conversion, so an unknown value gives the invalid enumerator
// and no exception. Text that is not valid JSON would already make parse throw.
template <typename E> E read(const char* text)
{
    return json::parse(text).get<E>();
}

// The result is JSON text: strings keep their quotes, and a value without an entry gives null.
template <typename E> std::string write(E value)
{
    return json(value).dump();
}

// Also reaches numbers past the last enumerator, which have no name to write.
template <typename E> E raw(int value)
{
    return static_cast<E>(value);
}

} // namespace

// Each text is read as all six enumerations, so a string that belongs to one must come out invalid
// in the others. Case and spaces count, and numbers are not taken as enumerator values: 0 reads as
// invalid although "linear_elastic" has the value 0.
TEST(Enumerations, ReadingByTable)
{
    struct Case
    {
        const char* json;
        // Expected enumerator values as integers, which also pins the numbering: renumbering an
        // enumerator listed here makes the test fail.
        int analysis, face, core_mode, group, field, multiphysics;
    };
    // Each JSON text read as each enumeration; -1 is the invalid value.
    const Case cases[] = {
        {R"("linear_elastic")", 0, -1, -1, -1, -1, -1},
        {R"("Linear_Elastic")", -1, -1, -1, -1, -1, -1},
        {R"("eigenvalue")", 1, -1, -1, -1, -1, -1},
        {R"("magneto_static")", 2, -1, -1, -1, -1, -1},
        {R"("thermal")", 3, -1, -1, -1, -1, -1},
        {R"("electrical")", 4, -1, -1, -1, -1, -1},
        {R"("top")", -1, 5, -1, -1, -1, -1},
        {R"("back")", -1, 3, -1, -1, -1, -1},
        {R"(" top")", -1, -1, -1, -1, -1, -1},
        {R"("memory_disk_hybrid")", -1, -1, 1, -1, -1, -1},
        {R"("memory_only")", -1, -1, 0, -1, -1, -1},
        {R"("disk_mostly")", -1, -1, 2, -1, -1, -1},
        {R"("in_core")", -1, -1, -1, -1, -1, -1},
        {R"("KvDesign")", -1, -1, -1, 1, -1, -1},
        {R"("kvdesign")", -1, -1, -1, -1, -1, -1},
        {R"("none")", -1, -1, -1, 0, -1, -1},
        {R"("unprojected_stress")", -1, -1, -1, -1, 9, -1},
        {R"("magnetic_field")", -1, -1, -1, -1, 10, -1},
        {R"("temperature")", -1, -1, -1, -1, 0, -1},
        {R"("current_density")", -1, -1, -1, -1, 13, -1},
        {R"("multiphysics")", -1, -1, -1, -1, -1, 0},
        {"0", -1, -1, -1, -1, -1, -1},
        {"1", -1, -1, -1, -1, -1, -1},
        {"null", -1, -1, -1, -1, -1, -1},
        {"true", -1, -1, -1, -1, -1, -1},
        {R"(["top"])", -1, -1, -1, -1, -1, -1},
        {R"({"a": 1})", -1, -1, -1, -1, -1, -1},
    };
    for (const auto& c : cases)
    {
        // Adds the JSON text to failure messages, since all cases share the same six checks.
        SCOPED_TRACE(c.json);
        EXPECT_EQ(static_cast<int>(read<AnalysisType>(c.json)), c.analysis);
        EXPECT_EQ(static_cast<int>(read<BoundaryConditionFace>(c.json)), c.face);
        EXPECT_EQ(static_cast<int>(read<PardisoSolver::CoreMode>(c.json)), c.core_mode);
        EXPECT_EQ(static_cast<int>(read<DefaultParameterGroup>(c.json)), c.group);
        EXPECT_EQ(static_cast<int>(read<Field>(c.json)), c.field);
        EXPECT_EQ(static_cast<int>(read<MultiPhysicsType>(c.json)), c.multiphysics);
    }
}

TEST(Enumerations, WritingAndRoundTrips)
{
    EXPECT_EQ(write(AnalysisType::INVALID), "null");
    // 7 lies past 4, the last analysis type with a string, and is written like INVALID.
    EXPECT_EQ(write(raw<AnalysisType>(7)), "null");
    EXPECT_EQ(write(PardisoSolver::CoreMode::MemoryDiskHybrid), R"("memory_disk_hybrid")");
    EXPECT_EQ(write(raw<Field>(9)), R"("unprojected_stress")");
    EXPECT_EQ(write(raw<Field>(10)), R"("magnetic_field")");
    // A named enumerator without a string. The round trip below needs a string for each value from
    // 0 to 13, so this one has to lie outside that range.
    EXPECT_EQ(write(Field::ENERGY_DENSITY), "null");
    EXPECT_EQ(write(raw<BoundaryConditionFace>(6)), "null");
    EXPECT_EQ(write(MultiPhysicsType::MULTIPHYSICS), R"("multiphysics")");

    // Every enumerator with a JSON string reads back as itself.
    for (int v = 0; v <= 4; ++v)
        EXPECT_EQ(json(raw<AnalysisType>(v)).get<AnalysisType>(), raw<AnalysisType>(v));
    // A value without a string would be written as null and come back as -1, and two values
    // sharing a string could not both come back as themselves. The loops therefore show that each
    // number in the range has a string of its own.
    for (int v = 0; v <= 5; ++v)
        EXPECT_EQ(json(raw<BoundaryConditionFace>(v)).get<BoundaryConditionFace>(),
                  raw<BoundaryConditionFace>(v));
    for (int v = 0; v <= 2; ++v)
        EXPECT_EQ(json(raw<PardisoSolver::CoreMode>(v)).get<PardisoSolver::CoreMode>(),
                  raw<PardisoSolver::CoreMode>(v));
    for (int v = 0; v <= 13; ++v)
        EXPECT_EQ(json(raw<Field>(v)).get<Field>(), raw<Field>(v));
}

// Unknown entries stay in the list as INVALID, so length, order and repeats are kept. Writing the
// list back loses their text: "stres" and 3 both become null.
TEST(Enumerations, FieldLists)
{
    const auto fields = json::parse(R"(["stress", "stres", "stress", null, 3])").get<std::vector<Field>>();
    EXPECT_EQ(fields, (std::vector<Field>{Field::STRESS, Field::INVALID, Field::STRESS, Field::INVALID,
                                          Field::INVALID}));
    EXPECT_EQ(json(fields).dump(), R"(["stress",null,"stress",null,null])");
    try
    {
        // A single string is not accepted as a list of one. The path (/fields) appears in the
        // message only when nlohmann::json is compiled with its diagnostics enabled, and it is
        // known because the value is read inside its parent object.
        json::parse(R"({"fields": "stress"})").at("fields").get<std::vector<Field>>();
        ADD_FAILURE() << "a field list that is not an array must fail";
    }
    catch (const json::type_error& error)
    {
        EXPECT_EQ(error.id, 302);
        EXPECT_STREQ(error.what(),
                     "[json.exception.type_error.302] (/fields) type must be array, but is string");
    }
}
