// Density-field references named by id, unwrapped elastic supports of rigid-body directions, and
// the inertia relief switch.
#include "../util/log_capture.h"
#include "record_equality.h"

#include <gtest/gtest.h>

using namespace quenta::io;
using nlohmann::json;

namespace
{

// The result counts as resolved because, besides the id, it carries a box, 2 x 2 x 2 voxels and an
// inside test; that test takes the four voxels with i == 0.
Denfield resolved_field(const std::string& id)
{
    Denfield field;
    field.origin = {1, 2, 3};
    field.lengths = {4, 4, 4};
    field.num_voxels = {2, 2, 2};
    field.is_inside = [](std::array<int, 3> ijk) { return ijk[0] == 0; };
    field.id = id;
    return field;
}

// The id goes between the quotes unchanged, so a reference without an id is reported as ''.
const std::string unresolved_text(const std::string& id)
{
    return "density field '" + id +
           "' is not resolved: a model file names a density field by its id only, and the engine must supply "
           "it";
}

} // namespace

TEST(DensityFieldReference, IsWrittenAsItsIdAndReadBackUnresolvedWithThatId)
{
    const BoundaryConditionGeometry place = resolved_field("part:1");
    EXPECT_EQ(json(place).dump(), R"({"density_field":"part:1"})");
    const auto back = json(place).get<BoundaryConditionGeometry>();
    // Asserted rather than expected, because std::get below throws if another alternative was
    // read.
    ASSERT_EQ(back.index(), 2u);
    const Denfield& field = std::get<Denfield>(back);
    EXPECT_EQ(field.id, "part:1");
    EXPECT_FALSE(is_resolved(field));
    // The original had 2 voxels per axis; zeros show that only the id survives the trip through
    // JSON.
    EXPECT_EQ(field.num_voxels, (std::array<std::uint64_t, 3>{0, 0, 0}));
    EXPECT_EQ(json(back).dump(), R"({"density_field":"part:1"})");
    // A value that is no id gives an unresolved reference without one.
    EXPECT_EQ(
        std::get<Denfield>(json::parse(R"({"density_field": {"id": "x"}})").get<BoundaryConditionGeometry>())
            .id,
        "");
}

TEST(DensityFieldReference, UsingAnUnresolvedReferenceFailsNamingTheId)
{
    const Denfield field = json("part:1").get<Denfield>();
    // Its inside test fails with the message, never with an empty call.
    expect_failure([&] { field.is_inside({0, 0, 0}); }, "is_resolved( field )", unresolved_text("part:1"));
    expect_failure([&] { require_resolved(field); }, "is_resolved( field )", unresolved_text("part:1"));
    // A copy stays unresolved; a default one is unresolved too.
    const Denfield copy = field;
    // Copying must not turn the failing inside test into something that passes for a real one.
    EXPECT_FALSE(is_resolved(copy));
    expect_failure([] { require_resolved(Denfield{}); }, "is_resolved( field )", unresolved_text(""));

    const Denfield usable = resolved_field("part:2");
    EXPECT_TRUE(is_resolved(usable));
    EXPECT_NO_THROW(require_resolved(usable));
    // i is 0 here, so the predicate given in resolved_field answers true.
    EXPECT_TRUE(usable.is_inside({0, 1, 1}));
}

TEST(RigidBodyDirection, AcceptsOnlyFreeANumberOrTheWrittenElasticSupport)
{
    EXPECT_TRUE(json("free").get<FreeOrConstrained>() == FreeOrConstrained{});
    EXPECT_TRUE(json(1000).get<FreeOrConstrained>() == FreeOrConstrained{DofConstraint{1000.0}});
    EXPECT_TRUE(
        json::parse(R"({"elastic_support": {"stiffness": 1000, "value": "x"}})").get<FreeOrConstrained>() ==
        (FreeOrConstrained{DofConstraint{ElasticSupportDefinition{"x", 1000.0}}}));
    // An unwrapped support would otherwise read its first member (stiffness) as a prescribed value.
    const std::string refused = R"(expected 1 key, but found 0 keys () [possible keys: "elastic_support" ])";
    // The same refusal is expected for six different kinds of value. The first object has two
    // members, yet the message says 0 keys, since only keys from the possible list count as hits
    // and neither member is one.
    for (const char* text : {R"({"stiffness": 1000, "value": 0})", "{}", "[]", "[1]", "null", "true"})
    {
        SCOPED_TRACE(text);
        expect_failure([&] { json::parse(text).get<FreeOrConstrained>(); }, "hits == 1", refused);
    }
}

TEST(InertiaRelief, FalseAndNullLeaveItOffAnythingElseSwitchesItOn)
{
    // Only an absent key, null and false mean off. The value is not judged by its truthiness: 0
    // and "no" switch the relief on just as an empty object does.
    const std::pair<const char*, bool> cases[] = {
        {R"({})", false},
        {R"({"inertia_relief": null})", false},
        {R"({"inertia_relief": false})", false},
        {R"({"inertia_relief": true})", true},
        {R"({"inertia_relief": {}})", true},
        {R"({"inertia_relief": 0})", true},
        {R"({"inertia_relief": "no"})", true},
    };
    for (const auto& [text, on] : cases)
    {
        EXPECT_EQ(read_inertia_relief(json::parse(text)).has_value(), on) << text;
    }
    // Off is written as null and on as an empty object, and the table above reads both forms back
    // with the same meaning.
    EXPECT_EQ(json(std::optional<InertiaRelief>()).dump(), "null");
    EXPECT_EQ(json(std::optional<InertiaRelief>(InertiaRelief{})).dump(), "{}");
    // The surrounding value must be an object; an array raises a type error instead of counting as
    // a model without the key.
    EXPECT_THROW(read_inertia_relief(json::parse("[]")), json::type_error);
}
