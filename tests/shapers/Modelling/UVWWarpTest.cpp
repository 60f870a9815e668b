// The UVW warp of patterns onto meshes with texture coordinates: a slab on a flat plate, a
// gyroid block on a sphere checked voxel by voxel against the block, the repeat modes, the
// shell between two spheres, assembly patterns (the stored instance untouched) and the
// refusals.
#include "Modelling/UVWWarp.h"

#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "Framework/ShaperParameter.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/LatticeInstance.h"
#include "GeometryInstance/Operand.h"
#include "LatticeInstance/Lattice.h"
#include "Runtime/Error.h"

#include "MeshFixtures.h"

#include "support/ObjectsCall.h"
#include "support/UVMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Kv;
using ObjectsTest::SObjectsCall;

namespace
{

// Each test builds a pattern operand and a mesh with UVs and gives both to SWarpRun, which stores
// them under fixed names and fills in neutral arguments. Tests then replace single arguments
// through the run's call object, start the shaper with bRun and read the density field from
// poResult. Expected values are worked out by hand from voxel centres, or, for the sphere, by
// inverting the mapping for the solid voxels visited. Voxel indices become lengths by dividing by
// the voxels per unit, so the same index means another place at 10 than at 5.
constexpr double dWarpPi = 3.14159265358979323846;

// A pattern field of the box's voxels, each given by fnValue (x, y, z).
std::shared_ptr<CDensityField> poPatternField(const TYIntegerBox<int>& oBox, float fVoxelsPerUnit,
                                              const std::function<TDensity(int, int, int)>& fnValue)
{
    // The box is half open: vecMax itself is not written, so {0, 0, 0} to {40, 40, 10} holds 40 x
    // 40 x 10 voxels.
    auto po = std::make_shared<CDensityField>(oBox, CVoxelSize(fVoxelsPerUnit));
    po->Clear(0);
    {
        // The inner scope ends the accessor's life before Simplify works on the same field.
        CDensityField::CWriteAccessor oWriter(*po);
        for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
            for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
                for (int x = oBox.vecMin.x; x < oBox.vecMax.x; ++x)
                    EXPECT_TRUE(oWriter.bSetValue({x, y, z}, fnValue(x, y, z)));
    }
    po->Simplify(nullptr, false);
    return po;
}

// Wraps the field as the single item of a density operand, the same layout that SWarpRun::poResult
// unpacks from the output.
std::shared_ptr<IOperand> poDensityOperand(std::shared_ptr<CDensityField> poField)
{
    auto po = IOperand::poCreateForType(IOperand::OPERAND_TYPE_DENSITY);
    po->m_apoItems.push_back(std::make_shared<CDensityInstance>(std::move(poField), nullptr));
    return po;
}

// The sphere of the radius about the origin: u round z from the x axis, v from the south
// pole to the north pole, normals outwards.
std::shared_ptr<CAssemblyInstance> poUVSphere(double dRadius, int nAround, int nUp)
{
    // The unit direction serves twice: as the vertex normal and, times the radius, as the
    // position. (s, t) = (0, 0.5) gives (1, 0, 0), while t = 0 gives (0, 0, -1) whatever s is. The
    // gyroid test inverts exactly these formulas, so a change here must be made there too.
    auto fnUnit = [](double s, double t)
    {
        const double a = 2 * dWarpPi * s, b = dWarpPi * t;
        return TY3Vector<float>(float(std::cos(a) * std::sin(b)), float(std::sin(a) * std::sin(b)), float(-std::cos(b)));
    };
    // s = 0 and s = 1 are the same meridian with u = 0 and u = 1, so the sphere closes without u
    // having to run backwards. At both poles a whole row of the grid falls on one point, which is
    // why the tests sample away from them.
    return TestSupport::poUVGrid(
        nAround, nUp, [=](double s, double t) { return fnUnit(s, t) * float(dRadius); }, fnUnit);
}

// One call of the shaper with every argument set to a value that changes nothing: one repeat per
// axis, no offset, no reference, no second mesh, no wrapping. A test overrides what it studies
// between construction and bRun.
struct SWarpRun
{
    SObjectsCall o;

