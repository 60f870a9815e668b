/*
 * Tests how a simulation result is turned into colours, per voxel and per triangle. For voxels,
 * the value at each voxel centre becomes an index in a colour field attached to a density
 * instance; for triangles, the value at each centroid picks one of 255 meshes, one per colour.
 * Both divide the solution's range into 255 intervals, but voxel index 0 means no value, so a
 * voxel holds its interval plus one while a mesh number is the interval itself. The solutions are
 * a solved slab with a known temperature, or a stub that fails on purpose. The display side is
 * watched through callbacks, global variables and the log.
 */
#include "Simulation/ResultDisplay.h"
#include "DensityField/DensityField.h"
#include "FrontendFixtures.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "Mesh/Assembly.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/Solid.h"
#include "Project/Project.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "Simulation/ColorLookupTable.h"
#include "Simulation/ResultDelegation.h"
#include "Simulation/SimulationNames.h"
#include "Simulation/SimulationSolution.h"
#include "SparseField/8BitColorField.h"
#include "support/ErrorRecorder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using namespace Kv;
using quenta::io::Field;

TEST(ResultDisplay, TriangleMidpoints)
{
    // Coordinates come as flat x, y, z triples and triangles as flat index triples. The mean of
    // (0, 0, 0), (3, 0, 0) and (0, 3, 0) is (1, 1, 0).
    const auto avec = Simulation::oGetTriangleMidpoints({0, 0, 0, 3, 0, 0, 0, 3, 0}, {0, 1, 2});
    ASSERT_EQ(avec.size(), 1u);
    EXPECT_EQ(avec[0], TY3Vector<float>(1, 1, 0));
    struct SCase
    {
        std::vector<float> af;
        std::vector<std::uint32_t> an;
        const char* szError;
    };
    // An empty index list is an error too, not an empty answer. The others are two indices where
    // three make a triangle, two coordinates where three make a vertex, and index 1 when only
    // vertex 0 exists.
    for (const SCase& o :
         {SCase{{0, 0, 0}, {}, "Error when computing triangle midpoints: malformed triangle vector"},
          SCase{{0, 0, 0}, {0, 0}, "Error when computing triangle midpoints: malformed triangle vector"},
          SCase{{0, 0}, {0, 0, 0}, "Error when computing triangle midpoints: malformed vertex vector"},
          SCase{
              {0, 0, 0}, {0, 0, 1}, "Error when computing triangle midpoints: invalid triangle encountered"}})
    {
        try
        {
            Simulation::oGetTriangleMidpoints(o.af, o.an);
            ADD_FAILURE() << o.szError;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), o.szError);
        }
    }
    // A NaN has no colour.
    EXPECT_EQ(Simulation::nColorIndex(0.0f, 1.0f, std::nanf("")), 0);
    // Values outside the range are clamped to its ends: -1 gets the first colour, 1, and 2 gets
    // the last, 255. Index 0 is never used for a number that is merely too small.
    EXPECT_EQ(Simulation::nColorIndex(0.0f, 1.0f, -1.0f), 1);
    EXPECT_EQ(Simulation::nColorIndex(0.0f, 1.0f, 2.0f), 255);
}

