// The flood fill's sweep for a logic whose result does not depend on the order of its
// decisions: the grains of all allocated bricks of the sweep at once, in eight rounds by the
// parity of their grain coordinates (no two grains of a round touch, also across brick
// borders, so no grain reads cells that another grain of its round writes). Each round's
// grains go to the pool one at a time; changes queue neighbour grains inside the brick, and
// set the brick job's changed flags at the brick's border, as a brick task would.

#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "FloodFillRun.h"
#include "GridStorageAliases.h"

#include <algorithm>
#include <array>

namespace Kv
{

using namespace FloodFillSteps;
using Grid::nBrickGrains;

class CFillRun::CGrainRounds
{
public:
    CGrainRounds(CFillRun& oRun, std::vector<SBrickJob>& aJobs, unsigned int nPass)
        : m_oRun(oRun), m_oField(oRun.m_oField), m_aJobs(aJobs), m_nPass(nPass)
    {
    }

    void Run()
    {
        if (m_oRun.m_poLogic->bAbort() || !bPrepareBricks() || !bFirstPriorities())
            return;
        while (!m_aWork.empty())
        {
            if (m_oRun.m_poLogic->bAbort())
                return;
            CollectSweep();
            if (!bFillRounds())
                return;
            QueueChangedNeighbours();
        }
    }

private:
    struct SGrainEntry
    {
        uint32_t nJob;
        uint32_t nGrain;
        uint32_t nPriority;
    };

    void Fail() { m_oRun.m_bFailed.store(true); }
    bool bFailed() const { return m_oRun.m_bFailed.load(); }
    uint8_t& bQueued(uint32_t nJob, uint32_t nGrain)
    {
        return m_abQueued[nJob * size_t(nBrickGrains) + nGrain];
    }

    // The work records, and the flags that every grain of a brick would set, set once here
    // so that the rounds never write shared brick state.
    bool bPrepareBricks()
    {
        const size_t nJobs = m_aJobs.size();
        try
        {
            m_avecBrick.resize(nJobs);
            m_abQueued.assign(nJobs * nBrickGrains, 0);
        }
        catch (const std::bad_alloc&)
        {
            Fail();
            return false;
        }
        for (size_t j = 0; j < nJobs; ++j)
        {
            const uint32_t nBrick = m_aJobs[j].nIndex;
            m_avecBrick[j] = m_oRun.vecBrickPosition(nBrick);
            TMask::CBrick& oMaskBrick = SMask::oBrick(*m_oRun.m_poMask, nBrick);
            if (!SMask::bTryAllocate(oMaskBrick))
            {
                Fail();
                return false;
            }
            SMask::MarkChanged(oMaskBrick);
            SMask::InvalidateStatistics(oMaskBrick);
            SDensity::InvalidateStatistics(SDensity::oBrick(m_oField, nBrick));
        }
        return true;
    }

    void GrainView(const SGrainEntry& e, CGrainView& oView) const
    {
        const TY3IntVector<unsigned int> vecGrain = vecCell(e.nGrain);
        const uint32_t nBrick = m_aJobs[e.nJob].nIndex;
        oView.m_poDensity = &m_oField.oBrick(nBrick).oGrain(e.nGrain);
        oView.m_poMask = &m_oRun.m_poMask->oBrick(nBrick).oGrain(e.nGrain);
        InitView(oView, 1, 1, oView.m_poMask->tConstant(), oView.m_poDensity->tConstant(),
                 m_oRun.m_nNeighbors, m_nPass);
        m_oField.GetGrainNeighbours(m_avecBrick[e.nJob], vecGrain, oView.m_apoDensity, m_oRun.m_nNeighbors);
        m_oRun.m_poMask->GetGrainNeighborhood(m_avecBrick[e.nJob], vecGrain, oView.m_apoMask,
                                              m_oRun.m_nNeighbors);
    }

    // An allocated grain is filled voxel by voxel, a constant one decided from its view.
    void Process(const SGrainEntry& e, bool* abChanged)
    {
        const uint32_t nBrick = m_aJobs[e.nJob].nIndex;
        CDensityField::CGrain& oGrain = SDensity::oGrain(SDensity::oBrick(m_oField, nBrick), e.nGrain);
        if (oGrain.bHasData())
        {
            FillGrain(m_oField, abChanged, m_avecBrick[e.nJob], vecCell(e.nGrain), m_oRun.m_poMask.get(),
                      m_oRun.m_poLogic, m_oRun.m_eNeighborhood, m_nPass, &m_oRun.m_bFailed);
            return;
        }
        CGrainView oView;
        GrainView(e, oView);
        DecideGrain(*m_oRun.m_poLogic, oView, m_oRun.m_nNeighbors, m_nPass);
        if (oApplyDecision(oView, SMask::oGrain(SMask::oBrick(*m_oRun.m_poMask, nBrick), e.nGrain), oGrain)
                .bAny())
            std::fill_n(abChanged, m_oRun.m_nNeighbors, true);
    }

