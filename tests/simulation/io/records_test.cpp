// The leaf records of the model JSON: every record and every alternative survives writing and
// reading, and the documented snippets read, write or fail as they should.
#include "../util/log_capture.h"
#include "record_equality.h"

#include "quenta/io/text_conversions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace quenta::io;
using nlohmann::json;

namespace
{

// Written to text and read back, as a model file carries it.
template <typename T> T through_text(const T& record)
{
    // Going through text also tests how numbers are printed. The library writes enough digits to
    // get the same double back, which the exact comparison relies on. It writes infinities and NaN
    // as null, so the cases need finite numbers.
    return json::parse(json(record).dump()).get<T>();
}

template <typename T> void expect_round_trip(const T& record)
{
    // The message shows the JSON that was written, which tells apart the cases of a loop; the
    // record that was read back is not printed.
    EXPECT_TRUE(through_text(record) == record) << json(record).dump();
}

// The id and text of the JSON library's exception the call throws.
std::pair<int, std::string> library_error_with_id(const std::function<void()>& call)
{
    // The base class covers the library's type, range and parse errors alike. Other exceptions,
    // such as a std::runtime_error from a reader's own check, pass through and fail the test.
    try
    {
        call();
    }
    catch (const json::exception& error)
    {
        return {error.id, error.what()};
    }
    // The library's ids start above 100, so 0 with an empty text means that nothing was thrown and
    // matches none of the expected errors.
    return {0, ""};
}

} // namespace

