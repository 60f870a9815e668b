#include "DensityField/FieldAccessors.h"
#include "support/GridSeams.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Kv::CDensityField;
using Kv::CVoxelSize;

namespace
{
TYIntegerBox<int> oAccessorBox(int x0, int y0, int z0, int x1, int y1, int z1)
{
    return TYIntegerBox<int>({x0, y0, z0}, {x1, y1, z1});
}

// A field of every brick and grain kind, over a window that starts below zero: a constant
// brick, a fresh brick, a brick with constant grains, grains with blocks, and a simplified
// brick in which some grains collapsed.
std::unique_ptr<CDensityField> poMixedField()
{
    auto poField = std::make_unique<CDensityField>(oAccessorBox(-256, 0, 0, 512, 256, 256), CVoxelSize(1.0f));
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(*poField, 0), 0x9000);
    poField->SetBorderValue(77);
    std::mt19937 oRng(3);
    for (int i = 0; i < 20000; ++i)
    {
        const TY3IntVector<int> p(int(oRng() % 512), int(oRng() % 256), int(oRng() % 64));
        poField->bSetValue(p, static_cast<unsigned short>(oRng()));
    }
    // Whole grains of one value next to grains of many.
    for (int z = 100; z < 132; ++z)
        for (int y = 16; y < 48; ++y)
            for (int x = 200; x < 280; ++x)
                poField->bSetValue({x, y, z}, x < 232 ? 0xFFFF : static_cast<unsigned short>(x * y + z));
    return poField;
}

// Positions near brick and grain borders, inside and outside the window.
TY3IntVector<int> vecSomewhere(std::mt19937& oRng)
{
    auto c = [&](int nLow, int nHigh) { return nLow + int(oRng() % uint32_t(nHigh - nLow)); };
    switch (oRng() % 4)
    {
    case 0:
        return {c(-300, 560), c(-20, 280), c(-20, 280)};
    case 1:
        return {c(240, 272), c(10, 50), c(95, 135)};
    default:
        return {c(-256, 512), c(0, 256), c(0, 70)};
    }
}

// A row read through tFoldRow: its pieces one after the other, and whether each piece
// started where the one before ended.
// Per value, whether its piece was called constant; whether every constant piece held one
// value.
struct SFoldedRow
{
    std::vector<unsigned short> at;
    std::vector<bool> abConstant;
    bool bInOrder = true;
    bool bConstantsHoldOneValue = true;
};

SFoldedRow oFoldRow(CDensityField::CReadAccessor& oRead, const TY3IntVector<int>& p, int n)
{
    return oRead.tFoldRow(p, n, SFoldedRow{},
                          [&oRead](SFoldedRow o, int iOffset, const unsigned short* at, int nPiece)
                          {
                              o.bInOrder = o.bInOrder && iOffset == int(o.at.size()) && nPiece > 0;
                              const bool bConstant = oRead.bIsConstantPiece(at);
                              if (bConstant)
                                  for (int k = 0; k < nPiece; ++k)
                                      o.bConstantsHoldOneValue = o.bConstantsHoldOneValue && at[k] == at[0];
                              o.at.insert(o.at.end(), at, at + nPiece);
                              o.abConstant.insert(o.abConstant.end(), size_t(nPiece), bConstant);
                              return o;
                          });
}