namespace
{
// A solid of one triangle per centre, each a small triangle whose centroid is the centre.
std::shared_ptr<CSolid> poTriangles(const std::vector<TY3Vector<float>>& avecCentres)
{
    auto poSolid = std::make_shared<CSolid>(0, 0);
    for (const TY3Vector<float>& c : avecCentres)
    {
        // Taken before the three vertices are added, so it is the index of the first of them: the
        // first triangle gets 0, 1, 2 and the second 3, 4, 5.
        const auto n = std::uint32_t(poSolid->nVertexCount());
        // The offsets add up to zero in x (-0.1 + 0.1 + 0) and in y (-0.1 - 0.1 + 0.2), which
        // keeps the centroid on the centre.
        for (const TY3Vector<float>& d : {TY3Vector<float>(-0.1f, -0.1f, 0), TY3Vector<float>(0.1f, -0.1f, 0),
                                          TY3Vector<float>(0, 0.2f, 0)})
            poSolid->aVertices.insert(poSolid->aVertices.end(), {c.x + d.x, c.y + d.y, c.z + d.z});
        poSolid->aTriangles.insert(poSolid->aTriangles.end(), {n, n + 1, n + 2});
    }
    return poSolid;
}

// Each entry is a mesh of its own. Filling the vector from a single shared pointer would make all
// entries the same mesh, and every triangle would show up in each of them.
std::vector<std::shared_ptr<CMeshIOData>> apoEmptyMeshes(std::size_t n)
{
    std::vector<std::shared_ptr<CMeshIOData>> apo;
    for (std::size_t i = 0; i < n; ++i)
        apo.push_back(std::make_shared<CMeshIOData>(0, 0));
    return apo;
}

// Turns an exception into its text so that it can be compared in one line. If nothing is thrown
// the fixed text comes back, which makes the comparison fail with a readable message.
template <class F> std::string strThrown(F&& fn)
{
    try
    {
        fn();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "nothing thrown";
}

// A slab solution (T = x / 2 on [0, 2] x [0, 1] x [0, 1], or T = 1 everywhere when both faces are
// held at 1).
std::shared_ptr<CSimulationSolution> poSlabSolution(const ScratchFolder& oFolder, bool bUniform = false)
{
    CSimulationModel oModel = FrontendFixtures::oThermalSlab(oFolder / "slab.stl", bUniform ? 1.0 : 0.0);
    // The model ends with this function, so the callers work with a solution that has to be usable
    // without it.
    return oModel.oSolve();
}

// The colour field's index at a voxel.
unsigned nIndexAt(const C8BitColorField& oColors, int x, int y, int z)
{
    return oColors.tGetValue(TY3IntVector<int>(x, y, z));
}
} // namespace

TEST(ResultDisplay, DivideByTagsAndTriangleValues)
{
    // Tags 0 and 254 over 255 meshes: three vertices and one triangle each, referring to the
    // target's own new vertices.
    auto apoMeshes = apoEmptyMeshes(255);
    // Mesh 254 already has a vertex, so its new ones start at index 1. Indices copied from the
    // solid, or counted from 0, would be wrong there and are caught.
    apoMeshes[254]->aVertices.emplace_back(TY3Vector<float>(9, 9, 9), 0u);
    const auto poSolid = poTriangles({{1, 1, 1}, {2, 2, 2}});
    Simulation::DivideByTags(poSolid, {0, 254}, apoMeshes);
    // The three numbers are the mesh, the index of its first new vertex and the triangle of the
    // solid that belongs there. Mesh 254 ends up with 1 + 3 = 4 vertices and a triangle over 1, 2
    // and 3.
    for (const auto& [nMesh, nFirst, nSolidTriangle] : {std::tuple{0u, 0u, 0u}, std::tuple{254u, 1u, 1u}})
    {
        const CMeshIOData& oMesh = *apoMeshes[nMesh];
        ASSERT_EQ(oMesh.aVertices.size(), nFirst + 3);
        ASSERT_EQ(oMesh.aTriangles.size(), 1u);
        const CMeshIOData::CTriangle& oTriangle = oMesh.aTriangles[0];
        EXPECT_EQ(oTriangle.nKey, 0u);
        EXPECT_EQ(oTriangle.anSlots[0], CMeshIOData::nDeletedTag);
        for (std::uint32_t j = 0; j < 3; ++j)
        {
            EXPECT_EQ(oTriangle.anVertices[j], nFirst + j);
            const CMeshIOData::CVertex& oVertex = oMesh.aVertices[nFirst + j];
            // The position is found through the solid's index list: for its second triangle, j = 0
            // reads entry 3, which is vertex 3.
            EXPECT_EQ(oVertex.vecPosition, poSolid->vecVertex(poSolid->aTriangles[3 * nSolidTriangle + j]));
            // The tag is the vertex's own index in the target mesh, not the colour number.
            EXPECT_EQ(oVertex.nTag, nFirst + j);
            EXPECT_EQ(oVertex.fSortKey, CMeshIOData::fNoSortKey);
        }
    }
    for (std::size_t i = 1; i < 254; ++i)
        EXPECT_TRUE(apoMeshes[i]->aTriangles.empty());

    // Failures, in the order they are checked; nothing is appended then.
    auto apoFresh = apoEmptyMeshes(255);
    struct SCase
    {
        std::shared_ptr<CSolid> poSolid;
        std::vector<std::uint64_t> anTags;
        const char* szError;
    };
    // The solid has two triangles, so a single tag does not fit it. In the last case the tag 255
    // is one past the last of the 255 meshes.
    for (const SCase& o :
         {SCase{nullptr, {0}, "Cannot divide solid into per-color triangles."},
          SCase{poSolid, {0}, "Incompatible tags when dividing solid into per-color submeshes."},
          SCase{poSolid,
                {0, 255},
                "Number of tags mismatching number of target meshes when dividing solid into per-color "
                "meshes."}})
        EXPECT_EQ(strThrown([&] { Simulation::DivideByTags(o.poSolid, o.anTags, apoFresh); }), o.szError);
    // In the last case the first tag, 0, is valid. Mesh 0 can only stay empty if all tags are
    // checked before the first triangle is appended.
    EXPECT_TRUE(apoFresh[0]->aVertices.empty());

    // One batch call per solid; its answer must have one value per triangle.
    std::size_t nCalls = 0;
    // The callback returns each midpoint's x, so the values must be the x of the two centres, in
    // triangle order.
    const auto afValues = Simulation::oEvaluateAtTriangles(poSolid,
                                                           [&](const std::vector<TY3Vector<float>>& avec)
                                                           {
                                                               ++nCalls;
                                                               std::vector<float> af;
                                                               for (const auto& v : avec)
                                                                   af.push_back(v.x);
                                                               return af;
                                                           });
    EXPECT_EQ(nCalls, 1u);
    ASSERT_EQ(afValues.size(), 2u);
    EXPECT_NEAR(afValues[0], 1.0f, 1e-6);
    EXPECT_NEAR(afValues[1], 2.0f, 1e-6);
    // Answers with one value whatever it is asked, which is too few for the two triangles of the
    // solid.
    const auto fnShort = [](const std::vector<TY3Vector<float>>&) { return std::vector<float>{1.0f}; };
    EXPECT_EQ(strThrown([&] { Simulation::oEvaluateAtTriangles(poSolid, fnShort); }),
              "Error while displaying simulation result: failed to evaluate solution at midpoints");
    EXPECT_EQ(strThrown([&] { Simulation::oEvaluateAtTriangles(nullptr, fnShort); }),
              "Error when evaluating solution at triangles of solid.");
}

TEST(ResultDisplay, ColorFieldOfALinearSolution)
{
    ScratchFolder oFolder;
    const auto poSolution = poSlabSolution(oFolder);
    ASSERT_TRUE(poSolution->bIsValid());
    // Asked from the library directly, to serve as the reference both for the returned range and
    // for the expected colour of each voxel.
    const auto oLibraryRange = poSolution->poSolution()->get_range(Field::TEMPERATURE, 0);

    // 20 voxels per unit: the slab is voxels [0, 40) x [0, 20) x [0, 20). Inside voxels reach one
    // voxel past it along x, where the solution has no grid; two voxels sit on either side of the
    // surface value.
    const CVoxelSize oSize(20.0f);
    // The window leaves a margin of four voxels around the slab, so voxels outside on every side
    // can be checked for index 0.
    auto poField = std::make_shared<CDensityField>(
        TYIntegerBox<int>(TY3IntVector<int>(-4, -4, -4), TY3IntVector<int>(44, 24, 24)), oSize);
    // Sets the background to 0, which counts as outside; the voxels set below are the only ones
    // inside.
    poField->Clear(0);
    // The extra column x = 40 has its centres at 40.5 / 20 = 2.025, just past the slab's end at 2.
    // Its 20 x 20 = 400 voxels are the ones counted in the log line below.
    for (int z = 0; z < 20; ++z)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 41; ++x)
                poField->bSetValue(TY3IntVector<int>(x, y, z), 40000);
    // A voxel counts as inside from 32768 on, so this one must stay without colour while its
    // neighbour at x = 6 gets one.
    poField->bSetValue(TY3IntVector<int>(5, 5, 5), 32767);
    poField->bSetValue(TY3IntVector<int>(6, 5, 5), 32768);
    poField->Simplify(nullptr, false);
    const auto poInstance = std::make_shared<CDensityInstance>(poField, nullptr);
    // An earlier colour field is attached first, to show that a new one takes its place. The
    // density field of the instance must stay the same object.
    auto poOld = std::make_shared<C8BitColorField>(poField->oDataWindow(), oSize);
    poInstance->m_poColorField = poOld;

