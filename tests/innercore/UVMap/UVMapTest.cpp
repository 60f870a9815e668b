/*
 * Checks UV maps in memory: how world points become pixel coordinates, what goes into a map's
 * hash, what a duplicate keeps, and how a map drives lattice radii. The tests start from a small
 * ramp map whose prepared slice is set by hand, so lookups work without calling Prepare first. The
 * hash tests alter a duplicate and compare it with the unchanged map. Together they pin one rule:
 * settings and source pixels that affect a lookup alter the hash, results of preparation do not.
 */
#include "UVMap/UVMap.h"
#include "UVMap/MapOperand.h"

#include "LatticeInstance/Lattice.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Kv;

namespace
{

// A prepared map over pixels 0..9 x 0..9 whose value rises with x, one pixel per unit.
std::shared_ptr<CUVMap> poRampMap()
{
    auto poSlice =
        std::make_shared<CDensityField::CZSlice>(TYIntegerRect<int>({0, 0}, {10, 10}), CVoxelSize(1.0f));
    // The product is truncated to 16 bits: x = 1 gives 6553, x = 5 gives 32767 and x = 9 gives
    // 58981, so the ramp stays below 65535.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            poSlice->ptRow(y)[x] = static_cast<unsigned short>(x * 6553.5);
    auto poMap = CUVMap::poFromSlice(poSlice);
    // The source slice doubles as the prepared one, and its rectangle becomes the effective
    // region; both are needed because the tests look values up without preparing the map.
    poMap->m_pxSlice = poSlice;
    poMap->m_rcEffectiveROI = poSlice->m_rc;
    return poMap;
}

} // namespace

TEST(UVMap, WorldToPixelWrapsWhereItRepeats)
{
    auto poMap = poRampMap();
    poMap->m_matWorldToPixel.Translate(TY3Vector<float>(2, 0, 0));
    // Without repeat the coordinate may leave the slice: -3 + 2 = -1 is returned unclamped. World
    // z plays no part here.
    EXPECT_EQ(poMap->vecWorldToUV({-3, 4, 7}), TY2Vector<float>(-1, 4));
    poMap->SetRepeat(true, false);
    // x = x0 - 1 wraps to x1 - 1.
    EXPECT_EQ(poMap->vecWorldToUV({-3, 4, 7}), TY2Vector<float>(9, 4));
    // Only U repeats, so 10 + 2 = 12 wraps by the width of 10 to 2, while V stays at -2. With the
    // flags swapped below, U stays at 12 and V becomes -2 + 10 = 8.
    EXPECT_EQ(poMap->vecWorldToUV({10, -2, 0}), TY2Vector<float>(2, -2));
    poMap->SetRepeat(false, true);
    EXPECT_EQ(poMap->vecWorldToUV({10, -2, 0}), TY2Vector<float>(12, 8));
}

TEST(UVMap, HashesAndCopies)
{
    auto poMap = poRampMap();
    EXPECT_EQ(poMap->eOperandType(), IOperand::OPERAND_TYPE_MAP);
    const QString strHash = poMap->strHash();
    EXPECT_EQ(strHash.size(), 40);
    auto poCopy = std::static_pointer_cast<CUVMap>(poMap->pxDuplicate());
    EXPECT_EQ(poCopy->strHash(), strHash);
    EXPECT_EQ(poCopy->oSlice(), poMap->oSlice());
    EXPECT_TRUE(poCopy->strContentHash().isEmpty());
    // Written to the field directly, without a setter, so the hash has to follow the current
    // values and not one remembered from before the duplication.
    poCopy->m_fRotation = 90;
    EXPECT_NE(poCopy->strHash(), strHash);
    // Each change is undone before the next one. Otherwise a leftover difference could hide a
    // property that the hash ignores, and the equality check further down could not hold.
    poCopy->m_fRotation = 0;
    poCopy->SetRepeat(true, false);
    EXPECT_NE(poCopy->strHash(), strHash);
    // What preparation computes takes no part; the background and the levels do, since
    // they change every lookup.
    poCopy->SetRepeat(false, false);
    poCopy->m_vecPixelsPerUnit = {3, 3};
    EXPECT_EQ(poCopy->strHash(), strHash);
    poCopy->m_usBackground = 5;
    EXPECT_NE(poCopy->strHash(), strHash);
    poCopy->m_usBackground = 0;
    poCopy->m_usLevelHigh = 60000;
    EXPECT_NE(poCopy->strHash(), strHash);
    // The 10 x 10 pixels at two bytes each take 200 bytes alone, so the estimate must also count
    // something beyond them.
    EXPECT_GT(poMap->lnApproxRAMUsage(), 200u);

    const CMapOperand oOperand(poMap);
    EXPECT_EQ(oOperand.eOperandType(), IOperand::OPERAND_TYPE_MAP);
    EXPECT_EQ(oOperand.m_apoItems.size(), 1u);
}