// A box folded through tFoldSlab, checked piece by piece against tGetValue and against the
// constant pieces of tFoldRow over the same voxels; returns the number of voxels folded.
// Every voxel of the box in exactly one piece; grains one after the other, x fastest, then
// y, then z (a grain, or a brick-sized cell of the border, left is never come back to),
// front to back within a block; the part of a grain with a block that spans the grain's
// width and depth in one piece; pieces in the shapes the fold promises.
int64_t nCheckSlabFold(CDensityField& oField, const TYIntegerBox<int>& oBox)
{
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    // Each row of a piece, as its own piece.
    struct SPiece
    {
        TY3IntVector<int> p;
        std::vector<unsigned short> at;
        bool bConstant;
        const unsigned short* ptAt;
        int iFolded; // the piece it came in
    };
    CDensityField::CReadAccessor oRead(oField);
    bool bShapes = true;
    int iFolded = 0;
    const std::vector<SPiece> aPieces =
        oRead.tFoldSlab(oBox, std::vector<SPiece>{},
                        [&oRead, &bShapes, &iFolded](std::vector<SPiece> a, const TY3IntVector<int>& p,
                                                     const unsigned short* at, int nX, int nY, int nZ)
                        {
                            const bool bConstant = oRead.bIsConstantPiece(at);
                            // Rows of more than one: as wide as a grain, in one grain layer; layers of more
                            // than one: whole layers of a grain with a block, in that grain.
                            bShapes =
                                bShapes && nX > 0 && nY > 0 && nZ > 0 &&
                                (nY == 1 || (nX == 16 && nY <= 16 && (p.y & 15) + nY <= 16)) &&
                                (nZ == 1 || (nX == 16 && nY == 16 && !bConstant && (p.z & 15) + nZ <= 16));
                            for (int z = 0; z < nZ; ++z)
                                for (int y = 0; y < nY; ++y)
                                {
                                    const unsigned short* atRow = at + (z * nY + y) * nX;
                                    a.push_back({{p.x, p.y + y, p.z + z},
                                                 std::vector<unsigned short>(atRow, atRow + nX),
                                                 bConstant,
                                                 atRow,
                                                 iFolded});
                                }
                            ++iFolded;
                            return a;
                        });
    EXPECT_TRUE(bShapes);
    const TY3IntVector<int> vecSize = oBox.bIsEmpty() ? TY3IntVector<int>() : oBox.vecSize();
    std::vector<uint8_t> anSeen(size_t(vecSize.x) * vecSize.y * vecSize.z, 0);
    // The grain of a position (z, y, x), relative to the window.
    auto grain = [&](const TY3IntVector<int>& p)
    {
        return std::array<int64_t, 3>{(int64_t(p.z) - oWindow.vecMin.z) >> 4,
                                      (int64_t(p.y) - oWindow.vecMin.y) >> 4,
                                      (int64_t(p.x) - oWindow.vecMin.x) >> 4};
    };
    auto brick = [&](const TY3IntVector<int>& p)
    {
        return std::array<int64_t, 3>{(int64_t(p.z) - oWindow.vecMin.z) >> 8,
                                      (int64_t(p.y) - oWindow.vecMin.y) >> 8,
                                      (int64_t(p.x) - oWindow.vecMin.x) >> 8};
    };
    // Per grain with a block, the pieces it came in, and whether its part of the box spans
    // its width and depth.
    std::map<std::array<int64_t, 3>, std::set<int>> aoBlockPieces;
    auto bSpansWidthAndDepth = [&](const std::array<int64_t, 3>& g)
    {
        const int64_t x0 = oWindow.vecMin.x + g[2] * 16, y0 = oWindow.vecMin.y + g[1] * 16;
        return oBox.vecMin.x <= x0 && x0 + 16 <= oBox.vecMax.x && oBox.vecMin.y <= y0 &&
               y0 + 16 <= oBox.vecMax.y;
    };
    std::array<int64_t, 3> oGrainNow{};
    const unsigned short* ptLast = nullptr;
    CDensityField::CReadAccessor oRows(oField);
    int64_t nVoxels = 0;
    for (size_t i = 0; i < aPieces.size(); ++i)
    {
        const SPiece& o = aPieces[i];
        const int n = int(o.at.size());
        const std::string strAt =
            std::to_string(o.p.x) + " " + std::to_string(o.p.y) + " " + std::to_string(o.p.z);
        EXPECT_GT(n, 0) << strAt;
        const TY3IntVector<int> vecEnd(o.p.x + n - 1, o.p.y, o.p.z);
        if (o.bConstant)
        {
            EXPECT_EQ(brick(o.p), brick(vecEnd)) << "a piece crosses a brick at " << strAt;
        }
        else
        {
            EXPECT_EQ(grain(o.p), grain(vecEnd)) << "a piece crosses a grain at " << strAt;
        }
        EXPECT_LE(n, o.bConstant ? 256 : 16) << strAt;
        // Order: grains x fastest, then y, then z; a grain left is not come back to.
        const auto oGrain = grain(o.p);
        if (i > 0)
        {
            EXPECT_LE(oGrainNow, oGrain) << "back to an earlier grain at " << strAt;
        }
        if (!o.bConstant)
        {
            // Front to back within a block.
            if (ptLast && oGrain == oGrainNow)
            {
                EXPECT_GT(o.ptAt, ptLast) << "back within a grain at " << strAt;
            }
            ptLast = o.ptAt;
            aoBlockPieces[oGrain].insert(o.iFolded);
        }
        oGrainNow = oGrain;
        // The same voxels through tFoldRow: values, and constant pieces where it has them.
        const SFoldedRow oRow = oFoldRow(oRows, o.p, n);
        for (int k = 0; k < n; ++k)
        {
            const TY3IntVector<int> p(o.p.x + k, o.p.y, o.p.z);
            if (!oBox.bContains(p))
            {
                ADD_FAILURE() << "outside the box at " << p.x << " " << p.y << " " << p.z;
                return nVoxels;
            }
            uint8_t& nSeen =
                anSeen[(size_t(p.z - oBox.vecMin.z) * vecSize.y + (p.y - oBox.vecMin.y)) * vecSize.x +
                       (p.x - oBox.vecMin.x)];
            EXPECT_EQ(0, nSeen++) << "folded twice at " << p.x << " " << p.y << " " << p.z;
            EXPECT_EQ(oField.tGetValue(p), o.at[size_t(k)]) << p.x << " " << p.y << " " << p.z;
            EXPECT_EQ(bool(oRow.abConstant[size_t(k)]), o.bConstant) << p.x << " " << p.y << " " << p.z;
            if (o.bConstant)
            {
                EXPECT_EQ(o.at[0], o.at[size_t(k)]) << strAt;
            }
        }
        nVoxels += n;
        if (::testing::Test::HasFailure())
            return nVoxels;
    }
    for (const auto& [oGrain, aiPieces] : aoBlockPieces)
        if (bSpansWidthAndDepth(oGrain))
        {
            EXPECT_EQ(1u, aiPieces.size())
                << "a grain's part as wide and deep as the grain in " << aiPieces.size()
                << " pieces at grain " << oGrain[2] << " " << oGrain[1] << " " << oGrain[0];
        }
    EXPECT_EQ(int64_t(anSeen.size()), nVoxels) << "voxels left out";
    return nVoxels;
}
} // namespace