    TestSupport::CLogCapture oLog;
    const auto oRange = poSolution->AttachColorField(Field::TEMPERATURE, 0, poInstance);
    ASSERT_TRUE(oRange.has_value());
    // Exact comparison is right here, because a float converts to double without loss.
    EXPECT_EQ(oRange->first, double(oLibraryRange.first));
    EXPECT_EQ(oRange->second, double(oLibraryRange.second));
    const std::shared_ptr<C8BitColorField> poColors = poInstance->m_poColorField;
    ASSERT_TRUE(poColors);
    EXPECT_NE(poColors, poOld);
    EXPECT_EQ(poInstance->poField(), poField);

    // The table has 255 colours and the palette 256 entries: entry 0, for voxels without a value,
    // is black, and entry k takes colour k - 1.
    const auto oTable = Simulation::make_rainbow_lookup_table(255);
    EXPECT_EQ(poColors->m_aucPalette[0][0] + poColors->m_aucPalette[0][1] + poColors->m_aucPalette[0][2], 0);
    for (std::size_t k = 1; k < 256; ++k)
    {
        EXPECT_EQ(poColors->m_aucPalette[k][0], oTable.colors[k - 1].r);
        EXPECT_EQ(poColors->m_aucPalette[k][1], oTable.colors[k - 1].g);
        EXPECT_EQ(poColors->m_aucPalette[k][2], oTable.colors[k - 1].b);
    }

