// The fuzzy inside decision's output pinned voxel by voxel: digests of the decided field on
// both of its roads (the dense buffer, and the sparse flood fills that run when the dense
// copy would not fit) over fixtures with a closed cavity, material on every face of an
// unaligned window, an empty and a solid field. The digests were taken before the flood
// fill's cavity rule was closed over bit rows; eight pool threads and one must agree.

#include "Concurrency/ThreadPool.h"
#include "Voxelization/FuzzyVoxelization.h"
#include "Voxelization/MeshVoxelization.h"
#include "support/FillFixtures.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace FuzzyInsideOutput
{

namespace FF = support::FillFixtures;

// The sparse road decides voxel by voxel: small fields. A rippled shell with a closed cavity
// and a pocket inside it, fog of uneven low densities beside it, a window of partial bricks.
std::shared_ptr<Kv::CDensityField> poShell()
{
    auto po = FF::poField({{-3, 0, 2}, {90, 70, 66}});
    FF::Paint(*po, po->oDataWindow(),
              [](int x, int y, int z, unsigned short) { return FF::tRippledShell(x, y, z); });
    return po;
}

// Walls on every face of the window with doors through them, a ball inside.
std::shared_ptr<Kv::CDensityField> poWalled()
{
    auto po = FF::poField({{-20, 0, 3}, {60, 50, 45}});
    FF::Paint(*po, po->oDataWindow(),
              [](int x, int y, int z, unsigned short) { return FF::tWalledBox(x, y, z); });
    return po;
}

std::shared_ptr<Kv::CDensityField> poSmallEmpty()
{
    return FF::poField({{0, 0, 0}, {40, 40, 40}});
}

std::shared_ptr<Kv::CDensityField> poSmallSolid()
{
    auto po = FF::poField({{0, 0, 0}, {40, 40, 40}});
    FF::Paint(*po, po->oDataWindow(), [](int, int, int, unsigned short) -> unsigned short { return 65535; });
    return po;
}

struct SCase
{
    const char* szName;
    std::function<std::shared_ptr<Kv::CDensityField>()> fnField;
    bool bSparse;
    uint64_t nDigest;
};

} // namespace FuzzyInsideOutput

using namespace FuzzyInsideOutput;

TEST(FuzzyInsideOutput, SameVoxelsAsBeforeOnEveryPoolSize)
{
    // The sparse road's vote used to run as a flood fill in its own order: its shell digest
    // was 0x59cbecd196f4e565, unlike the dense road's.
    const std::vector<SCase> aCases = {
        {"shell dense", poShell, false, 0xe8c4ce26750bed8dull},
        {"shell sparse", poShell, true, 0xe8c4ce26750bed8dull},
        {"walled dense", poWalled, false, 0x6ce2e54a89677e88ull},
        {"walled sparse", poWalled, true, 0x6ce2e54a89677e88ull},
        {"empty sparse", poSmallEmpty, true, 0xf188e127ac222325ull},
        {"solid dense", poSmallSolid, false, 0x7c36752d3e222325ull},
        {"solid sparse", poSmallSolid, true, 0x7c36752d3e222325ull},
    };
    YThreadPool* poPool = YThreadPool::poGlobal();
    const unsigned nFormer = poPool->nThreadCount();
    const char* szPrint = std::getenv("PLEXA_PRINT_DIGESTS");
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.szName);
        const Kv::FVoxelizationAllocationGate pfnOld = Kv::pfnSetVoxelizationAllocationGate(
            o.bSparse ? [](Kv::EVoxelizationAllocation e) { return e != Kv::EVoxelizationAllocation::DenseBudget; }
                      : Kv::FVoxelizationAllocationGate(nullptr));
        for (unsigned nThreads : {8u, 1u})
        {
            SCOPED_TRACE(nThreads);
            poPool->SetThreadCount(nThreads);
            const auto poField = o.fnField();
            QElapsedTimer oTimer, oCase;
            oTimer.start();
            oCase.start();
            ASSERT_TRUE(Kv::bDecideFuzzyInside(*poField, nullptr, oTimer));
            const uint64_t n = FF::nFieldDigest(*poField);
            if (szPrint)
                std::printf("        {\"%s\", ..., 0x%016llxull}, %lld ms\n", o.szName, static_cast<unsigned long long>(n), static_cast<long long>(oCase.elapsed()));
            else
                EXPECT_EQ(n, o.nDigest);
        }
        Kv::pfnSetVoxelizationAllocationGate(pfnOld);
    }
    poPool->SetThreadCount(nFormer);
}