// Single reads, rows, folded rows and slabs through the accessor read what tGetValue
// reads, on every brick and grain kind, across grain, brick and window borders, before and
// after Simplify (which collapses the grains the accessor may remember).
TEST(FieldAccessors, ReadsAgreeWithGetValue)
{
    auto poField = poMixedField();
    for (int iRound = 0; iRound < 2; ++iRound)
    {
        CDensityField::CReadAccessor oRead(*poField);
        std::mt19937 oRng(11 + iRound);
        for (int i = 0; i < 200000; ++i)
        {
            // Runs of neighbours, as loops read, between jumps.
            TY3IntVector<int> p = vecSomewhere(oRng);
            for (int k = 0; k < 8; ++k, ++p.x)
                ASSERT_EQ(poField->tGetValue(p), oRead.tGetValue(p)) << p.x << " " << p.y << " " << p.z;
        }
        std::vector<unsigned short> atRow(1200), atSlab(300 * 7);
        for (int i = 0; i < 3000; ++i)
        {
            const TY3IntVector<int> p = vecSomewhere(oRng);
            const int n = 1 + int(oRng() % 1100);
            oRead.GetRow(p, n, atRow.data());
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(poField->tGetValue({p.x + k, p.y, p.z}), atRow[k])
                    << p.x + k << " " << p.y << " " << p.z;
            // The same row folded, and the next one (which folds ahead).
            for (int y = p.y; y < p.y + 2; ++y)
            {
                const SFoldedRow oFolded = oFoldRow(oRead, {p.x, y, p.z}, n);
                ASSERT_TRUE(oFolded.bInOrder);
                ASSERT_TRUE(oFolded.bConstantsHoldOneValue);
                ASSERT_EQ(size_t(n), oFolded.at.size());
                for (int k = 0; k < n; ++k)
                    ASSERT_EQ(poField->tGetValue({p.x + k, y, p.z}), oFolded.at[k])
                        << p.x + k << " " << y << " " << p.z;
            }
            oRead.GetSlab(p, 300, 7, atSlab.data());
            for (int y = 0; y < 7; ++y)
                for (int k = 0; k < 300; ++k)
                    ASSERT_EQ(poField->tGetValue({p.x + k, p.y + y, p.z}), atSlab[y * 300 + k]);
        }
        EXPECT_TRUE(oFoldRow(oRead, {0, 0, 0}, 0).at.empty());
        poField->Simplify(nullptr, false);
    }
}