    // Every inside voxel of the slab holds 1 + the interval of the analytic value x / 2 at its
    // centre; everything else, the voxel at 32767 and the column past the slab included, 0.
    std::size_t nMismatches = 0;
    for (int z = -4; z < 24; ++z)
        for (int y = -4; y < 24; ++y)
            for (int x = -4; x < 44; ++x)
            {
                const bool bInside =
                    x >= 0 && x < 40 && y >= 0 && y < 20 && z >= 0 && z < 20 && !(x == 5 && y == 5 && z == 5);
                // The value belongs to the middle of the voxel: x = 10 has its centre at 10.5 / 20
                // = 0.525, where the temperature is 0.2625.
                const float fCentre = (float(x) + 0.5f) / 20.0f;
                const unsigned nExpected =
                    bInside ? unsigned(Simulation::find_interval(oLibraryRange.first, oLibraryRange.second,
                                                                 255, fCentre / 2) +
                                       1)
                            : 0u;
                // The count goes up only when the indices differ, and only the first four
                // mismatches are printed. The total is checked after the loops, so none is lost.
                if (nIndexAt(*poColors, x, y, z) != nExpected && ++nMismatches < 5)
                    ADD_FAILURE() << x << " " << y << " " << z << ": " << nIndexAt(*poColors, x, y, z)
                                  << " != " << nExpected;
            }
    EXPECT_EQ(nMismatches, 0u);
    // The temperature depends on x alone, so the voxel right at the threshold must get the same
    // index as its neighbour in y.
    EXPECT_EQ(nIndexAt(*poColors, 6, 5, 5), nIndexAt(*poColors, 6, 6, 5));
    // The voxels past the slab are counted in one line, not logged one by one.
    EXPECT_EQ(oLog.aTexts("Simulation"),
              std::vector<std::string>{"400 voxels lie outside the simulation grid and 0 could not be "
                                       "evaluated; they show no value"});

    // A field without inside voxels: all 0, and still the range.
    auto poEmpty = std::make_shared<CDensityField>(poField->oDataWindow(), oSize);
    poEmpty->Clear(0);
    // The one voxel that is set lies just below the threshold, so the field holds a value other
    // than 0 and still has nothing inside.
    poEmpty->bSetValue(TY3IntVector<int>(3, 3, 3), 32767);
    poEmpty->Simplify(nullptr, false);
    const auto poEmptyInstance = std::make_shared<CDensityInstance>(poEmpty, nullptr);
    EXPECT_EQ(poSolution->AttachColorField(Field::TEMPERATURE, 0, poEmptyInstance), oRange);
    ASSERT_TRUE(poEmptyInstance->m_poColorField);
    EXPECT_EQ(nIndexAt(*poEmptyInstance->m_poColorField, 3, 3, 3), 0u);