    SWarpRun(std::shared_ptr<IOperand> poInput, std::shared_ptr<CAssemblyInstance> poMesh, float fVoxelsPerUnit)
    {
        // The recipe's voxel size is set to the same density as the patterns the tests build, so
        // that one pattern voxel along w is one voxel of the result.
        o.oRecipe.m_oVoxelSize = CVoxelSize(fVoxelsPerUnit);
        o.Store("pattern", std::move(poInput))
            .Store("mesh", std::make_shared<CGeometryOperand>(std::move(poMesh)))
            .Arg("opInput", "pattern")
            .Arg("asmMappingMesh", "mesh")
            .Arg("vecUVWRepeat", "vector(1,1,1)")
            .Arg("vecUVWOffset", "vector(0,0,0)")
            .Arg("opReference", "")
            .Arg("asmSecondaryMesh", "")
            .Arg("strRepeat", "none");
    }
    bool bRun() { return o.bRun("UVWWarp"); }
    // Gives null when there is no output, when the output has no items or when its first item is
    // no density instance, so callers assert on it before reading voxels.
    std::shared_ptr<CDensityField> poResult() const
    {
        const auto po = o.poOut(0);
        const auto poItem = po && !po->m_apoItems.empty()
                                ? std::dynamic_pointer_cast<CDensityInstance>(po->m_apoItems[0])
                                : nullptr;
        return poItem ? poItem->poField() : nullptr;
    }
};

// Half density itself counts as solid. Callers also pass indices well outside the object, such as
// z = -20, and count on those reading as empty.
bool bSolid(const CDensityField& o, int x, int y, int z)
{
    return o.tGetValue({x, y, z}) >= CDensityField::tHalfDensity;
}

// The full 40 x 40 x 10 slab of 0.1 mm voxels.
std::shared_ptr<CDensityField> poSlab()
{
    // At 10 voxels per unit the slab measures 4 x 4 x 1 mm. Being full everywhere, it shows only
    // where the pattern is read inside its box and where outside.
    return poPatternField(TYIntegerBox<int>({0, 0, 0}, {40, 40, 10}), 10, [](int, int, int) { return 0xFFFF; });
}

} // namespace

TEST(UVWWarp, SlabOnAPlateKeepsItsThicknessAndSpansTheUVSquare)
{
    // Solid in the lower half of y, and one marker voxel that widens the iso box to the
    // whole 40 x 40 square: v in [0, 1] covers pattern y from 2 to 39, so the pattern's
    // edge at y = 19.5 lands at v = 17.5 / 37 (4.73 mm on a 10 mm plate).
    auto poPattern = poPatternField(TYIntegerBox<int>({0, 0, 0}, {40, 40, 10}), 10,
                                    [](int x, int y, int z)
                                    { return TDensity(y < 20 || (x == 39 && y == 39 && z == 0) ? 0xFFFF : 0); });
    SWarpRun w(poDensityOperand(poPattern), TestSupport::poUVPlate(10, 10, 0, 4), 10);
    ASSERT_TRUE(w.bRun()) << strYLastError(true).toStdString();
    const auto poOut = w.poResult();
    ASSERT_TRUE(poOut);
    EXPECT_FALSE(poOut->bGradientsValid());

    // Thickness: the slab's ten voxels, from w = -0.05 (the lowest centre, on the prism's
    // floor) to w = 0.9.
    for (int y : {5, 25, 40})
    {
        // Voxel z has its centre at (z + 0.5) / 10, so w from -0.05 to 0.9 takes in z = -1 to 8,
        // ten voxels. The one at z = -1 sits right on the floor and may go either way, hence nine
        // or ten; the single checks below leave z = -1 and z = 9 alone.
        int nSolid = 0;
        for (int z = -20; z < 30; ++z)
            nSolid += bSolid(*poOut, 50, y, z);
        EXPECT_GE(nSolid, 9) << y;
        EXPECT_LE(nSolid, 10) << y;
        EXPECT_TRUE(bSolid(*poOut, 50, y, 0));
        EXPECT_TRUE(bSolid(*poOut, 50, y, 8));
        EXPECT_FALSE(bSolid(*poOut, 50, y, -2));
        EXPECT_FALSE(bSolid(*poOut, 50, y, 10));
    }
    // Extent: the whole plate along x (the fade adds at most a voxel outside it), up to
    // 4.73 mm along y.
    int nAlongX = 0;
    // The 10 mm plate is 100 voxels long, and one voxel of fade at each end makes 102 the upper
    // limit.
    for (int x = -20; x < 120; ++x)
        nAlongX += bSolid(*poOut, x, 10, 4);
    EXPECT_GE(nAlongX, 100);
    EXPECT_LE(nAlongX, 102);
    // The edge at 4.73 mm lies between the two probes: y = 45 has its centre at 4.55 mm and y = 49
    // at 4.95 mm.
    EXPECT_TRUE(bSolid(*poOut, 50, 45, 4));
    EXPECT_FALSE(bSolid(*poOut, 50, 49, 4));
    EXPECT_FALSE(bSolid(*poOut, 50, 80, 4));
    EXPECT_FALSE(bSolid(*poOut, 50, 10, 12));
}

