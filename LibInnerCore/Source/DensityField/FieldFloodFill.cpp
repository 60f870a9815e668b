// Flood fill of a mark field over the density field, level by level: constant bricks and
// grains are decided from their constants, allocated ones are split into their grains or
// voxels. Every level sweeps by priority and queues the neighbours of what changed.
//
// Allocated bricks of a sweep run as pool tasks in eight rounds by the parity of their
// brick coordinates, so no two neighbouring bricks are ever filled at the same time and no
// task reads cells another task writes; constant bricks are decided on the calling thread
// before the rounds start, so no task reads a brick while its state changes.

#include "Concurrency/ThreadPool.h"
#include "DensityField/FloodFill.h"
#include "Runtime/Error.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

namespace Kv
{

using TMask = TSparseField<unsigned char, unsigned int>;
using IView = CDensityField::IFloodFillNeighborhood;
using ILogic = CDensityField::IFloodFillLogic;

namespace
{

// Single neighbours are offered faces first, then edges and corners ordered by offset
// with x varying fastest.
constexpr int s_aiOfferOrder[26] = {0,  1,  2,  3,  4,  5,  6,  8,  9,  7,  10, 12, 13,
                                    11, 14, 16, 17, 15, 18, 20, 22, 24, 25, 23, 21, 19};

const TY3IntVector<unsigned int> s_vecBlock(16, 16, 16);

struct SEntry
{
    uint32_t nIndex;
    uint32_t nPriority;
};

inline uint32_t nCell(uint32_t x, uint32_t y, uint32_t z)
{
    return x | (y << 4) | (z << 8);
}

inline TY3IntVector<unsigned int> vecCell(uint32_t n)
{
    return TY3IntVector<unsigned int>(n & 15, (n >> 4) & 15, n >> 8);
}

// The cells of a 16^3 block that touch the centre from direction d: 15 where the offset
// is -1, 0 where it is +1, all where it is 0; z outermost. Stops when fn answers false.
template <class F> bool bForTouchingCells(int d, F&& fn)
{
    uint32_t anLo[3], anHi[3];
    for (int a = 0; a < 3; ++a)
    {
        const int iOffset = aiNeighborOffsets[d][a];
        anLo[a] = iOffset < 0 ? 15 : 0;
        anHi[a] = iOffset == 0 ? 16 : anLo[a] + 1;
    }
    for (uint32_t z = anLo[2]; z < anHi[2]; ++z)
        for (uint32_t y = anLo[1]; y < anHi[1]; ++y)
            for (uint32_t x = anLo[0]; x < anHi[0]; ++x)
                if (!fn(nCell(x, y, z)))
                    return false;
    return true;
}

// Unstable sort by priority, ascending: the work is taken from the back.
void SortByPriority(std::vector<SEntry>& aWork)
{
    std::sort(aWork.begin(), aWork.end(),
              [](const SEntry& a, const SEntry& b) { return a.nPriority < b.nPriority; });
}

// A view of exactly one neighbour; decisions land on the centre's full view.
class CSingleView final : public IView
{
public:
    explicit CSingleView(IView& oFull) : m_oFull(oFull) {}
    void SetMark(unsigned char tMark) override
    {
        m_tMark = tMark;
        m_oFull.SetMark(tMark);
    }
    void SetDensity(unsigned short tDensity) override
    {
        m_tDensity = tDensity;
        m_oFull.SetDensity(tDensity);
    }
    bool bCenterMaskAllocated() const override { return m_bCenterMask; }
    bool bCenterDensityAllocated() const override { return m_bCenterDensity; }
    bool bNeighborMaskAllocated(int) const override { return m_bNeighborMask; }
    bool bNeighborDensityAllocated(int) const override { return m_bNeighborDensity; }
    unsigned char tNeighborMask(int) const override { return m_tNeighborMark; }
    unsigned short tNeighborDensity(int) const override { return m_tNeighborDensity; }