    // A collapsed range (T = 1 everywhere): every inside voxel index 1.
    ScratchFolder oUniformFolder;
    // The second slab gets its own folder, since both are written under the name slab.stl.
    const auto poUniform = poSlabSolution(oUniformFolder, true);
    // The instance from above is used again, so its first colour field has to give way to the one
    // for the uniform solution.
    const auto oUniformRange = poUniform->AttachColorField(Field::TEMPERATURE, 0, poInstance);
    ASSERT_TRUE(oUniformRange.has_value());
    // With both ends equal, a value has no relative place in the range, and the first colour is
    // used for all inside voxels.
    EXPECT_EQ(float(oUniformRange->first), float(oUniformRange->second));
    for (const auto& v :
         {TY3IntVector<int>(0, 0, 0), TY3IntVector<int>(39, 19, 19), TY3IntVector<int>(20, 3, 7)})
        EXPECT_EQ(nIndexAt(*poInstance->m_poColorField, v.x, v.y, v.z), 1u);
    EXPECT_EQ(nIndexAt(*poInstance->m_poColorField, 5, 5, 5), 0u);
}

namespace
{
// A solution of another kind than the library's: no grid to ask, a range query that fails and an
// evaluator that fails for x < 0 and answers x elsewhere.
class CRangelessSolution : public quenta::io::AbsSolution<3>
{
public:
    // The two overloads with a third argument throw, since colouring voxels is expected to work
    // with the one that takes only field and component.
    quenta::io::PointEvaluator make_evaluator(Field, std::size_t, const std::string&) const override
    {
        throw std::runtime_error("unused");
    }
    quenta::io::PointEvaluator make_evaluator(Field, std::size_t, std::size_t) const override
    {
        throw std::runtime_error("unused");
    }
    // Making the evaluator succeeds and only single points fail, so the failures have to be
    // handled voxel by voxel.
    quenta::io::PointEvaluator make_evaluator(Field, std::size_t) const override
    {
        return [](std::array<double, 3> x)
        {
            // With ten voxels per unit, the voxel x = -1 has its centre at -0.05 and throws, while
            // x = 0 has its centre at 0.05 and gets a value.
            if (x[0] < 0)
                throw std::runtime_error("no value here");
            return float(x[0]);
        };
    }
    std::pair<float, float> get_range(Field, std::size_t, const std::string&) const override
    {
        throw std::runtime_error("no range");
    }
    std::pair<float, float> get_range(Field, std::size_t, std::size_t) const override
    {
        throw std::runtime_error("no range");
    }
    // The text thrown here is expected again as the first line in the log.
    std::pair<float, float> get_range(Field, std::size_t) const override
    {
        throw std::runtime_error("no range");
    }
    void make_postprocessing(const std::vector<quenta::io::PostprocessingEntity>&) const override {}
    void make_postprocessing() const override {}
    std::vector<double> compute_domain_integral(Field) const override { return {}; }
    std::size_t num_dofs() const override { return 0; }
    std::unique_ptr<quenta::io::AbsRigidBodyElement<3>> rigid_body_element(const std::string&) const override
    {
        return nullptr;
    }
    void to_file(const std::filesystem::path&) const override {}
};
} // namespace

