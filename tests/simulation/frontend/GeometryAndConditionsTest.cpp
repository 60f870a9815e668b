/*
 * Checks what the front end's setters leave in the solver's input records for geometry, materials,
 * boundary conditions and source terms. Small density fields are turned into boxes with an inside
 * test, and the ids of domains are followed through changes of geometry. The condition tests call
 * setters in both orders, because whether a formula is allowed depends on the location and either
 * one may be set first. A refused call is recognised in two ways: by the recorded error text and
 * by a record that still holds its earlier values.
 */
#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "Simulation/SimulationModel.h"
#include "support/ErrorRecorder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Kv;
using quenta::io::BoundaryConditionType;

namespace
{
// A field whose content spans (10, 20, 30) to (110, 70, 31) at voxel size 0.5: the two corner
// voxels hold the given densities.
std::shared_ptr<CDensityInstance> poSlabInstance(unsigned short nLow, unsigned short nHigh)
{
    // The 2.0f goes with a voxel size of 0.5: below, voxel 10 lies at 5 and 100 voxels are 50
    // long.
    auto poField = std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {128, 128, 64}), CVoxelSize(2.0f));
    poField->bSetValue({10, 20, 30}, nLow);
    // The upper end of a box is exclusive, so a last voxel at (109, 69, 30) gives the corner (110,
    // 70, 31).
    poField->bSetValue({109, 69, 30}, nHigh);
    // A voxel of full density between the corners, which stays inside whatever densities the
    // caller picks for them.
    poField->bSetValue({50, 40, 30}, 65535);
    poField->Simplify(nullptr, false);
    return std::make_shared<CDensityInstance>(poField, nullptr);
}

// Uses a new recorder for each call, so the errors of one step are not mixed with those of
// another.
QStringList astrErrorsDuring(const std::function<void()>& fn)
{
    TestSupport::CErrorRecorder oErrors;
    fn();
    return oErrors.astrErrors;
}

// Compared character by character. The setter for force per volume reports a different text, which
// is spelled out in its own case.
const QString s_strNeumann = "Assigning space-dependent values to Neumann-type boundary conditions are only allowed "
                             "in combination with STL files.";
} // namespace

TEST(DensityFieldGeometry, BoxAndInsideTest)
{
    // The two densities lie on either side of half the 16-bit range, 65535 / 2 = 32767.5, and so
    // pin the threshold from both sides.
    const auto poInstance = poSlabInstance(32767, 32768);
    const std::shared_ptr<const CDensityField> poField = poInstance->poField();
    // The box is given in voxels and the record in lengths: 10 * 0.5 = 5 for the origin, (110 -
    // 10) * 0.5 = 50 for the length in x.
    const quenta::io::Denfield o =
        oMakeDenfield(poField, TYIntegerBox<int>({10, 20, 30}, {110, 70, 31}), 0.5, "part");
    EXPECT_EQ(o.origin, (std::array<double, 3>{5, 10, 15}));
    EXPECT_EQ(o.lengths, (std::array<double, 3>{50, 25, 0.5}));
    EXPECT_EQ(o.num_voxels, (std::array<std::uint64_t, 3>{100, 50, 1}));
    EXPECT_EQ(o.id, "part");
    // 32767 is outside, 32768 inside; outside the field's window nothing is.
    EXPECT_FALSE(o.is_inside({0, 0, 0}));
    // Indices count from the corner of the box, so (99, 49, 0) is voxel (109, 69, 30) of the
    // field, and (40, 20, 0) in the next line is voxel (50, 40, 30).
    EXPECT_TRUE(o.is_inside({99, 49, 0}));
    EXPECT_TRUE(o.is_inside({40, 20, 0}));
    EXPECT_FALSE(o.is_inside({-1000, 5000, 7}));

    // Through the instance: the field's own box at its voxel size, and the same voxels.
    const quenta::io::Denfield oInstance = DensityFieldAdaptor(poInstance).create_quenta_denfield("id");
    // The expected numbers are derived from the field's own box, so they hold even if that box is
    // larger than the content.
    const TYIntegerBox<int> oBox = poField->oBoundingBox();
    EXPECT_EQ(oInstance.origin[1], oBox.vecMin.y * 0.5);
    EXPECT_EQ(oInstance.num_voxels[0], std::uint64_t(oBox.vecMax.x - oBox.vecMin.x));
    const std::array<int, 3> aInside{50 - oBox.vecMin.x, 40 - oBox.vecMin.y, 30 - oBox.vecMin.z};
    EXPECT_TRUE(oInstance.is_inside(aInside));

    // Replacing the instance's field afterwards changes neither box nor test.
    ASSERT_TRUE(poInstance->bTranslateData({10.0f, 0.0f, 0.0f}));
    // If the instance kept its old field, the two checks below would prove nothing. Holding
    // poField also keeps the old field alive, so the pointers cannot match by a reused address.
    ASSERT_NE(poInstance->poField(), poField);
    EXPECT_TRUE(oInstance.is_inside(aInside));
    EXPECT_EQ(oInstance.num_voxels[0], std::uint64_t(oBox.vecMax.x - oBox.vecMin.x));
}