// Single reads at random jumps (each in another grain, as reads out of cache go), at the
// window's edges on both sides and at the ends of the int range: tGetValue and the
// accessor's read give the stored value that the plain read without stamps finds (the
// border value outside the window), on every brick and grain kind, before and after
// Simplify.
TEST(FieldAccessors, SingleReadsGiveTheStoredValue)
{
    auto poField = poMixedField();
    std::vector<TY3IntVector<int>> avecEdges;
    const int anX[] = {INT32_MIN, -257, -256, -255, -1, 0, 255, 256, 511, 512, INT32_MAX};
    const int anYZ[] = {INT32_MIN, -1, 0, 15, 16, 255, 256, INT32_MAX};
    for (int x : anX)
        for (int y : anYZ)
            for (int z : anYZ)
                avecEdges.emplace_back(x, y, z);
    for (int iRound = 0; iRound < 2; ++iRound)
    {
        CDensityField::CReadAccessor oRead(*poField);
        for (const TY3IntVector<int>& p : avecEdges)
        {
            ASSERT_EQ(poField->tGetValueUnsafe(p), poField->tGetValue(p)) << p.x << " " << p.y << " " << p.z;
            ASSERT_EQ(poField->tGetValueUnsafe(p), oRead.tGetValue(p)) << p.x << " " << p.y << " " << p.z;
        }
        std::mt19937 oRng(5 + iRound);
        for (int i = 0; i < 300000; ++i)
        {
            const TY3IntVector<int> p = vecSomewhere(oRng);
            ASSERT_EQ(poField->tGetValueUnsafe(p), poField->tGetValue(p)) << p.x << " " << p.y << " " << p.z;
            ASSERT_EQ(poField->tGetValueUnsafe(p), oRead.tGetValue(p)) << p.x << " " << p.y << " " << p.z;
        }
        poField->Simplify(nullptr, false);
    }
}

// Folded rows call constant exactly the pieces without a block: the border, a constant
// brick, constant grains (fresh ones, and grains of one value once Simplify collapsed
// them); never a grain with a block, even when all its values are equal.
TEST(FieldAccessors, FoldedPiecesAreConstantWhereNoBlockHoldsThem)
{
    struct SCase
    {
        const char* pszWhere;
        TY3IntVector<int> p;
        int n;
        bool bSimplified;
        bool bConstant; // all of the row's pieces, or none
    };
    const SCase aCases[] = {
        {"border before the window", {-300, 5, 5}, 44, false, true},
        {"border beside the window", {-20, -5, 5}, 200, false, true},
        {"constant brick", {-256, 5, 5}, 256, false, true},
        {"fresh grains", {0, 100, 200}, 300, false, true},
        {"grains of one value, blocks kept", {208, 20, 120}, 16, false, false},
        {"grains of one value, collapsed", {208, 20, 120}, 16, true, true},
        {"grains of many values", {224, 20, 120}, 48, true, false},
    };
    for (const SCase& c : aCases)
    {
        auto poField = poMixedField();
        if (c.bSimplified)
            poField->Simplify(nullptr, false);
        CDensityField::CReadAccessor oRead(*poField);
        const SFoldedRow o = oFoldRow(oRead, c.p, c.n);
        ASSERT_EQ(size_t(c.n), o.at.size()) << c.pszWhere;
        EXPECT_TRUE(o.bConstantsHoldOneValue) << c.pszWhere;
        for (int k = 0; k < c.n; ++k)
        {
            ASSERT_EQ(c.bConstant, bool(o.abConstant[size_t(k)])) << c.pszWhere << " at " << k;
            ASSERT_EQ(poField->tGetValue({c.p.x + k, c.p.y, c.p.z}), o.at[size_t(k)]) << c.pszWhere;
        }
    }
}

// A box folded grain by grain (tFoldSlab) gives every voxel of it once, with the value
// tGetValue reads, in the order and shapes it promises, on every brick and grain kind and
// on the border, for boxes that start and end inside grains, hold whole grains, reach out
// of the window or lie wholly outside it, before and after Simplify.
TEST(FieldAccessors, SlabFoldGivesEveryVoxelOnceInStoredOrder)
{
    struct SCase
    {
        const char* pszWhat;
        TYIntegerBox<int> oBox;
    };
    const SCase aCases[] = {
        {"out of the window on every side, across all bricks", oAccessorBox(-300, -5, -3, 530, 40, 20)},
        {"grains of one value and of many, odd ends", oAccessorBox(205, 17, 99, 283, 47, 133)},
        {"grains with blocks, whole and cut in z, across bricks", oAccessorBox(-8, 0, 8, 264, 32, 40)},
        {"fresh grains, whole", oAccessorBox(0, 96, 192, 64, 128, 256)},
        {"a brick corner, out past the window's end", oAccessorBox(250, 250, 250, 262, 262, 262)},
        {"the constant brick, whole rows", oAccessorBox(-256, 7, 9, 0, 30, 12)},
        {"one voxel", oAccessorBox(3, 5, 7, 4, 6, 8)},
        {"wholly outside, after", oAccessorBox(600, 0, 0, 620, 10, 10)},
        {"wholly outside, far before", oAccessorBox(-2000000000, -1000, -1000, -1999999000, -995, -999)},
        {"empty", oAccessorBox(5, 5, 5, 5, 10, 10)},
    };
    auto poField = poMixedField();
    for (int iRound = 0; iRound < 2; ++iRound)
    {
        for (const SCase& c : aCases)
        {
            SCOPED_TRACE(std::string(c.pszWhat) + (iRound ? ", simplified" : ""));
            const int64_t nExpected =
                c.oBox.bIsEmpty() ? 0 : int64_t(c.oBox.vecSize().x) * c.oBox.vecSize().y * c.oBox.vecSize().z;
            ASSERT_EQ(nExpected, nCheckSlabFold(*poField, c.oBox));
        }
        poField->Simplify(nullptr, false);
    }
}