// Without a range every inside voxel takes the lowest colour; voxels whose evaluation fails show
// no value and are counted in one log line, however many there are.
TEST(ResultDisplay, ColorFieldWithoutRangeOrValues)
{
    const CSimulationSolution oSolution(std::make_shared<CRangelessSolution>());
    // The window has 40 x 10 x 10 voxels, all of them inside. Half of them, 2000, have a negative
    // x and make up the count in the log.
    auto poField = std::make_shared<CDensityField>(
        TYIntegerBox<int>(TY3IntVector<int>(-20, 0, 0), TY3IntVector<int>(20, 10, 10)), CVoxelSize(10.0f));
    poField->Clear(0);
    for (int z = 0; z < 10; ++z)
        for (int y = 0; y < 10; ++y)
            for (int x = -20; x < 20; ++x)
                poField->bSetValue(TY3IntVector<int>(x, y, z), 60000);
    poField->Simplify(nullptr, false);
    const auto poInstance = std::make_shared<CDensityInstance>(poField, nullptr);
    TestSupport::CLogCapture oLog;
    const auto oRange = oSolution.AttachColorField(Field::TEMPERATURE, 0, poInstance);
    ASSERT_TRUE(oRange.has_value());
    // A range query that fails does not stop the colouring: the range is reported as 0 to 0, and
    // voxels with a value are still coloured.
    EXPECT_EQ(*oRange, std::make_pair(0.0, 0.0));
    ASSERT_TRUE(poInstance->m_poColorField);
    // An ASSERT ends the test at the first wrong voxel, so one mistake does not print thousands of
    // messages.
    for (int z = 0; z < 10; ++z)
        for (int y = 0; y < 10; ++y)
            for (int x = -20; x < 20; ++x)
                ASSERT_EQ(nIndexAt(*poInstance->m_poColorField, x, y, z), x < 0 ? 0u : 1u)
                    << x << " " << y << " " << z;
    // The order of the lines follows the work: first the failed range, last the summary. The stub
    // has no grid, so no voxel is counted as outside it.
    EXPECT_EQ(
        oLog.aTexts("Simulation"),
        (std::vector<std::string>{"no range", "Cannot evaluate invalid solution.",
                                  "0 voxels lie outside the simulation grid and 2000 could not be evaluated; "
                                  "they show no value"}));
}

TEST(ResultDisplay, ColorFieldRefusals)
{
    ScratchFolder oFolder;
    const auto poSolution = poSlabSolution(oFolder);
    const auto poField = std::make_shared<CDensityField>(
        TYIntegerBox<int>(TY3IntVector<int>(0, 0, 0), TY3IntVector<int>(4, 4, 4)), CVoxelSize(20.0f));
    const auto poWithField = std::make_shared<CDensityInstance>(poField, nullptr);
    const auto poWithout = std::make_shared<CDensityInstance>(nullptr, nullptr);
    const CSimulationSolution oInvalid;
    struct SCase
    {
        // A plain pointer is enough, as both solutions are local to the test and outlive the loop.
        const CSimulationSolution* poSolution;
        std::shared_ptr<CDensityInstance> poInstance;
        int iComponent;
        const char* szError;
    };
    // Each case breaks one thing: the solution, the instance, the density field in the instance,
    // and last the component, since temperature is a scalar and has no component 1.
    for (const SCase& o :
         {SCase{&oInvalid, poWithField, 0,
                "An internal error occured while displaying results. Solution is invalid."},
          SCase{poSolution.get(), nullptr, 0,
                "An internal error occured while displaying results. Density instance is invalid."},
          SCase{poSolution.get(), poWithout, 0,
                "An internal error occured while displaying results. Density field is invalid."},
          SCase{poSolution.get(), poWithField, 1, "An error occurred when evaluating the solution"}})
    {
        // A new recorder for each case, so the list compared below holds the error of that case
        // alone.
        TestSupport::CErrorRecorder oErrors;
        EXPECT_FALSE(
            o.poSolution->AttachColorField(Field::TEMPERATURE, o.iComponent, o.poInstance).has_value());
        EXPECT_EQ(oErrors.astrErrors, QStringList{o.szError});
        if (o.poInstance)
        {
            // A refused call must not leave a colour field behind, not even one that is only
            // partly filled.
            EXPECT_FALSE(o.poInstance->m_poColorField);
        }
    }
}

