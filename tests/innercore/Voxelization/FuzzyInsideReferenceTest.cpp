// The fuzzy inside decision against a plain voxel-by-voxel reference: the outside climbs the
// shell from the box's border (each road by its own climbing rule), what it did not reach and
// lies at or below half is mirrored, then eight vote passes, each reading only the previous
// pass's values. Both roads (the dense buffer and the sparse field) must give the reference's
// voxels, and, where their climbing rules agree, each other's.

#include "Concurrency/ThreadPool.h"
#include "Voxelization/FuzzyVoxelization.h"
#include "Voxelization/MeshVoxelization.h"
#include "support/FillFixtures.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <vector>

namespace FuzzyInsideReference
{

namespace FF = support::FillFixtures;

// A 40^3 block, full everywhere.
std::shared_ptr<Kv::CDensityField> poBlock()
{
    auto po = FF::poField({{0, 0, 0}, {256, 256, 256}});
    FF::Paint(*po, {{0, 0, 0}, {40, 40, 40}}, [](int, int, int, unsigned short) -> unsigned short { return 65535; });
    return po;
}

// An 80x50x42 box with walls of uneven high values, doors through them, a ball and noise of
// low values inside.
std::shared_ptr<Kv::CDensityField> poWalledBox()
{
    auto po = FF::poField({{-20, 0, 3}, {60, 50, 45}});
    FF::Paint(*po, {{-20, 0, 3}, {60, 50, 45}},
              [](int x, int y, int z, unsigned short) { return FF::tWalledBox(x, y, z); });
    return po;
}

// A rippled spherical shell whose top reaches above half (inside, never climbed), a closed
// cavity with pockets, fog of low values beside it.
std::shared_ptr<Kv::CDensityField> poShell()
{
    auto po = FF::poField({{-3, 0, 2}, {90, 70, 66}});
    FF::Paint(*po, {{-3, 0, 2}, {90, 70, 66}},
              [](int x, int y, int z, unsigned short) { return FF::tRippledShell(x, y, z); });
    return po;
}

// The values of a box of the field (everything outside the fixtures' content is 0).
struct SGrid
{
    TYIntegerBox<int> oBox;
    int nx = 0, ny = 0, nz = 0;
    std::vector<uint16_t> at;

    size_t i(int x, int y, int z) const { return size_t(x) + size_t(nx) * (size_t(y) + size_t(ny) * size_t(z)); }
};

SGrid oRead(const Kv::CDensityField& oField, const TYIntegerBox<int>& oBox)
{
    SGrid g;
    g.oBox = oBox;
    g.nx = oBox.vecMax.x - oBox.vecMin.x;
    g.ny = oBox.vecMax.y - oBox.vecMin.y;
    g.nz = oBox.vecMax.z - oBox.vecMin.z;
    g.at.assign(size_t(g.nx) * size_t(g.ny) * size_t(g.nz), 0);
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    std::shared_ptr<Kv::CDensityField::CZSlice> poSlice;
    for (int z = std::max(oBox.vecMin.z, oWindow.vecMin.z); z < std::min(oBox.vecMax.z, oWindow.vecMax.z); ++z)
    {
        poSlice = oField.oGetSlice(z, poSlice, false);
        for (int y = std::max(oBox.vecMin.y, oWindow.vecMin.y); y < std::min(oBox.vecMax.y, oWindow.vecMax.y); ++y)
            for (int x = std::max(oBox.vecMin.x, oWindow.vecMin.x); x < std::min(oBox.vecMax.x, oWindow.vecMax.x); ++x)
                g.at[g.i(x - oBox.vecMin.x, y - oBox.vecMin.y, z - oBox.vecMin.z)] =
                    poSlice->ptRow(y)[x - poSlice->m_rc.vecMin.x];
    }
    return g;
}

enum class EClimb
{
    Dense,  // 6 face and 8 corner neighbours; a voxel is entered from one at or below it
    Sparse, // 26 neighbours; a voxel at or below half is reached from an empty one or a lower one
};

// The decision, voxel by voxel: breadth-first climb from the grid's border, mirror, then eight
// (or nPasses) vote passes on the complemented values (as the dense buffer holds them: mean rounded down).
std::vector<uint16_t> aReference(const SGrid& g, EClimb eClimb, int nPasses = 8)
{
    const int nx = g.nx, ny = g.ny, nz = g.nz;
    std::vector<char> abReached(g.at.size(), 0);
    std::deque<size_t> aQueue;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                if (x == 0 || y == 0 || z == 0 || x == nx - 1 || y == ny - 1 || z == nz - 1)
                {
                    abReached[g.i(x, y, z)] = 1;
                    aQueue.push_back(g.i(x, y, z));
                }
    while (!aQueue.empty())
    {
        const size_t i = aQueue.front();
        aQueue.pop_front();
        const int x = int(i % size_t(nx)), y = int(i / size_t(nx) % size_t(ny)), z = int(i / size_t(nx) / size_t(ny));
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int nSteps = std::abs(dx) + std::abs(dy) + std::abs(dz);
                    if (nSteps == 0 || (eClimb == EClimb::Dense && nSteps == 2))
                        continue;
                    if (x + dx < 0 || y + dy < 0 || z + dz < 0 || x + dx >= nx || y + dy >= ny || z + dz >= nz)
                        continue;
                    const size_t j = g.i(x + dx, y + dy, z + dz);
                    if (abReached[j])
                        continue;
                    const uint16_t v = g.at[i], w = g.at[j];
                    const bool bEnter = eClimb == EClimb::Dense ? int16_t(w) >= int16_t(v)
                                                                : w <= 0x7FFF && (v == 0 || v < w);
                    if (bEnter)
                    {
                        abReached[j] = 1;
                        aQueue.push_back(j);
                    }
                }
    }
    std::vector<uint16_t> a(g.at.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        const bool bMirror = !abReached[i] && g.at[i] <= 0x7FFF;
        a[i] = uint16_t(65535 - (bMirror ? 65535 - g.at[i] : g.at[i]));
    }
    std::vector<uint16_t> b = a;
    for (int nPass = 0; nPass < nPasses; ++nPass)
    {
        for (int z = 1; z + 1 < nz; ++z)
            for (int y = 1; y + 1 < ny; ++y)
                for (int x = 1; x + 1 < nx; ++x)
                {
                    int64_t nSum = 0;
                    for (int dz = -1; dz <= 1; ++dz)
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx)
                                if (dx != 0 || dy != 0 || dz != 0)
                                    nSum += a[g.i(x + dx, y + dy, z + dz)];
                    const int64_t m = nSum / 26, c = a[g.i(x, y, z)], w = 65535 - c;
                    b[g.i(x, y, z)] = uint16_t(std::abs(m - w) < std::abs(m - c) ? w : c);
                }
        std::swap(a, b);
    }
    for (uint16_t& t : a)
        t = uint16_t(65535 - t);
    return a;
}

