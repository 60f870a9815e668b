/*
 * Turns distances supplied by a callback into a density field, and separately samples a pattern
 * over the grains of an existing field. The three voxelizing calls lay positions out in shared
 * static arrays and run the callback with a slot number; it fetches positions with nGetWork and
 * answers with Return, and densities are written from the answers. They go from coarse to fine, so
 * that large blocks far from the surface cost a few samples instead of one per voxel. One mutex is
 * held for a whole run, and workers keep to their own slot's region of the arrays, which are
 * resized while no task is running. Release empties the shared state at the end.
 */
#include "VoxelDrawing/ImplicitVoxelizer.h"

#include "Concurrency/BrickLock.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/FieldAccessors.h"
#include "DensityField/ZSlice.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "SparseGrid/GridWalk.h"
#include "VoxelDrawing/ImplicitPattern.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <mutex>

namespace Kv
{

// The field of the current run; Release drops this share of it, while the caller keeps its own.
std::shared_ptr<CDensityField> CImplicitVoxelizer::m_poResult;
std::vector<TY3Vector<float>> CImplicitVoxelizer::m_oWhere;
// Runs parallel to m_oWhere: the distance at an index answers the position at the same index.
std::vector<float> CImplicitVoxelizer::m_oDistances;
// Positions still unanswered per slot. The size of this vector also decides which slot numbers are
// valid, and it changes between the stages of a run.
std::vector<uint32_t> CImplicitVoxelizer::m_oThreadWork;
// Where each slot's current batch starts in the arrays. Empty means slot times nRegion, which is
// how the 3D mode works.
std::vector<int32_t> CImplicitVoxelizer::m_oThreadBase;

namespace
{
// Serialises voxelizations: the work area is process-wide.
std::mutex s_oVoxelizeMutex;

// Room per slot for the 4096 grains of a brick or the 4096 voxels of a grain; the 2D mode needs at
// most 258 samples or three layers of 256.
constexpr uint32_t nRegion = 4096;
// Room per slot for the 256 block centres of a tile, followed by the 256 pixels of one block.
constexpr uint32_t nSliceRegion = 512;
const float fSqrt2 = std::sqrt(2.0f);
// Above this an in-plane distance means an empty cross-section.
constexpr float fEmpty = 1000.0f;

// Voxels [anLo, anHi) of a block, per axis.
struct SWindowPart
{
    int anLo[3] = {0, 0, 0};
    int anHi[3] = {0, 0, 0};
    bool bEmpty() const { return anHi[0] <= anLo[0] || anHi[1] <= anLo[1] || anHi[2] <= anLo[2]; }
    int nCount() const
    {
        return bEmpty() ? 0 : (anHi[0] - anLo[0]) * (anHi[1] - anLo[1]) * (anHi[2] - anLo[2]);
    }
};
} // namespace

// What one voxelization shares with its tasks.
struct CImplicitVoxelizer::SRun
{
    const FCallback& fnCallback;
    CDensityField& oField;
    // The box asked for: only its voxels are evaluated (with the layers next to it that the
    // in-plane rule reads). Outside it the field keeps what whole bricks, grains, tiles and
    // blocks were decided from one sample each, and is empty elsewhere.
    TYIntegerBox<int> oWindow;
    float u;
    float fDiagonal;
    double dFactor;
    // Atomic because several workers may report at once; the voxelizing call reads it after their
    // work is done.
    std::atomic<bool> bOutOfMemory{false};
    std::atomic<uint64_t> nUnanswered{0};

    SRun(const FCallback& fn, CDensityField& o, const TYIntegerBox<int>& oBox)
        : fnCallback(fn), oField(o), oWindow(oBox), u(o.oVoxelSize().m_fVoxelSize),
          fDiagonal(o.oVoxelSize().m_fVoxelDiagonal), dFactor(o.oVoxelSize().m_dDensityPerUnit)
    {
    }