    IView& m_oFull;
    bool m_bCenterMask = false, m_bCenterDensity = false, m_bNeighborMask = false, m_bNeighborDensity = false;
    unsigned char m_tNeighborMark = 0;
    unsigned short m_tNeighborDensity = 0;
};

// Full views of a brick or grain: the centre's elements and 26 neighbour elements.
template <class TDensity, class TMaskElement> class TElementView final : public IView
{
public:
    bool bCenterMaskAllocated() const override { return bAllocated(*m_poMask); }
    bool bCenterDensityAllocated() const override { return bAllocated(*m_poDensity); }
    bool bNeighborMaskAllocated(int i) const override { return bAllocated(*m_apoMask[i]); }
    bool bNeighborDensityAllocated(int i) const override { return bAllocated(*m_apoDensity[i]); }
    unsigned char tNeighborMask(int i) const override { return tConstant(*m_apoMask[i]); }
    unsigned short tNeighborDensity(int i) const override { return tConstant(*m_apoDensity[i]); }

    const TDensity* m_poDensity = nullptr;
    const TMaskElement* m_poMask = nullptr;
    const TDensity* m_apoDensity[26] = {};
    TMaskElement* m_apoMask[26] = {};

private:
    template <class E> static bool bAllocated(const E& o)
    {
        if constexpr (requires { o.bHasGrains(); })
            return o.bHasGrains();
        else
            return o.bHasData();
    }
    template <class E> static auto tConstant(const E& o)
    {
        if constexpr (requires { o.bHasGrains(); })
            return o.tConstant();
        else
            return o.m_tConstant;
    }
};

using CBrickView = TElementView<CDensityField::CBrick, TMask::CBrick>;
using CGrainView = TElementView<CDensityField::CGrain, TMask::CGrain>;

// A grain with the touching cells of its neighbour grains, 18^3 cells with the grain at 1 to
// 16 on each axis: a grain's fill reads every voxel's neighbourhood from here instead of
// resolving 52 cells across grain and brick borders per view. Nothing else writes these
// cells while the grain is filled (no grain or brick that touches it runs at the same
// time), so the copy stays exact as long as the grain's own writes land in both places.
constexpr int nPadEdge = 18;
constexpr int nPadCells = nPadEdge * nPadEdge * nPadEdge;

constexpr int nPadCell(int x, int y, int z)
{
    return x + nPadEdge * (y + nPadEdge * z);
}

// Neighbours of a voxel inside its 16^3 block without the general index routine: the
// faces of the block a voxel lies on (bits 0 to 5: x = 0, x = 15, y = 0, ...), and per
// direction the faces it leaves the block through and its step in voxel numbers.
inline uint32_t nBlockFaces(uint32_t v)
{
    const uint32_t x = v & 15, y = (v >> 4) & 15, z = v >> 8;
    return uint32_t(x == 0) | uint32_t(x == 15) << 1 | uint32_t(y == 0) << 2 | uint32_t(y == 15) << 3 |
           uint32_t(z == 0) << 4 | uint32_t(z == 15) << 5;
}

struct SBlockSteps
{
    uint32_t anFaces[26];
    int32_t aiStep[26];
};
constexpr SBlockSteps oBlockSteps = []
{
    SBlockSteps o{};
    for (int d = 0; d < 26; ++d)
        for (int a = 0; a < 3; ++a)
        {
            const int iOffset = aiNeighborOffsets[d][a];
            if (iOffset != 0)
                o.anFaces[d] |= 1u << (2 * a + (iOffset > 0 ? 1 : 0));
            o.aiStep[d] += iOffset * (a == 0 ? 1 : (a == 1 ? 16 : 256));
        }
    return o;
}();

// Offsets of the 26 neighbours of a cell in the padded arrays.
constexpr std::array<int, 26> aiPadOffsets = []
{
    std::array<int, 26> ai{};
    for (int d = 0; d < 26; ++d)
        ai[size_t(d)] = nPadCell(aiNeighborOffsets[d][0], aiNeighborOffsets[d][1], aiNeighborOffsets[d][2]);
    return ai;
}();

struct SPaddedGrain
{
    alignas(64) unsigned short atDensity[nPadCells];
    alignas(64) unsigned char atMark[nPadCells];
};

// Copies the cells of the 16^3 block that touch the centre from direction d (or the whole
// block for the centre, d < 0) into the padded arrays.
template <class T, class TGrain> void CopyTouching(int d, const TGrain& oGrain, T* pPad)
{
    int anLo[3], anHi[3], anPad[3];
    for (int a = 0; a < 3; ++a)
    {
        const int iOffset = d < 0 ? 0 : aiNeighborOffsets[d][a];
        anLo[a] = iOffset < 0 ? 15 : 0;
        anHi[a] = iOffset == 0 ? 16 : anLo[a] + 1;
        anPad[a] = iOffset < 0 ? 0 : (iOffset > 0 ? 17 : 1);
    }
    const T* pSource = oGrain.bHasData() ? oGrain.pData() : nullptr;
    const T tConstant = oGrain.m_tConstant;
    for (int z = anLo[2]; z < anHi[2]; ++z)
        for (int y = anLo[1]; y < anHi[1]; ++y)
        {
            T* pRow = pPad + nPadCell(anPad[0], anPad[1] + y - anLo[1], anPad[2] + z - anLo[2]);
            const int n = anHi[0] - anLo[0];
            if (pSource)
                std::copy_n(pSource + nCell(uint32_t(anLo[0]), uint32_t(y), uint32_t(z)), n, pRow);
            else
                std::fill_n(pRow, n, tConstant);
        }
}

class CVoxelView final : public IView
{
public:
    bool bCenterMaskAllocated() const override { return false; }
    bool bCenterDensityAllocated() const override { return false; }
    bool bNeighborMaskAllocated(int) const override { return false; }
    bool bNeighborDensityAllocated(int) const override { return false; }
    unsigned char tNeighborMask(int i) const override { return m_ptMark[aiPadOffsets[size_t(i)]]; }
    unsigned short tNeighborDensity(int i) const override { return m_ptDensity[aiPadOffsets[size_t(i)]]; }

