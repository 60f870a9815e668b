#include "Transform/HillClimber.h"

#include "Concurrency/ThreadPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace
{

struct SNoObject
{
};

using TMax = TYMaximizingScore<float>;
using TMin = TYMinimizingScore<float>;
using TMaxClimber = TYHillClimber<SNoObject, TMax>;
using TObjects = std::vector<const SNoObject*>;

constexpr float fHuge = std::numeric_limits<float>::max();

// The orientation search's settings on a dimension.
void AddOrientationDimension(TMaxClimber& o)
{
    o.AddParameter(0, 15, 0.5f, 0.1f, 24, -fHuge, fHuge);
}

// A score from a table of points (x, y) -> score; anything else scores fOther. Records
// every candidate in evaluation order of creation (sorted afterwards by the test).
struct STableScore
{
    std::map<std::pair<float, float>, float> aScores;
    float fOther = -1000;
    std::mutex oLock;
    std::vector<std::pair<float, float>> aAsked;

    TMax operator()(const TObjects*, const float* pf)
    {
        const std::pair<float, float> k{pf[0], pf[1]};
        {
            std::lock_guard oGuard(oLock);
            aAsked.push_back(k);
        }
        auto it = aScores.find(k);
        return TMax{it == aScores.end() ? fOther : it->second};
    }
};

} // namespace

TEST(HillClimber, NoDimensionGivesTheWorstScoreAndLeavesTheOutput)
{
    TMaxClimber o;
    std::vector<float> af{7, 8};
    bool bCalled = false;
    const TMax oScore = o.oClimb(af,
                                 [&](const TObjects*, const float*)
                                 {
                                     bCalled = true;
                                     return TMax{1};
                                 });
    EXPECT_EQ(std::numeric_limits<float>::lowest(), oScore.tValue);
    EXPECT_EQ((std::vector<float>{7, 8}), af);
    EXPECT_FALSE(bCalled);
}

// The search's rules, each shown by a small climb whose outcome follows by hand.
TEST(HillClimber, SearchRules)
{
    struct SCase
    {
        const char* pszName;
        // One dimension: start, step, factor, min step, grid points, bounds.
        float fStart, fStep, fFactor, fMinStep;
        unsigned nSteps;
        float fMin, fMax;
        std::function<float(float)> fnScore;
        float fExpected;
        float fExpectedScore;
    };
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const SCase aCases[] = {
        // No grid: the first pass takes its best candidate although the unevaluated start
        // (0) would score better; the remembered positive move then fails, the step
        // halves below the minimum and the search ends.
        {"no grid", 0, 1, 0.5f, 1, 1, -100, 100, [](float x) { return -std::fabs(x); }, 1, -1},
        // Zero grid points count as one.
        {"zero grid points", 0, 1, 0.5f, 1, 0, -100, 100, [](float x) { return -std::fabs(x); }, 1, -1},
        // NaN never wins: the grid's NaN at 2 loses to 1 at 1.
        {"NaN", 0, 1, 0.5f, 1, 4, -100, 100, [=](float x) { return x == 2   ? fNaN
                                                                   : x == 1 ? 1.0f
                                                                            : 0.0f; }, 1,
         1},
        // Ties: the earlier grid point wins (0 before 3).
        {"ties in the grid", 0, 1, 0.5f, 1, 4, -100, 100,
         [](float x) { return x == 0 || x == 3 ? 5.0f : 0.0f; }, 0, 5},
        // Ties in a pass: the positive move before the negative one.
        {"ties in a pass", 0, 1, 0.5f, 1, 1, -100, 100, [](float x) { return x == 0 ? 0.0f : 2.0f; }, 1, 2},
        // Bounds are inclusive: the candidate on the lower bound -1 is made and wins...
        {"on the bound", 0, 1, 0.5f, 1, 1, -1, 1, [](float x) { return -x; }, -1, 1},
        // ...one beyond it is not made, so the worse upper move wins.
        {"beyond the bound", 0, 1, 0.5f, 1, 1, -0.5f, 1, [](float x) { return -x; }, 1, -1},
    };
    for (const SCase& c : aCases)
    {
        TMaxClimber o;
        o.AddParameter(c.fStart, c.fStep, c.fFactor, c.fMinStep, c.nSteps, c.fMin, c.fMax);
        std::vector<float> af;
        const TMax oScore =
            o.oClimb(af, [&](const TObjects*, const float* pf) { return TMax{c.fnScore(pf[0])}; });
        ASSERT_EQ(1u, af.size()) << c.pszName;
        EXPECT_EQ(c.fExpected, af[0]) << c.pszName;
        EXPECT_EQ(c.fExpectedScore, oScore.tValue) << c.pszName;
        EXPECT_EQ(std::max(1u, c.nSteps), o.aParameters()[0].nSteps) << c.pszName; // 0 written back as 1
    }
}

// Grid order is the odometer's with the last dimension fastest: of two equal grid points
// the one with the smaller first value wins even when its second value is larger.
TEST(HillClimber, GridTiesFollowTheOdometer)
{
    TMaxClimber o;
    o.AddParameter(0, 1, 0.5f, 1, 3, 0.5f, 1);
    o.AddParameter(0, 1, 0.5f, 1, 3, -fHuge, fHuge);
    STableScore oScore;
    oScore.aScores = {{{0, 2}, 10}, {{1, 0}, 10}};
    std::vector<float> af;
    const TMax oBest = o.oClimb(af, std::ref(oScore));
    EXPECT_EQ((std::vector<float>{0, 2}), af);
    EXPECT_EQ(10, oBest.tValue);
    // The 9 grid points, then passes around (0, 2) with step 0.5 (below the minimum 1: the
    // climb ends at once).
    EXPECT_EQ(9u, oScore.aAsked.size());
    // The bounds took in the grid: [0, 3].
    EXPECT_EQ(0, o.aParameters()[0].fMin);
    EXPECT_EQ(3, o.aParameters()[0].fMax);
}

