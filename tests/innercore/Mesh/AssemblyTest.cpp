/*
 * Builds small assemblies out of box solids and checks the results they derive from them: bounding
 * box, centre of mass, watertightness, alignment rotation, colour subsets and subdivided copies.
 * Several of these are cached or stored in the assembly, so the tests mix queries with AddSolid to
 * show when a stored result must be dropped. Copying, transforming and subdividing are checked
 * from both sides: the new assembly has the expected content and, where tested, the source is
 * unchanged. The last test covers the mapping between heuristic names and indices.
 */
#include "Mesh/Assembly.h"
#include "SolidTestSupport.h"

#include <gtest/gtest.h>

using namespace SolidTest;

namespace
{

// An axis-aligned box of six quads, which become twelve triangles; the UV and colour tests size
// their arrays by that twelve.
std::shared_ptr<Kv::CSolid> poBox(float fLoX, float fLoY, float fLoZ, float fHiX, float fHiY, float fHiZ)
{
    return poQuadSolid(aBoxVertices(fLoX, fLoY, fLoZ, fHiX, fHiY, fHiZ), aBoxQuads(), false);
}

// Compares without a tolerance, which works because the corners used here are small whole numbers
// that a float holds exactly.
void ExpectBox(const TYAxisAlignedBox<float>& o, TY3Vector<float> vecMin, TY3Vector<float> vecMax)
{
    EXPECT_EQ(o.vecMin, vecMin);
    EXPECT_EQ(o.vecMax, vecMax);
}

} // namespace

TEST(Assembly, BoxCacheFollowsTheSolids)
{
    Kv::CAssembly o;
    // Asked before any solid is there, so the first AddSolid must also replace this invalid
    // answer.
    EXPECT_FALSE(o.oBBox().bIsValid());
    o.AddSolid(poBox(0, 0, 0, 1, 1, 1));
    ExpectBox(o.oBBox(), {0, 0, 0}, {1, 1, 1});
    // A solid without vertices does not widen the box; the next solid empties the cache.
    o.AddSolid(std::make_shared<Kv::CSolid>(0, 0));
    ExpectBox(o.oBBox(), {0, 0, 0}, {1, 1, 1});
    o.AddSolid(poBox(2, -1, 0, 3, 0, 5));
    // Union of both boxes: y runs from min(0, -1) = -1 to max(1, 0) = 1. The box was queried just
    // before, so a stale cache would still give {1, 1, 1} as its upper corner.
    ExpectBox(o.oBBox(), {0, -1, 0}, {3, 1, 5});

    TY44Matrix<float> mat;
    mat.Translate({10, 0, 0});
    ExpectBox(o.oTransformedBBox(mat), {10, -1, 0}, {13, 1, 5});
    std::shared_ptr<Kv::CAssembly> poMoved = o.poTransformed(mat);
    ExpectBox(poMoved->oBBox(), {10, -1, 0}, {13, 1, 5});
    // The source stays in place, so poTransformed must not move the solids it shares or copies
    // from here.
    ExpectBox(o.oBBox(), {0, -1, 0}, {3, 1, 5});
}

TEST(Assembly, CenterOfMassWeighsByVolumeAndCancels)
{
    Kv::CAssembly o;
    // Without solids the total volume is zero; the origin is expected instead of a division by
    // zero.
    EXPECT_EQ(o.vecCenterOfMass(), TY3Vector<float>(0, 0, 0));
    auto poA = poBox(0, 0, 0, 1, 1, 1);
    auto poB = poBox(2, 0, 0, 4, 2, 2);
    poA->CalculateMassProperties();
    poB->CalculateMassProperties();
    o.AddSolid(poA);
    o.AddSolid(poB);
    // Volumes 1 and 8, centres (0.5, 0.5, 0.5) and (3, 1, 1).
    const TY3Vector<float> vec = o.vecCenterOfMass();
    // 24.5 / 9 is about 2.72; an unweighted mean of the two centres would give 1.75.
    EXPECT_NEAR(vec.x, (0.5 + 8 * 3) / 9, 1e-6);
    EXPECT_NEAR(vec.y, (0.5 + 8 * 1) / 9, 1e-6);

    Kv::CAssembly oCancel;
    auto poC = poBox(0, 0, 0, 1, 1, 1);
    auto poD = poBox(5, 0, 0, 6, 1, 1);
    // Set by hand so that the volumes sum to zero while the weighted x sum does not (0.5 - 5.5 =
    // -5). Dividing would give an infinite coordinate, so the origin is expected here too.
    poC->dVolume = 1;
    poD->dVolume = -1;
    poC->vecCenterOfMass = {0.5f, 0.5f, 0.5f};
    poD->vecCenterOfMass = {5.5f, 0.5f, 0.5f};
    oCancel.AddSolid(poC);
    oCancel.AddSolid(poD);
    EXPECT_EQ(oCancel.vecCenterOfMass(), TY3Vector<float>(0, 0, 0));
}

