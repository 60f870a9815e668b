// The one-key rules of the model JSON for every keyed variant: the messages, the order of the
// key lists, what counts as present, and that a failure leaves the target as it was.
#include "../util/log_capture.h"
#include "record_equality.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace quenta::io;
using nlohmann::json;

namespace
{

struct KeyRuleCase
{
    const char* variant;
    // Reads the JSON into a variant that holds `before`, and checks it still does afterwards.
    std::function<void(const json&)> read_and_keep;
    // Every key in alternative order, as the message lists them.
    const char* possible_keys;
    const char* first_key;
    const char* last_key;
};

// Reads into a target holding a known value: the key rule must fail before touching it.
template <typename V> std::function<void(const json&)> reader(V before)
{
    return [before](const json& j)
    {
        V target = before;
        try
        {
            keyed_variant_from_json(j, target);
        }
        catch (...)
        {
            EXPECT_TRUE(target == before);
            throw;
        }
    };
}

const KeyRuleCase key_rule_cases[] = {
    {"boundary-condition place", reader(BoundaryConditionGeometry(std::string("kept.stl"))),
     R"("axis_aligned_face" "geometry_path" "density_field" "external_region_surface" )", "axis_aligned_face",
     "external_region_surface"},
    {"boundary-condition value", reader(BoundaryConditionDefinition(TotalForce{7.0})),
     R"("displacement" "temperature" "magnetic_potential_field" "electric_potential" "force_per_unit_volume" )"
     R"("total_force" "normal_flux_per_unit_area" "total_normal_flux" "elastic_support" "total_normal_current" )"
     R"("normal_current_per_unit_area" "pressure_density" )",
     "displacement", "pressure_density"},
    {"material", reader(Material(HeatConductionDefinition{2.0, 3.0, std::nullopt})),
     R"("linear_elasticity" "heat_conduction" "magneto_static" "steady_current" )", "linear_elasticity",
     "steady_current"},
    {"solver", reader(SolverMethod(DCGSolver{1e-8, 5})), R"("pardiso" "conj_gradient" )", "pardiso",
     "conj_gradient"},
    {"constrain method", reader(ConstrainMethod(NitscheMethod{4.0})), R"("penalty_method" "nitsche_method" )",
     "penalty_method", "nitsche_method"},
    {"postprocessing kind", reader(PostprocessingDefinition(SolutionFile{"kept.bin"})),
     R"("domain" "geometry_path" "voxels" "probes" "debug_voxelization" "ranges" "domain_integral" )"
     R"("solution_file" )",
     "domain", "solution_file"},
};

} // namespace

TEST(KeyedVariant, RequiredRuleMessagesForEveryVariant)
{
    for (const auto& c : key_rule_cases)
    {
        SCOPED_TRACE(c.variant);
        const std::string possible = std::string(") [possible keys: ") + c.possible_keys + "]";
        // No key; a key of no alternative does not count.
        expect_failure([&] { c.read_and_keep(json::parse(R"({"component": 1, "name": "x"})")); }, "hits == 1",
                       "expected 1 key, but found 0 keys (" + possible);
        // Not an object: no members at all, even when the text is a key.
        expect_failure([&] { c.read_and_keep(json(c.first_key)); }, "hits == 1",
                       "expected 1 key, but found 0 keys (" + possible);
        // Two keys, null values counting as present, listed in alternative order.
        json two = json::object();
        two[c.last_key] = nullptr;
        two[c.first_key] = nullptr;
        expect_failure([&] { c.read_and_keep(two); }, "hits == 1",
                       std::string("expected 1 key, but found 2 keys (\"") + c.first_key + "\" \"" +
                           c.last_key + "\" " + possible);
    }
}

TEST(KeyedVariant, FoundKeysFollowAlternativeOrderNotMemberOrder)
{
    // Members are sorted by key ("conj_gradient" first); the message lists "pardiso" first.
    expect_failure(
        [] { json::parse(R"({"solver": {"conj_gradient": {}, "pardiso": {}}})").at("solver").get<Solver>(); },
        "hits == 1",
        R"(expected 1 key, but found 2 keys ("pardiso" "conj_gradient" ) [possible keys: "pardiso" "conj_gradient" ])");
    // A place and a value both missing: the place is read first and reported.
    expect_failure(
        []
        {
            const json condition = json::parse(R"({"component": 0})");
            condition.get<BoundaryConditionGeometry>();
            condition.get<BoundaryConditionDefinition>();
        },
        "hits == 1",
        R"(expected 1 key, but found 0 keys () [possible keys: "axis_aligned_face" "geometry_path" "density_field" "external_region_surface" ])");
}

TEST(KeyedVariant, OptionalRule)
{
    std::optional<ConstrainMethod> method;
    optional_keyed_variant_from_json(json::parse(R"({"other": 1})"), method);
    EXPECT_FALSE(method.has_value());
    optional_keyed_variant_from_json(json::parse(R"({"nitsche_method": {"stabilization": 3}})"), method);
    ASSERT_TRUE(method.has_value());
    EXPECT_TRUE(*method == ConstrainMethod(NitscheMethod{3.0}));
    // No key leaves an engaged optional as it is.
    optional_keyed_variant_from_json(json::object(), method);
    EXPECT_TRUE(*method == ConstrainMethod(NitscheMethod{3.0}));
    expect_failure(
        [&] {
            optional_keyed_variant_from_json(json::parse(R"({"nitsche_method": 1, "penalty_method": 2})"),
                                             method);
        },
        "hits == 0 or hits == 1",
        R"(expected 0 or 1 key, but found 2 keys ("penalty_method" "nitsche_method" ) [possible keys: "penalty_method" "nitsche_method" ])");
    EXPECT_TRUE(*method == ConstrainMethod(NitscheMethod{3.0}));
}

TEST(KeyedVariant, ReaderErrorsPassThroughAndKeepTheTarget)
{
    ConstrainMethod method = NitscheMethod{4.0};
    EXPECT_THROW(keyed_variant_from_json(json::parse(R"({"penalty_method": {}})"), method),
                 json::out_of_range);
    EXPECT_TRUE(method == ConstrainMethod(NitscheMethod{4.0}));
    EXPECT_THROW(keyed_variant_from_json(json::parse(R"({"penalty_method": {"penalty": "big"}})"), method),
                 json::type_error);
    EXPECT_TRUE(method == ConstrainMethod(NitscheMethod{4.0}));
}

TEST(KeyedVariant, WritingGivesTheHeldAlternativesMember)
{
    EXPECT_EQ(json(ConstrainMethod(PenaltyMethod{1e6})).dump(),
              R"({"penalty_method":{"penalty":1000000.0}})");
    EXPECT_EQ(json(Solver{}).dump(), R"({"pardiso":{"core_mode":"memory_disk_hybrid"}})");
    // Merged into an enclosing object beside its other members.
    json entity = {{"name", "out"}};
    keyed_variant_to_json(entity, PostprocessingDefinition(VoxelPostprocessing{2}));
    EXPECT_EQ(entity.dump(), R"({"name":"out","voxels":{"stride":2}})");

    Material valueless = LinearElasticDefinition{};
    try
    {
        struct Thrower
        {
            operator HeatConductionDefinition() const { throw 1; }
        };
        valueless.emplace<HeatConductionDefinition>(Thrower{});
    }
    catch (int)
    {
    }
    ASSERT_TRUE(valueless.valueless_by_exception());
    json target;
    EXPECT_THROW(keyed_variant_to_json(target, valueless), std::bad_variant_access);
}
