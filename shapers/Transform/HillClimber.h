#pragma once

// A small derivative-free optimiser over a handful of real parameters: a coarse grid
// search, then coordinate hill climbing with shrinking steps. The score type decides the
// direction (TYMaximizingScore, TYMinimizingScore, or any type with bBetterThan and a
// default value that is its worst). Candidates are scored as tasks of the engine pool when
// the climb runs off the pool, one after another when it runs on a worker; scores are
// compared afterwards in creation order, so the result never depends on scheduling.

#include "Concurrency/ThreadPool.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// Larger is better; starts at the lowest finite value. NaN is never better (every
// comparison with it is false).
template <typename T> struct TYMaximizingScore
{
    T tValue = std::numeric_limits<T>::lowest();
    bool bBetterThan(const TYMaximizingScore& o) const { return tValue > o.tValue; }
};

// Smaller is better; starts at the largest finite value.
template <typename T> struct TYMinimizingScore
{
    T tValue = std::numeric_limits<T>::max();
    bool bBetterThan(const TYMinimizingScore& o) const { return tValue < o.tValue; }
};

template <typename TObject, typename TScore> class TYHillClimber
{
public:
    struct SParameter
    {
        float fStart = 0;
        float fMin = 0;
        float fMax = 0;
        float fStep = 0;
        float fStepFactor = 0;
        float fMinStep = 0;
        unsigned nSteps = 0;
    };

    // One candidate: its value of every dimension, its score, and the move that made it.
    struct SWorkUnit
    {
        std::vector<float> afParameters;
        TScore oScore{};
        int iDimension = -1;
        bool bPositive = false;
    };

    // Scores a candidate: the objects and the first of its parameter values. Called on
    // several threads at once; it must only read the objects.
    using FScore = std::function<TScore(const std::vector<const TObject*>*, const float*)>;

    void AddObject(const TObject* poObject) { m_apoObjects.push_back(poObject); }

    // The bounds grow to take in the start and the whole grid, so the grid lies inside.
    void AddParameter(float fStart, float fStep, float fStepFactor, float fMinStep, unsigned nSteps,
                      float fMin, float fMax)
    {
        SParameter o;
        o.fStart = fStart;
        o.fStep = fStep;
        o.fStepFactor = fStepFactor;
        o.fMinStep = fMinStep;
        o.nSteps = nSteps;
        o.fMin = std::min(fMin, fStart);
        o.fMax = std::max(fMax, fStart + float(nSteps ? nSteps : 1) * fStep);
        m_aParameters.push_back(o);
    }

    const std::vector<SParameter>& aParameters() const { return m_aParameters; }

    // Runs the search and writes the best values to afResult (one per dimension); returns
    // the best score. Without a dimension: the worst score, afResult untouched.
    TScore oClimb(std::vector<float>& afResult, const FScore& fnScore)
    {
        const size_t nDims = m_aParameters.size();
        SClimb o;
        if (nDims == 0)
            return o.oBest;
        o.afCurrent.resize(nDims);
        o.afStep.resize(nDims);
        size_t nGrid = 1;
        for (size_t i = 0; i < nDims; ++i)
        {
            SParameter& oParameter = m_aParameters[i];
            if (oParameter.nSteps == 0)
                oParameter.nSteps = 1;
            o.afCurrent[i] = oParameter.fStart;
            o.afStep[i] = oParameter.fStep;
            nGrid *= oParameter.nSteps;
        }
        if (nGrid >= 2)
            SearchGrid(o, nGrid, fnScore);

        m_iLastDimension = -1;
        m_bLastPositive = false;
        for (;;)
        {
            std::vector<SWorkUnit> aUnits = aNeighbours(o);
            if (aUnits.empty())
                break;
            Evaluate(aUnits, fnScore);
            if (bTakeBest(o, aUnits))
                continue;
            m_iLastDimension = -1;
            if (!bShrinkSteps(o))
                break;
        }
        afResult = o.afCurrent;
        return o.oBest;
    }

    std::vector<const TObject*> m_apoObjects;

private:
    // The state of one climb: where it stands, its steps per dimension and the best score.
    struct SClimb
    {
        std::vector<float> afCurrent, afStep;
        TScore oBest{};
    };

    // Takes the best of the units where it beats the climb's best; true when one did.
    bool bTakeBest(SClimb& o, const std::vector<SWorkUnit>& aUnits)
    {
        bool bImproved = false;
        for (const SWorkUnit& oUnit : aUnits)
            if (oUnit.oScore.bBetterThan(o.oBest))
            {
                o.oBest = oUnit.oScore;
                o.afCurrent = oUnit.afParameters;
                m_iLastDimension = oUnit.iDimension;
                m_bLastPositive = oUnit.bPositive;
                bImproved = true;
            }
        return bImproved;
    }

    // Every point of the starting grid (nGrid of them), the best taken; then the steps of
    // the gridded dimensions shrink.
    void SearchGrid(SClimb& o, size_t nGrid, const FScore& fnScore)
    {
        const size_t nDims = m_aParameters.size();
        std::vector<unsigned> anCounter(nDims, 0);
        std::vector<SWorkUnit> aUnits;
        aUnits.reserve(nGrid);
        while (anCounter[0] < m_aParameters[0].nSteps)
        {
            aUnits.push_back(SWorkUnit{o.afCurrent, TScore{}, -1, false});
            for (size_t j = nDims; j-- > 0;)
            {
                if (++anCounter[j] < m_aParameters[j].nSteps || j == 0)
                {
                    o.afCurrent[j] += o.afStep[j];
                    break;
                }
                o.afCurrent[j] = m_aParameters[j].fStart;
                anCounter[j] = 0;
            }
        }
        Evaluate(aUnits, fnScore);
        bTakeBest(o, aUnits);
        for (size_t i = 0; i < nDims; ++i)
            if (m_aParameters[i].nSteps > 1)
                o.afStep[i] *= m_aParameters[i].fStepFactor;
    }

    // One step up and one down in every dimension whose step is not yet below its minimum,
    // within the bounds, except back the way the last improvement came.
    std::vector<SWorkUnit> aNeighbours(const SClimb& o) const
    {
        const size_t nDims = m_aParameters.size();
        std::vector<SWorkUnit> aUnits;
        aUnits.reserve(2 * nDims);
        for (size_t i = 0; i < nDims; ++i)
        {
            const SParameter& oParameter = m_aParameters[i];
            if (!(o.afStep[i] >= oParameter.fMinStep))
                continue;
            const bool bLast = m_iLastDimension == int(i);
            auto fnAdd = [&](float v, bool bPositive)
            {
                if (!(oParameter.fMin <= v && v <= oParameter.fMax))
                    return;
                SWorkUnit oUnit{o.afCurrent, TScore{}, int(i), bPositive};
                oUnit.afParameters[i] = v;
                aUnits.push_back(std::move(oUnit));
            };
            if (!(bLast && !m_bLastPositive))
                fnAdd(o.afCurrent[i] + o.afStep[i], true);
            if (!(bLast && m_bLastPositive))
                fnAdd(o.afCurrent[i] - o.afStep[i], false);
        }
        return aUnits;
    }

    // Shrinks every step; false when none that still counts got smaller: a step that no
    // longer shrinks (a factor of 1 or more) would climb for ever.
    bool bShrinkSteps(SClimb& o) const
    {
        bool bShrunk = false;
        for (size_t i = 0; i < m_aParameters.size(); ++i)
        {
            const float fNew = o.afStep[i] * m_aParameters[i].fStepFactor;
            bShrunk = bShrunk ||
                      (o.afStep[i] >= m_aParameters[i].fMinStep && std::fabs(fNew) < std::fabs(o.afStep[i]));
            o.afStep[i] = fNew;
        }
        return bShrunk;
    }

    void Evaluate(std::vector<SWorkUnit>& aUnits, const FScore& fnScore)
    {
        const std::vector<const TObject*>* paObjects = &m_apoObjects;
        if (YThreadPool::bOnWorker())
        {
            for (SWorkUnit& o : aUnits)
                o.oScore = fnScore(paObjects, o.afParameters.data());
            return;
        }
        YThreadPool* poPool = YThreadPool::poGlobal();
        const int iGroup = YThreadPool::iCurrentGroup();
        std::vector<YThreadPool::STask> aoTasks;
        aoTasks.reserve(aUnits.size());
        for (SWorkUnit& o : aUnits)
            aoTasks.push_back(YThreadPool::STask{std::make_unique<std::function<void()>>(
                                                     [&fnScore, paObjects, po = &o] {
                                                         po->oScore =
                                                             fnScore(paObjects, po->afParameters.data());
                                                     }),
                                                 iGroup});
        poPool->PushEach(aoTasks);
        poPool->WaitForWork(false);
    }

    std::vector<SParameter> m_aParameters;
    int m_iLastDimension = -1;
    bool m_bLastPositive = false;
};