// Threads that fold slabs of one field at once, each with its own accessor, add up to what
// tGetValue reads voxel by voxel.
TEST(FieldAccessors, SlabsFoldedOnSeveralThreadsAddUp)
{
    auto poField = poMixedField();
    const TYIntegerBox<int> oBox = oAccessorBox(-20, 0, 0, 300, 64, 256);
    // A sum that notices a value in the wrong place.
    auto nTerm = [](const TY3IntVector<int>& p, unsigned short t)
    { return uint64_t(t) * uint64_t(1 + (p.x + 1000) * 7 + p.y * 389 + p.z * 65521); };
    uint64_t nExpected = 0;
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
            for (int x = oBox.vecMin.x; x < oBox.vecMax.x; ++x)
                nExpected += nTerm({x, y, z}, poField->tGetValue({x, y, z}));
    const int aiZ[] = {0, 37, 100, 181, 256};
    std::vector<uint64_t> anSums(4, 0);
    std::vector<std::thread> aThreads;
    for (int t = 0; t < 4; ++t)
        aThreads.emplace_back(
            [&, t]
            {
                CDensityField::CReadAccessor oRead(*poField);
                TYIntegerBox<int> oSlab = oBox;
                oSlab.vecMin.z = aiZ[t];
                oSlab.vecMax.z = aiZ[t + 1];
                anSums[size_t(t)] = oRead.tFoldSlab(
                    oSlab, uint64_t(0),
                    [&nTerm](uint64_t n, const TY3IntVector<int>& p, const unsigned short* at, int nX, int nY,
                             int nZ)
                    {
                        for (int z = 0; z < nZ; ++z)
                            for (int y = 0; y < nY; ++y)
                                for (int k = 0; k < nX; ++k)
                                    n += nTerm({p.x + k, p.y + y, p.z + z}, at[(z * nY + y) * nX + k]);
                        return n;
                    });
            });
    for (std::thread& o : aThreads)
        o.join();
    EXPECT_EQ(nExpected, anSums[0] + anSums[1] + anSums[2] + anSums[3]);
}

// Rows read one after the other (the row form then copies the rest of each grain layer at
// once) still read what tGetValue reads when the field changes between two rows: a voxel
// written, a row written through a write accessor that still holds the brick, a Simplify
// that collapses grains, a brick made constant.
TEST(FieldAccessors, RowAfterRowSeesChangesBetweenRows)
{
    using FChange = void (*)(CDensityField&, CDensityField::CWriteAccessor&, int y);
    const FChange afnChanges[] = {
        [](CDensityField& o, CDensityField::CWriteAccessor&, int y) {
            o.bSetValue({250, y + 2, 110}, 4321);
        },
        [](CDensityField&, CDensityField::CWriteAccessor& oWrite, int y)
        {
            std::vector<unsigned short> at(40, 999);
            oWrite.bSetRow({230, y + 1, 110}, 40, at.data());
        },
        [](CDensityField& o, CDensityField::CWriteAccessor&, int) { o.Simplify(nullptr, false); },
        [](CDensityField& o, CDensityField::CWriteAccessor&, int)
        { GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(o, 1), 5); },
    };
    for (size_t iChange = 0; iChange < std::size(afnChanges); ++iChange)
    {
        const FChange fnChange = afnChanges[iChange];
        auto poField = poMixedField();
        CDensityField::CReadAccessor oRead(*poField);
        CDensityField::CWriteAccessor oWrite(*poField);
        CDensityField::CReadAccessor oFold(*poField);
        std::vector<unsigned short> atRow(330);
        for (int y = 16; y < 48; ++y)
        {
            if (y == 21 || y == 35)
                fnChange(*poField, oWrite, y);
            oRead.GetRow({-20, y, 110}, 330, atRow.data());
            const SFoldedRow oFolded = oFoldRow(oFold, {-20, y, 110}, 330);
            ASSERT_EQ(330u, oFolded.at.size());
            for (int k = 0; k < 330; ++k)
            {
                ASSERT_EQ(poField->tGetValue({k - 20, y, 110}), atRow[k])
                    << "change " << iChange << " at " << k - 20 << " " << y;
                ASSERT_EQ(atRow[k], oFolded.at[k]) << "change " << iChange << " at " << k - 20 << " " << y;
            }
        }
    }
}