TEST(UVWWarp, AReferenceBoxSpansTheWholeUVSquare)
{
    // The reference plate covers pattern voxels 0 to 40 in x and 0 to 20 in y, with no
    // margin: v in [0, 1] reads pattern y from 0.5 to 20.5, so the pattern's edge at
    // y = 19.5 lands at v = 0.95 (9.5 mm on the plate).
    auto poPattern = poPatternField(TYIntegerBox<int>({0, 0, 0}, {40, 40, 10}), 10,
                                    [](int, int y, int) { return TDensity(y < 20 ? 0xFFFF : 0); });
    // Without the reference, the pattern's own box, y from 0 to 20, would map v in [0, 1] to
    // pattern y from 2 to 19. The edge at 19.5 would then never be reached and the whole plate
    // would be solid, so the empty voxel checked last proves that the reference is used.
    SWarpRun w(poDensityOperand(poPattern), TestSupport::poUVPlate(10, 10, 0, 4), 10);
    // 4 x 2 mm at 10 voxels per unit gives the 40 x 20 voxels of the mapping; the plate has no
    // thickness, so it says nothing about w.
    w.o.Store("reference", std::make_shared<CGeometryOperand>(TestSupport::poUVPlate(4, 2, 0, 1)))
        .Arg("opReference", "reference");
    ASSERT_TRUE(w.bRun()) << strYLastError(true).toStdString();
    const auto poOut = w.poResult();
    ASSERT_TRUE(poOut);
    EXPECT_TRUE(bSolid(*poOut, 50, 5, 4));
    // Voxel 92 has its centre at 9.25 mm and voxel 97 at 9.75 mm, on either side of the edge at
    // 9.5 mm.
    EXPECT_TRUE(bSolid(*poOut, 50, 92, 4));
    EXPECT_FALSE(bSolid(*poOut, 50, 97, 4));
}