size_t nDifferent(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b)
{
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

struct SCase
{
    const char* szName;
    std::function<std::shared_ptr<Kv::CDensityField>()> fnField;
    TYIntegerBox<int> oContent;
    bool bClimbsAgree; // the two climbing rules reach the same voxels here
};

} // namespace FuzzyInsideReference

TEST(FuzzyInsideReference, BothRoadsGiveTheReferenceVoxels)
{
    using namespace FuzzyInsideReference;
    namespace R = FuzzyInsideReference;
    const std::vector<R::SCase> aCases = {
        {"block", R::poBlock, {{0, 0, 0}, {40, 40, 40}}, true},
        {"walled box", R::poWalledBox, {{-20, 0, 3}, {60, 50, 45}}, false},
        {"shell", R::poShell, {{-3, 0, 2}, {90, 70, 66}}, true},
    };
    YThreadPool* poPool = YThreadPool::poGlobal();
    const unsigned nFormer = poPool->nThreadCount();
    for (const R::SCase& o : aCases)
    {
        SCOPED_TRACE(o.szName);
        const TYIntegerBox<int> oGrid{o.oContent.vecMin - TY3IntVector<int>(3, 3, 3),
                                      o.oContent.vecMax + TY3IntVector<int>(3, 3, 3)};
        const R::SGrid oBefore = [&]
        {
            const auto po = o.fnField();
            return oRead(*po, oGrid);
        }();
        const std::vector<uint16_t> aDense = aReference(oBefore, EClimb::Dense);
        const std::vector<uint16_t> aSparse = aReference(oBefore, EClimb::Sparse);
        // The fixtures are not trivial: the vote changes voxels; in the walled box (noise with
        // plateaus and steps along edges) the climbs reach different voxels.
        EXPECT_NE(nDifferent(aDense, aReference(oBefore, EClimb::Dense, 0)), 0u);
        EXPECT_EQ(nDifferent(aDense, aSparse) == 0, o.bClimbsAgree);
        std::vector<uint16_t> aaResult[2];
        for (const bool bSparse : {false, true})
        {
            SCOPED_TRACE(bSparse ? "sparse" : "dense");
            const Kv::FVoxelizationAllocationGate pfnOld = Kv::pfnSetVoxelizationAllocationGate(
                bSparse ? [](Kv::EVoxelizationAllocation e) { return e != Kv::EVoxelizationAllocation::DenseBudget; }
                        : Kv::FVoxelizationAllocationGate(nullptr));
            for (unsigned nThreads : {8u, 1u})
            {
                SCOPED_TRACE(nThreads);
                poPool->SetThreadCount(nThreads);
                const auto poField = o.fnField();
                poField->Simplify(nullptr, true); // as the voxelizer leaves it: the box is current
                QElapsedTimer oTimer;
                oTimer.start();
                ASSERT_TRUE(Kv::bDecideFuzzyInside(*poField, nullptr, oTimer));
                const R::SGrid oAfter = oRead(*poField, oGrid);
                EXPECT_EQ(nDifferent(oAfter.at, bSparse ? aSparse : aDense), 0u);
                aaResult[bSparse] = oAfter.at;
            }
            Kv::pfnSetVoxelizationAllocationGate(pfnOld);
        }
        if (o.bClimbsAgree)
        {
            EXPECT_EQ(R::nDifferent(aaResult[0], aaResult[1]), 0u);
        }
    }
    poPool->SetThreadCount(nFormer);
}