TEST(Records, EveryRecordAndAlternativeSurvivesWritingAndReading)
{
    // Invalid is part of the list because it has a written form, null, and must be read back from
    // it.
    for (auto mode : {PardisoSolver::CoreMode::Invalid, PardisoSolver::CoreMode::MemoryOnly,
                      PardisoSolver::CoreMode::MemoryDiskHybrid, PardisoSolver::CoreMode::DiskMostly})
    {
        expect_round_trip(PardisoSolver{mode});
    }
    expect_round_trip(DCGSolver{1e-9, 77});
    expect_round_trip(Solver{PardisoSolver{PardisoSolver::CoreMode::DiskMostly}});
    expect_round_trip(Solver{DCGSolver{0.5, 3}});
    expect_round_trip(SolverSettings{});
    // An unset count is written as null and must come back unset, not as zero threads.
    expect_round_trip(SolverSettings{4, std::nullopt, 2});
    expect_round_trip(Discretization{});
    // The three element counts differ, so a mix-up of the axes would show.
    expect_round_trip(Discretization{0.25, std::array<std::uint64_t, 3>{10, 20, 30}, {4, 4, 4}, 3});
    expect_round_trip(CoordinateSystem{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1.5}});

    expect_round_trip(Material(LinearElasticDefinition{210000.0, 0.3, 7.85e-9, std::nullopt}));
    // JSON has one place for E, holding either the number or the formula. A formula reads back
    // with E at 1.0, so a record with a formula and another E would not survive. The same holds
    // for kappa, mu and conductivity below.
    expect_round_trip(Material(LinearElasticDefinition{1.0, 0.3, 7.85e-9, "HU * 2"}));
    expect_round_trip(Material(HeatConductionDefinition{45.0, 7850.0, std::nullopt}));
    expect_round_trip(Material(HeatConductionDefinition{1.0, 7850.0, "HU"}));
    expect_round_trip(Material(MagnetoStaticDefinition{1.2e-6, 1.0, std::nullopt}));
    expect_round_trip(Material(MagnetoStaticDefinition{1.0, 1.0, "HU / 10"}));
    expect_round_trip(Material(SteadyCurrentDefinition{5.8e7, 8.9, std::nullopt}));
    expect_round_trip(Material(SteadyCurrentDefinition{1.0, 8.9, "1 + HU"}));
    expect_round_trip(
        Domain{std::nullopt, std::string("part.stl"), HeatConductionDefinition{2.0, 3.0, std::nullopt}});
    // With a segmentation the domain writes one more key, which the case above leaves out.
    expect_round_trip(Domain{GeometryReference(std::string("seg.nii.gz")), std::string("part.kzd"),
                             LinearElasticDefinition{1.0, 0.25, 2.0, "HU"}});

    // The array's element type is the common definition, so the round trip covers the key that
    // names the alternative as well as its value. PressureDensity appears with a number alone
    // because its reader refuses text.
    const BoundaryConditionDefinition values[] = {
        FixedDisplacement{1.5},
        FixedTemperature{"x + y"},
        FixedMagneticPotential{0.5},
        FixedMagneticPotential{"z"},
        ElectricPotential{-2.0},
        ForcePerUnitVolume{"1e3 * x"},
        TotalForce{100.0},
        NormalFluxPerUnitArea{3.0},
        TotalNormalFlux{"y"},
        ElasticSupportDefinition{0.0, 1000.0},
        ElasticSupportDefinition{"x", 5.0},
        TotalNormalCurrent{0.25},
        NormalCurrentDensity{"2 * z"},
        PressureDensity{2.0},
    };
    for (const auto& value : values)
    {
        expect_round_trip(value);
    }

    // The last two places differ in the extra boundary: without one, null is written and must be
    // read back as unset.
    const BoundaryConditionGeometry places[] = {
        BoundaryConditionFace::TOP,
        BoundaryConditionFace::LEFT,
        std::string("surface.stl"),
        ExternalRegionSurface{{1, 2, 3}, std::nullopt},
        ExternalRegionSurface{{0, 0, -1}, GeometryReference(std::string("lid.stl"))},
    };
    for (const auto& place : places)
    {
        expect_round_trip(place);
    }

    expect_round_trip(ConstrainMethod(PenaltyMethod{1e6}));
    expect_round_trip(ConstrainMethod(NitscheMethod{10.0}));
    expect_round_trip(DofConstraint{0.5});
    // One direction of each form: the word "free", a plain number, and an object with an elastic
    // support. A direction held at 0.0 must stay distinct from a free one.
    expect_round_trip(std::array<FreeOrConstrained, 3>{
        FreeOrConstrained{}, FreeOrConstrained{DofConstraint{0.0}},
        FreeOrConstrained{DofConstraint{ElasticSupportDefinition{"x", 1000.0}}}});

    // A stride of 1 is also what a missing stride reads as, so the case with 3 is the one that
    // proves the number is carried.
    const PostprocessingDefinition kinds[] = {
        DomainPostprocessing{},
        GeometryPathPostprocessing{"probe.stl"},
        VoxelPostprocessing{1},
        VoxelPostprocessing{3},
        ProbePostprocessing{{{0, 0, 0}, {1, 0.5, 2}}, std::nullopt},
        ProbePostprocessing{{{0, 0, 0}}, "part.stl"},
        DebugVoxelization{},
        RangesPostprocessing{},
        DomainIntegralPostprocessing{},
        SolutionFile{"out.bin"},
    };
    for (const auto& kind : kinds)
    {
        expect_round_trip(kind);
    }
    // Field::INVALID must keep its place in the list, since fields compare by number and order.
    expect_round_trip(PostprocessingEntity{
        "out", {Field::STRESS, Field::VON_MISES, Field::INVALID}, VoxelPostprocessing{1}});
}

// These keys select a record without members, so the key alone carries the meaning. For example
// {"ranges": 3} reads as RangesPostprocessing and is written as {"ranges":{}}.
TEST(Records, AlternativesThatAreNotReadAcceptAnyValueAndWriteAnEmptyObject)
{
    for (const char* key : {"domain", "debug_voxelization", "ranges", "domain_integral"})
    {
        for (const char* value : {"null", "3", "true", R"({"a": 1})", R"("text")"})
        {
            SCOPED_TRACE(std::string(key) + ": " + value);
            const auto kind =
                json::parse(std::string("{\"") + key + "\": " + value + "}").get<PostprocessingDefinition>();
            EXPECT_EQ(std::string(variant_key(kind)), key);
            EXPECT_EQ(json(kind).dump(), std::string("{\"") + key + "\":{}}");
        }
    }
    // A density-field place reads whatever it holds.
    for (const char* value : {"null", "3", R"({"id": "x"})"})
    {
        const auto place =
            json::parse(std::string(R"({"density_field": )") + value + "}").get<BoundaryConditionGeometry>();
        // Index 2 is the position of the density field among the alternatives, so reordering them
        // breaks this check.
        EXPECT_EQ(place.index(), 2u) << value;
    }
}

