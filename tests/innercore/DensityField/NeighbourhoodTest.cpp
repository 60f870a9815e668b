// Neighbour indices and gatherers against direct reads of the neighbouring cells, and
// voxel normals against analytic surfaces.

#include "DensityField/DensityField.h"
#include "ShapeFields.h"
#include "SparseGrid/Neighborhood.h"
#include "support/GridSeams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using Kv::aiNeighborOffsets;
using Kv::CDensityField;

namespace
{

// Value of a grain at one of its voxels, read without the field's lookup.
unsigned short tGrainValue(const CDensityField::CGrain& oGrain, uint32_t vx, uint32_t vy, uint32_t vz)
{
    // The coordinates are local to the grain, 0 to 15. A uniform grain has no block to index, so
    // its constant answers for all positions.
    return oGrain.bHasData() ? oGrain.pData()[CDensityField::nVoxelNumber(vx, vy, vz)] : oGrain.tConstant();
}

unsigned short tHash(int x, int y, int z)
{
    // Unsigned arithmetic wraps, so large products are well defined. The result lies in 1..65000,
    // never empty or full, and fits 16 bits: (0, 0, 0) gives 1 and (1, 0, 0) gives 16094.
    return static_cast<unsigned short>(1 + ((x * 73856093u) ^ (y * 19349663u) ^ (z * 83492791u)) % 65000);
}

} // namespace

TEST(Neighbourhood, IndicesMatchBruteForceForEveryCount)
{
    // Three different sizes make a swapped axis show up as a wrong index. With only two cells
    // along y, each cell also lacks some neighbours.
    const TY3IntVector<unsigned int> vecSize(3, 2, 4);
    for (unsigned int nCount : {6u, 18u, 26u})
        for (unsigned int z = 0; z < vecSize.z; ++z)
            for (unsigned int y = 0; y < vecSize.y; ++y)
                for (unsigned int x = 0; x < vecSize.x; ++x)
                {
                    int32_t ai[27];
                    // The filler is larger than any index in this grid of 24 cells, so a slot
                    // written beyond nCount is noticed.
                    std::fill(std::begin(ai), std::end(ai), 12345);
                    const uint32_t nIndex = x + vecSize.x * (y + vecSize.y * z);
                    Kv::GetNeighborIndices(ai, nCount, nIndex, {x, y, z}, vecSize);
                    for (unsigned int d = 0; d < 26; ++d)
                    {
                        if (d >= nCount)
                        {
                            EXPECT_EQ(ai[d], 12345) << "direction " << d << " beyond the count";
                            continue;
                        }
                        // The cast comes before adding the offset: unsigned 0 plus -1 would wrap
                        // to a huge number instead of going negative.
                        const int nx = int(x) + aiNeighborOffsets[d][0];
                        const int ny = int(y) + aiNeighborOffsets[d][1];
                        const int nz = int(z) + aiNeighborOffsets[d][2];
                        const bool bInside = nx >= 0 && ny >= 0 && nz >= 0 && nx < int(vecSize.x) &&
                                             ny < int(vecSize.y) && nz < int(vecSize.z);
                        // A missing neighbour is not a plain -1: the entry keeps its direction d
                        // combined with the nNoNeighbor flag. An existing one uses x-fastest
                        // numbering, so cell (2, 1, 3) is 2 + 3 * (1 + 2 * 3) = 23.
                        const int32_t iExpected = bInside ? nx + int(vecSize.x) * (ny + int(vecSize.y) * nz)
                                                          : int32_t(d | Kv::nNoNeighbor);
                        EXPECT_EQ(ai[d], iExpected) << "cell " << x << "," << y << "," << z << " d " << d;
                    }
                }
}