TEST(DensityFieldGeometry, DomainIds)
{
    const auto poInstance = poSlabInstance(0, 65535);
    CSimulationDomain oDomain;
    oDomain.SetDensityField(poInstance, "");
    // An empty id is replaced by a generated one of 36 characters, the length of a UUID without
    // braces.
    EXPECT_EQ(oDomain.strGetDomainId().size(), 36);
    EXPECT_EQ(oDomain.strGetGeometryPath(), "");
    oDomain.SetDensityField(poInstance, "part");
    EXPECT_EQ(oDomain.strGetDomainId(), "part");
    // A geometry path set later takes the place of the density field's id.
    oDomain.SetGeometryPath("a.stl");
    EXPECT_EQ(oDomain.strGetDomainId(), "a.stl");

    CSimulationDomain oSegmented;
    oSegmented.SetSegmentationGeometry(poInstance);
    // Here the domain id has braces, hence 38 characters, while the id inside the segmentation
    // record is the same text without them.
    EXPECT_EQ(oSegmented.strGetDomainId().size(), 38);
    const auto& oSegmentation = std::get<quenta::io::Denfield>(*oSegmented.oRecord().segmentation);
    EXPECT_EQ("{" + QString::fromStdString(oSegmentation.id) + "}", oSegmented.strGetDomainId());

    CSimulationDomain oPaths;
    oPaths.SetSegmentationGeometry(std::string("seg.nii.gz"));
    EXPECT_EQ(oPaths.strGetDomainId(), "seg.nii.gz");
    oPaths.SetGeometryPath("body.stl");
    // A segmentation names the domain only while no geometry path is set; after body.stl has been
    // set, another segmentation no longer changes the id.
    oPaths.SetSegmentationGeometry(std::string("other.nii.gz"));
    EXPECT_EQ(oPaths.strGetDomainId(), "body.stl");

    // A null field is reported once and leaves the domain's earlier geometry in place.
    EXPECT_EQ(astrErrorsDuring([&] { oDomain.SetDensityField(nullptr, "x"); }).size(), 1);
    EXPECT_EQ(oDomain.strGetDomainId(), "a.stl");
}

TEST(DensityFieldGeometry, Materials)
{
    CSimulationMaterial o;
    EXPECT_EQ(o.eGetType(), quenta::io::MaterialType::LINEAR_ELASTIC);
    o.SetMagnetoStatic(2.0);
    // Pins the number behind the enumerator, so reordering the enumeration would fail here.
    EXPECT_EQ(int(o.eGetType()), 3);
    o.SetSteadyCurrent(2.0);
    EXPECT_EQ(int(o.eGetType()), 2);
    o.SetHeatConduction(5.0);
    // The form with one argument fills in a density of 1.
    EXPECT_EQ(std::get<quenta::io::HeatConductionDefinition>(o.oRecord()).rho, 1.0);
    // Starts after the one-argument call, so only the deprecated form with two arguments is
    // expected in the log.
    TestSupport::CLogCapture oLog;
    o.SetHeatConduction(5.0, 7.0);
    EXPECT_EQ(std::get<quenta::io::HeatConductionDefinition>(o.oRecord()).rho, 7.0);
    EXPECT_EQ(oLog.aTexts("Simulation"),
              std::vector<std::string>{"The function SetHeatConduction(double dKappa, double dRho) is deprecated. "
                                       "Consider using SetHeatConduction(double dKappa) instead"});
}