TEST(Records, SolverSettingsAndDiscretizationSnippets)
{
    // No key of a discretization is required. An absent one takes its default, here two voxels per
    // element and axis, and p of 1.
    const auto empty = json::parse("{}").get<Discretization>();
    EXPECT_EQ(empty.alpha, 0.0);
    EXPECT_FALSE(empty.n_elements.has_value());
    EXPECT_EQ(empty.n_voxels, (std::array<std::uint64_t, 3>{2, 2, 2}));
    EXPECT_EQ(empty.p, 1u);
    // The library keeps object keys sorted, so the expected texts here and below are in
    // alphabetical order, whatever order the writer sets them in. Whole doubles are printed with
    // ".0".
    EXPECT_EQ(json(empty).dump(), R"({"alpha":0.0,"n_elements":null,"n_voxels":[2,2,2],"p":1})");

    // The reader takes the first three entries and never looks at a fourth. A shorter array fails
    // at the first index it lacks: 2 for [4, 4] and 0 for [].
    EXPECT_EQ(json::parse(R"({"n_voxels": [4, 4, 4, 7]})").get<Discretization>().n_voxels,
              (std::array<std::uint64_t, 3>{4, 4, 4}));
    EXPECT_EQ(
        library_error_with_id([] { json::parse(R"({"n_voxels": [4, 4]})").get<Discretization>(); }).first,
        401);
    // The path in parentheses is printed only when the library is built with its diagnostics
    // switched on, so the exact texts in these tests depend on that setting. An error at the root
    // has no path.
    EXPECT_EQ(
        library_error_with_id([] { json::parse(R"({"n_voxels": []})").get<Discretization>(); }),
        std::make_pair(
            401, std::string("[json.exception.out_of_range.401] (/n_voxels) array index 0 is out of range")));
    // Readers with defaults use value(), which needs an object and fails with 306 otherwise.
    // Readers with required keys use at(), which reports 304 for the same mistake.
    EXPECT_EQ(
        library_error_with_id([] { json::parse("[]").get<Discretization>(); }),
        std::make_pair(306, std::string("[json.exception.type_error.306] cannot use value() with array")));
    EXPECT_EQ(json::parse(R"({"n_elements": null})").get<Discretization>().n_elements, std::nullopt);

    const auto settings = json::parse(R"({"num_threads": 4})").get<SolverSettings>();
    EXPECT_TRUE(settings == (SolverSettings{4, std::nullopt, std::nullopt}));
    EXPECT_EQ(json(settings).dump(), R"({"igl_num_threads":null,"mkl_num_threads":null,"num_threads":4})");
    EXPECT_EQ(json::parse(R"({"num_threads": null})").get<SolverSettings>().num_threads, std::nullopt);

    // An empty pardiso object equals a default Solver, so Pardiso is the default method and a
    // missing core_mode takes the default mode.
    EXPECT_TRUE(json::parse(R"({"pardiso": {}})").get<Solver>() == Solver{});
    // Each key falls back on its own: the given tolerance is kept while max_iterations becomes
    // 20000. With neither key, the tolerance is 1e-14.
    EXPECT_TRUE(json::parse(R"({"conj_gradient": {"tolerance": 1e-10}})").get<Solver>() ==
                (Solver{DCGSolver{1e-10, 20000}}));
    EXPECT_TRUE(json::parse(R"({"conj_gradient": {}})").get<Solver>() == (Solver{DCGSolver{1e-14, 20000}}));
    // An unknown mode is no error when read. It becomes Invalid and is then written as null, so
    // the original word is not kept.
    const auto in_core = json::parse(R"({"pardiso": {"core_mode": "in_core"}})").get<Solver>();
    EXPECT_TRUE(in_core == (Solver{PardisoSolver{PardisoSolver::CoreMode::Invalid}}));
    EXPECT_EQ(json(in_core).dump(), R"({"pardiso":{"core_mode":null}})");
    EXPECT_EQ(library_error_with_id(
                  [] { json::parse(R"({"conj_gradient": {"tolerance": "small"}})").get<Solver>(); })
                  .first,
              302);

    // Missing axes read as zero vectors, not as unit axes. Code that wants the identity has to ask
    // identity_coordinate_system for it.
    const auto axes = json::parse(R"({"axis_2": [0, 0, 1]})").get<CoordinateSystem>();
    EXPECT_TRUE(axes == (CoordinateSystem{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}}));
    EXPECT_TRUE(identity_coordinate_system() == (CoordinateSystem{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
}

TEST(Records, VoxelGridOfADiscretization)
{
    Discretization discretization;
    discretization.n_elements = std::array<std::uint64_t, 3>{10, 20, 30};
    // The cells per axis are elements times voxels per element. With the default of 2 voxels, 10,
    // 20 and 30 elements give 20, 40 and 60 cells.
    const auto grid =
        make_voxel_grid<3>(discretization, quenta::util::AxisAlignedBox<3, double>({0, 0, 0}, {1, 2, 3}));
    EXPECT_EQ(grid.num_cells(), (std::array<quenta::fcm::Index, 3>{20, 40, 60}));
    EXPECT_EQ(grid.origin(), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(grid.lengths(), (std::array<double, 3>{1, 2, 3}));
    // n_elements has no default, so a discretization that never set it cannot make a grid.
    EXPECT_THROW(
        make_voxel_grid<3>(Discretization{}, quenta::util::AxisAlignedBox<3, double>({0, 0, 0}, {1, 1, 1})),
        std::bad_optional_access);
}

TEST(Records, MaterialSnippets)
{
    const auto number =
        json::parse(R"({"E": 210000, "nu": 0.3, "rho": 7.85e-9})").get<LinearElasticDefinition>();
    EXPECT_TRUE(number == (LinearElasticDefinition{210000.0, 0.3, 7.85e-9, std::nullopt}));
    const auto formula =
        json::parse(R"({"E": "HU * 3", "nu": 0.3, "rho": 7850})").get<LinearElasticDefinition>();
    EXPECT_TRUE(formula == (LinearElasticDefinition{1.0, 0.3, 7850.0, "HU * 3"}));
    EXPECT_EQ(json(formula).dump(), R"({"E":"HU * 3","nu":0.3,"rho":7850.0})");

    // A number read into a record that held a formula clears it.
    LinearElasticDefinition reused = formula;
    // from_json is called directly because get would start from a fresh record and hide a leftover
    // formula, which would then be written in place of the 5.
    from_json(json::parse(R"({"E": 5, "nu": 0.3, "rho": 1})"), reused);
    EXPECT_FALSE(reused.formula.has_value());
    EXPECT_EQ(reused.E, 5.0);

    // The reader is stored as a function so that records of different types can share one table.
    struct Failure
    {
        const char* text;
        std::function<void(const json&)> read;
        const char* expected;
    };
    const auto linear = [](const json& j) { j.get<LinearElasticDefinition>(); };
    const auto heat = [](const json& j) { j.get<HeatConductionDefinition>(); };
    const auto magnetic = [](const json& j) { j.get<MagnetoStaticDefinition>(); };
    const auto current = [](const json& j) { j.get<SteadyCurrentDefinition>(); };
    // A material value that is not a number is read as text, which is why null and true are
    // reported as "must be string". A density has no formula form, so its error asks for a number.
    const Failure failures[] = {
        // Keys are looked up nu, rho, E: the first missing one is reported.
        {R"({})", linear, "[json.exception.out_of_range.403] key 'nu' not found"},
        {R"({"E": 1, "nu": 0.3})", linear, "[json.exception.out_of_range.403] key 'rho' not found"},
        {R"({"nu": 0.3, "rho": 1})", linear, "[json.exception.out_of_range.403] key 'E' not found"},
        {R"({"rho": 1})", heat, "[json.exception.out_of_range.403] key 'kappa' not found"},
        {R"({"kappa": null, "rho": 1})", heat,
         "[json.exception.type_error.302] (/kappa) type must be string, but is null"},
        {R"({"mu": true, "rho": 1})", magnetic,
         "[json.exception.type_error.302] (/mu) type must be string, but is boolean"},
        {R"({"conductivity": 1, "rho": "1"})", current,
         "[json.exception.type_error.302] (/rho) type must be number, but is string"},
        {R"(3)", current, "[json.exception.type_error.304] cannot use at() with number"},
    };
    for (const auto& f : failures)
    {
        // Parsing happens outside the checked call, so malformed text in the table would stop the
        // test instead of passing for a reader's error.
        const json j = json::parse(f.text);
        EXPECT_EQ(library_error_with_id([&] { f.read(j); }).second, f.expected) << f.text;
    }

    Material material;
    // These overloads take and return JSON text, not a parsed value.
    from_json(R"({"heat_conduction": {"kappa": 2, "rho": 3}})", material);
    EXPECT_TRUE(material == Material(HeatConductionDefinition{2.0, 3.0, std::nullopt}));
    EXPECT_EQ(to_json(material), R"({"heat_conduction":{"kappa":2.0,"rho":3.0}})");
}

TEST(Records, DomainSnippets)
{
    const auto domain =
        json::parse(
            R"({"geometry_path": "a.stl", "linear_elasticity": {"E": 210000, "nu": 0.3, "rho": 7850}})")
            .get<Domain>();
    EXPECT_TRUE(domain ==
                (Domain{std::nullopt, std::string("a.stl"), LinearElasticDefinition{210000, 0.3, 7850, {}}}));
    // A missing segmentation leaves its key out altogether, unlike the optional solver settings,
    // which are written as null.
    EXPECT_FALSE(json(domain).contains("segmentation"));

    Denfield field;
    field.id = "abc";
    const Domain in_memory{std::nullopt, field, HeatConductionDefinition{1, 1, {}}};
    // A density field is written as its id alone, without its numbers. Reading gives a plain
    // string "abc", so this kind of geometry does not survive a round trip as a field.
    EXPECT_EQ(json(in_memory).dump(), R"({"geometry_path":"abc","heat_conduction":{"kappa":1.0,"rho":1.0}})");
    EXPECT_TRUE(json(in_memory).get<Domain>().geometry == GeometryReference(std::string("abc")));

    // Exactly one material key must be present, and this is checked before any material is read:
    // the empty objects would otherwise fail on 'nu'. The keys found are listed in the order of
    // the possible keys, not in the sorted order of the JSON object.
    expect_failure(
        [] {
            json::parse(R"({"geometry_path": "a", "linear_elasticity": {}, "heat_conduction": {}})")
                .get<Domain>();
        },
        "hits == 1",
        R"(expected 1 key, but found 2 keys ("linear_elasticity" "heat_conduction" ) [possible keys: "linear_elasticity" "heat_conduction" "magneto_static" "steady_current" ])");
    // The geometry is read before the material, so its error comes first although the material
    // here is incomplete too. The next case has no material at all and still reports the
    // geometry's type.
    EXPECT_EQ(library_error_with_id([] { json::parse(R"({"linear_elasticity": {}})").get<Domain>(); }).second,
              "[json.exception.out_of_range.403] key 'geometry_path' not found");
    EXPECT_EQ(library_error_with_id([] { json::parse(R"({"geometry_path": 3})").get<Domain>(); }).first, 302);

    const std::vector<Domain> domains{{std::nullopt, std::string("a.stl"), {}},
                                      {std::nullopt, field, {}},
                                      {std::nullopt, std::string("abc"), {}}};
    // Both the field with id "abc" and the path "abc" match, and the first of them, at index 1, is
    // returned. Names must match in full: "ab" finds nothing and gives the end iterator.
    EXPECT_EQ(find_domain(domains, "abc") - domains.begin(), 1);
    EXPECT_EQ(find_domain(domains, "a.stl") - domains.begin(), 0);
    EXPECT_EQ(find_domain(domains, "ab"), domains.end());
}

TEST(Records, BoundaryValueSnippets)
{
    EXPECT_TRUE(json::parse("12.5").get<TotalNormalFlux>() == TotalNormalFlux{12.5});
    EXPECT_TRUE(json::parse(R"("x * y")").get<TotalNormalFlux>() == TotalNormalFlux{"x * y"});
    // A value that is neither number nor text is refused by the reader itself, with a
    // std::runtime_error that is not one of the library's exceptions.
    EXPECT_THROW(json::parse(R"({"value": 1})").get<TotalNormalFlux>(), std::runtime_error);

    // The two nested kinds: only the object form reads.
    EXPECT_TRUE(
        json::parse(R"({"pressure_density": {"pressure_density": 2}})").get<BoundaryConditionDefinition>() ==
        BoundaryConditionDefinition(PressureDensity{2.0}));
    // The key appears twice because the outer one selects the alternative and the inner one is the
    // record's own member.
    EXPECT_EQ(json(BoundaryConditionDefinition(PressureDensity{2.0})).dump(),
              R"({"pressure_density":{"pressure_density":2.0}})");
    EXPECT_EQ(json(BoundaryConditionDefinition(FixedMagneticPotential{0.5})).dump(),
              R"({"magnetic_potential_field":{"magnetic_potential_field":0.5}})");
    const std::pair<const char*, const char*> failures[] = {
        {R"({"magnetic_potential_field": 0.5})",
         "[json.exception.type_error.304] (/magnetic_potential_field) cannot use at() with number"},
        {R"({"magnetic_potential_field": {"magnetic_potential_field": [1]}})",
         "[json.exception.type_error.302] (/magnetic_potential_field/magnetic_potential_field) type must be "
         "string, "
         "but is array"},
        {R"({"pressure_density": {"pressure_density": "x"}})",
         "[json.exception.type_error.302] (/pressure_density/pressure_density) type must be number, but is "
         "string"},
        {R"({"pressure_density": {}})",
         "[json.exception.out_of_range.403] (/pressure_density) key 'pressure_density' not found"},
        {R"({"elastic_support": {"value": 1}})",
         "[json.exception.out_of_range.403] (/elastic_support) key 'stiffness' not found"},
    };
    // The paths in the expected texts grow with the nesting, which shows whether the outer value
    // or the inner member was refused.
    for (const auto& [text, expected] : failures)
    {
        EXPECT_EQ(library_error_with_id([&] { json::parse(text).get<BoundaryConditionDefinition>(); }).second,
                  expected);
    }
    EXPECT_THROW(json::parse(R"({"displacement": true})").get<BoundaryConditionDefinition>(),
                 std::runtime_error);
    EXPECT_EQ(library_error_with_id([] { json::parse(R"({"penalty": "x"})").get<PenaltyMethod>(); }).first,
              302);

    // External region surfaces without and with a null extra boundary read alike and write null.
    const auto bare = json::parse(R"({"seed_point": [1, 2, 3]})").get<ExternalRegionSurface>();
    const auto with_null =
        json::parse(R"({"seed_point": [1, 2, 3], "extra_boundary": null})").get<ExternalRegionSurface>();
    EXPECT_TRUE(bare == with_null);
    EXPECT_EQ(json(bare).dump(), R"({"extra_boundary":null,"seed_point":[1.0,2.0,3.0]})");
    // The seed point is required, while the extra boundary may be absent or null.
    EXPECT_EQ(
        library_error_with_id([] { json::parse(R"({"extra_boundary": "x"})").get<ExternalRegionSurface>(); })
            .first,
        403);
}

TEST(Records, RigidBodyConstraintSnippets)
{
    EXPECT_EQ(json(DofConstraint{0.5}).dump(), "0.5");
    // A spring is written with an "elastic_support" level that the plain DofConstraint reader does
    // not accept, so it round-trips only as part of a FreeOrConstrained. A plain number survives
    // in both.
    const DofConstraint spring{ElasticSupportDefinition{0.0, 1000.0}};
    EXPECT_EQ(json(spring).dump(), R"({"elastic_support":{"stiffness":1000.0,"value":0.0}})");
    EXPECT_TRUE(json::parse(R"({"stiffness": 1000, "value": 0})").get<DofConstraint>() == spring);
    // This reader takes no "elastic_support" level; the direction reader does.
    EXPECT_EQ(library_error_with_id([&] { json(spring).get<DofConstraint>(); }).second,
              "[json.exception.out_of_range.403] key 'value' not found");
    EXPECT_TRUE(json(spring).get<FreeOrConstrained>() == FreeOrConstrained{spring});

    using Directions = std::array<FreeOrConstrained, 3>;
    const Directions free_zero_free{FreeOrConstrained{}, FreeOrConstrained{DofConstraint{0.0}},
                                    FreeOrConstrained{}};
    EXPECT_TRUE(json::parse(R"(["free", 0.0, "free"])").get<Directions>() == free_zero_free);
    // The integer 0 reads like 0.0, and the fourth entry is ignored.
    EXPECT_TRUE(json::parse(R"(["free", 0, "free", 7])").get<Directions>() == free_zero_free);
    EXPECT_EQ(json(free_zero_free).dump(), R"(["free",0.0,"free"])");
    // A missing direction is an error and is not taken as free.
    EXPECT_EQ(library_error_with_id([] { json::parse(R"(["free", "free"])").get<Directions>(); }).second,
              "[json.exception.out_of_range.401] array index 2 is out of range");
    EXPECT_EQ(library_error_with_id([] { json::parse(R"("free")").get<Directions>(); }).first, 302);
    // "free" is the one word accepted; a fixed direction is given as a number or an elastic
    // support.
    expect_failure([] { json::parse(R"(["free", "fixed", "free"])").get<Directions>(); },
                   "j.get<std::string>() == \"free\"", "invalid keyword encountered \"fixed\"");
    // An unset constraint becomes null, and a set one is written just as it would be without the
    // optional.
    EXPECT_EQ(json(std::optional<DofConstraint>()).dump(), "null");
    EXPECT_EQ(json(std::optional<DofConstraint>(DofConstraint{2.0})).dump(), "2.0");
}

TEST(Records, PostprocessingSnippets)
{
    // The key that selects the kind stands beside "name" and "fields" at the same level, and the
    // value true is ignored for "domain".
    const auto entity = json::parse(R"({"name": "out", "fields": ["stress", "von_mises"], "domain": true})")
                            .get<PostprocessingEntity>();
    EXPECT_TRUE(entity ==
                (PostprocessingEntity{"out", {Field::STRESS, Field::VON_MISES}, DomainPostprocessing{}}));
    EXPECT_EQ(json(entity).dump(), R"({"domain":{},"fields":["stress","von_mises"],"name":"out"})");
    // Name and fields may be missing and are then empty; the empty voxels object gives a stride of
    // 1.
    const auto unnamed = json::parse(R"({"voxels": {}})").get<PostprocessingEntity>();
    EXPECT_TRUE(unnamed == (PostprocessingEntity{"", {}, VoxelPostprocessing{1}}));
    EXPECT_EQ(json::parse(R"({"stride": 3})").get<VoxelPostprocessing>().stride, 3u);
    EXPECT_EQ(
        library_error_with_id([] { json::parse(R"({"voxels": 1})").get<PostprocessingEntity>(); }).second,
        "[json.exception.type_error.306] (/voxels) cannot use value() with number");
    // A solution file is given directly as its path, without an object around it.
    EXPECT_EQ(
        library_error_with_id([] { json::parse(R"({"solution_file": 42})").get<PostprocessingEntity>(); })
            .second,
        "[json.exception.type_error.302] (/solution_file) type must be string, but is number");

    const ProbePostprocessing two{{{0, 0, 0}, {1, 0, 0}}, std::nullopt};
    EXPECT_TRUE(json::parse("[[0, 0, 0], [1, 0, 0]]").get<ProbePostprocessing>() == two);
    // Probes can be a bare array of points or an object. An object with a null domain means the
    // same as the bare array.
    EXPECT_TRUE(json::parse(R"({"points": [[0, 0, 0]], "domain": null})").get<ProbePostprocessing>() ==
                json::parse("[[0, 0, 0]]").get<ProbePostprocessing>());
    EXPECT_EQ(json(ProbePostprocessing{{{0, 0, 1}}, "a.stl"}).dump(),
              R"({"domain":"a.stl","points":[[0.0,0.0,1.0]]})");
    // In the object form the domain key must be present, even if it is null, because it is looked
    // up as a required key.
    EXPECT_EQ(
        library_error_with_id([] { json::parse(R"({"points": [[0, 0, 0]]})").get<ProbePostprocessing>(); })
            .second,
        "[json.exception.out_of_range.403] key 'domain' not found");
    // A value that is neither an array nor an object fails the reader's own check, which names
    // both accepted forms.
    expect_failure([] { json::parse(R"({"probes": 3})").get<PostprocessingEntity>(); }, "j.is_object()",
                   "probes should be either an array of points or an object");
    // An entity has exactly one kind, so asking for two outputs takes two entities. Adding a kind
    // changes the list of possible keys in this text.
    expect_failure(
        [] { json::parse(R"({"ranges": {}, "domain": {}})").get<PostprocessingEntity>(); }, "hits == 1",
        R"(expected 1 key, but found 2 keys ("domain" "ranges" ) [possible keys: "domain" "geometry_path" "voxels" "probes" "debug_voxelization" "ranges" "domain_integral" "solution_file" ])");
}