TEST(Neighbourhood, GatherersAgreeWithDirectReadsAcrossBordersAndWindowCorners)
{
    // Two bricks along x, the second left constant; data at the brick border, at grain
    // borders and at both window corners.
    auto po = ShapeFields::poField({{0, 0, 0}, {512, 256, 256}}, 777);
    CDensityField& o = *po;
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(o, 1), 4242);
    const auto fnHash = [](int x, int y, int z, unsigned short) { return tHash(x, y, z); };
    // Twenty voxels reach past the grain border at 16, so each painted corner block spans two
    // grains per axis. The values depend on position, so reading the wrong neighbour is very
    // likely to show.
    ShapeFields::Paint(o, {{0, 0, 0}, {20, 20, 20}}, fnHash);
    ShapeFields::Paint(o, {{236, 236, 236}, {256, 256, 256}}, fnHash);
    ShapeFields::Paint(o, {{250, 10, 14}, {256, 40, 18}}, fnHash);
    // The comparisons below are meant to cross from a brick with grains into a constant one; these
    // two checks make sure that the setup really has both forms.
    ASSERT_TRUE(o.oBrick(0).bHasGrains());
    ASSERT_FALSE(o.oBrick(1).bHasGrains());

    const TY3IntVector<int> avecVoxels[] = {{0, 0, 0},     {255, 255, 255}, {511, 255, 255}, {255, 15, 16},
                                            {256, 16, 15}, {15, 16, 0},     {255, 0, 255},   {0, 255, 0},
                                            {511, 0, 0},   {31, 31, 31}};
    for (const auto& vec : avecVoxels)
    {
        // Splits a coordinate into brick, grain and voxel by its bits: 255 is brick 0, grain 15,
        // voxel 15, and 256 is brick 1, grain 0, voxel 0. The shifted value serves as the brick
        // position because the window starts at 0.
        const TY3IntVector<unsigned int> vecBrick(vec.x >> 8, vec.y >> 8, vec.z >> 8);
        const TY3IntVector<unsigned int> vecGrain((vec.x >> 4) & 15, (vec.y >> 4) & 15, (vec.z >> 4) & 15);
        const TY3IntVector<unsigned int> vecVoxel(vec.x & 15, vec.y & 15, vec.z & 15);
        unsigned short at[26];
        const CDensityField::CGrain* apoGrains[26];
        const CDensityField::CBrick* apoBricks[26];
        o.GetVoxelNeighbourValues(vecBrick, vecGrain, vecVoxel, at, 26);
        o.GetGrainNeighbours(vecBrick, vecGrain, apoGrains, 26);
        o.GetBrickNeighbours(vecBrick, apoBricks, 26);
        for (int d = 0; d < 26; ++d)
        {
            const int* ai = aiNeighborOffsets[d];
            const TY3IntVector<int> vecN(vec.x + ai[0], vec.y + ai[1], vec.z + ai[2]);
            EXPECT_EQ(at[d], o.tGetValue(vecN)) << vec.x << "," << vec.y << "," << vec.z << " d " << d;

            // The neighbour grain holds the voxel (5, 6, 7) of the grain one step away.
            const TY3IntVector<int> vecInGrain(((vec.x >> 4) + ai[0]) * 16 + 5,
                                               ((vec.y >> 4) + ai[1]) * 16 + 6,
                                               ((vec.z >> 4) + ai[2]) * 16 + 7);
            // The pointer is used without a null check, so the gatherer has to supply a readable
            // grain even where the neighbour lies outside the window or in a constant brick.
            EXPECT_EQ(tGrainValue(*apoGrains[d], 5, 6, 7), o.tGetValue(vecInGrain)) << "grain d " << d;

            // The neighbour brick holds the voxel (17, 3, 250) of the brick one step away.
            const TY3IntVector<int> vecInBrick(((vec.x >> 8) + ai[0]) * 256 + 17,
                                               ((vec.y >> 8) + ai[1]) * 256 + 3,
                                               ((vec.z >> 8) + ai[2]) * 256 + 250);
            // nGrainNumber takes voxel coordinates within the brick. Voxel (17, 3, 250) falls in
            // grain (1, 0, 15), at local position (1, 3, 10). A brick without grains must still
            // answer oGrain.
            const auto& oGrain = apoBricks[d]->oGrain(CDensityField::nGrainNumber(17, 3, 250));
            EXPECT_EQ(tGrainValue(oGrain, 17 & 15, 3, 250 & 15), o.tGetValue(vecInBrick)) << "brick d " << d;
        }
    }
}