    // The first priorities of every grain, a brick per item of a pool loop.
    bool bFirstPriorities()
    {
        const size_t nJobs = m_aJobs.size();
        std::vector<std::vector<SGrainEntry>> aaFirst(nJobs);
        YForEachItem(*m_oRun.m_poPool, uint32_t(nJobs),
                     [&](uint32_t j)
                     {
                         // The brick's own list until its end: a push into one of the lists,
                         // whose headers lie side by side, would take their cache line from
                         // the threads of the neighbouring bricks.
                         std::vector<SGrainEntry> a;
                         try
                         {
                             a.reserve(nBrickGrains);
                         }
                         catch (const std::bad_alloc&)
                         {
                             Fail();
                             return;
                         }
                         for (uint32_t g = 0; g < nBrickGrains; ++g)
                         {
                             const SGrainEntry e{j, g, 0};
                             CGrainView oView;
                             GrainView(e, oView);
                             if (const unsigned int nPriority = m_oRun.m_poLogic->nPriority(oView))
                                 a.push_back({j, g, nPriority});
                         }
                         aaFirst[j] = std::move(a);
                     });
        if (bFailed())
            return false;
        for (const auto& a : aaFirst)
            m_aWork.insert(m_aWork.end(), a.begin(), a.end());
        return true;
    }

    // The queued grains with their priorities renewed (in stretches on the pool: nothing is
    // written while the views are read), highest first; those without work dropped.
    void CollectSweep()
    {
        constexpr uint32_t nStretch = 256;
        const uint32_t nStretches = uint32_t((m_aWork.size() + nStretch - 1) / nStretch);
        YForEachItem(*m_oRun.m_poPool, nStretches,
                     [&](uint32_t k)
                     {
                         const size_t nEnd = std::min(m_aWork.size(), size_t(k + 1) * nStretch);
                         for (size_t i = size_t(k) * nStretch; i < nEnd; ++i)
                         {
                             SGrainEntry& e = m_aWork[i];
                             if (!bQueued(e.nJob, e.nGrain))
                                 continue;
                             CGrainView oView;
                             GrainView(e, oView);
                             e.nPriority = m_oRun.m_poLogic->nPriority(oView);
                         }
                     });
        m_aSweep.clear();
        for (const SGrainEntry& e : m_aWork)
        {
            bQueued(e.nJob, e.nGrain) = 0;
            if (e.nPriority != 0)
                m_aSweep.push_back(e);
        }
        m_aWork.clear();
        std::sort(m_aSweep.begin(), m_aSweep.end(),
                  [](const SGrainEntry& a, const SGrainEntry& b) { return a.nPriority > b.nPriority; });
    }

    // The sweep's grains in eight parity rounds, each a pool loop that the calling thread
    // takes part in. False when memory ran out.
    bool bFillRounds()
    {
        m_aabChanged.assign(m_aSweep.size(), {});
        for (uint32_t nParity = 0; nParity < 8; ++nParity)
        {
            m_anRound.clear();
            for (uint32_t k = 0; k < m_aSweep.size(); ++k)
            {
                const uint32_t g = m_aSweep[k].nGrain;
                if (((g & 1) | ((g >> 3) & 2) | ((g >> 6) & 4)) == nParity)
                    m_anRound.push_back(k);
            }
            YForEachItem(*m_oRun.m_poPool, uint32_t(m_anRound.size()),
                         [&](uint32_t i)
                         {
                             if (!bFailed())
                                 Process(m_aSweep[m_anRound[i]], m_aabChanged[m_anRound[i]].data());
                         });
            if (bFailed())
                return false;
        }
        return true;
    }

    // Changes queue the neighbour grains inside the brick and set the brick's changed flags
    // at its border.
    void QueueChangedNeighbours()
    {
        const unsigned int nNeighbors = m_oRun.m_nNeighbors;
        for (size_t k = 0; k < m_aSweep.size(); ++k)
        {
            const SGrainEntry& e = m_aSweep[k];
            int32_t aiNeighbors[26];
            GetNeighborIndices(aiNeighbors, nNeighbors, e.nGrain, vecCell(e.nGrain), s_vecBlock);
            for (unsigned int d = 0; d < nNeighbors; ++d)
            {
                if (!m_aabChanged[k][d])
                    continue;
                const int32_t j = aiNeighbors[d];
                if (j < 0)
                {
                    m_aJobs[e.nJob].abChanged[d] = true;
                    continue;
                }
                uint8_t& b = bQueued(e.nJob, uint32_t(j));
                if (!b)
                {
                    m_aWork.push_back({e.nJob, uint32_t(j), 0});
                    b = 1;
                }
            }
        }
    }

    CFillRun& m_oRun;
    CDensityField& m_oField;
    std::vector<SBrickJob>& m_aJobs;
    const unsigned int m_nPass;
    std::vector<TY3IntVector<unsigned int>> m_avecBrick;
    std::vector<uint8_t> m_abQueued;
    std::vector<SGrainEntry> m_aWork, m_aSweep;
    std::vector<std::array<bool, 26>> m_aabChanged;
    std::vector<uint32_t> m_anRound;
};

void CFillRun::FillGrainRounds(std::vector<SBrickJob>& aJobs, unsigned int nPass)
{
    CGrainRounds(*this, aJobs, nPass).Run();
}

} // namespace Kv