    // The centre's cells in the padded arrays.
    const unsigned char* m_ptMark = nullptr;
    const unsigned short* m_ptDensity = nullptr;
};

inline void InitView(IView& o, int nCenter, int nNeighbor, unsigned char tMark, unsigned short tDensity,
                     unsigned int nNeighbors, unsigned int nPass)
{
    o.m_nCenterLevel = nCenter;
    o.m_nNeighborLevel = nNeighbor;
    o.m_tMark = tMark;
    o.m_tDensity = tDensity;
    o.m_nNeighbors = nNeighbors;
    o.m_nPass = nPass;
}

// Offers the touching voxels of one neighbour grain (mask with data) to the logic.
bool bOfferVoxels(ILogic& oLogic, IView& oFull, int d, int nCenterLevel, bool bCenterMask,
                  bool bCenterDensity, unsigned char tMark, unsigned short tDensity,
                  const TMask::CGrain& oMaskGrain, const CDensityField::CGrain& oDensityGrain,
                  unsigned int nPass)
{
    return bForTouchingCells(d,
                             [&](uint32_t v)
                             {
                                 CSingleView o(oFull);
                                 InitView(o, nCenterLevel, 0, tMark, tDensity, 1, nPass);
                                 o.m_bCenterMask = bCenterMask;
                                 o.m_bCenterDensity = bCenterDensity;
                                 o.m_tNeighborMark = oMaskGrain.pData()[v];
                                 o.m_tNeighborDensity = oDensityGrain.bHasData() ? oDensityGrain.pData()[v]
                                                                                 : oDensityGrain.m_tConstant;
                                 return oLogic.bDecide(o);
                             });
}

// Decides a constant brick from its full view and, cell by cell, its allocated mask
// neighbours. The full view holds the result.
void DecideBrick(ILogic& oLogic, CBrickView& oView, unsigned int nNeighbors, unsigned int nPass)
{
    if (!oLogic.bDecide(oView))
        return;
    const bool bCenterMask = oView.m_poMask->bHasGrains(), bCenterDensity = oView.m_poDensity->bHasGrains();
    const unsigned char tMark = oView.m_poMask->tConstant();
    const unsigned short tDensity = oView.m_poDensity->tConstant();
    for (int d : s_aiOfferOrder)
    {
        if (unsigned(d) >= nNeighbors || !oView.m_apoMask[d]->bHasGrains())
            continue;
        const TMask::CBrick& oMask = *oView.m_apoMask[d];
        const CDensityField::CBrick& oDensity = *oView.m_apoDensity[d];
        const bool bGoOn =
            bForTouchingCells(d,
                              [&](uint32_t g)
                              {
                                  const TMask::CGrain& oMaskGrain = oMask.oGrain(g);
                                  const CDensityField::CGrain& oDensityGrain = oDensity.oGrain(g);
                                  if (oMaskGrain.bHasData())
                                      return bOfferVoxels(oLogic, oView, d, 2, bCenterMask, bCenterDensity,
                                                          tMark, tDensity, oMaskGrain, oDensityGrain, nPass);
                                  CSingleView o(oView);
                                  InitView(o, 2, 1, tMark, tDensity, 1, nPass);
                                  o.m_bCenterMask = bCenterMask;
                                  o.m_bCenterDensity = bCenterDensity;
                                  o.m_bNeighborMask = false;
                                  o.m_bNeighborDensity = oDensityGrain.bHasData();
                                  o.m_tNeighborMark = oMaskGrain.m_tConstant;
                                  o.m_tNeighborDensity = oDensityGrain.m_tConstant;
                                  return oLogic.bDecide(o);
                              });
        if (!bGoOn)
            return;
    }
}

void DecideGrain(ILogic& oLogic, CGrainView& oView, unsigned int nNeighbors, unsigned int nPass)
{
    if (!oLogic.bDecide(oView))
        return;
    const bool bCenterMask = oView.m_poMask->bHasData(), bCenterDensity = oView.m_poDensity->bHasData();
    const unsigned char tMark = oView.m_poMask->m_tConstant;
    const unsigned short tDensity = oView.m_poDensity->m_tConstant;
    for (int d : s_aiOfferOrder)
    {
        if (unsigned(d) >= nNeighbors || !oView.m_apoMask[d]->bHasData())
            continue;
        if (!bOfferVoxels(oLogic, oView, d, 1, bCenterMask, bCenterDensity, tMark, tDensity,
                          *oView.m_apoMask[d], *oView.m_apoDensity[d], nPass))
            return;
    }
}

// Writes what the logic decided for a constant grain into the grain and its mask grain.
struct SConstantGrainChange
{
    bool bMark = false;
    bool bDensity = false;
    bool bAny() const { return bMark || bDensity; }
};

SConstantGrainChange oApplyDecision(const CGrainView& oView, TMask::CGrain& oMaskGrain,
                                    CDensityField::CGrain& oGrain)
{
    SConstantGrainChange o;
    o.bMark = oView.m_tMark != oMaskGrain.m_tConstant;
    o.bDensity = oView.m_tDensity != oGrain.m_tConstant;
    if (o.bMark)
        oMaskGrain.SetToConstantValue(oView.m_tMark);
    if (o.bDensity)
        oGrain.SetToConstantValue(oView.m_tDensity);
    return o;
}

// Per-element work state of one level: the queued flags and, on first use, the
// neighbour indices.
struct SRecords
{
    std::vector<uint8_t> abQueued;
    std::vector<int32_t> aiNeighbors; // 26 per element
    std::vector<uint8_t> abNeighborsKnown;