TEST(BoundaryConditions, FormulaRuleInBothOrders)
{
    const auto poInstance = poSlabInstance(0, 65535);
    // Each case runs two setters on a new condition; kind and location are those expected after
    // both. A new condition is a fixed displacement on a face (location 0), so a refused setter
    // shows up as one of these start values or as what the first setter left.
    struct SCase
    {
        const char* szName;
        std::function<void(CSimulationBoundaryCondition&)> fnFirst, fnSecond;
        QStringList astrErrors;
        BoundaryConditionType eKind;
        std::size_t nLocation; // face, path, density field, region surface
    };
    auto formula = [](CSimulationBoundaryCondition& o) { o.SetTotalForce(std::string("x")); };
    auto field = [&](CSimulationBoundaryCondition& o) { o.SetOnDensityField(poInstance); };
    auto path = [](const char* sz) { return [sz](CSimulationBoundaryCondition& o) { o.SetOnGeometry(sz); }; };
    // A formula for a force needs an STL file as its location, and the setter that would break
    // this is refused while the earlier one stands. Field then formula keeps the field (2) and the
    // displacement; formula then field keeps the force and the face (0). Plain numbers and
    // displacement formulas are free of the rule. The bare path "stl" has no extension and is
    // refused.
    const std::vector<SCase> aCases{
        {"field, then formula", field, formula, {s_strNeumann}, BoundaryConditionType::FIXED_DISPLACEMENT, 2},
        {"field, then number", field, [](CSimulationBoundaryCondition& o) { o.SetTotalForce(2.0); }, {},
         BoundaryConditionType::TOTAL_FORCE, 2},
        {"formula, then field", formula, field, {s_strNeumann}, BoundaryConditionType::TOTAL_FORCE, 0},
        // The simulation itself takes part.STL as an STL file.
        {"formula, then .STL", formula, path("part.STL"), {}, BoundaryConditionType::TOTAL_FORCE, 1},
        {"formula, then .nii.gz", formula, path("part.nii.gz"), {s_strNeumann}, BoundaryConditionType::TOTAL_FORCE, 0},
        {"formula, then .stl", formula, path("part.stl"), {}, BoundaryConditionType::TOTAL_FORCE, 1},
        {"formula, then a short path", formula, path("stl"), {s_strNeumann}, BoundaryConditionType::TOTAL_FORCE, 0},
        {"displacement formula, then field", [](CSimulationBoundaryCondition& o)
         { o.SetFixedDisplacement(std::string("x")); }, field, {}, BoundaryConditionType::FIXED_DISPLACEMENT, 2},
        {"pressure, then field", [](CSimulationBoundaryCondition& o) { o.SetPressureDensity(1.0); }, field, {},
         BoundaryConditionType::PRESSURE_DENSITY, 2},
        {"field, then force per volume formula", field,
         [](CSimulationBoundaryCondition& o) { o.SetForcePerUnitVolume(std::string("x")); },
         {"Assigning space-dependent values to Neumann-type boundary conditionsare only allowed in combination "
          "with STL files."},
         BoundaryConditionType::FIXED_DISPLACEMENT, 2},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.szName);
        CSimulationBoundaryCondition oCondition;
        const QStringList astr = astrErrorsDuring(
            [&]
            {
                o.fnFirst(oCondition);
                o.fnSecond(oCondition);
            });
        EXPECT_EQ(astr, o.astrErrors);
        EXPECT_EQ(oCondition.eGetType(), o.eKind);
        // The index tells which kind of location the record holds, in the order given at
        // nLocation.
        EXPECT_EQ(oCondition.oRecord().geometry.index(), o.nLocation);
    }
}