// After an improving positive move in a dimension only the positive move is tried there
// next, and after a negative one only the negative one; other dimensions try both.
TEST(HillClimber, RemembersTheDirectionOfTheLastImprovement)
{
    for (const float fTarget : {3.0f, -3.0f})
    {
        TMaxClimber o;
        o.AddParameter(0, 1, 0.5f, 1, 1, -fHuge, fHuge);
        o.AddParameter(0, 1, 0.5f, 1, 1, -fHuge, fHuge);
        STableScore oScore;
        // Better the closer x is to the target; y changes nothing.
        for (float x = -5; x <= 5; ++x)
            for (float y = -5; y <= 5; ++y)
                oScore.aScores[{x, y}] = -std::fabs(x - fTarget) - 0.5f * std::fabs(y);
        std::vector<float> af;
        o.oClimb(af, std::ref(oScore));
        EXPECT_EQ(fTarget, af[0]);
        EXPECT_EQ(0, af[1]);
        // The passes after the first improvement along x never ask for the opposite x move
        // at the same y: every asked x after the first pass lies on the target's side.
        std::sort(oScore.aAsked.begin(), oScore.aAsked.end());
        const auto itStart =
            std::find(oScore.aAsked.begin(), oScore.aAsked.end(), std::pair<float, float>{0.0f, 0.0f});
        EXPECT_EQ(oScore.aAsked.end(), itStart) << "the start point itself is never asked";
        for (const auto& k : oScore.aAsked)
            EXPECT_TRUE(fTarget > 0 ? k.first >= -1 : k.first <= 1) << k.first;
        // Passes: (±1, 0), (0, ±1) first; then only the move towards the target.
        EXPECT_LE(oScore.aAsked.size(), 4u + 3u * 3u);
    }
}

// On a smooth function of two variables, with the orientation search's settings, the
// optimum is found to within the last step tried (0.1171875).
TEST(HillClimber, FindsTheOptimumOfASmoothFunction)
{
    for (const bool bOnWorker : {false, true})
    {
        TMaxClimber o;
        AddOrientationDimension(o);
        AddOrientationDimension(o);
        auto fnScore = [](const TObjects*, const float* pf)
        {
            const float x = pf[0] - 137.3f, y = pf[1] - 212.6f;
            return TMax{-(x * x) - 2 * y * y + x * y * 0.5f};
        };
        // The optimum of -x^2 - 2y^2 + xy/2 lies at x = y = 0.
        std::vector<float> af;
        std::set<unsigned> anThreads;
        std::mutex oLock;
        auto fnRecorded = [&](const TObjects* pa, const float* pf)
        {
            {
                std::lock_guard oGuard(oLock);
                anThreads.insert(YThreadPool::iCurrentThreadIndex());
            }
            return fnScore(pa, pf);
        };
        if (bOnWorker)
        {
            unsigned nWorker = 0;
            YThreadPool::poGlobal()->AddWork(
                [&]
                {
                    nWorker = YThreadPool::iCurrentThreadIndex();
                    o.oClimb(af, fnRecorded);
                });
            YThreadPool::poGlobal()->WaitForWork(false);
            // Inline on the worker that runs the climb.
            EXPECT_EQ(std::set<unsigned>{nWorker}, anThreads);
        }
        else
        {
            o.oClimb(af, fnRecorded);
            for (const unsigned n : anThreads)
                EXPECT_TRUE(n < YThreadPool::nMainThreadMark) << "scored off the pool";
        }
        ASSERT_EQ(2u, af.size());
        EXPECT_NEAR(137.3f, af[0], 0.1171875f);
        EXPECT_NEAR(212.6f, af[1], 0.1171875f);
    }
}

// The result does not depend on scheduling: the same climb run many times gives the same
// values, with a score of many exact ties.
TEST(HillClimber, ResultIndependentOfScheduling)
{
    std::vector<float> afFirst;
    for (int k = 0; k < 5; ++k)
    {
        TMaxClimber o;
        AddOrientationDimension(o);
        AddOrientationDimension(o);
        std::vector<float> af;
        o.oClimb(af,
                 [](const TObjects*, const float* pf) {
                     return TMax{std::floor(std::cos(pf[0] * 0.05f) * 3) +
                                 std::floor(std::sin(pf[1] * 0.02f) * 3)};
                 });
        if (k == 0)
            afFirst = af;
        EXPECT_EQ(afFirst, af);
    }
}

TEST(HillClimber, MinimisingScore)
{
    TYHillClimber<SNoObject, TMin> o;
    o.AddParameter(0, 15, 0.5f, 0.1f, 24, -fHuge, fHuge);
    std::vector<float> af;
    const TMin oBest =
        o.oClimb(af, [](const TObjects*, const float* pf) { return TMin{std::fabs(pf[0] - 100.0f)}; });
    EXPECT_NEAR(100.0f, af[0], 0.1171875f);
    EXPECT_LT(oBest.tValue, 0.1171875f);
}