TEST(UVWWarp, GyroidOnASphereInvertsToTheBlock)
{
    // A gyroid block of 0.2 mm voxels; the sphere of radius 10 at 5 voxels per unit.
    const float fVpu = 5;
    const TYIntegerBox<int> oBlock({0, 0, 0}, {64, 32, 8});
    // Takes voxel indices, with a period of 16 voxels: the block holds four periods in x, two in y
    // and half a one in z. The pattern and the final check both call it, so they agree by
    // construction.
    auto fnGyroid = [](double x, double y, double z)
    {
        const double k = 2 * dWarpPi / 16;
        return std::sin(k * x) * std::cos(k * y) + std::sin(k * y) * std::cos(k * z) + std::sin(k * z) * std::cos(k * x);
    };
    auto poPattern = poPatternField(oBlock, fVpu,
                                    [&](int x, int y, int z)
                                    {
                                        // The solid is the sheet where the gyroid's absolute value
                                        // is below 0.5. A value of 0 gives d = 0.5 and full
                                        // density, 0.5 gives 32768, and 1 gives practically
                                        // nothing, so the density falls off gradually across the
                                        // sheet's faces.
                                        const double d = 0.5 - std::fabs(fnGyroid(x, y, z));
                                        return TDensity(std::clamp(32768.0 + d * 65535.0, 0.0, 65535.0));
                                    });
    const double dRadius = 10;
    SWarpRun w(poDensityOperand(poPattern), poUVSphere(dRadius, 96, 48), fVpu);
    ASSERT_TRUE(w.bRun()) << strYLastError(true).toStdString();
    const auto poOut = w.poResult();
    ASSERT_TRUE(poOut);
    // Guards against an empty result, for which the loops below would find nothing to object to.
    ASSERT_GT(poOut->lnAboveHalfDensityVoxels(), 1000u);

    // The mapping of the warp without a reference: the iso box minus 1.5 voxels each side.
    const TYIntegerBox<int> R = poPattern->oIsoBoundingBox();
    CDensityField::CReadAccessor oReader(*poOut);
    const TYIntegerBox<int> oBox = poOut->oBoundingBox();
    int nChecked = 0, nOutside = 0;
    // The strides visit about one voxel in twelve, which keeps the test quick and still spreads
    // the samples over the sphere.
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; z += 3)
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; y += 2)
            for (int x = oBox.vecMin.x; x < oBox.vecMax.x; x += 2)
            {
                // Only voxels at three quarters of full density or more are judged; fainter ones
                // lie near a surface, where interpolation blurs the answer. The check runs one
                // way: solid voxels must come from the block, but a missing piece of the sheet is
                // not noticed here.
                if (oReader.tGetValue({x, y, z}) < 0xC000)
                    continue;
                const TY3Vector<double> X((x + 0.5) / fVpu, (y + 0.5) / fVpu, (z + 0.5) / fVpu);
                const double r = std::sqrt(X.x * X.x + X.y * X.y + X.z * X.z);
                // Away from the poles, where u is not defined.
                if (std::fabs(X.z) > 0.9 * r)
                    continue;
                // atan2 yields -0.5 to 0.5 turns, while the sphere's u runs from 0 to 1, so
                // negative values move up by one turn: -0.25 becomes 0.75.
                double u = std::atan2(X.y, X.x) / (2 * dWarpPi);
                if (u < 0)
                    u += 1;
                // Inverts z = -cos(pi v): the equator gives acos(0) / pi = 0.5. h is the height
                // above the sphere, negative inside it.
                const double v = std::acos(-X.z / r) / dWarpPi, h = r - dRadius;
                // The 1.5 is the margin and the 0.5 the half voxel to a centre. For a box from 0
                // to 64, u = 0 reads x = 2 and u = 1 reads x = 63.
                const double px = R.vecMin.x + 1.5 + 0.5 + u * (R.vecMax.x - R.vecMin.x - 3);
                const double py = R.vecMin.y + 1.5 + 0.5 + v * (R.vecMax.y - R.vecMin.y - 3);
                // Height is not scaled to the box: one voxel outwards, h = 0.2, moves pz by
                // exactly 1, starting from 0.5 on the surface.
                const double pz = h * fVpu + 0.5;
                ++nChecked;
                // The block, with the slack of the mesh's facets and the trilinear reads.
                bool bInside = false;
                // Searches the 27 voxels round the nearest one; bInside in the loop conditions
                // ends all three loops at the first hit.
                for (int dz = -1; dz <= 1 && !bInside; ++dz)
                    for (int dy = -1; dy <= 1 && !bInside; ++dy)
                        for (int dx = -1; dx <= 1 && !bInside; ++dx)
                        {
                            const int qx = int(std::lround(px)) + dx, qy = int(std::lround(py)) + dy,
                                      qz = int(std::lround(pz)) + dz;
                            bInside = qx >= oBlock.vecMin.x && qx < oBlock.vecMax.x && qy >= oBlock.vecMin.y &&
                                      qy < oBlock.vecMax.y && qz >= oBlock.vecMin.z && qz < oBlock.vecMax.z &&
                                      std::fabs(fnGyroid(qx, qy, qz)) < 0.5;
                        }
                nOutside += !bInside;
                EXPECT_TRUE(bInside) << x << " " << y << " " << z << " -> " << px << " " << py << " " << pz;
                // Stops at the sixth miss, so that a broken mapping doesn't flood the output with
                // thousands of failures.
                if (nOutside > 5)
                    return;
            }
    // Makes sure the filters above left enough voxels for the test to mean something.
    EXPECT_GT(nChecked, 500);
}

