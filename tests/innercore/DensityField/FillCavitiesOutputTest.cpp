// Cavity filling's output pinned voxel by voxel: digests of the filled field over fixtures
// with a closed cavity (pockets and fog around it), material on every face of an unaligned
// window, an empty and a solid field. The digests were taken from the filter as it stood
// while its fill still decided every voxel through a view; the same fills on eight pool
// threads and on one must give the same voxels.

#include "Concurrency/ThreadPool.h"
#include "Modelling/FillCavities.h"
#include "support/FillFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace FillCavitiesOutput
{

namespace FF = support::FillFixtures;

// The touching fixture with a full border beyond its window: the flood still starts outside.
std::shared_ptr<Kv::CDensityField> poTouchingFullBorder()
{
    auto po = FF::poTouchingItsBox();
    po->SetBorderValue(65535);
    return po;
}

// Shells nested in one another: a sphere inside a closed sphere inside a closed box, each
// wall ramped over a few voxels, so that the gaps between them are cavities.
std::shared_ptr<Kv::CDensityField> poNested()
{
    auto po = FF::poField({{-5, -5, -5}, {91, 91, 91}});
    FF::Paint(*po, po->oDataWindow(),
          [](int x, int y, int z, unsigned short) -> unsigned short
          {
              const double r = std::sqrt(double((x - 43) * (x - 43) + (y - 43) * (y - 43) + (z - 43) * (z - 43)));
              const int nBox = std::min({x + 2, y + 2, z + 2, 88 - x, 88 - y, 88 - z});
              double f = std::clamp(0.5 + (10.0 - r) / 3.0, 0.0, 1.0);
              f = std::max(f, std::clamp(std::min(0.5 + (30.0 - r) / 2.0, 0.5 + (r - 25.0) / 2.0), 0.0, 1.0));
              f = std::max(f, std::clamp(1.0 - std::abs(nBox - 2) / 2.5, 0.0, 1.0));
              return static_cast<unsigned short>(std::lround(f * 65535.0));
          });
    return po;
}

struct SCase
{
    const char* szName;
    std::function<std::shared_ptr<Kv::CDensityField>()> fnField;
    uint64_t nDigest;
};

} // namespace FillCavitiesOutput

using namespace FillCavitiesOutput;

TEST(FillCavitiesOutput, SameVoxelsAsBeforeOnEveryPoolSize)
{
    const std::vector<SCase> aCases = {
        {"cavities", FF::poCavities, 0x7d42f97bccb862b2ull},
        {"touching its box", FF::poTouchingItsBox, 0x8b1b115f017830edull},
        {"touching, full border", poTouchingFullBorder, 0x8b1b115f017830edull},
        {"nested shells", poNested, 0xcbe46b05ce14238full},
        {"empty", FF::poEmpty, 0x805f256ad4222325ull},
        {"solid constant", FF::poSolidConstant, 0xa64a4d75f8222325ull},
        {"solid grains", FF::poSolidGrains, 0xa64a4d75f8222325ull},
    };
    YThreadPool* poPool = YThreadPool::poGlobal();
    const unsigned nFormer = poPool->nThreadCount();
    const char* szPrint = std::getenv("PLEXA_PRINT_DIGESTS");
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.szName);
        for (unsigned nThreads : {8u, 1u})
        {
            SCOPED_TRACE(nThreads);
            poPool->SetThreadCount(nThreads);
            const auto poInput = o.fnField();
            const uint64_t nInput = FF::nFieldDigest(*poInput);
            const auto poFilled = Kv::CFillCavities::poFillCavities(poInput, nullptr);
            ASSERT_TRUE(poFilled);
            EXPECT_EQ(poFilled->oDataWindow().vecMin, poInput->oDataWindow().vecMin);
            EXPECT_EQ(poFilled->oDataWindow().vecMax, poInput->oDataWindow().vecMax);
            EXPECT_EQ(FF::nFieldDigest(*poInput), nInput) << "the input changed";
            const uint64_t n = FF::nFieldDigest(*poFilled);
            if (szPrint)
                std::printf("        {\"%s\", ..., 0x%016llxull},\n", o.szName, static_cast<unsigned long long>(n));
            else
                EXPECT_EQ(n, o.nDigest);
        }
    }
    poPool->SetThreadCount(nFormer);
}
