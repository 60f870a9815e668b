#include "DensityField/FieldBooleans.h"
#include "BooleanKernels.h"
#include "Concurrency/BrickLock.h"
#include "DensityField/DensityField.h"
#include "GridStorageAliases.h"
#include "SparseGrid/WriteRule.h"

#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <immintrin.h>
#include <memory>
#include <new>

namespace Kv
{

namespace
{

// What an operand that is constant b over a whole brick or grain makes of it without
// looking at its voxels.
enum EConstantOutcome
{
    eUnchanged,
    eBecomesFull,
    eBecomesEmpty,
    eComputed,
};

EConstantOutcome eConstantOutcome(TDensity b, EBooleanOp eOp)
{
    if (b == 0xFFFF)
    {
        switch (eOp)
        {
        case BOOLEAN_UNION:
            return eBecomesFull;
        case BOOLEAN_DIFFERENCE:
        case BOOLEAN_DIFFERENCE_SMOOTH:
            return eBecomesEmpty;
        case BOOLEAN_INTERSECTION:
            return eUnchanged;
        default:
            return eComputed;
        }
    }
    if (b == 0)
        return eOp == BOOLEAN_INTERSECTION ? eBecomesEmpty : eUnchanged;
    return eComputed;
}

bool bValidCode(EBooleanOp eOp)
{
    return unsigned(eOp) <= 4;
}

// Whether a grain of the other field has statistics that describe its values: its own flag
// and its brick's, which Simplify sets only once it has collapsed every uniform grain.
bool bCurrent(const CDensityField::CBrick& oOtherBrick, const CDensityField::CGrain& oOther)
{
    return oOtherBrick.bStatisticsValid() && oOther.bStatisticsValid();
}

// The grain step of a grain that was constant and has just been given a block, which holds
// no values yet: a copy of the other grain where the constant makes the result the other
// grain itself, else the constant combined with the other grain. A copy of a current grain
// takes its statistics too, so that nothing reads the copied values again: they are
// streamed past the cache, which spares the memory traffic of loading the new block.
void CombineIntoNewBlock(CDensityField::CGrain& oGrain, const CDensityField::CGrain& oOther,
                         bool bOtherCurrent, const SBooleanKernels* poKernels)
{
    SDensity::MarkWritten(oGrain);
    if (poKernels && poKernels->iIdentity == int(oGrain.tConstant()))
    {
        if (bOtherCurrent)
            SDensity::CopyCurrentGrainStreaming(oGrain, oOther);
        else
            YSimd::CopyGrainU16(SDensity::ptBlock(oGrain), oOther.pData());
        return;
    }
    YSimd::FillGrainU16(SDensity::ptBlock(oGrain), oGrain.tConstant());
    if (poKernels)
        poKernels->pfnGrain(SDensity::ptBlock(oGrain), oOther.pData());
}

// Whether the grain step gives this grain a block: the other grain has values, this grain
// is constant, and its constant does not absorb the code.
bool bTakesBlock(const CDensityField::CGrain& oGrain, const CDensityField::CGrain& oOther,
                 const SBooleanKernels* poKernels)
{
    return oOther.bHasData() && !oGrain.bHasData() &&
           !(poKernels && poKernels->iAbsorbing == int(oGrain.tConstant()));
}

// Whether the grain step gives this grain's block back: the other grain is constant with a
// value that decides the result.
bool bGivesBlockBack(const CDensityField::CGrain& oGrain, const CDensityField::CGrain& oOther, EBooleanOp eOp)
{
    if (!oGrain.bHasData() || oOther.bHasData())
        return false;
    const EConstantOutcome e = eConstantOutcome(oOther.tConstant(), eOp);
    return e == eBecomesFull || e == eBecomesEmpty;
}

// Blocks are taken and given back in runs of at most this many, one hold of the
// allocator's lock each.
constexpr uint32_t nBlockRun = 64;

} // namespace

// ---- Grains and bricks ----

namespace
{

// One grain combined with the same grain of the other field; false only when this grain's
// block cannot be had.
bool bBooleanGrain(CDensityField::CGrain& oGrain, const CDensityField::CGrain* poOther, EBooleanOp eOp)
{
    const SBooleanKernels* poKernels = poBooleanKernels(eOp);
    if (poOther->bHasData())
    {
        if (!oGrain.bHasData())
        {
            // A constant the code cannot change needs no block: it would only be filled,
            // combined, found uniform and given back.
            if (poKernels && poKernels->iAbsorbing == int(oGrain.tConstant()))
                return true;
            if (!SDensity::bAllocate(oGrain, false))
                return false;
            CombineIntoNewBlock(oGrain, *poOther, false, poKernels);
            return true;
        }
        SDensity::InvalidateStatistics(oGrain);
        if (poKernels)
            poKernels->pfnGrain(SDensity::ptBlock(oGrain), poOther->pData());
        return true;
    }
    const TDensity b = poOther->tConstant();
    switch (eConstantOutcome(b, eOp))
    {
    case eUnchanged:
        return true;
    case eBecomesFull:
        SDensity::SetToConstantValue(oGrain, 0xFFFF);
        return true;
    case eBecomesEmpty:
        SDensity::SetToConstantValue(oGrain, 0);
        return true;
    case eComputed:
        break;
    }
    if (!oGrain.bHasData())
    {
        if (poKernels)
            SDensity::SetToConstantValue(oGrain, tBoolean<TDensity>(oGrain.tConstant(), b, eOp));
        return true;
    }
    SDensity::InvalidateStatistics(oGrain);
    if (poKernels)
        poKernels->ApplyValue(SDensity::ptBlock(oGrain), b);
    return true;
}

} // namespace

namespace
{

// What the field boolean does with one brick of this field.
enum class EBrickStep
{
    eNothing, // decided without touching this brick's grains
    eGrains,  // this brick has its grains: combine them grain by grain
};

// The part of a brick boolean that concerns the brick as a whole: the constant-operand
// table, two constant bricks, a constant that absorbs the code, and giving this brick its
// grains. Throws std::bad_alloc when the grains cannot be had.
EBrickStep eBrickStep(CDensityField::CBrick& oBrick, const CDensityField::CBrick& oOther, EBooleanOp eOp)
{
    if (!oBrick.bHasGrains() && bAbsorbs(oBrick.tConstant(), eOp))
        return EBrickStep::eNothing;
    if (oOther.bHasGrains())
    {
        SDensity::bAllocate(oBrick);
        SDensity::MarkWritten(oBrick);
        return EBrickStep::eGrains;
    }
    const TDensity b = oOther.tConstant();
    switch (eConstantOutcome(b, eOp))
    {
    case eUnchanged:
        return EBrickStep::eNothing;
    case eBecomesFull:
        SDensity::SetToConstantValue(oBrick, 0xFFFF);
        return EBrickStep::eNothing;
    case eBecomesEmpty:
        SDensity::SetToConstantValue(oBrick, 0);
        return EBrickStep::eNothing;
    case eComputed:
        break;
    }
    if (oBrick.bHasGrains())
    {
        SDensity::MarkWritten(oBrick);
        return EBrickStep::eGrains;
    }
    if (bValidCode(eOp))
        SDensity::SetToConstantValue(oBrick, tBoolean<TDensity>(oBrick.tConstant(), b, eOp));
    return EBrickStep::eNothing;
}

// Grains per work item: a slab of four grain rows (a quarter of a layer of a brick's
// grains, one word of bits), so that a few bricks still give every thread work, and a run
// where a surface lies flat along the layer, many times the work of the others, does not
// leave the other threads waiting at the end.
constexpr uint32_t nGrainsPerSlab = 64;
constexpr uint32_t nBrickSlabs = CDensityField::nBrickGrains / nGrainsPerSlab;
static_assert(nGrainsPerSlab == 64, "a slab's grains are one word of bits");

// A brick of a whole-field boolean: a step per brick decides the brick as a whole, then
// an item per slab combines its grains, analyses them while they are in the cache, and
// the last slab of a brick to finish collapses and sums the brick, so that the Simplify
// that ends the boolean finds it current.
struct SBrickJob
{
    bool bCombine = false;
    std::atomic<uint32_t> nSlabsLeft{0};
    // Grains found uniform (each slab item owns its slab's word).
    uint64_t anUniform[CDensityField::nBrickGrains / 64];
};

// The grains of a slab whose operand grain is constant: they take no block, and those
// whose operand decides the result give theirs back, in runs of one hold of the
// allocator's lock each. Returns the slab's grains whose operand grain has values, a bit
// each.
uint64_t nCombineWithConstants(CDensityField::CBrick& oBrick, const CDensityField::CBrick& oOther,
                               EBooleanOp eOp, uint32_t g0)
{
    SGrainBlock* apoRun[nBlockRun];
    uint32_t anRun[nBlockRun];
    uint32_t nRun = 0;
    // Grains that have given their blocks back are then constant: their step only sets
    // their value.
    auto FlushRun = [&]
    {
        if (nRun == 0)
            return;
        oBrick.poAllocator()->FreeEach(apoRun, nRun);
        for (uint32_t i = 0; i < nRun; ++i)
            bBooleanGrain(SDensity::paGrains(oBrick)[anRun[i]], &oOther.oGrain(anRun[i]), eOp);
        nRun = 0;
    };
    uint64_t nWithValues = 0;
    for (uint32_t g = g0; g < g0 + nGrainsPerSlab; ++g)
    {
        CDensityField::CGrain& oGrain = SDensity::paGrains(oBrick)[g];
        const CDensityField::CGrain& oOtherGrain = oOther.oGrain(g);
        if (oOtherGrain.bHasData())
            nWithValues |= uint64_t(1) << (g - g0);
        else if (bGivesBlockBack(oGrain, oOtherGrain, eOp))
        {
            apoRun[nRun] = &oGrain;
            anRun[nRun++] = g;
            if (nRun == nBlockRun)
                FlushRun();
        }
        else
            bBooleanGrain(oGrain, &oOtherGrain, eOp); // takes no block
    }
    FlushRun();
    return nWithValues;
}

// The grains of a slab whose operand grain has values (nWithValues, a bit each): those with
// blocks are combined at once; constant ones that need blocks get them in runs, then take
// the other grain's values. False when blocks cannot be had.
bool bCombineWithValues(CDensityField::CBrick& oBrick, const CDensityField::CBrick& oOther, EBooleanOp eOp,
                        uint32_t g0, uint64_t nWithValues)
{
    const SBooleanKernels* poKernels = poBooleanKernels(eOp);
    SGrainBlock* apoRun[nBlockRun];
    uint32_t anRun[nBlockRun];
    uint32_t nRun = 0;
    auto bFlushRun = [&]
    {
        if (nRun == 0)
            return true;
        const uint32_t nGot = oBrick.poAllocator()->nAllocateEach(apoRun, nRun);
        for (uint32_t i = 0; i < nGot; ++i)
        {
            const CDensityField::CGrain& oOtherGrain = oOther.oGrain(anRun[i]);
            CombineIntoNewBlock(SDensity::paGrains(oBrick)[anRun[i]], oOtherGrain,
                                bCurrent(oOther, oOtherGrain), poKernels);
        }
        // Streamed copies are visible to other threads once fenced.
        _mm_sfence();
        const bool bAll = nGot == nRun;
        nRun = 0;
        return bAll;
    };
    for (uint64_t nBits = nWithValues; nBits != 0; nBits &= nBits - 1)
    {
        const uint32_t g = g0 + uint32_t(__builtin_ctzll(nBits));
        CDensityField::CGrain& oGrain = SDensity::paGrains(oBrick)[g];
        const CDensityField::CGrain& oOtherGrain = oOther.oGrain(g);
        if (!bTakesBlock(oGrain, oOtherGrain, poKernels))
        {
            bBooleanGrain(oGrain, &oOtherGrain, eOp); // takes no block
            continue;
        }
        apoRun[nRun] = &oGrain;
        anRun[nRun++] = g;
        if (nRun == nBlockRun && !bFlushRun())
            return false;
    }
    return bFlushRun();
}

} // namespace

namespace
{
// One voxel of a brick combined with a value, under the brick's write lock.
bool bBooleanVoxel(CDensityField::CBrick& oBrick, const TY3IntVector<unsigned int>& vecLocal, TDensity tValue,
                   EBooleanOp eOp)
{
    CScopedWriteLock oLock(SDensity::oLock(oBrick));
    // A fresh brick or grain takes what the code makes of an empty start: v under union,
    // 0 under the others.
    const TDensity tFreshValue = eOp == BOOLEAN_UNION ? tValue : 0;
    auto fnChanges = [tValue, eOp](TDensity c) { return tBoolean<TDensity>(c, tValue, eOp) != c; };
    if (!oBrick.bHasGrains() && oBrick.bFresh())
    {
        SDensity::SetConstantUnlocked(oBrick, tFreshValue);
        return true;
    }
    if (const EWrite e = eBrickWrite(oBrick, tFreshValue, fnChanges); e != EWrite::eWrite)
        return e == EWrite::eSkip;
    CDensityField::CGrain& oGrain =
        SDensity::paGrains(oBrick)[CDensityField::nGrainNumber(vecLocal.x, vecLocal.y, vecLocal.z)];
    EWrite eGrain = EWrite::eSkip;
    if (!oGrain.bHasData() && oGrain.bFresh())
        SDensity::SetToConstantValue(oGrain, tFreshValue);
    else
        eGrain = eGrainWrite(oGrain, tFreshValue, fnChanges);
    if (eGrain == EWrite::eOutOfMemory)
        return false;
    if (eGrain == EWrite::eWrite)
    {
        TDensity& tVoxel =
            SDensity::ptBlock(oGrain)[CDensityField::nVoxelNumber(vecLocal.x, vecLocal.y, vecLocal.z)];
        tVoxel = tBoolean<TDensity>(tVoxel, tValue, eOp);
        SDensity::InvalidateStatistics(oGrain);
    }
    SDensity::MarkWritten(oBrick);
    return true;
}
} // namespace

// ---- Fields ----

using CBrick = CDensityField::CBrick;
using Grid::nBrickGrains;

bool FieldBooleans::bValue(CDensityField& oField, const TY3IntVector<int>& vecPos, TDensity tValue,
                           EBooleanOp eOp)
{
    if (!SDensity::bInWindow(oField, vecPos))
        return false;
    TY3IntVector<unsigned int> vecLocal;
    return bBooleanVoxel(SDensity::oBrick(oField, SDensity::nBrickOf(oField, vecPos, &vecLocal)), vecLocal,
                         tValue, eOp);
}

bool FieldBooleans::bOperation(CDensityField& oField, const CDensityField& oOther, EBooleanOp eOp,
                               bool bShrink)
{
    if (&oOther == &oField)
    {
        if (eOp == BOOLEAN_DIFFERENCE || eOp == BOOLEAN_EXCLUSION || eOp == BOOLEAN_DIFFERENCE_SMOOTH)
            oField.Clear(0);
        return true;
    }
    if ((eOp == BOOLEAN_UNION || eOp == BOOLEAN_EXCLUSION) && !oField.ExpandToContain(oOther.oDataWindow()))
        return false;

    // The brick jobs write without the bricks' locks; readers wait until they are done.
    SDensity::CChangeOfAllBricks oChange(oField);
    const TYIntegerBox<int> oWindow = oField.oDataWindow(), oOtherWindow = oOther.oDataWindow();
    const int aiOffset[3] = {(oOtherWindow.vecMin.x - oWindow.vecMin.x) / 256,
                             (oOtherWindow.vecMin.y - oWindow.vecMin.y) / 256,
                             (oOtherWindow.vecMin.z - oWindow.vecMin.z) / 256};
    const int aiOtherCount[3] = {int(oOther.nBricksX()), int(oOther.nBricksY()), int(oOther.nBricksZ())};
    const uint32_t nBricksX = oField.nBricksX(), nBricksY = oField.nBricksY(), nBricks = oField.nBricks();
    auto poOtherBrick = [&](uint32_t nBrick) -> const CBrick*
    {
        const int bx = int(nBrick % nBricksX), by = int((nBrick / nBricksX) % nBricksY),
                  bz = int(nBrick / (nBricksX * nBricksY));
        const int ox = bx - aiOffset[0], oy = by - aiOffset[1], oz = bz - aiOffset[2];
        const bool bInside = ox >= 0 && oy >= 0 && oz >= 0 && ox < aiOtherCount[0] && oy < aiOtherCount[1] &&
                             oz < aiOtherCount[2];
        return bInside ? &oOther.oBrick(uint32_t(ox + aiOtherCount[0] * (oy + aiOtherCount[1] * oz)))
                       : &oOther.oBorderBrick();
    };
    std::unique_ptr<SBrickJob[]> paJobs;
    try
    {
        paJobs.reset(new SBrickJob[nBricks]);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    std::atomic<bool> bFailed{false};
    YThreadPool& oPool = *YThreadPool::poGlobal();
    // Items in brick-number order (z outermost); each item writes only its own brick.
    YForEachItem(oPool, nBricks,
                 [&](uint32_t nBrick)
                 {
                     if (bFailed.load(std::memory_order_relaxed))
                         return;
                     SBrickJob& oJob = paJobs[nBrick];
                     try
                     {
                         oJob.bCombine = eBrickStep(SDensity::oBrick(oField, nBrick), *poOtherBrick(nBrick),
                                                    eOp) == EBrickStep::eGrains;
                     }
                     catch (const std::bad_alloc&)
                     {
                         bFailed = true;
                         return;
                     }
                     if (!oJob.bCombine)
                         return;
                     oJob.nSlabsLeft.store(nBrickSlabs, std::memory_order_relaxed);
                     std::fill_n(oJob.anUniform, nBrickGrains / 64, uint64_t(0));
                 });
    if (bFailed)
        return false;
    // The grains, a slab per item; each item owns its slab's grains and bit word. A slab's
    // grains that give their blocks back do so before its grains that need blocks take
    // theirs, which may then fill the freed slots.
    YForEachItem(oPool, nBricks * nBrickSlabs,
                 [&](uint32_t nItem)
                 {
                     const uint32_t nBrick = nItem / nBrickSlabs, g0 = (nItem % nBrickSlabs) * nGrainsPerSlab;
                     SBrickJob& oJob = paJobs[nBrick];
                     if (!oJob.bCombine || bFailed.load(std::memory_order_relaxed))
                         return;
                     CBrick& oBrick = SDensity::oBrick(oField, nBrick);
                     const CBrick& oOtherB = *poOtherBrick(nBrick);
                     try
                     {
                         if (!bCombineWithValues(oBrick, oOtherB, eOp, g0,
                                                 nCombineWithConstants(oBrick, oOtherB, eOp, g0)))
                         {
                             bFailed = true;
                             return;
                         }
                         SDensity::AnalyzeGrains(oBrick, g0, g0 + nGrainsPerSlab, oJob.anUniform);
                         if (oJob.nSlabsLeft.fetch_sub(1, std::memory_order_acq_rel) == 1 &&
                             !bFailed.load(std::memory_order_relaxed))
                             SDensity::FinishSimplify(oBrick, oJob.anUniform);
                     }
                     catch (const std::bad_alloc&)
                     {
                         bFailed = true;
                     }
                 });
    if (bFailed)
        return false;
    if (!oOther.m_bGradientsValid)
        oField.m_bGradientsValid = false;
    // Simplify may replace the brick array.
    oChange.End();
    oField.Simplify(nullptr, bShrink);
    return true;
}

bool FieldBooleans::bOperationOffset(CDensityField& oField, const CDensityField& oOtherGiven,
                                     const TY3IntVector<int>& vecOffset, int nQuarterTurns, EBooleanOp eOp)
{
    const int q = nQuarterTurns & 3;
    if (q == 0 && vecOffset.x == 0 && vecOffset.y == 0 && vecOffset.z == 0)
        return bOperation(oField, oOtherGiven, eOp, true);
    // The field with itself: the other is a copy taken before the field changes.
    std::unique_ptr<CDensityField> poCopy;
    if (&oOtherGiven == &oField)
    {
        try
        {
            poCopy = std::make_unique<CDensityField>(oField);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }
    const CDensityField& oOther = poCopy ? *poCopy : oOtherGiven;

    const TYIntegerBox<int> w = oOther.oDataWindow();
    TYIntegerBox<int> oPlaced = w;
    const int x0 = w.vecMin.x, y0 = w.vecMin.y, x1 = w.vecMax.x, y1 = w.vecMax.y;
    switch (q)
    {
    case 1:
        oPlaced.vecMin.x = 1 - y1, oPlaced.vecMax.x = 1 - y0, oPlaced.vecMin.y = x0, oPlaced.vecMax.y = x1;
        break;
    case 2:
        oPlaced.vecMin.x = 1 - x1, oPlaced.vecMax.x = 1 - x0, oPlaced.vecMin.y = 1 - y1,
        oPlaced.vecMax.y = 1 - y0;
        break;
    case 3:
        oPlaced.vecMin.x = y0, oPlaced.vecMax.x = y1, oPlaced.vecMin.y = 1 - x1, oPlaced.vecMax.y = 1 - x0;
        break;
    default:
        break;
    }
    oPlaced.vecMin = oPlaced.vecMin + vecOffset;
    oPlaced.vecMax = oPlaced.vecMax + vecOffset;
    oPlaced = CVoxelSize::oExpandToBricks(oPlaced);

    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    int z0 = oWindow.vecMin.z, z1 = oWindow.vecMax.z;
    if (eOp == BOOLEAN_UNION || eOp == BOOLEAN_EXCLUSION)
    {
        TYIntegerBox<int> oGrown = oPlaced;
        if (oWindow.vecMax.x > oWindow.vecMin.x && oWindow.vecMax.y > oWindow.vecMin.y &&
            oWindow.vecMax.z > oWindow.vecMin.z)
            for (int a = 0; a < 3; ++a)
            {
                oGrown.vecMin[a] = std::min(oGrown.vecMin[a], oWindow.vecMin[a]);
                oGrown.vecMax[a] = std::max(oGrown.vecMax[a], oWindow.vecMax[a]);
            }
        if (!oField.bSetDataWindow(oGrown))
            return false;
        z0 = eOp == BOOLEAN_UNION ? oPlaced.vecMin.z : oField.oDataWindow().vecMin.z;
        z1 = eOp == BOOLEAN_UNION ? oPlaced.vecMax.z : oField.oDataWindow().vecMax.z;
    }
    else if (eOp != BOOLEAN_INTERSECTION)
    {
        z0 = std::max(oPlaced.vecMin.z, oWindow.vecMin.z);
        z1 = std::min(oPlaced.vecMax.z, oWindow.vecMax.z);
        if (z1 <= z0)
            return true;
    }

    YThreadPool* poPool = YThreadPool::poGlobal();
    const int nWorkers = std::max(1, int(poPool->nThreadCount()));
    const int nChunk = std::clamp((z1 - z0) / nWorkers, 16, 256);
    std::atomic<bool> bFailed{false};
    for (int z = z0; z < z1 && !bFailed; z += nChunk)
    {
        const int nLayers = std::min(nChunk, z1 - z);
        poPool->AddWork(&CDensityField::BooleanSlicesThreadFn, &oField, &oOther, z, nLayers, vecOffset,
                        nQuarterTurns, eOp, &bFailed);
    }
    poPool->WaitForWork(false);
    if (bFailed)
        return false;
    if (!oOther.m_bGradientsValid)
        oField.m_bGradientsValid = false;
    oField.Simplify(nullptr, true);
    return true;
}

// The members of the older names.

bool CDensityField::bBooleanValue(const TY3IntVector<int>& vecPos, TDensity tValue, EBooleanOp eOp)
{
    return FieldBooleans::bValue(*this, vecPos, tValue, eOp);
}

bool CDensityField::bBooleanOperation(std::shared_ptr<CDensityField> poOther, EBooleanOp eOp, bool bShrink)
{
    return FieldBooleans::bOperation(*this, *poOther, eOp, bShrink);
}

bool CDensityField::bBooleanOperationOffset(std::shared_ptr<CDensityField> poOther,
                                            const TY3IntVector<int>& vecOffset, int nQuarterTurns,
                                            EBooleanOp eOp)
{
    return FieldBooleans::bOperationOffset(*this, *poOther, vecOffset, nQuarterTurns, eOp);
}

} // namespace Kv