TEST(Neighbourhood, VoxelNormalOfSphereFollowsTheRadius)
{
    auto po = ShapeFields::poField({{0, 0, 0}, {256, 256, 256}});
    const int c = 40, r = 20;
    ShapeFields::AddSphere(*po, c, c, c, r);
    int nChecked = 0;
    for (int z = c - r - 3; z <= c + r + 3; ++z)
        for (int y = c - r - 3; y <= c + r + 3; ++y)
            for (int x = c - r - 3; x <= c + r + 3; ++x)
            {
                const double dx = x - c, dy = y - c, dz = z - c;
                const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                // Keeps voxels within one voxel of the surface, where values are partial enough to
                // have a slope. It also keeps d at 19 or more, so the division below never meets
                // zero.
                if (std::fabs(d - r) > 1.0)
                    continue;
                TY3Vector<float> vecN;
                ASSERT_TRUE(po->bVoxelNormal({x, y, z}, vecN)) << x << "," << y << "," << z;
                const double dCos = (vecN.x * dx + vecN.y * dy + vecN.z * dz) / d;
                // For a unit normal the dot product is the cosine of the angle to the radius, so
                // this allows 3 degrees. An inward normal would give about -1 and fail.
                EXPECT_GT(dCos, std::cos(3.0 * M_PI / 180.0)) << x << "," << y << "," << z;
                ++nChecked;
            }
    // Guards against a loop that skips everything and passes. The shell holds roughly 10000
    // voxels, so the limit leaves ample room.
    EXPECT_GT(nChecked, 1000);
    TY3Vector<float> vecN;
    // Deep inside, the voxel and its neighbours are all full, so there is no slope to take a
    // direction from.
    EXPECT_FALSE(po->bVoxelNormal({c, c, c}, vecN)) << "full voxel";
    EXPECT_FALSE(po->bVoxelNormal({-5, 3, 3}, vecN)) << "outside the window, border 0";
}

TEST(Neighbourhood, VoxelNormalOneSidedAndDegenerateCases)
{
    struct SCase
    {
        const char* pszName;
        // In the table, a side at 0 or 65535 is saturated and gives no usable slope. One usable
        // side is enough; a saturated centre, two saturated sides or equal values yield no normal.
        unsigned short tMinus, tCentre, tPlus;
        bool bFound;
    };
    // Values at x = 9, 10, 11; everything else takes the centre's value, so only x varies.
    const SCase aCases[] = {
        {"both sides usable", 41000, 40000, 39000, true}, {"plus side empty", 41000, 40000, 0, true},
        {"minus side full", 65535, 40000, 39000, true},   {"both sides saturated", 65535, 40000, 0, false},
        {"centre saturated", 41000, 65535, 39000, false}, {"flat", 40000, 40000, 40000, false},
    };
    for (const SCase& oCase : aCases)
    {
        auto po = ShapeFields::poField({{0, 0, 0}, {256, 256, 256}});
        // Voxel (10, 8, 8) lies well within the painted block, so its neighbours along y and z
        // equal the centre and add nothing to the normal.
        ShapeFields::Paint(*po, {{0, 0, 0}, {32, 16, 16}},
                           [&](int x, int, int, unsigned short) {
                               return x == 9 ? oCase.tMinus : x == 11 ? oCase.tPlus : oCase.tCentre;
                           });
        TY3Vector<float> vecN;
        ASSERT_EQ(po->bVoxelNormal({10, 8, 8}, vecN), oCase.bFound) << oCase.pszName;
        if (oCase.bFound)
        {
            // Density falls as x grows, so the normal points towards +x, away from the material.
            // It is normalized: a difference across both sides and a one-sided one both give
            // exactly 1.
            EXPECT_FLOAT_EQ(vecN.x, 1.0f) << oCase.pszName;
            EXPECT_FLOAT_EQ(vecN.y, 0.0f) << oCase.pszName;
            EXPECT_FLOAT_EQ(vecN.z, 0.0f) << oCase.pszName;
        }
    }
}