TEST(BoundaryConditions, KindsAndRegionSurfaces)
{
    CSimulationBoundaryCondition o;
    o.SetElasticSupport(2.0, 1000.0);
    EXPECT_EQ(o.eGetType(), BoundaryConditionType::ELASTIC_SUPPORT);
    const auto& oSupport = std::get<quenta::io::ElasticSupportDefinition>(o.oRecord().definition);
    EXPECT_EQ(std::get<double>(oSupport.value), 2.0);
    EXPECT_EQ(oSupport.stiffness, 1000.0);
    o.SetNormalCurrentDensity(1.0);
    EXPECT_EQ(int(o.eGetType()), 10);
    o.SetTotalNormalCurrent(1.0);
    EXPECT_EQ(int(o.eGetType()), 9);

    o.SetOnExternalRegionSurface({1, 2, 3}, poSlabInstance(0, 65535));
    EXPECT_TRUE(std::get<quenta::io::ExternalRegionSurface>(o.oRecord().geometry).extra_boundary);
    // Setting the surface again without an instance must also drop the extra boundary left by the
    // call before.
    o.SetOnExternalRegionSurface({1, 2, 3});
    const auto& oSurface = std::get<quenta::io::ExternalRegionSurface>(o.oRecord().geometry);
    EXPECT_FALSE(oSurface.extra_boundary);
    EXPECT_EQ(oSurface.seed_point, (std::array<double, 3>{1, 2, 3}));

    // Components must fit the record's byte.
    for (int i : {-1, 256})
        EXPECT_EQ(astrErrorsDuring([&] { o.SetComponent(i); }).size(), 1) << i;
    o.SetComponent(2);
    EXPECT_EQ(o.iGetComponent(), 2);
}

TEST(BoundaryConditions, SourceTerms)
{
    CSimulationSourceTerm o;
    // No quantity has been set yet, so the result is the first, empty-handed alternative together
    // with an error.
    EXPECT_EQ(astrErrorsDuring([&] { EXPECT_EQ(o.oCreateSourceTerms().index(), 0u); }),
              QStringList{"Internal error: cannot create source term with unknown type"});
    EXPECT_FALSE(o.bHasDensityField());
    EXPECT_EQ(astrErrorsDuring([&] { o.SetOnDensityField(nullptr); }),
              QStringList{"Cannot set density field on source term: field is null"});
    o.SetOnDensityField(poSlabInstance(0, 65535));
    EXPECT_TRUE(o.bHasDensityField());
    // 255 is the largest value a byte holds and is accepted; 256 and -1 are refused and leave it
    // unchanged.
    o.SetComponent(255);
    EXPECT_EQ(o.iGetComponent(), 255);
    EXPECT_EQ(astrErrorsDuring([&] { o.SetComponent(256); }),
              QStringList{"SetComponent: the component id must be less than 255"});
    EXPECT_EQ(astrErrorsDuring([&] { o.SetComponent(-1); }).size(), 1);
    EXPECT_EQ(o.iGetComponent(), 255);
    // This supplies the type that was missing at the start. The density field set earlier stays in
    // use and ends up in the created term.
    o.SetCurrentDensity(3.0);
    o.SetComponent(1);
    const quenta::io::SourceTerms oTerms = o.oCreateSourceTerms();
    const auto& aList = std::get<std::vector<quenta::io::CurrentDensity>>(std::get<2>(oTerms));
    ASSERT_EQ(aList.size(), 1u);
    EXPECT_EQ(aList[0].component, 1);
    EXPECT_EQ(std::get<double>(aList[0].value), 3.0);
    // The field was set without an id, so the term carries a generated one of 36 characters.
    EXPECT_EQ(std::get<quenta::io::Denfield>(aList[0].geometry).id.size(), 36u);
}