TEST(UVWWarp, RepeatModes)
{
    // The slab (4 mm square) shifted by its own width in u: only wrapping in u brings it
    // back. v is tiled 0.5 times, so that v in [0, 1] reads twice the slab's depth: without
    // wrapping in v only the first half of the plate is covered.
    struct SCase
    {
        const char* szMode;
        // Whether the plate is solid at y = 20 and at y = 80, that is at v of about 0.2 and 0.8,
        // which read 0.4 and 1.6 of the slab's depth. The second one needs wrapping in v.
        bool bLowV, bHighV;
    };
    // 'auto' looks at the repeats 2 and 0.5 and so wraps u only, just like 'u'. 'v' leaves both
    // probes empty, because the shift in u has already moved the slab off the plate.
    for (const SCase& c : {SCase{"auto", true, false}, SCase{"u", true, false}, SCase{"true", true, true},
                           SCase{"both", true, true}, SCase{"false", false, false}, SCase{"none", false, false},
                           SCase{"v", false, false}})
    {
        SWarpRun w(poDensityOperand(poSlab()), TestSupport::poUVPlate(10, 10, 0, 4), 10);
        w.o.Arg("strRepeat", c.szMode).Arg("vecUVWRepeat", "vector(2,0.5,1)").Arg("vecUVWOffset", "vector(-4,0,0)");
        ASSERT_TRUE(w.bRun()) << c.szMode;
        const auto poOut = w.poResult();
        ASSERT_TRUE(poOut);
        EXPECT_EQ(bSolid(*poOut, 50, 20, 4), c.bLowV) << c.szMode;
        EXPECT_EQ(bSolid(*poOut, 50, 80, 4), c.bHighV) << c.szMode;
    }
}

TEST(UVWWarp, RepeatsOfZeroCountAsOne)
{
    SWarpRun a(poDensityOperand(poSlab()), TestSupport::poUVPlate(10, 10, 0, 4), 10);
    SWarpRun b(poDensityOperand(poSlab()), TestSupport::poUVPlate(10, 10, 0, 4), 10);
    b.o.Arg("vecUVWRepeat", "vector(0,0,0)");
    ASSERT_TRUE(a.bRun() && b.bRun());
    // The hash compares the two fields as a whole, where single probes could miss a small
    // difference.
    EXPECT_EQ(a.poResult()->strContentHash(), b.poResult()->strContentHash());
}

TEST(UVWWarp, PerpendicularVertexNormalsContributeNothing)
{
    // The faces look along z but every vertex normal points along x, so moving along the normals
    // never leaves the plate's plane and the prisms have no volume.
    auto poPlate = TestSupport::poUVGrid(
        4, 4, [](double s, double t) { return TY3Vector<float>(float(10 * s), float(10 * t), 0); },
        [](double, double) { return TY3Vector<float>(1, 0, 0); });
    SWarpRun w(poDensityOperand(poSlab()), poPlate, 10);
    ASSERT_TRUE(w.bRun());
    ASSERT_TRUE(w.poResult());
    // Such a mesh is no error: the run succeeds and hands back a field, only without content.
    EXPECT_TRUE(w.poResult()->bIsEmpty());
}