// The same writes through the write accessor (single voxels, rows and slabs) and through
// bSetValue leave the same values and take the same grain blocks: the write rule is one.
// Writes repeat constants (nothing to allocate), start fresh bricks and grains, and leave
// the window.
TEST(FieldAccessors, WritesMatchSetValue)
{
    const TYIntegerBox<int> oWindow = oAccessorBox(-256, 0, 0, 512, 256, 256);
    CDensityField oExpected(oWindow, CVoxelSize(1.0f)), oField(oWindow, CVoxelSize(1.0f));
    for (CDensityField* po : {&oExpected, &oField})
    {
        GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(*po, 0), 0x9000);
        GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(*po, 1), 5);
    }
    std::mt19937 oRng(5);
    {
        CDensityField::CWriteAccessor oWrite(oField);
        std::vector<unsigned short> at(700);
        for (int i = 0; i < 40000; ++i)
        {
            TY3IntVector<int> p = vecSomewhere(oRng);
            // Values that repeat a brick's or grain's constant, and others.
            auto tValue = [&]() -> unsigned short
            {
                const uint32_t r = oRng() % 8;
                return r == 0 ? 0x9000 : r == 1 ? 5 : r == 2 ? 0 : static_cast<unsigned short>(oRng());
            };
            switch (oRng() % 3)
            {
            case 0:
                for (int k = 0; k < 5; ++k, ++p.x)
                {
                    const unsigned short t = tValue();
                    ASSERT_EQ(oExpected.bSetValue(p, t), oWrite.bSetValue(p, t));
                }
                break;
            case 1:
            {
                const int n = 1 + int(oRng() % 700);
                const bool bUniform = oRng() % 2 == 0;
                const unsigned short tUniform = tValue();
                bool bAllInside = true;
                for (int k = 0; k < n; ++k)
                {
                    at[k] = bUniform ? tUniform : tValue();
                    bAllInside = oExpected.bSetValue({p.x + k, p.y, p.z}, at[k]) && bAllInside;
                }
                ASSERT_EQ(bAllInside, oWrite.bSetRow(p, n, at.data()));
                break;
            }
            default:
            {
                const unsigned short t = tValue();
                bool bAllInside = true;
                for (int y = 0; y < 3; ++y)
                    for (int k = 0; k < 40; ++k)
                    {
                        at[y * 40 + k] = t;
                        bAllInside = oExpected.bSetValue({p.x + k, p.y + y, p.z}, t) && bAllInside;
                    }
                ASSERT_EQ(bAllInside, oWrite.bSetSlab(p, 40, 3, at.data()));
            }
            }
            // Now and then the held brick is given back in the middle of things.
            if (i % 1000 == 999)
                oWrite.Release();
        }
    }
    EXPECT_EQ(oExpected.poAllocator()->nUsedBlocks(), oField.poAllocator()->nUsedBlocks());
    for (uint32_t b = 0; b < oField.nBricks(); ++b)
    {
        EXPECT_EQ(oExpected.oBrick(b).bHasGrains(), oField.oBrick(b).bHasGrains());
        EXPECT_EQ(oExpected.oBrick(b).bChanged(), oField.oBrick(b).bChanged());
    }
    CDensityField::CReadAccessor oExpectedRead(oExpected), oRead(oField);
    std::vector<unsigned short> atExpected(768), atRow(768);
    for (int z = 0; z < 256; ++z)
        for (int y = 0; y < 256; ++y)
        {
            oExpectedRead.GetRow({-256, y, z}, 768, atExpected.data());
            oRead.GetRow({-256, y, z}, 768, atRow.data());
            ASSERT_EQ(atExpected, atRow) << y << " " << z;
        }
    EXPECT_EQ(oExpected.strContentHash(), oField.strContentHash());
}