TEST(UVMap, LatticeRadiiFromMap)
{
    auto poMap = poRampMap();
    CLattice o;
    o.AddBeam({0, 5, 0}, 1, {5, 5, 0}, 1, true, true);
    // Pixel values scale between the two radii: x = 0 holds 0 and gives 1; x = 5 holds 32767, just
    // under half of 65535, and gives about 1 + 0.5 * (3 - 1) = 2.
    o.SetRadiusFromMap(poMap, 1, 3);
    EXPECT_NEAR(o.m_aNodes[0].fRadius, 1, 1e-3);
    EXPECT_NEAR(o.m_aNodes[1].fRadius, 2, 1e-3);
    // Beams hold their own copies of the end radii, which must be updated along with the nodes.
    EXPECT_EQ(o.m_aBeams[0].fStartRadius, o.m_aNodes[0].fRadius);
    EXPECT_EQ(o.m_aBeams[0].fEndRadius, o.m_aNodes[1].fRadius);
}

TEST(UVMap, EveryPropertyThatChangesALookupChangesTheHash)
{
    const std::pair<const char*, std::function<void(CUVMap&)>> aChanges[] = {
        {"size",
         [](CUVMap& o) {
             o.SetSize({0.5f, 1}, true, true);
         }},
        {"width percent",
         [](CUVMap& o) {
             o.SetSize({1, 1}, false, true);
         }},
        {"height percent",
         [](CUVMap& o) {
             o.SetSize({1, 1}, true, false);
         }},
        {"channel", [](CUVMap& o) { o.SetSourceChannel(CUVMap::CHANNEL_RED); }},
        {"blur", [](CUVMap& o) { o.SetBlurRadius(0.5f); }},
        {"left", [](CUVMap& o) { o.SetEdgeFeatherPerSide(1, 0, 0, 0); }},
        {"right", [](CUVMap& o) { o.SetEdgeFeatherPerSide(0, 1, 0, 0); }},
        {"top", [](CUVMap& o) { o.SetEdgeFeatherPerSide(0, 0, 1, 0); }},
        {"bottom", [](CUVMap& o) { o.SetEdgeFeatherPerSide(0, 0, 0, 1); }},
        {"object feather", [](CUVMap& o) { o.SetObjectFeather(1); }},
        {"rotation", [](CUVMap& o) { o.SetRotation(1); }},
        {"direction",
         [](CUVMap& o) {
             o.SetDirection({0, 1, 0});
         }},
        {"origin",
         [](CUVMap& o) {
             o.SetOrigin({0, 0, 1}, false);
         }},
        {"absolute origin",
         [](CUVMap& o) {
             o.SetOrigin({0, 0, 0}, true);
         }},
        {"up",
         [](CUVMap& o) {
             o.SetUpVector({1, 0, 0});
         }},
        {"offset", [](CUVMap& o) { o.SetOffset(0, 0.5f); }},
        {"repeat U", [](CUVMap& o) { o.SetRepeat(true, false); }},
        {"repeat V", [](CUVMap& o) { o.SetRepeat(false, true); }},
        {"invert", [](CUVMap& o) { o.SetInvert(true); }},
        {"mirror H", [](CUVMap& o) { o.SetMirror(true, false); }},
        {"mirror V", [](CUVMap& o) { o.SetMirror(false, true); }},
        {"fit",
         [](CUVMap& o) {
             o.ApplySize({3, 4});
         }},
        {"background", [](CUVMap& o) { o.SetBackgroundValue(0.25f); }},
        {"levels", [](CUVMap& o) { o.NormalizeLevels(0.5f); }},
    };
    auto poMap = poRampMap();
    const QString strHash = poMap->strHash();
    // Starts with the unchanged hash, so a change without effect fails just like two changes that
    // collide, such as a left and a right feather of 1.
    QStringList astrSeen{strHash};
    for (const auto& [psz, fnChange] : aChanges)
    {
        auto poCopy = std::static_pointer_cast<CUVMap>(poMap->pxDuplicate());
        // Checked before the change: it would fail if an earlier entry had altered the original
        // through data shared with its duplicate.
        EXPECT_EQ(poCopy->strHash(), strHash) << psz;
        fnChange(*poCopy);
        const QString strChanged = poCopy->strHash();
        EXPECT_FALSE(astrSeen.contains(strChanged)) << psz;
        astrSeen << strChanged;
        // Copies keep the hash of what they copy.
        EXPECT_EQ(CUVMap(*poCopy).strHash(), strChanged) << psz;
    }
    // Another source content gives another hash; preparation leaves it alone.
    auto poOther = poRampMap();
    poOther->m_pxSourceSlice->ptRow(0)[0] = 1;
    EXPECT_NE(poOther->strHash(), strHash);
    poMap->Prepare(CVoxelSize(1.0f), nullptr);
    EXPECT_EQ(poMap->strHash(), strHash);
}