    bool bReserve(size_t n)
    {
        try
        {
            abQueued.assign(n, 0);
            aiNeighbors.resize(n * 26);
            abNeighborsKnown.assign(n, 0);
            return true;
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }
    const int32_t* piNeighbors(uint32_t n, const TY3IntVector<unsigned int>& vecPos,
                               const TY3IntVector<unsigned int>& vecSize)
    {
        int32_t* pi = &aiNeighbors[size_t(n) * 26];
        if (!abNeighborsKnown[n])
        {
            GetNeighborIndices(pi, 26, n, vecPos, vecSize);
            abNeighborsKnown[n] = 1;
        }
        return pi;
    }
};

} // namespace

std::shared_ptr<TMask> CDensityField::poFloodFill(IFloodFillLogic* poLogic, ENeighborhood eNeighborhood,
                                                  unsigned int nPasses, unsigned char tOutsideMark,
                                                  std::shared_ptr<TMask> poMask)
{
    if (!poLogic)
    {
        YSetError(QStringLiteral("FloodFill: No fill logic"));
        return {};
    }
    const unsigned int nNeighbors = std::min<unsigned int>(eNeighborhood, 26);
    try
    {
        if (!poMask)
        {
            poMask = std::make_shared<TMask>(m_oDataWindow, m_oVoxelSize);
            poMask->m_oBorderBrick.SetToConstantValue(tOutsideMark);
        }
    }
    catch (const std::bad_alloc&)
    {
        YSetError(QStringLiteral("FloodFill: Out of memory"));
        return {};
    }
    // The fill addresses mask and field by one brick grid.
    if (poMask->m_oDataWindow.vecMin != m_oDataWindow.vecMin ||
        poMask->m_oDataWindow.vecMax != m_oDataWindow.vecMax)
    {
        YSetError(QStringLiteral("FloodFill: The mask does not cover the field's data window"));
        return {};
    }
    SRecords oRecords;
    std::vector<SEntry> aWork;
    try
    {
        aWork.reserve(m_nBricks);
    }
    catch (const std::bad_alloc&)
    {
        YSetError(QStringLiteral("FloodFill: Out of memory"));
        return {};
    }
    if (!oRecords.bReserve(m_nBricks))
    {
        YSetError(QStringLiteral("FloodFill: Out of memory"));
        return {};
    }
    const TY3IntVector<unsigned int> vecGrid(m_nBricksX, m_nBricksY, m_nBricksZ);
    const auto fnPosition = [&](uint32_t i)
    {
        return TY3IntVector<unsigned int>(i % m_nBricksX, (i / m_nBricksX) % m_nBricksY,
                                          i / (m_nBricksX * m_nBricksY));
    };
    const auto fnView = [&](uint32_t i, CBrickView& oView, unsigned int nPass)
    {
        const TY3IntVector<unsigned int> vecPos = fnPosition(i);
        oView.m_poDensity = &m_paBricks[i];
        oView.m_poMask = &poMask->oBrick(i);
        InitView(oView, 2, 2, oView.m_poMask->tConstant(), oView.m_poDensity->tConstant(), nNeighbors, nPass);
        GetBrickNeighbours(vecPos, oView.m_apoDensity, nNeighbors);
        poMask->GetBrickNeighborhood(vecPos, oView.m_apoMask, nNeighbors);
    };
    const auto fnQueue = [&](uint32_t i, int d)
    {
        const int32_t j = oRecords.piNeighbors(i, fnPosition(i), vecGrid)[d];
        if (j < 0 || oRecords.abQueued[uint32_t(j)])
            return;
        aWork.push_back({uint32_t(j), 0});
        oRecords.abQueued[uint32_t(j)] = 1;
    };
    struct SBrickJob
    {
        uint32_t nIndex;
        bool abChanged[26];
    };
    std::atomic<bool> bFailed{false};
    YThreadPool* poPool = YThreadPool::poGlobal();
    const bool bOrderFree = poLogic->bOrderFree();

    // For a logic whose result does not depend on the order of decisions: the grains of all
    // allocated bricks of the sweep at once, in eight rounds by the parity of their grain
    // coordinates (no two grains of a round touch, also across brick borders, so no grain
    // reads cells that another grain of its round writes). Each round's grains go to the
    // pool one at a time; changes queue neighbour grains inside the brick, and set the brick
    // job's changed flags at the brick's border, as a brick task would.
    struct SGrainEntry
    {
        uint32_t nJob;
        uint32_t nGrain;
        uint32_t nPriority;
    };
    const auto fnFillGrainRounds = [&](std::vector<SBrickJob>& aJobs, unsigned int nPass)
    {
        if (poLogic->bAbort())
            return;
        const size_t nJobs = aJobs.size();
        std::vector<TY3IntVector<unsigned int>> avecBrick;
        std::vector<uint8_t> abQueued;
        std::vector<SGrainEntry> aWork, aSweep;
        std::vector<std::array<bool, 26>> aabChanged;
        std::vector<uint32_t> anRound;
        try
        {
            avecBrick.resize(nJobs);
            abQueued.assign(nJobs * nBrickGrains, 0);
        }
        catch (const std::bad_alloc&)
        {
            bFailed.store(true);
            return;
        }
        // The flags that every grain of a brick would set, set once here so that the rounds
        // never write shared brick state.
        for (size_t j = 0; j < nJobs; ++j)
        {
            const uint32_t nBrick = aJobs[j].nIndex;
            avecBrick[j] = fnPosition(nBrick);
            TMask::CBrick& oMaskBrick = poMask->oBrick(nBrick);
            if (!oMaskBrick.bAllocate())
            {
                bFailed.store(true);
                return;
            }
            oMaskBrick.m_bChanged = true;
            oMaskBrick.m_bStatisticsValid = false;
            m_paBricks[nBrick].m_bStatisticsValid = false;
        }
        const auto fnGrainView = [&](const SGrainEntry& e, CGrainView& oView)
        {
            const TY3IntVector<unsigned int> vecGrain = vecCell(e.nGrain);
            const uint32_t nBrick = aJobs[e.nJob].nIndex;
            oView.m_poDensity = &m_paBricks[nBrick].oGrain(e.nGrain);
            oView.m_poMask = &poMask->oBrick(nBrick).oGrain(e.nGrain);
            InitView(oView, 1, 1, oView.m_poMask->m_tConstant, oView.m_poDensity->m_tConstant, nNeighbors,
                     nPass);
            GetGrainNeighbours(avecBrick[e.nJob], vecGrain, oView.m_apoDensity, nNeighbors);
            poMask->GetGrainNeighborhood(avecBrick[e.nJob], vecGrain, oView.m_apoMask, nNeighbors);
        };
        const auto fnProcess = [&](const SGrainEntry& e, bool* abChanged)
        {
            const uint32_t nBrick = aJobs[e.nJob].nIndex;
            CGrain& oGrain = m_paBricks[nBrick].oGrain(e.nGrain);
            if (oGrain.bHasData())
            {
                FloodFillGrain(abChanged, avecBrick[e.nJob], vecCell(e.nGrain), poMask.get(), poLogic,
                               eNeighborhood, nPass, &bFailed);
                return;
            }
            CGrainView oView;
            fnGrainView(e, oView);
            DecideGrain(*poLogic, oView, nNeighbors, nPass);
            if (oApplyDecision(oView, poMask->oBrick(nBrick).oGrain(e.nGrain), oGrain).bAny())
                std::fill_n(abChanged, nNeighbors, true);
        };
        // The first priorities, a brick per task.
        {
            std::vector<std::vector<SGrainEntry>> aaFirst(nJobs);
            for (size_t j = 0; j < nJobs; ++j)
                poPool->AddWork(
                    [&, j]
                    {
                        std::vector<SGrainEntry>& a = aaFirst[j];
                        try
                        {
                            a.reserve(nBrickGrains);
                        }
                        catch (const std::bad_alloc&)
                        {
                            bFailed.store(true);
                            return;
                        }
                        for (uint32_t g = 0; g < nBrickGrains; ++g)
                        {
                            const SGrainEntry e{uint32_t(j), g, 0};
                            CGrainView oView;
                            fnGrainView(e, oView);
                            if (const unsigned int nPriority = poLogic->nPriority(oView))
                                a.push_back({uint32_t(j), g, nPriority});
                        }
                    });
            poPool->WaitForWork(false);
            if (bFailed.load())
                return;
            for (const auto& a : aaFirst)
                aWork.insert(aWork.end(), a.begin(), a.end());
        }
        const unsigned nWorkers = std::max(1u, poPool->nThreadCount());
        while (!aWork.empty())
        {
            if (poLogic->bAbort())
                return;
            aSweep.clear();
            for (SGrainEntry& e : aWork)
            {
                uint8_t& bQueued = abQueued[e.nJob * size_t(nBrickGrains) + e.nGrain];
                if (bQueued)
                {
                    CGrainView oView;
                    fnGrainView(e, oView);
                    e.nPriority = poLogic->nPriority(oView);
                    bQueued = 0;
                }
                if (e.nPriority != 0)
                    aSweep.push_back(e);
            }
            aWork.clear();
            // Highest priority first within each round.
            std::sort(aSweep.begin(), aSweep.end(),
                      [](const SGrainEntry& a, const SGrainEntry& b) { return a.nPriority > b.nPriority; });
            aabChanged.assign(aSweep.size(), {});
            for (uint32_t nParity = 0; nParity < 8; ++nParity)
            {
                anRound.clear();
                for (uint32_t k = 0; k < aSweep.size(); ++k)
                {
                    const uint32_t g = aSweep[k].nGrain;
                    if (((g & 1) | ((g >> 3) & 2) | ((g >> 6) & 4)) == nParity)
                        anRound.push_back(k);
                }
                if (anRound.empty())
                    continue;
                std::atomic<size_t> nNext{0};
                const size_t nTasks = std::min<size_t>(nWorkers, anRound.size());
                for (size_t t = 0; t < nTasks; ++t)
                    poPool->AddWork(
                        [&]
                        {
                            for (size_t i = nNext.fetch_add(1); i < anRound.size() && !bFailed.load();
                                 i = nNext.fetch_add(1))
                                fnProcess(aSweep[anRound[i]], aabChanged[anRound[i]].data());
                        });
                poPool->WaitForWork(false);
                if (bFailed.load())
                    return;
            }
            for (size_t k = 0; k < aSweep.size(); ++k)
            {
                const SGrainEntry& e = aSweep[k];
                int32_t aiNeighbors[26];
                GetNeighborIndices(aiNeighbors, nNeighbors, e.nGrain, vecCell(e.nGrain), s_vecBlock);
                for (unsigned int d = 0; d < nNeighbors; ++d)
                {
                    if (!aabChanged[k][d])
                        continue;
                    const int32_t j = aiNeighbors[d];
                    if (j < 0)
                    {
                        aJobs[e.nJob].abChanged[d] = true;
                        continue;
                    }
                    uint8_t& bQueued = abQueued[e.nJob * size_t(nBrickGrains) + uint32_t(j)];
                    if (!bQueued)
                    {
                        aWork.push_back({e.nJob, uint32_t(j), 0});
                        bQueued = 1;
                    }
                }
            }
        }
    };

    for (unsigned int nPass = 0; nPass < nPasses; ++nPass)
    {
        for (uint32_t i = 0; i < m_nBricks; ++i)
        {
            TMask::CBrick& oMaskBrick = poMask->oBrick(i);
            if (nPass == 0 && oMaskBrick.m_bFresh && !oMaskBrick.bHasGrains())
                oMaskBrick.SetToConstantValue(0);
            CBrickView oView;
            fnView(i, oView, nPass);
            if (const unsigned int nPriority = poLogic->nPriority(oView))
                aWork.push_back({i, nPriority});
        }
        while (!aWork.empty())
        {
            if (poLogic->bAbort())
                return {};
            for (SEntry& oEntry : aWork)
                if (oRecords.abQueued[oEntry.nIndex])
                {
                    CBrickView oView;
                    fnView(oEntry.nIndex, oView, nPass);
                    oEntry.nPriority = poLogic->nPriority(oView);
                    oRecords.abQueued[oEntry.nIndex] = 0;
                }
            SortByPriority(aWork);
            std::vector<SEntry> aSweep;
            aSweep.swap(aWork);
            std::vector<SBrickJob> aJobs;
            while (!aSweep.empty() && aSweep.back().nPriority != 0)
            {
                const uint32_t i = aSweep.back().nIndex;
                aSweep.pop_back();
                if (m_paBricks[i].bHasGrains())
                {
                    aJobs.push_back(SBrickJob{i, {}});
                    continue;
                }
                CBrickView oView;
                fnView(i, oView, nPass);
                DecideBrick(*poLogic, oView, nNeighbors, nPass);
                TMask::CBrick& oMaskBrick = poMask->oBrick(i);
                const bool bMarkChanged = oView.m_tMark != oMaskBrick.tConstant();
                const bool bDensityChanged = oView.m_tDensity != m_paBricks[i].tConstant();
                if (bMarkChanged)
                    oMaskBrick.SetToConstantValue(oView.m_tMark);
                if (bDensityChanged)
                    m_paBricks[i].SetToConstantValue(oView.m_tDensity);
                if (bMarkChanged || bDensityChanged)
                    for (unsigned int d = 0; d < nNeighbors; ++d)
                        fnQueue(i, int(d));
            }
            if (bOrderFree && !aJobs.empty())
                fnFillGrainRounds(aJobs, nPass);
            else
                for (uint32_t nParity = 0; nParity < 8 && !aJobs.empty(); ++nParity)
                {
                    bool bAny = false;
                    for (SBrickJob& oJob : aJobs)
                    {
                        const TY3IntVector<unsigned int> vecPos = fnPosition(oJob.nIndex);
                        if (((vecPos.x & 1) | ((vecPos.y & 1) << 1) | ((vecPos.z & 1) << 2)) != nParity)
                            continue;
                        bAny = true;
                        poPool->AddSynchronousWork(
                            [this, &oJob, vecPos, poMaskField = poMask.get(), poLogic, eNeighborhood, nPass,
                             &bFailed]() {
                                FloodFillBrick(oJob.abChanged, vecPos, poMaskField, poLogic, eNeighborhood,
                                               nPass, &bFailed);
                            });
                    }
                    if (bAny)
                        poPool->WaitForWork(false);
                }
            if (bFailed.load())
            {
                YSetError(QStringLiteral("FloodFill: Out of memory"));
                return {};
            }
            if (!aJobs.empty() && poLogic->bAbort())
                return {};
            for (const SBrickJob& oJob : aJobs)
                for (unsigned int d = 0; d < nNeighbors; ++d)
                    if (oJob.abChanged[d])
                        fnQueue(oJob.nIndex, int(d));
        }
    }
    return poMask;
}

void CDensityField::FloodFillBrick(bool* abChanged, const TY3IntVector<unsigned int>& vecBrick, TMask* poMask,
                                   IFloodFillLogic* poLogic, ENeighborhood eNeighborhood, unsigned int nPass,
                                   std::atomic<bool>* pbFailed)
{
    if (poLogic->bAbort())
        return;
    const unsigned int nNeighbors = std::min<unsigned int>(eNeighborhood, 26);
    const uint32_t nBrick = nBrickNumber(vecBrick.x, vecBrick.y, vecBrick.z);
    CBrick& oBrick = m_paBricks[nBrick];
    TMask::CBrick& oMaskBrick = poMask->oBrick(nBrick);
    SRecords oRecords;
    std::vector<SEntry> aWork;
    try
    {
        aWork.reserve(nBrickGrains);
    }
    catch (const std::bad_alloc&)
    {
        pbFailed->store(true);
        return;
    }
    if (!oMaskBrick.bAllocate() || !oRecords.bReserve(nBrickGrains))
    {
        pbFailed->store(true);
        return;
    }
    const auto fnView = [&](uint32_t g, CGrainView& oView)
    {
        const TY3IntVector<unsigned int> vecGrain = vecCell(g);
        oView.m_poDensity = &oBrick.oGrain(g);
        oView.m_poMask = &oMaskBrick.oGrain(g);
        InitView(oView, 1, 1, oView.m_poMask->m_tConstant, oView.m_poDensity->m_tConstant, nNeighbors, nPass);
        GetGrainNeighbours(vecBrick, vecGrain, oView.m_apoDensity, nNeighbors);
        poMask->GetGrainNeighborhood(vecBrick, vecGrain, oView.m_apoMask, nNeighbors);
        oMaskBrick.m_bChanged = true;
        oMaskBrick.m_bStatisticsValid = false;
    };
    const auto fnPropagate = [&](uint32_t g, int d)
    {
        const int32_t j = oRecords.piNeighbors(g, vecCell(g), s_vecBlock)[d];
        if (j < 0)
            abChanged[d] = true;
        else if (!oRecords.abQueued[uint32_t(j)])
        {
            aWork.push_back({uint32_t(j), 0});
            oRecords.abQueued[uint32_t(j)] = 1;
        }
    };
    for (uint32_t g = 0; g < nBrickGrains; ++g)
    {
        CGrainView oView;
        fnView(g, oView);
        if (const unsigned int nPriority = poLogic->nPriority(oView))
            aWork.push_back({g, nPriority});
    }
    std::vector<SEntry> aSweep;
    aSweep.reserve(nBrickGrains);
    while (!aWork.empty())
    {
        if (poLogic->bAbort())
            return;
        for (SEntry& oEntry : aWork)
            if (oRecords.abQueued[oEntry.nIndex])
            {
                CGrainView oView;
                fnView(oEntry.nIndex, oView);
                oEntry.nPriority = poLogic->nPriority(oView);
                oRecords.abQueued[oEntry.nIndex] = 0;
            }
        SortByPriority(aWork);
        aSweep.swap(aWork);
        aWork.clear();
        while (!aSweep.empty() && aSweep.back().nPriority != 0)
        {
            const uint32_t g = aSweep.back().nIndex;
            aSweep.pop_back();
            CGrain& oGrain = oBrick.oGrain(g);
            if (oGrain.bHasData())
            {
                bool abGrainChanged[26] = {};
                FloodFillGrain(abGrainChanged, vecBrick, vecCell(g), poMask, poLogic, eNeighborhood, nPass,
                               pbFailed);
                if (pbFailed->load())
                    return;
                for (unsigned int d = 0; d < nNeighbors; ++d)
                    if (abGrainChanged[d])
                        fnPropagate(g, int(d));
                continue;
            }
            CGrainView oView;
            fnView(g, oView);
            DecideGrain(*poLogic, oView, nNeighbors, nPass);
            const SConstantGrainChange oChange = oApplyDecision(oView, oMaskBrick.oGrain(g), oGrain);
            if (oChange.bDensity)
                oBrick.m_bStatisticsValid = false;
            if (oChange.bAny())
                for (unsigned int d = 0; d < nNeighbors; ++d)
                    fnPropagate(g, int(d));
        }
        aSweep.clear();
    }
}

void CDensityField::FloodFillGrain(bool* abChanged, const TY3IntVector<unsigned int>& vecBrick,
                                   const TY3IntVector<unsigned int>& vecGrain, TMask* poMask,
                                   IFloodFillLogic* poLogic, ENeighborhood eNeighborhood, unsigned int nPass,
                                   std::atomic<bool>* pbFailed)
{
    if (poLogic->bAbort())
        return;
    const unsigned int nNeighbors = std::min<unsigned int>(eNeighborhood, 26);
    const uint32_t nBrick = nBrickNumber(vecBrick.x, vecBrick.y, vecBrick.z);
    const uint32_t g = nCell(vecGrain.x, vecGrain.y, vecGrain.z);
    CBrick& oBrick = m_paBricks[nBrick];
    TMask::CBrick& oMaskBrick = poMask->oBrick(nBrick);
    CGrain& oGrain = oBrick.oGrain(g);
    TMask::CGrain& oMaskGrain = oMaskBrick.oGrain(g);
    // Grains of one brick may run at the same time (parallel rounds), with these flags
    // cleared beforehand: only a flag still set is written.
    if (oBrick.m_bStatisticsValid)
        oBrick.m_bStatisticsValid = false;
    if (oMaskBrick.m_bStatisticsValid)
        oMaskBrick.m_bStatisticsValid = false;
    if (!oMaskGrain.bAllocate(true))
    {
        pbFailed->store(true);
        return;
    }
    unsigned short* ptDensity = oGrain.pData();
    unsigned char* ptMark = oMaskGrain.pData();
    // Scratch of the pool thread, reused from grain to grain: no allocation per grain.
    thread_local std::unique_ptr<SPaddedGrain> s_poPad;
    thread_local std::vector<SEntry> s_aWork, s_aSweep;
    try
    {
        if (!s_poPad)
            s_poPad = std::make_unique<SPaddedGrain>();
        s_aWork.reserve(nGrainVoxels);
        s_aSweep.reserve(nGrainVoxels);
    }
    catch (const std::bad_alloc&)
    {
        pbFailed->store(true);
        return;
    }
    std::vector<SEntry>& aWork = s_aWork;
    std::vector<SEntry>& aSweep = s_aSweep;
    aWork.clear();
    aSweep.clear();
    SPaddedGrain& oPad = *s_poPad;
    std::fill_n(oPad.atDensity, nPadCells, static_cast<unsigned short>(0));
    std::fill_n(oPad.atMark, nPadCells, uint8_t(0));
    CopyTouching(-1, oGrain, oPad.atDensity);
    CopyTouching(-1, oMaskGrain, oPad.atMark);
    {
        const CGrain* apoDensity[26];
        TMask::CGrain* apoMask[26];
        GetGrainNeighbours(vecBrick, vecGrain, apoDensity, nNeighbors);
        poMask->GetGrainNeighborhood(vecBrick, vecGrain, apoMask, nNeighbors);
        for (unsigned int d = 0; d < nNeighbors; ++d)
        {
            CopyTouching(int(d), *apoDensity[d], oPad.atDensity);
            CopyTouching(int(d), *apoMask[d], oPad.atMark);
        }
    }
    const auto nPad = [](uint32_t v)
    { return nPadCell(int(v & 15) + 1, int((v >> 4) & 15) + 1, int(v >> 8) + 1); };
    uint8_t abQueued[nGrainVoxels] = {};
    const auto fnView = [&](uint32_t v, CVoxelView& oView)
    {
        InitView(oView, 0, 0, ptMark[v], ptDensity[v], nNeighbors, nPass);
        const int p = nPad(v);
        oView.m_ptMark = oPad.atMark + p;
        oView.m_ptDensity = oPad.atDensity + p;
    };
    for (uint32_t v = 0; v < nGrainVoxels; ++v)
    {
        CVoxelView oView;
        fnView(v, oView);
        if (const unsigned int nPriority = poLogic->nPriority(oView))
            aWork.push_back({v, nPriority});
    }
    while (!aWork.empty())
    {
        for (SEntry& oEntry : aWork)
            if (abQueued[oEntry.nIndex])
            {
                CVoxelView oView;
                fnView(oEntry.nIndex, oView);
                oEntry.nPriority = poLogic->nPriority(oView);
                abQueued[oEntry.nIndex] = 0;
            }
        SortByPriority(aWork);
        aSweep.swap(aWork);
        aWork.clear();
        while (!aSweep.empty() && aSweep.back().nPriority != 0)
        {
            if (poLogic->bAbort())
                return;
            const uint32_t v = aSweep.back().nIndex;
            aSweep.pop_back();
            CVoxelView oView;
            fnView(v, oView);
            poLogic->bDecide(oView);
            const bool bMarkChanged = oView.m_tMark != ptMark[v];
            const bool bDensityChanged = oView.m_tDensity != ptDensity[v];
            if (!bMarkChanged && !bDensityChanged)
                continue;
            if (bMarkChanged)
            {
                ptMark[v] = oView.m_tMark;
                oPad.atMark[nPad(v)] = oView.m_tMark;
                oMaskGrain.m_bStatisticsValid = false;
            }
            if (bDensityChanged)
            {
                ptDensity[v] = oView.m_tDensity;
                oPad.atDensity[nPad(v)] = oView.m_tDensity;
                oGrain.m_bStatisticsValid = false;
            }
            const uint32_t nFaces = nBlockFaces(v);
            for (unsigned int d = 0; d < nNeighbors; ++d)
            {
                if (nFaces & oBlockSteps.anFaces[d])
                {
                    abChanged[d] = true;
                    continue;
                }
                const uint32_t j = uint32_t(int32_t(v) + oBlockSteps.aiStep[d]);
                if (!abQueued[j])
                {
                    aWork.push_back({j, 0});
                    abQueued[j] = 1;
                }
            }
        }
        aSweep.clear();
    }
}

} // namespace Kv