    // The density of a distance; a NaN distance counts as outside.
    TDensity tDensity(float x) const
    {
        // Density falls linearly with distance: at fDiagonal outside v is 0.5 and truncates to 0,
        // and each unit further in adds dFactor.
        const double v = double(fDiagonal - x) * dFactor + 0.5;
        if (!(v > 0))
            return 0;
        // The limit has to come before the cast, because distances such as -FLT_MAX give values
        // far beyond what TDensity can hold.
        return v >= 65535.0 ? 65535 : (TDensity)v;
    }
    // The first voxel centre of the brick that starts at the voxel.
    TY3Vector<float> vecCentre(const TY3IntVector<int>& v) const
    {
        return {(float(v.x) + 0.5f) * u, (float(v.y) + 0.5f) * u, (float(v.z) + 0.5f) * u};
    }
    // Tasks return nothing, so the flag carries their failure to the voxelizing call, which then
    // gives up the field.
    void OutOfMemory()
    {
        YSetError(YTr("ImplicitVoxelizer: Out of memory"));
        bOutOfMemory.store(true);
    }
    // The 2D mode's density of a voxel from the in-plane distances of the layers below (p),
    // at (q) and above (n) it. Every result is stored, 0 included: a grain that a sample
    // found inside keeps no full voxels above the shape's top or below its bottom.
    TDensity tRebuiltDensity(float p, float q, float n) const
    {
        // The layer itself is empty, but a neighbour with a cross-section puts the voxel just
        // outside the shape's top or bottom. A neighbour of density 65535 gives 23307 here; the
        // layer below takes precedence.
        if (q > fEmpty)
        {
            if (p < fEmpty)
                return (TDensity)((uint32_t(tDensity(p)) * 23308u) >> 16);
            if (n < fEmpty)
                return (TDensity)((uint32_t(tDensity(n)) * 23308u) >> 16);
            return 0;
        }
        // With an empty neighbour this layer is the shape's first or last: a density of 65535
        // becomes 42225. The two factors equal the values that the box drawing gives to the rings
        // on either side of a face.
        if (p > fEmpty || n > 10000.0f)
            return (TDensity)((uint32_t(tDensity(q)) * 42226u) >> 16);
        // The change of q between layers shows how far the wall leans, and the in-plane distance
        // shrinks to the one square to the wall. With u = 0.1, q = 0.2 and m = -0.1 it becomes
        // 0.141; on an upright wall m is 0 and q stays.
        const float m = std::min(n, p) - q;
        return tDensity(u * q / std::sqrt(m * m + u * u));
    }
    // The window's part of the block of the given edges from vecFirst, in the block's own
    // voxel coordinates.
    SWindowPart oPart(const TY3IntVector<int>& vecFirst, int nEdgeX, int nEdgeY, int nEdgeZ) const
    {
        SWindowPart o;
        const int anFirst[3] = {vecFirst.x, vecFirst.y, vecFirst.z};
        const int anEdge[3] = {nEdgeX, nEdgeY, nEdgeZ};
        const int anMin[3] = {oWindow.vecMin.x, oWindow.vecMin.y, oWindow.vecMin.z};
        const int anMax[3] = {oWindow.vecMax.x, oWindow.vecMax.y, oWindow.vecMax.z};
        for (int a = 0; a < 3; ++a)
        {
            // For a window from 5 to 40, a block of 16 at 0 gives 5 to 16 and one at 48 gives 0 to
            // 0. The upper bound is clamped from the lower one, so a range may be empty but never
            // negative.
            o.anLo[a] = std::clamp(anMin[a] - anFirst[a], 0, anEdge[a]);
            o.anHi[a] = std::clamp(anMax[a] - anFirst[a], o.anLo[a], anEdge[a]);
        }
        return o;
    }
};

// The input's brick and grain numbers are used on the output as they are, so both fields need the
// same brick layout. Each job has its own write accessor.
bool CImplicitVoxelizer::bEvaluateField(const CDensityField& oInput, CDensityField& oOutput,
                                        const SImplicitPatternContext& oContext)
{
    // Each job writes only its own grain of the output, which nobody reads meanwhile.
    return GridWalk::bForEachGrain(
        oInput, GridWalk::ERun::ePool,
        [&](const GridWalk::SGrain& o, const CDensityField::CGrain& oInGrain)
        {
            CDensityField::CWriteAccessor oWrite(oOutput,
                                                 CDensityField::CWriteAccessor::ELocks::eOpenBrickOnly);
            CDensityField::CWriteAccessor::COpenGrain oOutGrain = oWrite.oOpenGrain(o.nBrick, o.nGrain);
            bool bOk = true;
            if (!CImplicitVoxelizer::bEvaluateGrain(oInGrain, oOutGrain, o.vecOrigin, &bOk, oContext))
            {
                YSetError(YTr("Implicit Pattern: Out of memory"));
                return false;
            }
            return true;
        },
        GridWalk::SKeepNonZero{});
}

// On failure it returns false and clears *pbSuccess; on success *pbSuccess is left as it was, so
// the caller has to set it beforehand.
bool CImplicitVoxelizer::bEvaluateGrain(const CDensityField::CGrain& oSource,
                                        CDensityField::CWriteAccessor::COpenGrain& oTarget,
                                        const TY3IntVector<int>& vecOrigin, bool* pbSuccess,
                                        const SImplicitPatternContext& oContext)
{
    // Patterns are sampled at the project's voxel centres, not the target field's. The grain
    // is evaluated whole, then written by the write rule once.
    std::array<TDensity, CDensityField::nGrainVoxels> atValues;
    // The pattern receives both the grain's data pointer and its constant, and writes into a local
    // array, so the target is not touched until all the values are ready.
    oContext.poPattern->EvaluateGrain(vecOrigin, oContext.fVoxelEdge, oSource.pData(), oSource.tConstant(),
                                      atValues.data());
    if (!oTarget.bSetValues(atValues.data()))
    {
        *pbSuccess = false;
        return false;
    }
    return true;
}

// Copies out the last n unanswered positions of the slot without counting them as done, so a
// second call before Return gives the same ones. With 4096 open and room for 1000 it hands out
// 3096 to 4095 of the batch, and after their Return 2096 to 3095.
unsigned CImplicitVoxelizer::nGetWork(int iSlot, TY3Vector<float>* pvecOut, unsigned nCapacity)
{
    if (iSlot < 0 || size_t(iSlot) >= m_oThreadWork.size())
    {
        YSetError(YTr("ImplicitVoxelizer: Invalid work slot ") + QString::number(iSlot));
        return 0;
    }
    const int64_t iBase = m_oThreadBase.empty() ? int64_t(iSlot) * nRegion : m_oThreadBase[size_t(iSlot)];
    const uint32_t nWork = m_oThreadWork[size_t(iSlot)];
    // The whole open batch is checked against the array, not just the part that would be copied.
    if (iBase < 0 || uint64_t(iBase) + nWork > m_oWhere.size() || !pvecOut)
        return 0;
    const unsigned n = std::min(nCapacity, nWork);
    std::copy_n(m_oWhere.begin() + (iBase + nWork - n), n, pvecOut);
    return n;
}

// Writes the distances to the tail of the open batch, the place nGetWork read from. The caller
// therefore has to return as many distances as it fetched positions, in the same order; fewer
// would land on the wrong positions.
void CImplicitVoxelizer::Return(int iSlot, const float* pfDistances, unsigned nCount)
{
    if (iSlot < 0 || size_t(iSlot) >= m_oThreadWork.size())
    {
        YSetError(YTr("ImplicitVoxelizer: Invalid work slot ") + QString::number(iSlot));
        return;
    }
    const int64_t iBase = m_oThreadBase.empty() ? int64_t(iSlot) * nRegion : m_oThreadBase[size_t(iSlot)];
    uint32_t& nWork = m_oThreadWork[size_t(iSlot)];
    if (iBase < 0 || uint64_t(iBase) + nWork > m_oDistances.size() || !pfDistances)
        return;
    // Surplus distances are dropped, which keeps the unsigned count from wrapping below zero.
    const unsigned n = std::min(nCount, nWork);
    std::copy_n(pfDistances, n, m_oDistances.begin() + (iBase + nWork - n));
    nWork -= n;
}

// Opens a batch of nCount positions in the slot and runs the callback on the calling thread. The
// result is how many positions stayed unanswered; their distances are whatever the array held
// before.
uint32_t CImplicitVoxelizer::nCallBack(SRun& oRun, int iSlot, uint32_t nCount)
{
    m_oThreadWork[size_t(iSlot)] = nCount;
    oRun.fnCallback(iSlot);
    return m_oThreadWork[size_t(iSlot)];
}

// Swapping with empty vectors gives the large buffers back, whereas clear would keep their
// capacity. With no slots left, a late nGetWork or Return reports an invalid slot.
void CImplicitVoxelizer::Release()
{
    m_poResult.reset();
    m_oThreadWork.clear();
    m_oThreadBase.clear();
    std::vector<TY3Vector<float>>().swap(m_oWhere);
    std::vector<float>().swap(m_oDistances);
}

namespace
{
// The slot of the worker running a task: its index. Tasks run on workers only (the pool
// runs a caller's work inline when the caller is a worker itself).
bool bSlot(int* piSlot)
{
    *piSlot = int(YThreadPool::iCurrentThreadIndex());
    // The index has been stored even when this is false, so callers test the result before they
    // use the slot.
    return YThreadPool::bOnWorker();
}

// A new field over the box, or empty after reporting.
std::shared_ptr<CDensityField> poNewField(const TYIntegerBox<int>& oBox,
                                          const std::shared_ptr<CVoxelSize>& poSize)
{
    // Written as a negated comparison so that a NaN voxel size is refused as well. The window is
    // tested after expansion to whole bricks.
    if (!poSize || !(poSize->m_fVoxelSize > 0) ||
        !CVoxelSize::bIsSaneDataWindow(CVoxelSize::oExpandToBricks(oBox)))
    {
        if (!poSize || !(poSize->m_fVoxelSize > 0))
            YSetError(YTr("ImplicitVoxelizer: Invalid voxel size"));
        return {};
    }
    try
    {
        return std::make_shared<CDensityField>(oBox, *poSize);
    }
    catch (const std::bad_alloc&)
    {
        YSetError(YTr("ImplicitVoxelizer: Out of memory"));
        return {};
    }
}

// The first voxel of grain g of the brick whose first voxel is vecFirst.
TY3IntVector<int> vecGrainFirst(const TY3IntVector<int>& vecFirst, uint32_t g)
{
    // Grain numbers count x first, then y, then z: grain 291 is 3 + 2 * 16 + 1 * 256 and starts
    // 48, 32 and 16 voxels into the brick.
    return {vecFirst.x + 16 * int(g & 15), vecFirst.y + 16 * int((g >> 4) & 15),
            vecFirst.z + 16 * int(g >> 8)};
}

} // namespace

// Gives each voxel its density from its own distance, in three stages: brick centres on the
// calling thread, then grain centres and voxels of the undecided bricks on the workers. The result
// is empty on failure.
std::shared_ptr<CDensityField> CImplicitVoxelizer::oVoxelize3D(const FCallback& fnCallback,
                                                               const TYIntegerBox<int>& oBox,
                                                               const std::shared_ptr<CVoxelSize>& poVoxelSize)
{
    // Held while the callback runs, so a callback must not start another voxelization: it would
    // wait for this lock for ever.
    std::lock_guard oGuard(s_oVoxelizeMutex);
    std::shared_ptr<CDensityField> poField = poNewField(oBox, poVoxelSize);
    if (!poField || !fnCallback)
        return {};
    m_poResult = poField;
    SRun oRun(fnCallback, *poField, oBox);
    const float u = oRun.u;
    YThreadPool* poPool = YThreadPool::poGlobal();
    const unsigned nThreads = poPool->nThreadCount();

    // Brick stage: one distance per brick centre.
    const uint32_t nBricks = poField->nBricks();
    std::vector<TY3IntVector<int>> avecFirst(nBricks);
    m_oWhere.assign(nBricks, {});
    m_oDistances.assign(nBricks, -FLT_MAX);
    // A single slot holds all bricks. With m_oThreadBase empty its base is 0, so it may grow past
    // nRegion without running into a neighbour.
    m_oThreadWork.assign(1, nBricks);
    m_oThreadBase.clear();
    GridWalk::bForEachBrick(*poField, GridWalk::ERun::eHere,
                            [&](const GridWalk::SBrick& oBrick)
                            {
                                avecFirst[oBrick.nBrick] = oBrick.vecOrigin;
                                const TY3Vector<float> o = oRun.vecCentre(oBrick.vecOrigin);
                                // o is the centre of voxel 0, so 128 steps further is the centre
                                // of voxel 128, and no voxel centre of the brick is more than 128
                                // steps away on an axis.
                                m_oWhere[oBrick.nBrick] = {o.x + 128 * u, o.y + 128 * u, o.z + 128 * u};
                            });
    const uint32_t nUnanswered = nCallBack(oRun, 0, nBricks);
    if (nUnanswered != 0)
    {
        YSetError(YTr("ImplicitVoxelizer: The callback left ") + QString::number(nUnanswered) +
                  YTr(" positions without a distance"));
        Release();
        return {};
    }
    // Half the brick diagonal reaches the farthest voxel centre and one voxel diagonal covers the
    // density ramp, so beyond this limit the whole brick has one value.
    const float fTau = 0.5f * poField->oVoxelSize().m_fBrickDiagonal + oRun.fDiagonal;
    std::vector<uint32_t> anOpen;
    {
        CDensityField::CWriteAccessor oWrite(*poField);
        const bool bDecided = GridWalk::bForEachBrick(*poField, GridWalk::ERun::eHere,
                                                      [&](const GridWalk::SBrick& oBrick)
                                                      {
                                                          const float d = m_oDistances[oBrick.nBrick];
                                                          // A NaN distance fails both comparisons, so its
                                                          // brick is opened and sampled more closely.
                                                          if (d > fTau)
                                                              oWrite.SetBrickConstant(oBrick.nBrick, 0);
                                                          else if (d < -fTau)
                                                              oWrite.SetBrickConstant(oBrick.nBrick, 65535);
                                                          else if (!oWrite.bOpenBrick(oBrick.nBrick))
                                                              return false;
                                                          else
                                                              anOpen.push_back(oBrick.nBrick);
                                                          return true;
                                                      });
        if (!bDecided)
        {
            oRun.OutOfMemory();
            Release();
            return {};
        }
    }

    // Grain and voxel stages per brick, each worker in its own slot.
    m_oWhere.assign(size_t(nRegion) * nThreads, {});
    m_oDistances.assign(size_t(nRegion) * nThreads, 0.0f);
    // The arrays get their final size before the tasks start, since workers index them without a
    // lock and a resize would move them.
    m_oThreadWork.assign(nThreads, 0);
    GridWalk::Detail::bRunItems(GridWalk::ERun::eWorkers, uint32_t(anOpen.size()),
                                [&](uint32_t i)
                                {
                                    ThreadFn3D(oRun, anOpen[i], avecFirst[anOpen[i]]);
                                    return true;
                                });
    if (oRun.bOutOfMemory.load())
    {
        Release();
        return {};
    }
    poField->Simplify(nullptr, false);
    Release();
    return poField;
}

// Decides the grains of one open brick from their centres, then evaluates the voxels of those near
// the surface. Both passes reuse the same region of the worker's slot.
void CImplicitVoxelizer::ThreadFn3D(SRun& oRun, uint32_t nBrick, TY3IntVector<int> vecFirst)
{
    int iSlot;
    if (!bSlot(&iSlot) || size_t(iSlot) >= m_oThreadWork.size())
    {
        oRun.OutOfMemory();
        return;
    }
    const size_t nBase = size_t(iSlot) * nRegion;
    const float u = oRun.u;
    const TY3Vector<float> o = oRun.vecCentre(vecFirst);
    CDensityField::CWriteAccessor oWrite(oRun.oField);

    // Coarse pass: the centres of the grains that meet the window, z outermost, x fastest.
    // Grains beside the window stay empty.
    std::vector<uint32_t> anAsked;
    anAsked.reserve(CDensityField::nBrickGrains);
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
    {
        const int gx = int(g & 15), gy = int((g >> 4) & 15), gz = int(g >> 8);
        if (oRun.oPart(vecGrainFirst(vecFirst, g), 16, 16, 16).bEmpty())
            continue;
        // Samples are packed without gaps for the grains left out, so anAsked[k] is needed to get
        // from sample k back to its grain.
        m_oWhere[nBase + anAsked.size()] = {o.x + float(16 * gx + 8) * u, o.y + float(16 * gy + 8) * u,
                                            o.z + float(16 * gz + 8) * u};
        anAsked.push_back(g);
    }
    nCallBack(oRun, iSlot, uint32_t(anAsked.size()));
    // Half a grain's diagonal is 8 voxel diagonals, and one more covers the ramp.
    const float fTau = 9 * oRun.fDiagonal;
    std::vector<uint32_t> anOpen;
    // All grains start at 0, so those beside the window and those found outside need no further
    // write.
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        oWrite.oOpenGrain(nBrick, g).bSetConstant(0);
    for (size_t k = 0; k < anAsked.size(); ++k)
    {
        const uint32_t g = anAsked[k];
        const float d = m_oDistances[nBase + k];
        if (d > fTau)
            continue;
        if (d < -fTau)
            oWrite.oOpenGrain(nBrick, g).bSetConstant(65535);
        else
            anOpen.push_back(g);
    }

    // Fine pass: the window's voxels of every undecided grain, written a layer at a time
    // (the grain's voxels beside the window empty).
    std::array<TDensity, CDensityField::nGrainVoxels> atValues;
    // The first callback in this loop overwrites the coarse distances, which is why anOpen is
    // complete before it starts.
    for (uint32_t g : anOpen)
    {
        const int gx = int(g & 15), gy = int((g >> 4) & 15), gz = int(g >> 8);
        const SWindowPart oPart = oRun.oPart(vecGrainFirst(vecFirst, g), 16, 16, 16);
        // One walk serves both for laying out positions and for reading distances, so that index k
        // means the same voxel in both.
        const auto fnWindow = [&](auto&& fn)
        {
            size_t k = nBase;
            for (int z = oPart.anLo[2]; z < oPart.anHi[2]; ++z)
                for (int y = oPart.anLo[1]; y < oPart.anHi[1]; ++y)
                    for (int x = oPart.anLo[0]; x < oPart.anHi[0]; ++x)
                        fn(x, y, z, k++);
        };
        fnWindow(
            [&](int x, int y, int z, size_t k)
            {
                m_oWhere[k] = {o.x + float(16 * gx + x) * u, o.y + float(16 * gy + y) * u,
                               o.z + float(16 * gz + z) * u};
            });
        // The write accessor holds the brick while the app evaluates: give it back.
        oWrite.Release();
        nCallBack(oRun, iSlot, uint32_t(oPart.nCount()));
        // The array is reused from grain to grain; without the reset, voxels beside the window
        // would keep values of the previous one.
        atValues.fill(0);
        fnWindow([&](int x, int y, int z, size_t k)
                 { atValues[size_t(x + 16 * y + 256 * z)] = oRun.tDensity(m_oDistances[k]); });
        // Layer z starts at 256 * z in the array, so each slab of 16 by 16 is passed on without
        // copying.
        for (int z = 0; z < 16; ++z)
            if (!oWrite.bSetSlab({vecFirst.x + 16 * gx, vecFirst.y + 16 * gy, vecFirst.z + 16 * gz + z}, 16,
                                 16, atValues.data() + 256 * z))
            {
                oRun.OutOfMemory();
                return;
            }
    }
}

// Takes distances measured within a horizontal layer and rebuilds the slope between layers with
// tRebuiltDensity. Bricks go to the workers from the first sample on, and a single unanswered
// position makes the whole run fail at the end.
std::shared_ptr<CDensityField> CImplicitVoxelizer::oVoxelize2D(const FCallback& fnCallback,
                                                               const TYIntegerBox<int>& oBox,
                                                               const std::shared_ptr<CVoxelSize>& poVoxelSize)
{
    std::lock_guard oGuard(s_oVoxelizeMutex);
    std::shared_ptr<CDensityField> poField = poNewField(oBox, poVoxelSize);
    if (!poField || !fnCallback)
        return {};
    m_poResult = poField;
    SRun oRun(fnCallback, *poField, oBox);
    YThreadPool* poPool = YThreadPool::poGlobal();
    const unsigned nThreads = poPool->nThreadCount();
    m_oWhere.assign(size_t(nRegion) * nThreads, {});
    m_oDistances.assign(size_t(nRegion) * nThreads, -FLT_MAX);
    m_oThreadWork.assign(nThreads, 0);
    // A filled m_oThreadBase switches nGetWork and Return to bases per slot, which the fine pass
    // moves from layer to layer; a task sets its own before its first callback.
    m_oThreadBase.assign(nThreads, 0);
    GridWalk::bForEachBrick(*poField, GridWalk::ERun::eWorkers,
                            [&oRun](const GridWalk::SBrick& oBrick)
                            { ThreadFn2D(oRun, oBrick.nBrick, oBrick.vecOrigin); });
    const uint64_t nUnanswered = oRun.nUnanswered.load();
    if (nUnanswered != 0)
        YSetError(YTr("ImplicitVoxelizer: The callback left ") + QString::number(nUnanswered) +
                  YTr(" positions without a distance"));
    if (nUnanswered != 0 || oRun.bOutOfMemory.load())
    {
        Release();
        return {};
    }
    poField->Simplify(nullptr, false);
    Release();
    return poField;
}

// Handles one brick from column samples down to voxels. An early return leaves the brick
// unfinished, which is acceptable because the cause has been recorded and the run's field is then
// given up.
void CImplicitVoxelizer::ThreadFn2D(SRun& oRun, uint32_t nBrick, TY3IntVector<int> vecFirst)
{
    int iSlot;
    if (!bSlot(&iSlot) || size_t(iSlot) >= m_oThreadWork.size())
    {
        oRun.OutOfMemory();
        return;
    }
    const int32_t iBase = int32_t(iSlot * nRegion);
    m_oThreadBase[size_t(iSlot)] = iBase;
    const float u = oRun.u;
    const TY3Vector<float> o = oRun.vecCentre(vecFirst);
    CDensityField::CWriteAccessor oWrite(oRun.oField);
    auto fnCall = [&](uint32_t nCount)
    {
        const uint32_t n = nCallBack(oRun, iSlot, nCount);
        if (n != 0)
            oRun.nUnanswered.fetch_add(n);
        return n == 0;
    };

    // Brick test: a vertical line of samples through the brick's axis, one layer beyond
    // each end.
    for (int l = 0; l < 258; ++l)
        m_oWhere[size_t(iBase + l)] = {o.x + 128 * u, o.y + 128 * u, o.z + float(l - 1) * u};
    if (!fnCall(258))
        return;
    {
        // About 363 voxels, twice the 181 or so from the brick's axis to its farthest corner, plus
        // a margin.
        const float fTau = fSqrt2 * u + fSqrt2 * 256 * u;
        bool bOutside = true, bInside = true;
        for (int l = 0; l < 258; ++l)
        {
            const float d = m_oDistances[size_t(iBase + l)];
            // One sample that is not beyond the limit is enough to keep the brick undecided; NaN
            // counts as such.
            bOutside = bOutside && d > fTau;
            bInside = bInside && d < -fTau;
        }
        // Undecided bricks are set to 0 as well before they are opened: grains that later prove
        // empty or lie beside the window are not written again and rely on it.
        oWrite.SetBrickConstant(nBrick, bInside ? 65535 : 0);
        if (bInside || bOutside)
            return;
        if (!oWrite.bOpenBrick(nBrick))
        {
            oRun.OutOfMemory();
            return;
        }
        // The app evaluates next: the brick goes back meanwhile.
        oWrite.Release();
    }

    // Grain column passes: each layer of each grain that is still undecided, one sample at
    // the grain's axis; a grain whose samples all agree keeps that constant.
    // Grains beside the window are never asked and stay empty.
    std::vector<unsigned char> abData(CDensityField::nBrickGrains, 0);
    std::vector<unsigned char> abBeside(CDensityField::nBrickGrains, 0);
    // The value a grain's samples have agreed on so far, set by its first sample when that is
    // beyond the limit.
    std::vector<TDensity> atConstant(CDensityField::nBrickGrains, 0);
    std::vector<uint32_t> anAsked;
    anAsked.reserve(CDensityField::nBrickGrains);
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        abBeside[g] = oRun.oPart(vecGrainFirst(vecFirst, g), 16, 16, 16).bEmpty();
    // About 24 voxels, against the 11.3 or so from a grain's axis to its corner.
    const float fTau = fSqrt2 * 16 * u + fSqrt2 * u;
    // Sample l lies in grain layer l - 1, so 18 samples cover the 16 layers and one neighbour at
    // either end, which the density rule reads too. A grain leaves the round as soon as it is
    // undecided, which saves its remaining samples.
    for (int l = 0; l < 18; ++l)
    {
        anAsked.clear();
        for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
            if (!abData[g] && !abBeside[g])
            {
                m_oWhere[size_t(iBase) + anAsked.size()] = {o.x + float(16 * (g & 15) + 8) * u,
                                                            o.y + float(16 * ((g >> 4) & 15) + 8) * u,
                                                            o.z + float(16 * int(g >> 8) + l - 1) * u};
                anAsked.push_back(g);
            }
        if (anAsked.empty())
            break;
        if (!fnCall(uint32_t(anAsked.size())))
            return;
        for (size_t k = 0; k < anAsked.size(); ++k)
        {
            const uint32_t g = anAsked[k];
            const float d = m_oDistances[size_t(iBase) + k];
            // The first sample sets the constant and later ones have to match it: a grain that is
            // inside at l = 0 and outside at l = 5 goes to the fine pass.
            if (d > fTau)
            {
                if (l == 0)
                    atConstant[g] = 0;
                else if (atConstant[g] != 0)
                    abData[g] = 1;
            }
            else if (d < -fTau)
            {
                if (l == 0)
                    atConstant[g] = 65535;
                else if (atConstant[g] != 65535)
                    abData[g] = 1;
            }
            else
                abData[g] = 1;
        }
    }
    // A grain whose first sample was inside but a later one was not is also set to 65535 here; the
    // fine pass then writes all 16 of its layers over that.
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        if (atConstant[g] != 0)
            oWrite.oOpenGrain(nBrick, g).bSetConstant(atConstant[g]);

    // Fine pass per grain over the window's part: layers below (P), current (C) and above (N)
    // in three regions of the slot; each layer is evaluated once. The grain's voxels beside
    // the window are empty.
    std::array<TDensity, 256> atLayer;
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
    {
        if (!abData[g])
            continue;
        const int gx = int(g & 15), gy = int((g >> 4) & 15), gz = int(g >> 8);
        const SWindowPart oPart = oRun.oPart(vecGrainFirst(vecFirst, g), 16, 16, 16);
        // At most 256 positions. It is never 0, because grains beside the window were not asked
        // and so have no mark in abData.
        const int32_t nLayer = (oPart.anHi[0] - oPart.anLo[0]) * (oPart.anHi[1] - oPart.anLo[1]);
        // Lays out layer s of the grain from index iAt. s may be -1 or 16, which are layers of the
        // grains below and above, evaluated afresh here.
        auto fnLayOut = [&](int32_t iAt, int s)
        {
            for (int y = oPart.anLo[1]; y < oPart.anHi[1]; ++y)
                for (int x = oPart.anLo[0]; x < oPart.anHi[0]; ++x)
                    m_oWhere[size_t(iAt++)] = {o.x + float(16 * gx + x) * u, o.y + float(16 * gy + y) * u,
                                               o.z + float(16 * gz + s) * u};
        };
        // The three regions change roles from layer to layer, so the indices move and the
        // distances stay where they are.
        int32_t iP = iBase, iC = iBase + nLayer, iN = iBase + 2 * nLayer;
        fnLayOut(iP, oPart.anLo[2] - 1);
        fnLayOut(iC, oPart.anLo[2]);
        oWrite.Release();
        // The base has to be set before the callback, as nGetWork and Return look it up. P and C
        // lie side by side, so one batch of two layers fills both.
        m_oThreadBase[size_t(iSlot)] = iP;
        if (!fnCall(uint32_t(2 * nLayer)))
            return;
        for (int s = 0; s < 16; ++s)
        {
            atLayer.fill(0);
            // Layers outside the window skip the evaluation and are written as zeros.
            if (s >= oPart.anLo[2] && s < oPart.anHi[2])
            {
                fnLayOut(iN, s + 1);
                oWrite.Release();
                m_oThreadBase[size_t(iSlot)] = iN;
                if (!fnCall(uint32_t(nLayer)))
                    return;
                int32_t k = 0;
                for (int y = oPart.anLo[1]; y < oPart.anHi[1]; ++y)
                    for (int x = oPart.anLo[0]; x < oPart.anHi[0]; ++x, ++k)
                        atLayer[size_t(x + 16 * y)] =
                            oRun.tRebuiltDensity(m_oDistances[size_t(iP + k)], m_oDistances[size_t(iC + k)],
                                                 m_oDistances[size_t(iN + k)]);
                // Moves up one layer: with regions at 0, 256 and 512 the next round uses 256, 512
                // and 0, and the oldest layer is the one overwritten.
                const int32_t iOldP = iP;
                iP = iC;
                iC = iN;
                iN = iOldP;
            }
            if (!oWrite.bSetSlab({vecFirst.x + 16 * gx, vecFirst.y + 16 * gy, vecFirst.z + 16 * gz + s}, 16,
                                 16, atLayer.data()))
            {
                oRun.OutOfMemory();
                return;
            }
        }
    }
}

// Builds the field layer by layer from the bottom, keeping the in-plane distances of three layers
// at a time. The layers follow one another on the calling thread; the workers share the tiles
// within a layer.
std::shared_ptr<CDensityField>
CImplicitVoxelizer::oVoxelizeSlices(const FCallback& fnCallback, const FProgress& fnProgress,
                                    const TYIntegerBox<int>& oBox,
                                    const std::shared_ptr<CVoxelSize>& poVoxelSize)
{
    std::lock_guard oGuard(s_oVoxelizeMutex);
    std::shared_ptr<CDensityField> poField = poNewField(oBox, poVoxelSize);
    if (!poField || !fnCallback)
        return {};
    m_poResult = poField;
    SRun oRun(fnCallback, *poField, oBox);
    const float u = oRun.u;
    const TYIntegerRect<int> rc = poField->rcDataWindowXY();
    std::shared_ptr<TZSlice<float>> poA, poB, poC;
    std::shared_ptr<CDensityField::CZSlice> poDensity;
    try
    {
        // All slices are allocated up front, so the sweep itself only swaps the pointers to them.
        poA = std::make_shared<TZSlice<float>>(rc, poField->oVoxelSize());
        poB = std::make_shared<TZSlice<float>>(rc, poField->oVoxelSize());
        poC = std::make_shared<TZSlice<float>>(rc, poField->oVoxelSize());
        poDensity = std::make_shared<CDensityField::CZSlice>(rc, poField->oVoxelSize());
    }
    catch (const std::bad_alloc&)
    {
        oRun.OutOfMemory();
        Release();
        return {};
    }
    auto fnSample = [&](TZSlice<float>& oSlice, float fHeight)
    {
        if (fnProgress)
            fnProgress(fHeight);
        return VoxelizeSlice(oRun, oSlice, fHeight);
    };
    // The window's layers, each from the in-plane distances of itself and its two neighbours.
    const int z0 = oBox.vecMin.z, z1 = oBox.vecMax.z;
    // Layer z has its centre at (z + 0.5) * u, so these two are the layer below the window and its
    // first layer.
    bool bOk = fnSample(*poA, (float(z0) - 0.5f) * u) && fnSample(*poB, (float(z0) + 0.5f) * u);
    const int iWidth = iRectWidth(rc);
    for (int z = z0; bOk && z < z1; ++z)
    {
        // The layer above z; for the last z it lies just beyond the window.
        bOk = fnSample(*poC, (float(z) + 1.5f) * u);
        if (!bOk)
            break;
        for (int y = rc.vecMin.y; y < rc.vecMax.y; ++y)
        {
            const float* pfP = poA->ptRow(y);
            const float* pfQ = poB->ptRow(y);
            const float* pfN = poC->ptRow(y);
            TDensity* ptOut = poDensity->ptRow(y);
            for (int x = 0; x < iWidth; ++x)
            {
                const float p = pfP[x], q = pfQ[x], n = pfN[x];
                TDensity t;
                // The same rule as tRebuiltDensity with two additions: a pixel far inside is full
                // at once, and the slope inside the shape is taken differently.
                if (q > fEmpty)
                {
                    if (p < fEmpty)
                        t = (TDensity)((uint32_t(oRun.tDensity(p)) * 23308u) >> 16);
                    else if (n < fEmpty)
                        t = (TDensity)((uint32_t(oRun.tDensity(n)) * 23308u) >> 16);
                    else
                        t = 0;
                }
                else if (p > fEmpty || n > 10000.0f)
                    t = (TDensity)((uint32_t(oRun.tDensity(q)) * 42226u) >> 16);
                else if (q < -fEmpty)
                    t = 65535;
                else
                {
                    // The neighbour nearer to the surface sets the slope: the smaller distance for
                    // a pixel outside, the larger one for a pixel inside.
                    const float m = (q > 0 ? std::min(n, p) : std::max(n, p)) - q;
                    t = oRun.tDensity(u * q / std::sqrt(u * u + m * m));
                }
                ptOut[x] = t;
            }
        }
        // The values were written through row pointers, so statistics taken from an earlier layer
        // no longer fit.
        poDensity->InvalidateStatistics();
        if (!poField->bSetSlice(z, *poDensity))
        {
            oRun.OutOfMemory();
            bOk = false;
            break;
        }
        // After the two swaps poA holds layer z, poB layer z + 1, and poC the oldest slice, ready
        // to be overwritten.
        std::swap(poA, poB);
        std::swap(poB, poC);
    }
    if (!bOk)
    {
        Release();
        return {};
    }
    poField->Simplify(nullptr, false);
    Release();
    return poField;
}

// Fills one slice with in-plane distances: the calling thread samples the tile centres, and
// undecided tiles go to the workers. It resizes the shared arrays twice, so no task may be running
// when it is called.
bool CImplicitVoxelizer::VoxelizeSlice(SRun& oRun, TZSlice<float>& oSlice, float fHeight)
{
    const float u = oRun.u;
    const TYIntegerRect<int> rc = oSlice.m_rc;
    // Whole tiles of 256 x 256, the last ones reaching past a window that is not a multiple
    // of 256 so that every pixel gets a value.
    const int nTilesX = (iRectWidth(rc) + 255) / 256, nTilesY = (iRectHeight(rc) + 255) / 256;
    const uint32_t nTiles = uint32_t(nTilesX * nTilesY);
    m_oWhere.assign(nTiles, {});
    // A tile that the callback leaves unanswered keeps this value and counts as empty.
    m_oDistances.assign(nTiles, FLT_MAX);
    m_oThreadWork.assign(1, 0);
    m_oThreadBase.assign(1, 0);
    for (int ty = 0; ty < nTilesY; ++ty)
        for (int tx = 0; tx < nTilesX; ++tx)
            m_oWhere[size_t(ty * nTilesX + tx)] = {(float(rc.vecMin.x + 256 * tx) + 0.5f) * u + 128 * u,
                                                   (float(rc.vecMin.y + 256 * ty) + 0.5f) * u + 128 * u,
                                                   fHeight};
    nCallBack(oRun, 0, nTiles);
    // A copy, because m_oDistances is about to be laid out anew for the workers while the tile
    // distances are still needed.
    const std::vector<float> afTiles = m_oDistances;

    YThreadPool* poPool = YThreadPool::poGlobal();
    const unsigned nThreads = poPool->nThreadCount();
    m_oWhere.assign(size_t(nSliceRegion) * nThreads, {});
    m_oDistances.assign(size_t(nSliceRegion) * nThreads, 0.0f);
    m_oThreadWork.assign(nThreads, 0);
    m_oThreadBase.assign(nThreads, 0);
    const float fTau = fSqrt2 * 256 * u + fSqrt2 * u;
    for (int ty = 0; ty < nTilesY; ++ty)
        for (int tx = 0; tx < nTilesX; ++tx)
        {
            const float d = afTiles[size_t(ty * nTilesX + tx)];
            if (d > fTau || d < -fTau)
            {
                // The extreme values stand for empty and full, and the density rule recognises
                // them by comparison with fEmpty.
                const float fFill = d > fTau ? FLT_MAX : -FLT_MAX;
                // The last tiles may reach past the slice, so the fill is cut at its edge; row
                // pointers start at rc.vecMin.x, hence the shifted columns.
                const int x0 = rc.vecMin.x + 256 * tx, x1 = std::min(x0 + 256, rc.vecMax.x);
                const int y0 = rc.vecMin.y + 256 * ty, y1 = std::min(y0 + 256, rc.vecMax.y);
                for (int y = y0; y < y1; ++y)
                    std::fill(oSlice.ptRow(y) + (x0 - rc.vecMin.x), oSlice.ptRow(y) + (x1 - rc.vecMin.x),
                              fFill);
            }
            else
                poPool->AddSynchronousWork([&oRun, &oSlice, tx, ty, fHeight]()
                                           { ThreadFnSlices(oRun, oSlice, tx, ty, fHeight); });
        }
    // The tasks hold references to oRun and oSlice and write to the shared arrays, so they have to
    // finish before the slice is read or the next one is laid out.
    poPool->WaitForWork(false);
    return !oRun.bOutOfMemory.load();
}

// Handles one undecided tile on a worker: samples its block centres, fills the blocks that are
// clearly inside or outside, and evaluates the pixels of the rest.
void CImplicitVoxelizer::ThreadFnSlices(SRun& oRun, TZSlice<float>& oSlice, int iTileX, int iTileY,
                                        float fHeight)
{
    int iSlot;
    if (!bSlot(&iSlot) || size_t(iSlot) >= m_oThreadWork.size())
    {
        oRun.OutOfMemory();
        return;
    }
    const int32_t iBase = int32_t(iSlot * nSliceRegion);
    m_oThreadBase[size_t(iSlot)] = iBase;
    const float u = oRun.u;
    const TYIntegerRect<int> rc = oSlice.m_rc;
    const int x0 = rc.vecMin.x + 256 * iTileX, y0 = rc.vecMin.y + 256 * iTileY;
    const float ox = (float(x0) + 0.5f) * u, oy = (float(y0) + 0.5f) * u;
    // Blocks of 16 x 16 pixels: the centres of those that meet the window are sampled, the
    // others stay empty.
    const auto fnPart = [&](int b) {
        return oRun.oPart({x0 + 16 * (b & 15), y0 + 16 * (b >> 4), 0}, 16, 16, 1);
    };
    const TYIntegerBox<int> oWindow = oRun.oWindow;
    std::array<int, 256> aiAsked;
    uint32_t nAsked = 0;
    for (int b = 0; b < 256; ++b)
    {
        const SWindowPart oPart = fnPart(b);
        // Tests x and y alone. fnPart places the block at height 0, so bEmpty would wrongly reject
        // it whenever the window does not contain layer 0.
        if (oPart.anHi[0] <= oPart.anLo[0] || oPart.anHi[1] <= oPart.anLo[1])
        {
            aiAsked[size_t(b)] = -1;
            continue;
        }
        // Position of the block's sample in the batch, or -1 for a block that was not asked and is
        // read as FLT_MAX below.
        aiAsked[size_t(b)] = int(nAsked);
        m_oWhere[size_t(iBase) + nAsked++] = {ox + float(16 * (b & 15) + 8) * u,
                                              oy + float(16 * (b >> 4) + 8) * u, fHeight};
    }
    nCallBack(oRun, iSlot, nAsked);
    std::array<float, 256> afBlocks;
    for (int b = 0; b < 256; ++b)
        afBlocks[size_t(b)] =
            aiAsked[size_t(b)] < 0 ? FLT_MAX : m_oDistances[size_t(iBase + aiAsked[size_t(b)])];
    // About 48 voxels, well beyond the 11.3 or so from a block's centre to its corner.
    const float fTau = 2 * (fSqrt2 * u + fSqrt2 * 16 * u);
    // Pixels go behind the 256 block samples, so the two batches share a slot without overlapping.
    const int32_t iPixels = iBase + 256;
    for (int b = 0; b < 256; ++b)
    {
        const int bx0 = x0 + 16 * (b & 15), by0 = y0 + 16 * (b >> 4);
        // Blocks of the last tiles that lie wholly past the slice have no pixels to fill.
        if (bx0 >= rc.vecMax.x || by0 >= rc.vecMax.y)
            continue;
        const int bx1 = std::min(bx0 + 16, rc.vecMax.x), by1 = std::min(by0 + 16, rc.vecMax.y);
        const float d = afBlocks[size_t(b)];
        const auto fnFill = [&](float fFill)
        {
            for (int y = by0; y < by1; ++y)
                std::fill(oSlice.ptRow(y) + (bx0 - rc.vecMin.x), oSlice.ptRow(y) + (bx1 - rc.vecMin.x),
                          fFill);
        };
        if (d > fTau || d < -fTau)
        {
            fnFill(d > fTau ? FLT_MAX : -FLT_MAX);
            continue;
        }
        // The window's pixels of the block; the rest of the block is empty.
        fnFill(FLT_MAX);
        // Blocks beside the window carry FLT_MAX and were dropped above, so what remains is the
        // part of a block that the window covers.
        const int xa = std::max(bx0, oWindow.vecMin.x), xb = std::min(bx1, oWindow.vecMax.x);
        const int ya = std::max(by0, oWindow.vecMin.y), yb = std::min(by1, oWindow.vecMax.y);
        int32_t k = iPixels;
        for (int y = ya; y < yb; ++y)
            for (int x = xa; x < xb; ++x)
                m_oWhere[size_t(k++)] = {ox + float(x - x0) * u, oy + float(y - y0) * u, fHeight};
        // Points the slot at the pixel batch for this callback and back to the block batch
        // afterwards.
        m_oThreadBase[size_t(iSlot)] = iPixels;
        nCallBack(oRun, iSlot, uint32_t(k - iPixels));
        m_oThreadBase[size_t(iSlot)] = iBase;
        // The distances are packed in rows of xb - xa pixels, in the order in which the positions
        // were laid out.
        for (int y = ya; y < yb; ++y)
            std::copy_n(m_oDistances.begin() + iPixels + (y - ya) * (xb - xa), xb - xa,
                        oSlice.ptRow(y) + (xa - rc.vecMin.x));
    }
}

} // namespace Kv