// A thread reads its own writes through a read accessor while its write accessor holds the
// brick, and the writes are final once the accessor lets go.
TEST(FieldAccessors, OwnWritesAreReadWhileTheBrickIsHeld)
{
    CDensityField oField(oAccessorBox(0, 0, 0, 256, 256, 256), CVoxelSize(1.0f));
    oField.Clear(0);
    CDensityField::CReadAccessor oRead(oField);
    EXPECT_EQ(0, oRead.tGetValue({3, 4, 5}));
    {
        CDensityField::CWriteAccessor oWrite(oField);
        ASSERT_TRUE(oWrite.bSetValue({3, 4, 5}, 4242));
        ASSERT_TRUE(oWrite.bSetValue({4, 4, 5}, 4343));
        EXPECT_EQ(4242, oRead.tGetValue({3, 4, 5}));
        EXPECT_EQ(4343, oField.tGetValue({4, 4, 5}));
        unsigned short at[3];
        oRead.GetRow({2, 4, 5}, 3, at);
        EXPECT_EQ(0, at[0]);
        EXPECT_EQ(4242, at[1]);
        EXPECT_EQ(4343, at[2]);
        EXPECT_EQ((std::vector<unsigned short>{0, 4242, 4343}), oFoldRow(oRead, {2, 4, 5}, 3).at);
        EXPECT_EQ((std::vector<unsigned short>{0, 4242, 4343}),
                  oRead.tFoldSlab(oAccessorBox(2, 4, 5, 5, 5, 6), std::vector<unsigned short>{},
                                  [](std::vector<unsigned short> a, const TY3IntVector<int>&,
                                     const unsigned short* at, int nX, int nY, int nZ)
                                  {
                                      a.insert(a.end(), at, at + nX * nY * nZ);
                                      return a;
                                  }));
    }
    // Another thread now gets the brick.
    std::thread([&] { EXPECT_EQ(4242, CDensityField::CReadAccessor(oField).tGetValue({3, 4, 5})); }).join();
}

namespace
{
constexpr unsigned short tAccessorLow = 0x2F3A;
constexpr unsigned short tAccessorHigh = 65535 - tAccessorLow;

// Rounds of writes (bSetValue and write accessors, singles and rows), field booleans,
// Simplify and Clear on a field of two bricks whose voxels only ever hold tAccessorLow or tAccessorHigh.
// The writers of a round each own an x residue, so the outcome does not depend on their
// order.
void ChangeTwoValuedFieldThroughAccessors(CDensityField& oField)
{
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    const Kv::EBooleanOp aeOps[] = {Kv::BOOLEAN_UNION, Kv::BOOLEAN_INTERSECTION, Kv::BOOLEAN_DIFFERENCE};
    constexpr int nWriters = 3;
    auto vecNear = [](std::mt19937& oRng)
    { return TY3IntVector<int>(192 + int(oRng() % 128), int(oRng() % 64), int(oRng() % 64)); };
    for (int r = 0; r < 9; ++r)
    {
        std::vector<std::thread> aWriters;
        for (int t = 0; t < nWriters; ++t)
            aWriters.emplace_back(
                [&oField, &vecNear, r, t]()
                {
                    std::mt19937 oRng(1000 * r + t);
                    CDensityField::CWriteAccessor oWrite(oField);
                    for (int i = 0; i < 1500; ++i)
                    {
                        TY3IntVector<int> p = vecNear(oRng);
                        p.x -= (p.x % nWriters) - t;
                        const unsigned short tValue = (oRng() & 1) ? tAccessorHigh : tAccessorLow;
                        if (t == 0)
                            oField.bSetValue(p, tValue);
                        else if (i % 50 == 0)
                        {
                            // A strided row can only be written voxel by voxel; this
                            // writer's row is its own y line at z 200 + t.
                            unsigned short at[64];
                            std::fill_n(at, 64, tValue);
                            oWrite.bSetRow({200, 64 + (i / 50) % 64, 200 + t}, 64, at);
                        }
                        else
                            oWrite.bSetValue(p, tValue);
                    }
                });
        for (std::thread& oWriter : aWriters)
            oWriter.join();
        if (r % 3 == 1)
        {
            oField.Simplify(nullptr, false);
            continue;
        }
        auto poOperand = std::make_shared<CDensityField>(oWindow, CVoxelSize(1.0f));
        poOperand->Clear(tAccessorLow);
        std::mt19937 oRng(77 + r);
        for (int i = 0; i < 300; ++i)
            poOperand->bSetValue(vecNear(oRng), tAccessorHigh);
        if (r % 2 == 0)
            GridSeams::SDensity::SetToConstantValue(
                GridSeams::SDensity::oBrick(*poOperand, uint32_t(r / 2) % 2),
                r % 4 == 0 ? tAccessorHigh : tAccessorLow);
        ASSERT_TRUE(oField.bBooleanOperation(poOperand, aeOps[r % 3], false));
        if (r == 5)
            oField.Clear(tAccessorLow);
    }
}
} // namespace