TEST(Assembly, WatertightAndFirstSolidAttributes)
{
    Kv::CAssembly o;
    // No solids means no open solid, so an empty assembly counts as watertight.
    EXPECT_TRUE(o.bWatertight());
    EXPECT_FALSE(o.bHasTriangleUVs());
    EXPECT_FALSE(o.bHasVertexColors());
    EXPECT_EQ(o.lnApproxRAMUsage(), 0u);
    auto poOpen = poBox(0, 0, 0, 1, 1, 1);
    poOpen->bWatertight = false;
    auto poUV = poBox(0, 0, 0, 1, 1, 1);
    // Six floats for each of the twelve triangles: a coordinate pair per corner.
    poUV->aTriangleUVs.assign(6 * 12, 0.5f);
    o.AddSolid(poOpen);
    o.AddSolid(poUV);
    EXPECT_FALSE(o.bWatertight());
    // Only the first solid answers.
    EXPECT_FALSE(o.bHasTriangleUVs());
    EXPECT_EQ(o.lnApproxRAMUsage(), uint64_t(poOpen->lnApproxRAMUsage() + poUV->lnApproxRAMUsage()));
}

TEST(Assembly, CopyKeepsCachesButNotIntentOrReadOnly)
{
    Kv::CAssembly o;
    o.AddSolid(poBox(0, 0, 0, 1, 1, 1));
    o.SetIntent("keep-out");
    o.SetReadOnly(true);
    o.SetImportedFromFile("part.stl");
    o.SetOpenMeshPolicy(Kv::CAssembly::eOpenMeshFuzzy);
    // Has to come after AddSolid, which forgets the stored rotation and resting state, as the end
    // of this test shows.
    o.SetAlignmentRotation(Kv::eAlignMaxZ, {90, 0, 0});
    o.SetRestingState(Kv::eAlignMaxZ, 2);
    // Called only to fill the box cache before the copy is made.
    o.oBBox();

    Kv::CAssembly oCopy(o);
    EXPECT_TRUE(oCopy.strIntent().isEmpty());
    EXPECT_FALSE(oCopy.bReadOnly());
    EXPECT_EQ(oCopy.strImportedFromFile(), "part.stl");
    EXPECT_EQ(oCopy.eOpenMeshPolicy(), Kv::CAssembly::eOpenMeshFuzzy);
    EXPECT_EQ(oCopy.iRestingState(Kv::eAlignMaxZ), 2);
    // The computed entry is not recomputed in the copy.
    EXPECT_EQ(oCopy.vecAlignmentRotation(Kv::eAlignMaxZ), TY3Vector<float>(90, 0, 0));
    ASSERT_EQ(oCopy.nSolidCount(), 1u);
    // The copy owns separate solids with equal vertices, so changing a solid in one assembly does
    // not reach the other.
    EXPECT_NE(oCopy.apoSolids()[0], o.apoSolids()[0]);
    EXPECT_EQ(oCopy.apoSolids()[0]->aVertices, o.apoSolids()[0]->aVertices);

    // New geometry forgets orientation and resting state.
    o.AddSolid(poBox(2, 0, 0, 3, 1, 1));
    EXPECT_FALSE(o.bAlignmentComputed(Kv::eAlignMaxZ));
    EXPECT_EQ(o.iRestingState(Kv::eAlignMaxZ), 0);
}

TEST(Assembly, AlignmentRotationIsComputedOnceWhenThereAreSolids)
{
    Kv::CAssembly oEmpty;
    EXPECT_EQ(oEmpty.vecAlignmentRotation(Kv::eAlignCenter), TY3Vector<float>(0, 0, 0));
    // An empty assembly answers zero without marking the entry as computed; otherwise that zero
    // would stand once solids arrive.
    EXPECT_FALSE(oEmpty.bAlignmentComputed(Kv::eAlignCenter));

    Kv::CAssembly o;
    o.AddSolid(poBox(0, 0, 0, 1, 1, 1));
    for (int i = 0; i < Kv::nAlignmentHeuristics; ++i)
    {
        const TY3Vector<float> v = o.vecAlignmentRotation(i);
        EXPECT_TRUE(o.bAlignmentComputed(i)) << i;
        // A cube on a face stays as it is under every heuristic that keeps a resting or low
        // orientation; the others may turn it (max-Z onto a corner).
        if (i != Kv::eAlignOverhangs && i != Kv::eAlignMaxZ && i != Kv::eAlignConcaveUpMaxZ)
        {
            EXPECT_EQ(v, TY3Vector<float>(0, 0, 0)) << i;
        }
        EXPECT_EQ(v.z, 0) << i;
    }
}