TEST(ResultDisplay, DisplayResultBecomesTheMainResult)
{
    ScratchFolder oFolder;
    const auto poSolution = poSlabSolution(oFolder);
    auto poField = std::make_shared<CDensityField>(
        TYIntegerBox<int>(TY3IntVector<int>(0, 0, 0), TY3IntVector<int>(40, 20, 20)), CVoxelSize(20.0f));
    poField->Clear(0);
    poField->bSetValue(TY3IntVector<int>(10, 10, 10), 50000);
    poField->Simplify(nullptr, false);
    const auto poInstance = std::make_shared<CDensityInstance>(poField, nullptr);
    // The project is shared by the whole process, so the main result shown here is cleared again
    // at the end of the test.
    CProject& oProject = CProject::oGlobal();
    TestSupport::CLogCapture oLog;
    poSolution->DisplayResult(Field::TEMPERATURE, 0, poInstance);
    ASSERT_TRUE(poInstance->m_poColorField);
    std::shared_ptr<CDensityInstance> poShown;
    {
        // The access object is given up at the end of this block, before the project is used
        // again; poShown keeps the displayed instance alive beyond it.
        const auto poAccess = oProject.poAccessMainResult();
        ASSERT_TRUE(poAccess->poMainResult() && !poAccess->poMainResult()->empty());
        // The cast gives null if the item is of another kind, which the check after the block
        // turns into a failure.
        poShown =
            std::dynamic_pointer_cast<CDensityInstance>(poAccess->poMainResult()->back()->m_apoItems.at(0));
    }
    ASSERT_TRUE(poShown);
    // The displayed instance shares both the density field and the colour field with the one
    // passed in; neither is copied.
    EXPECT_EQ(poShown->poField(), poField);
    EXPECT_EQ(poShown->m_poColorField, poInstance->m_poColorField);
    // A scalar has an empty component name, so the header is just the field's name and its unit.
    EXPECT_EQ(YEnvironment::oGlobal().poVariable("Project.ColorBar.Header", false)->strValue(),
              "Temperature [K]");
    // The missing colour bar is only logged; the result has already become the main result at this
    // point.
    EXPECT_EQ(oLog.aTexts("Simulation"),
              std::vector<std::string>{"Cannot display colorbar: ProjectDisplay.Colorbar not found"});
    oProject.ClearDensityMainResult(oProject.oRecipe().poWriteReturns(__FILE__, __LINE__));
}

TEST(ResultDisplay, ColorbarLabels)
{
    bool bShown = false;
    // The callback notes that it was called and returns true. With it in place, the log must stay
    // free of the message about a missing colour bar.
    UIDelegation::SetShowColorbar([&] { return bShown = true; });
    TestSupport::CLogCapture oLog;
    // Component 2 of the displacement is "z", so the header must read "Displacement z [mm]".
    UIDelegation::delegateUpdateColorbar(Field::DISPLACEMENT, 2, {0.0f, 1.0f});
    // The callback refers to the local bShown, so it must be removed before the test ends.
    UIDelegation::SetShowColorbar(nullptr);
    EXPECT_TRUE(bShown);
    EXPECT_TRUE(oLog.aTexts("Simulation").empty());
    const auto strValue = [](const char* sz)
    { return YEnvironment::oGlobal().poVariable(sz, false)->strValue().toStdString(); };
    const auto itName = Simulation::FieldDisplayNames.find(Field::DISPLACEMENT);
    ASSERT_NE(itName, Simulation::FieldDisplayNames.end());
    EXPECT_EQ(strValue("Project.ColorBar.Header"),
              itName->second + " " + Simulation::FieldComponentNames.at(Field::DISPLACEMENT).at(2) + " " +
                  Simulation::FieldUnits.at(Field::DISPLACEMENT));
    // The five labels split the range evenly, with T0 at the lower end: T1 is 0 + 1 / 4 = 0.25 and
    // T4 is the upper end, 1. Whole numbers appear without decimals.
    EXPECT_EQ((std::vector<std::string>{strValue("Project.ColorBar.T0"), strValue("Project.ColorBar.T1"),
                                        strValue("Project.ColorBar.T2"), strValue("Project.ColorBar.T3"),
                                        strValue("Project.ColorBar.T4")}),
              (std::vector<std::string>{"0", "0.25", "0.5", "0.75", "1"}));
}