// Readers through accessors (single voxels, rows, folded rows and folded boxes) while writers, booleans,
// Simplify and Clear change the same bricks only ever see values some voxel held, and the end state is that
// of the same changes made without readers. Run under ThreadSanitizer as well.
TEST(FieldAccessors, ConcurrentReadersSeeOnlyStoredValues)
{
    const TYIntegerBox<int> oWindow = oAccessorBox(0, 0, 0, 512, 256, 256);
    CDensityField oField(oWindow, CVoxelSize(1.0f));
    oField.Clear(tAccessorLow);
    std::atomic<bool> bStop{false};
    std::atomic<int64_t> nReads{0}, nStrange{0};
    std::vector<std::thread> aReaders;
    for (int t = 0; t < 5; ++t)
        aReaders.emplace_back(
            [&, t]()
            {
                std::mt19937 oRng(500 + t);
                CDensityField::CReadAccessor oRead(oField);
                unsigned short at[96];
                int64_t n = 0, nBad = 0;
                while (!bStop.load(std::memory_order_relaxed))
                {
                    TY3IntVector<int> p(176 + int(oRng() % 160), int(oRng() % 80), int(oRng() % 80));
                    if (t == 3)
                    {
                        // Rows folded one after the other: values that are neither, and
                        // values not seen (a result counted twice or lost).
                        for (int y = 0; y < 4; ++y, ++p.y)
                        {
                            const auto [nStrangeInRow, nSeen] = oRead.tFoldRow(
                                p, 96, std::pair<int64_t, int64_t>{0, 0},
                                [](std::pair<int64_t, int64_t> o, int, const unsigned short* atPiece,
                                   int nPiece)
                                {
                                    for (int k = 0; k < nPiece; ++k)
                                        o.first += atPiece[k] != tAccessorLow && atPiece[k] != tAccessorHigh;
                                    o.second += nPiece;
                                    return o;
                                });
                            nBad += nStrangeInRow + (nSeen != 96);
                            n += 96;
                        }
                        continue;
                    }
                    if (t == 4)
                    {
                        // Boxes folded grain by grain: values that are neither, and voxels
                        // not seen once.
                        const auto [nStrangeInBox, nSeen] = oRead.tFoldSlab(
                            TYIntegerBox<int>(p, {p.x + 40, p.y + 40, p.z + 20}),
                            std::pair<int64_t, int64_t>{0, 0},
                            [](std::pair<int64_t, int64_t> o, const TY3IntVector<int>&,
                               const unsigned short* atPiece, int nX, int nY, int nZ)
                            {
                                const int nPiece = nX * nY * nZ;
                                for (int k = 0; k < nPiece; ++k)
                                    o.first += atPiece[k] != tAccessorLow && atPiece[k] != tAccessorHigh;
                                o.second += nPiece;
                                return o;
                            });
                        nBad += nStrangeInBox + (nSeen != 40 * 40 * 20);
                        n += nSeen;
                        continue;
                    }
                    if (t == 0)
                    {
                        oRead.GetRow(p, 96, at);
                        for (unsigned short tValue : at)
                            nBad += tValue != tAccessorLow && tValue != tAccessorHigh;
                        n += 96;
                        continue;
                    }
                    for (int k = 0; k < 16; ++k, ++p.x)
                    {
                        const unsigned short tValue = oRead.tGetValue(p);
                        nBad += tValue != tAccessorLow && tValue != tAccessorHigh;
                    }
                    n += 16;
                }
                nReads += n;
                nStrange += nBad;
            });
    ChangeTwoValuedFieldThroughAccessors(oField);
    bStop = true;
    for (std::thread& oReader : aReaders)
        oReader.join();
    EXPECT_EQ(0, nStrange.load());
    EXPECT_GT(nReads.load(), 0);

    CDensityField oAlone(oWindow, CVoxelSize(1.0f));
    oAlone.Clear(tAccessorLow);
    ChangeTwoValuedFieldThroughAccessors(oAlone);
    EXPECT_EQ(oAlone.strContentHash(), oField.strContentHash());
}
