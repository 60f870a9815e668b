#pragma once

// One run of the flood fill over a field, as its steps: the mask and the work records made
// ready, then per pass the bricks seeded by priority and swept until no work is left. A
// sweep decides constant bricks on the calling thread and hands allocated ones to the pool,
// either brick by brick in eight parity rounds (FloodFillRun.cpp) or, for an order-free
// logic, grain by grain over all of the sweep's bricks (FloodFillGrainRounds.cpp).

#include "FloodFillSteps.h"

#include <atomic>
#include <memory>
#include <vector>

class YThreadPool;

namespace Kv
{

namespace FloodFillSteps
{

// Fills one allocated density brick, or one allocated grain, of a fill: they set the changed
// flag of each direction in which a change touched their border, and *pbFailed when memory
// runs out (FieldFloodFill.cpp).
void FillBrick(CDensityField& oField, bool* abChanged, const TY3IntVector<unsigned int>& vecBrick,
               TMask* poMask, ILogic* poLogic, ENeighborhood eNeighborhood, unsigned int nPass,
               std::atomic<bool>* pbFailed);
void FillGrain(CDensityField& oField, bool* abChanged, const TY3IntVector<unsigned int>& vecBrick,
               const TY3IntVector<unsigned int>& vecGrain, TMask* poMask, ILogic* poLogic,
               ENeighborhood eNeighborhood, unsigned int nPass, std::atomic<bool>* pbFailed);

class CFillRun
{
public:
    CFillRun(CDensityField& oField, ILogic* poLogic, ENeighborhood eNeighborhood);

    // The mask given, or a new one whose border is the outside mark, and the work records.
    // False with YSetError when the logic is missing, memory runs out or the mask does not
    // cover the field's data window.
    bool bPrepare(unsigned char tOutsideMark, std::shared_ptr<TMask> poMask);
    // All passes. Empty when the logic aborts or memory runs out (YSetError).
    std::shared_ptr<TMask> poRun(unsigned int nPasses);

private:
    struct SBrickJob
    {
        uint32_t nIndex;
        bool abChanged[26];
    };
    // The steps of FillGrainRounds.
    class CGrainRounds;

    TY3IntVector<unsigned int> vecBrickPosition(uint32_t i) const;
    void BrickView(uint32_t i, CBrickView& oView, unsigned int nPass);
    // Queues the neighbour of brick i in direction d unless it is queued already.
    void QueueNeighbour(uint32_t i, int d);

    // Every brick with work in this pass; fresh empty mask bricks start at 0 in the first.
    void SeedPass(unsigned int nPass);
    // One sweep of the queued work, highest priority first. False when the logic aborts or
    // memory runs out (reported).
    bool bSweep(unsigned int nPass);
    // Queued entries get their priority again now.
    void RefreshPriorities(unsigned int nPass);
    // Constant bricks decided here, their changes queuing their neighbours; allocated
    // bricks become jobs.
    std::vector<SBrickJob> aDecideConstantBricks(std::vector<SEntry>& aSweep, unsigned int nPass);
    // Allocated bricks on the pool, in eight rounds by the parity of their coordinates.
    void FillBrickRounds(std::vector<SBrickJob>& aJobs, unsigned int nPass);
    // The grains of all the jobs' bricks on the pool, for an order-free logic.
    void FillGrainRounds(std::vector<SBrickJob>& aJobs, unsigned int nPass);

    CDensityField& m_oField;
    ILogic* m_poLogic;
    const ENeighborhood m_eNeighborhood;
    const unsigned int m_nNeighbors;
    const TY3IntVector<unsigned int> m_vecGrid;
    std::shared_ptr<TMask> m_poMask;
    SRecords m_oRecords;
    std::vector<SEntry> m_aWork;
    std::atomic<bool> m_bFailed{false};
    YThreadPool* m_poPool;
};

} // namespace FloodFillSteps

} // namespace Kv