TEST(UVWWarp, SecondaryMeshFillsTheShellBetweenTwoSpheres)
{
    SWarpRun w(poDensityOperand(poSlab()), poUVSphere(8, 48, 24), 5);
    w.o.Store("outer", std::make_shared<CGeometryOperand>(poUVSphere(10, 48, 24))).Arg("asmSecondaryMesh", "outer");
    ASSERT_TRUE(w.bRun()) << strYLastError(true).toStdString();
    const auto poOut = w.poResult();
    ASSERT_TRUE(poOut);
    // Along rays away from the poles: solid from just outside 8 to just inside 10.
    for (const TY3Vector<double>& d : {TY3Vector<double>(1, 0, 0), TY3Vector<double>(0, 1, 0.3),
                                       TY3Vector<double>(-0.6, -0.6, -0.5), TY3Vector<double>(0.2, -1, 0.1)})
    {
        const TY3Vector<double> e = d * (1 / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
        for (double r = 6.5; r < 11.5; r += 0.1)
        {
            // The factor 5 turns lengths into voxel units. floor is needed because some rays have
            // negative coordinates: -0.3 belongs to voxel -1, whereas a plain cast would give 0.
            const TY3Vector<double> p = e * r * 5.0;
            const bool b = bSolid(*poOut, int(std::floor(p.x)), int(std::floor(p.y)), int(std::floor(p.z)));
            // Two voxels, 0.4 mm, on either side of both spheres are left unjudged, since facets
            // and interpolation blur the border there.
            if (r > 8.4 && r < 9.6)
            {
                EXPECT_TRUE(b) << r;
            }
            else if (r < 7.6 || r > 10.4)
            {
                EXPECT_FALSE(b) << r;
            }
        }
    }
}

TEST(UVWWarp, AssemblyPatternIsScaledOnACopy)
{
    const QString astrNone[6];
    auto poBox = std::make_shared<CAssemblyInstance>(ModellingTest::poAssemblyFromOBJ(ModellingTest::abBoxOBJ(4, 4, 1, astrNone)));
    // Moves the box by half its size in each direction, so the pattern has a placement of its own
    // besides its shape.
    poBox->SetPosition({2, 2, 0.5f}, 0);
    SWarpRun w(std::make_shared<CGeometryOperand>(poBox), TestSupport::poUVPlate(10, 10, 0, 4), 10);
    ASSERT_TRUE(w.bRun()) << strYLastError(true).toStdString();
    ASSERT_TRUE(w.poResult());
    EXPECT_GT(w.poResult()->lnAboveHalfDensityVoxels(), 0u);
    // Fitting the box to the UV square needs a scale; were it set on the caller's instance, it
    // would show here.
    EXPECT_EQ(poBox->vecShrinkageComp(), TY3Vector<float>(1, 1, 1));
    // The recipe must also still hold the very same instance, not a scaled replacement put in its
    // place.
    auto poStored = std::dynamic_pointer_cast<CAssemblyInstance>(w.o.oRecipe.poFindOperand("pattern")->m_apoItems[0]);
    EXPECT_EQ(poStored, poBox);
}

TEST(UVWWarp, Declarations)
{
    // The lower-case spelling has to find the shaper as well.
    const auto poShaper = IShaper::CFactory::poCreateByName("uvwwarp");
    ASSERT_TRUE(poShaper);
    EXPECT_EQ(poShaper->eType(), SHAPER_TYPE_FILTER);
    TShaperParameterList apoParameters = poShaper->aGetParameters(), apoReturns = poShaper->aGetReturns();
    // Comes before the allowed types of the first parameter are read below.
    poShaper->ApplyTypeRestrictions(apoParameters, apoReturns);
    QStringList astrNames;
    for (const auto& po : apoParameters)
        astrNames << po->strName;
    // Order counts as well as names; the indices 0 and 6 used below rest on it.
    EXPECT_EQ(astrNames.join(','),
              "opInput,asmMappingMesh,vecUVWRepeat,vecUVWOffset,opReference,asmSecondaryMesh,strRepeat");
    EXPECT_EQ(apoParameters[0]->astrAllowedTypes, (std::vector<QString>{"assembly", "density"}));
    EXPECT_EQ(apoParameters[6]->strDefault(), "none");
    ASSERT_EQ(apoReturns.size(), 1u);
    // Compared character by character, so any change of wording has to be made here too.
    EXPECT_EQ(poShaper->strDescription(),
              "Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV "
              "coordinates.\n`opInput` - can be a density field or an assembly. If `opInput` is an assembly, it "
              "will be automatically scaled to the correct size and voxelized.\n`asmMappingMesh` - assembly onto "
              "which `opInput` will be mapped. Must contain UV coordinates.\n`vecUVWRepeat` can be used to specify "
              "the number of repetitions along the U and V coordinates, and thickness along the surface normal.\n"
              "`vecUVWOffset` can be used to shift geoInput in the UV plane and/or towards or away from the surface "
              "of the mapping mesh.\n`opReference` - if provided, the bounding box of this operand will be used to "
              "determine the part of `opInput` mapped to the normalized UV space. This can be used in case "
              "`opInput` doesn't correspond directly to the entire normalized UV space.\n`asmSecondaryMesh` - "
              "optional secondary mesh with UV coordinates. If provided, `opInput` will be mapped between the "
              "primary and secondary meshes. Note that it is the density of the primary mesh that determines the "
              "quality of the resulting object.`strRepeat` - repeating mode when sampling the voxel field. "
              "Possible options are: none (or false), both (or true), u, v, and auto. When set to 'auto', the "
              "repeating mode for U and V is enabled if the respective vecUVWRepeat axis value is >= 1, otherwise "
              "disabled.");
}

TEST(UVWWarp, Refusals)
{
    // Each case breaks one thing in an otherwise valid call, so the message can be tied to a
    // single cause.
    struct SCase
    {
        const char* szName;
        bool bMeshWithoutUV;
        const char* szInput;
        const char* szReference;
        const char* szError;
    };
    for (const SCase& c :
         {SCase{"no UVs", true, "pattern", "", "UVWWarp: Missing or invalid value for parameter strMappingMesh."},
          SCase{"lattice", false, "lattice", "", "UVWWarp: opPattern is of an unsupported type (must be assembly or density)."},
          SCase{"no input", false, "ghost", "", "UVWWarp: Missing or invalid value for parameter opInput."},
          SCase{"unknown reference", false, "pattern", "ghost", "UVWWarp: Reference object ghost not found."},
          SCase{"text reference", false, "pattern", "text",
                "UVWWarp: Object text can't be used as UVW scaling reference."}})
    {
        auto poMesh = TestSupport::poUVPlate(10, 10, 0, 4);
        if (c.bMeshWithoutUV)
            poMesh->poAssembly()->apoSolids().front()->aTriangleUVs.clear();
        SWarpRun w(poDensityOperand(poSlab()), poMesh, 10);
        // Both unsuitable operands are stored in every case, and only the case that names one is
        // affected by it. Nothing is stored as 'ghost', which makes it the unknown name.
        w.o.Store("text", ObjectsTest::poValues({ObjectsTest::poText("x")}))
            .Store("lattice", std::make_shared<CGeometryOperand>(std::make_shared<CLatticeInstance>(
                                 ModellingTest::poLatticeOf({{{1, 1, 1}, {0, 0, 1}}}))))
            .Arg("opInput", c.szInput)
            .Arg("opReference", c.szReference);
        EXPECT_FALSE(w.bRun()) << c.szName;
        EXPECT_EQ(strYLastError(true), c.szError) << c.szName;
        // A refused call must leave no output behind, not even an empty one.
        EXPECT_FALSE(w.o.poOut(0)) << c.szName;
    }
}
