#include "Simulation/ColorLookupTable.h"
#include "Simulation/ResultDisplay.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kv;

TEST(ResultDisplay, TriangleMidpoints)
{
    const auto avec = Simulation::oGetTriangleMidpoints({0, 0, 0, 3, 0, 0, 0, 3, 0}, {0, 1, 2});
    ASSERT_EQ(avec.size(), 1u);
    EXPECT_EQ(avec[0], TY3Vector<float>(1, 1, 0));
    struct SCase
    {
        std::vector<float> af;
        std::vector<std::uint32_t> an;
        const char* szError;
    };
    for (const SCase& o : {SCase{{0, 0, 0}, {}, "Error when computing triangle midpoints: malformed triangle vector"},
                           SCase{{0, 0, 0}, {0, 0}, "Error when computing triangle midpoints: malformed triangle vector"},
                           SCase{{0, 0}, {0, 0, 0}, "Error when computing triangle midpoints: malformed vertex vector"},
                           SCase{{0, 0, 0}, {0, 0, 1}, "Error when computing triangle midpoints: invalid triangle encountered"}})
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
    EXPECT_EQ(Simulation::nColorIndex(0.0f, 1.0f, -1.0f), 1);
    EXPECT_EQ(Simulation::nColorIndex(0.0f, 1.0f, 2.0f), 255);
}