TEST(ResultDisplay, TriangleDisplay)
{
    ScratchFolder oFolder;
    const auto poSolution = poSlabSolution(oFolder);
    const auto oRange = poSolution->poSolution()->get_range(Field::TEMPERATURE, 0);
    // Centroids at x = 0.3, 1.1 and 1.7 (T = 0.15, 0.55, 0.85), in two solids.
    auto poAssembly = std::make_shared<CAssembly>();
    // The triangles are spread over two solids to show that all solids of the assembly end up in
    // the same set of 255 meshes.
    poAssembly->AddSolid(poTriangles({{0.3f, 0.5f, 0.5f}, {1.1f, 0.4f, 0.2f}}));
    poAssembly->AddSolid(poTriangles({{1.7f, 0.6f, 0.8f}}));
    const auto poGeometry = std::make_shared<CAssemblyInstance>(poAssembly);

    std::vector<std::shared_ptr<CMeshIOData>> apoShown;
    // Stands in for the preview window and keeps the shared pointers, so the meshes can be
    // examined after the call.
    UIDelegation::SetPreviewColoredMesh(
        [&](const std::vector<std::shared_ptr<CMeshIOData>>& apo, const Simulation::ColorLookupTable& oTable)
        {
            apoShown = apo;
            EXPECT_EQ(oTable.colors.size(), 255u);
        });
    TestSupport::CLogCapture oLog;
    EXPECT_TRUE(poSolution->bDisplayResult(Field::TEMPERATURE, poGeometry));
    // The callback refers to locals of this test and must not outlive them. The last failure case
    // below also relies on its being gone.
    UIDelegation::SetPreviewColoredMesh(nullptr);
    ASSERT_EQ(apoShown.size(), 255u);
    // A total of three shows that no triangle is lost or added twice; the loop after it shows that
    // each one is in the right mesh.
    std::size_t nTriangles = 0;
    for (const auto& po : apoShown)
        nTriangles += po->aTriangles.size();
    EXPECT_EQ(nTriangles, 3u);
    for (const float fX : {0.3f, 1.1f, 1.7f})
    {
        // The mesh number is the interval itself, without the plus one used for voxels. The
        // centroid at x = 1.1 has T = 0.55, and its triangle belongs in the mesh of that interval.
        const auto nBin = Simulation::find_interval(oRange.first, oRange.second, 255, fX / 2);
        EXPECT_EQ(apoShown[nBin]->aTriangles.size(), 1u) << fX;
    }
    // The missing colour bar is logged here too, yet the call above still returns true, because
    // the meshes were shown.
    EXPECT_EQ(oLog.aTexts("Simulation"),
              std::vector<std::string>{"Cannot display colorbar: ProjectDisplay.Colorbar not found"});

    // Failures are logged and give false.
    const auto poEmptySolid = std::make_shared<CAssembly>();
    // The assembly has a solid, but one without triangles, so the call passes the checks on the
    // geometry and fails only when the midpoints are computed.
    poEmptySolid->AddSolid(std::make_shared<CSolid>(0, 0));
    const CSimulationSolution oInvalid;
    struct SCase
    {
        const CSimulationSolution* poSolution;
        std::shared_ptr<CGeometryInstance> poGeometry;
        const char* szLog;
    };
    for (const SCase& o :
         {SCase{&oInvalid, poGeometry, "Could not display simulation result: solution is invalid"},
          SCase{poSolution.get(), nullptr, "Internal error while displaying result, poGeometry is null."},
          SCase{poSolution.get(), std::make_shared<CDensityInstance>(nullptr, nullptr),
                "Error while displaying simulation result: poGeometry is not an assembly"},
          SCase{poSolution.get(), std::make_shared<CAssemblyInstance>(nullptr),
                "Error while displaying simulation result: could not access assembly"},
          SCase{poSolution.get(), std::make_shared<CAssemblyInstance>(poEmptySolid),
                "Error when computing triangle midpoints: malformed triangle vector"},
          // Without a window there is no project display to preview in.
          SCase{poSolution.get(), poGeometry, "Preview failed: cannot locate ProjectDisplay."}})
    {
        // Cleared for each case, so the comparison below proves that one failure gives exactly one
        // line.
        oLog.Clear();
        // This overload takes the component as well; the successful call above used the one
        // without it.
        EXPECT_FALSE(o.poSolution->bDisplayResult(Field::TEMPERATURE, 0, o.poGeometry));
        EXPECT_EQ(oLog.aTexts("Simulation"), std::vector<std::string>{o.szLog});
    }
}