TEST(Assembly, SubsetByColorsSkipsSolidsWithoutPaletteAndKeepsOpenResults)
{
    auto poPlain = poBox(0, 0, 0, 1, 1, 1);
    auto poColored = poBox(2, 0, 0, 3, 1, 1);
    poColored->aTriangleColors = {"red", "blue"};
    poColored->aTriangleColorIndices.assign(12, 1);
    // Triangles 0 and 1 become red and the other ten stay blue, so the red subset is an open patch
    // of two triangles.
    poColored->aTriangleColorIndices[0] = poColored->aTriangleColorIndices[1] = 0;
    Kv::CAssembly o;
    o.SetOpenMeshPolicy(Kv::CAssembly::eOpenMeshClose);
    o.AddSolid(poPlain);
    o.AddSolid(poColored);

    // The palette says "red", so matching ignores case. The plain box has no palette and drops
    // out, which leaves one solid.
    std::shared_ptr<Kv::CAssembly> poRed = o.poSubsetByColors({"RED"});
    ASSERT_EQ(poRed->nSolidCount(), 1u);
    EXPECT_EQ(poRed->apoSolids()[0]->nTriangleCount(), 2u);
    EXPECT_FALSE(poRed->bWatertight());
    // The source asks for open meshes to be closed, but a subset that is open because of the
    // selection gets eOpenMeshKeep. The full selection below is still watertight and keeps the
    // source's policy.
    EXPECT_EQ(poRed->eOpenMeshPolicy(), Kv::CAssembly::eOpenMeshKeep);

    std::shared_ptr<Kv::CAssembly> poAll = o.poSubsetByColors({"red", "blue"});
    ASSERT_EQ(poAll->nSolidCount(), 1u);
    EXPECT_TRUE(poAll->bWatertight());
    EXPECT_EQ(poAll->eOpenMeshPolicy(), Kv::CAssembly::eOpenMeshClose);
    // A colour that matches nothing gives an empty assembly, not a null pointer.
    EXPECT_EQ(o.poSubsetByColors({"green"})->nSolidCount(), 0u);
}

TEST(Assembly, SubdividedCopiesEverySolid)
{
    Kv::CAssembly o;
    o.AddSolid(poQuadSolid(aBoxVertices(0, 0, 0, 1, 1, 1), aBoxQuads(), true));
    o.SetAlignmentRotation(Kv::eAlignMinZ, {0, 180, 0});
    std::shared_ptr<Kv::CAssembly> po = o.poSubdivided(true);
    ASSERT_EQ(po->nSolidCount(), 1u);
    // Catmull-Clark turns each of the six quads into four.
    EXPECT_EQ(po->apoSolids()[0]->nTriangleCount(), 48u);
    // The stored rotation is carried over to the subdivided copy, unlike after AddSolid.
    EXPECT_TRUE(po->bAlignmentComputed(Kv::eAlignMinZ));
    EXPECT_EQ(o.apoSolids()[0]->nTriangleCount(), 12u);
}

TEST(AlignmentHeuristic, NamesAndIndices)
{
    // The position in this table is the heuristic's index, so a new heuristic needs its name at
    // the matching place, or the loop below reads past the end.
    const char* aszNames[] = {"none", "center", "stability", "overhangs",    "planeOrMinZ",
                              "maxZ", "minZ",   "concaveUp", "concaveUpMaxZ"};
    for (int i = 0; i < Kv::nAlignmentHeuristics; ++i)
    {
        EXPECT_EQ(Kv::strAlignmentHeuristic(i), aszNames[i]);
        EXPECT_EQ(Kv::eAlignmentHeuristicFromString(QString(aszNames[i]).toUpper()), i);
    }
    EXPECT_EQ(Kv::eAlignmentHeuristicFromString("Stability"), Kv::eAlignStability);
    // An unknown name gives the same value as "none", so a caller cannot tell the two apart from
    // the result.
    EXPECT_EQ(Kv::eAlignmentHeuristicFromString("sideways"), Kv::eAlignNone);
    // Nine names make 0 to 8 the valid indices; 9 and -1 lie just outside and give an empty
    // string.
    EXPECT_TRUE(Kv::strAlignmentHeuristic(9).isEmpty());
    EXPECT_TRUE(Kv::strAlignmentHeuristic(-1).isEmpty());
}
