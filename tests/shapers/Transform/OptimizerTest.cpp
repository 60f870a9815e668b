// The parameter optimiser: both algorithms find the minima of a bowl and of the Rosenbrock
// valley, runs repeat exactly, bounds hold by their penalty, and misuse raises its errors.
#include "Transform/Optimizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using Kv::COptimizer;

namespace
{

float fBowl(const std::vector<float>& x)
{
    return (x[0] - 3.0f) * (x[0] - 3.0f) + 2.0f * (x[1] + 1.0f) * (x[1] + 1.0f);
}

float fRosenbrock(const std::vector<float>& x)
{
    const float a = 1.0f - x[0], b = x[1] - x[0] * x[0];
    return a * a + 100.0f * b * b;
}

COptimizer oAnnealing(double dTolerance = 1e-7)
{
    Kv::SimulatedAnnealingParameters o;
    o.tolerance = dTolerance;
    return COptimizer(o);
}

// Tolerance 0: every iteration runs.
COptimizer oSPSA(double dStepSize, uint64_t nIterations)
{
    return COptimizer(Kv::SPSAParameters{0.602, 0.101, dStepSize, 0.01, nIterations, 0.0});
}

} // namespace

TEST(Optimizer, BothAlgorithmsFindTheMinimaAndRepeat)
{
    struct SCase
    {
        const char* szName;
        COptimizer oOptimizer;
        float (*pfnObjective)(const std::vector<float>&);
        std::vector<float> aInitial;
        std::vector<float> aMinimum;
        float fTolerance;
    };
    // Along the curved valley of the Rosenbrock function both need their whole iteration
    // budget (tolerance 0 never ends a run early).
    const SCase aCases[] = {
        {"annealing bowl", oAnnealing(), fBowl, {0, 0}, {3, -1}, 0.01f},
        {"annealing Rosenbrock", oAnnealing(0.0), fRosenbrock, {-1.2f, 1}, {1, 1}, 0.01f},
        {"SPSA bowl", oSPSA(0.1, 200000), fBowl, {0, 0}, {3, -1}, 0.01f},
        {"SPSA Rosenbrock", oSPSA(0.05, 1000000), fRosenbrock, {-1.2f, 1}, {1, 1}, 0.01f},
    };
    for (const SCase& c : aCases)
    {
        const std::vector<float> a = c.oOptimizer.oOptimize(c.pfnObjective, c.aInitial);
        ASSERT_EQ(a.size(), c.aInitial.size()) << c.szName;
        for (std::size_t k = 0; k < a.size(); ++k)
            EXPECT_NEAR(a[k], c.aMinimum[k], c.fTolerance) << c.szName << " parameter " << k;
        EXPECT_EQ(c.oOptimizer.oOptimize(c.pfnObjective, c.aInitial), a) << c.szName;
    }
}

TEST(Optimizer, BoundsHoldThroughTheirPenalty)
{
    // The minimum lies at -1, the lower bound at 0.
    auto fnShifted = [](const std::vector<float>& x) { return (x[0] + 1.0f) * (x[0] + 1.0f); };
    // SPSA ends within its last evaluation step (0.003) of the bound.
    for (const auto& [o, fTolerance] : {std::pair{oAnnealing(), 1e-3f}, std::pair{oSPSA(0.1, 200000), 5e-3f}})
    {
        const std::vector<float> a = o.oOptimize(fnShifted, {2}, {{0.0f, std::nullopt}});
        EXPECT_NEAR(a[0], 0.0f, fTolerance);
        // A shorter bounds list leaves the other parameters free.
        const std::vector<float> b = o.oOptimize(fBowl, {0, 0}, {{std::nullopt, 10.0f}});
        EXPECT_NEAR(b[0], 3.0f, 0.01f);
        EXPECT_NEAR(b[1], -1.0f, 0.01f);
    }
}

TEST(Optimizer, MisuseRaisesItsErrors)
{
    const COptimizer oDefault;
    const auto* po = std::get_if<Kv::SimulatedAnnealingParameters>(&oDefault.oSettings());
    ASSERT_TRUE(po);
    EXPECT_EQ(po->tolerance, 1e-7);
    EXPECT_EQ(po->maxIterations, 1000000u);

    try
    {
        oDefault.oOptimize(fBowl, {0, 0}, {{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}});
        ADD_FAILURE() << "no error";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "Mat::operator(): index out of bounds");
    }
    EXPECT_THROW(oDefault.oOptimize(COptimizer::TObjective(), {0}), std::bad_function_call);
    EXPECT_THROW(oSPSA(0.1, 10).oOptimize(COptimizer::TObjective(), {0}), std::bad_function_call);
    // The objective's own errors pass through.
    EXPECT_THROW(oDefault.oOptimize([](const std::vector<float>&) -> float { throw std::domain_error("x"); }, {0}),
                 std::domain_error);
}
