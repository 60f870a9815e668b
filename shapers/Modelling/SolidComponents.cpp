/*
 * Splits a density field into its face-connected solids, lets a callback pick the ones to drop,
 * and builds a field without them. poRemoveSolids runs the passes in a fixed order: bLabelSolids
 * fills the table, bMarkRemovedSolids turns table and chosen bits into a mask, and bCopyKeptVoxels
 * applies the mask. The table is the only link between labelling and marking, so the field must
 * stay the same between them and both scans must open new labels under the same condition. A pass
 * that fails or is aborted answers false, which poRemoveSolids turns into an empty pointer.
 */
#include "Modelling/SolidComponents.h"

#include "DensityField/FieldAccessors.h"
#include "DensityField/ZSlice.h"
#include "Modelling/FieldCopy.h"
#include "Modelling/FilterInput.h"
#include "Modelling/ShaperArguments.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "SparseGrid/GridWalk.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

namespace Kv
{

namespace
{

// Stands for "no solid" in the label rows and for "root" in nParent, so it must not be used as a
// table index.
constexpr uint32_t nNoLabel = ~0u;
// Densities above 0 but below this are fringe: the labelling ignores them and the marking decides
// them by their neighbours.
constexpr TDensity tInside = CDensityField::tHalfDensity;

bool bAborted(IYActionProgress* poProgress)
{
    return poProgress && poProgress->bAbortAction();
}

// The labels of one layer and of the current row, over the window's XY rectangle.
struct SLabelRows
{
    // oLayer and anRow are sized from rc, so rc has to be declared before them. Everything starts
    // unlabelled, so the first layer finds no solid below it.
    SLabelRows(const CDensityField& oField)
        : rc(oField.rcDataWindowXY()), oLayer(rc, oField.oVoxelSize()),
          anRow(size_t(iRectWidth(rc)), nNoLabel)
    {
        std::fill_n(oLayer.m_ptValues, size_t(oLayer.m_nStride) * size_t(oLayer.m_iHeight), nNoLabel);
    }
    // Only the row is reset between layers: the first row of a layer has no row before it, while
    // oLayer must keep the labels of the layer below.
    void NewLayer() { std::fill(anRow.begin(), anRow.end(), nNoLabel); }

    TYIntegerRect<int> rc;
    // Holds the layer below until the scan overwrites it, voxel by voxel, with the current layer's
    // labels.
    TZSlice<uint32_t> oLayer;
    std::vector<uint32_t> anRow;
};

// The smaller root takes the larger one's voxels; answers the smaller.
uint32_t nUnite(TSolidTable& aoTable, uint32_t p, uint32_t q)
{
    // Both must be roots, and different ones: with p == q the label would become its own parent
    // and nSolidRoot would never return. Example: labels 4 with 10 voxels and 7 with 3 end as 4
    // with 13 and 7 with 0 and parent 4.
    const uint32_t m = std::min(p, q), M = std::max(p, q);
    aoTable[m].nVoxels += aoTable[M].nVoxels;
    aoTable[M].nVoxels = 0;
    aoTable[M].nParent = m;
    return m;
}

// The upper corner is excluded, so z from 5 to 5 is empty and z from 5 to 6 is one layer.
bool bBoxEmpty(const TYIntegerBox<int>& o)
{
    return o.vecMax.x <= o.vecMin.x || o.vecMax.y <= o.vecMin.y || o.vecMax.z <= o.vecMin.z;
}

// Whether some brick of the field has statistics (and with them the field's boxes) that
// are not current.
bool bStatisticsStale(const CDensityField& oField)
{
    // A stale brick makes the callback answer false and with it the walk, hence the negation.
    return !GridWalk::bForEachBrick(oField, GridWalk::ERun::eHere,
                                    [&](const GridWalk::SBrick& o)
                                    { return oField.oBrick(o.nBrick).bStatisticsValid(); });
}

} // namespace

// nLabel must be an index of the table. The loop ends because nUnite links a label only to a
// smaller one: 7 to 4 to 0 takes two steps.
uint32_t nSolidRoot(const TSolidTable& aoTable, uint32_t nLabel)
{
    while (aoTable[nLabel].nParent != nNoLabel)
        nLabel = aoTable[nLabel].nParent;
    return nLabel;
}

// Joins each inside voxel to its neighbours at x - 1, y - 1 and z - 1, which the scan has already
// passed. Example: a row with voxels at x = 0 and 2 opens labels 0 and 1; if the next row is
// filled from 0 to 2, label 0 counts 3 voxels up to x = 1, then takes over label 1 at x = 2 and
// ends with 5.
bool bLabelSolids(const std::shared_ptr<CDensityField>& poField, TSolidTable& aoTable,
                  IYActionProgress* poProgress)
{
    const TYIntegerBox<int> oBox = poField->oIsoBoundingBox();
    SLabelRows o(*poField);
    if (aoTable.capacity() < 256)
        aoTable.reserve(256);
    if (bBoxEmpty(oBox))
        return true;
    std::shared_ptr<CDensityField::CZSlice> poLayer;
    const int x0 = o.rc.vecMin.x;
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
    {
        if (bAborted(poProgress))
            return false;
        poLayer = poField->oGetSlice(z, std::move(poLayer), false);
        o.NewLayer();
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
        {
            // The row pointers are shifted by the window's start so that the field's own x indexes
            // them: in a window starting at x = -8, index -8 reads the first element.
            const TDensity* ptDensity = poLayer->ptRow(y) - x0;
            uint32_t* pnBelow = o.oLayer.ptRow(y) - x0;
            uint32_t* pnRow = o.anRow.data() - x0;
            uint32_t nRun = nNoLabel;
            for (int x = oBox.vecMin.x; x < oBox.vecMax.x; ++x)
            {
                if (ptDensity[x] >= tInside)
                {
                    // A stored label may have been merged since it was written, so it is followed
                    // to its root before it is compared or counted.
                    uint32_t a = pnRow[x];
                    if (a != nNoLabel)
                        a = nSolidRoot(aoTable, a);
                    uint32_t b = pnBelow[x];
                    if (b != nNoLabel)
                    {
                        b = nSolidRoot(aoTable, b);
                        if (b != a)
                            a = a == nNoLabel ? b : nUnite(aoTable, a, b);
                    }
                    if (nRun != nNoLabel)
                    {
                        // The union above may just have made the run's root a child, as when the
                        // run is 3, the row before gives 1 and the layer below gives 3.
                        nRun = nSolidRoot(aoTable, nRun);
                        if (a != nNoLabel && a != nRun)
                            nRun = nUnite(aoTable, nRun, a);
                        ++aoTable[nRun].nVoxels;
                    }
                    else if (a == nNoLabel)
                    {
                        // The value of nNoLabel cannot be a label, so a full table is treated like
                        // exhausted memory.
                        if (aoTable.size() >= size_t(nNoLabel))
                            throw std::bad_alloc();
                        nRun = uint32_t(aoTable.size());
                        aoTable.push_back({1, nNoLabel});
                    }
                    else
                    {
                        ++aoTable[a].nVoxels;
                        nRun = a;
                    }
                }
                else
                    nRun = nNoLabel;
                // Outside voxels store nNoLabel, which wipes the labels of the row and layer
                // before; otherwise solids would join across gaps.
                pnRow[x] = nRun;
                pnBelow[x] = nRun;
            }
        }
    }
    return true;
}

namespace
{

// The marking of one field's removed solids: the densities and marks of the layer and of
// the layer before (below in the forward sweep, above in the backward one), with reads
// outside the window giving the outside value and no mark.
struct SMarkRun
{
    // Members are built in declaration order and depend on it: rc refers into oRows, the mark
    // slices are sized by rc, and nSliceValues is read from poMarks. Field, table, bits and mask
    // are held by reference and must outlive this object.
    SMarkRun(const CDensityField& oF, const TSolidTable& aoT, const std::vector<bool>& abR, TRemovalMask& oM)
        : oField(oF), aoTable(aoT), abRemoved(abR), oMask(oM), oBox(oF.oBoundingBox()), oRows(oF),
          rc(oRows.rc), tBorder(oF.tBorderValue()),
          poMarks(std::make_shared<TZSlice<unsigned char>>(rc, oF.oVoxelSize())),
          poMarksOther(std::make_shared<TZSlice<unsigned char>>(rc, oF.oVoxelSize())),
          nSliceValues(size_t(poMarks->m_nStride) * size_t(poMarks->m_iHeight))
    {
    }

    bool bForward(const QString& strShaper, IYActionProgress* poProgress);
    bool bForwardRow(int y, uint32_t& nNext);
    bool bBackward(IYActionProgress* poProgress);
    bool bBackwardRow(int y);

    // Tests the window, not the box, because the slices cover the window and a neighbour's
    // position can step out of it.
    bool bInside(int x, int y) const
    {
        return x >= rc.vecMin.x && x < rc.vecMax.x && y >= rc.vecMin.y && y < rc.vecMax.y;
    }
    TDensity tDensity(const CDensityField::CZSlice& oSlice, int x, int y) const
    {
        return bInside(x, y) ? oSlice.ptRow(y)[x - rc.vecMin.x] : tBorder;
    }
    unsigned char tMark(const TZSlice<unsigned char>& oSlice, int x, int y) const
    {
        return bInside(x, y) ? oSlice.ptRow(y)[x - rc.vecMin.x] : (unsigned char)0;
    }

    const CDensityField& oField;
    const TSolidTable& aoTable;
    const std::vector<bool>& abRemoved;
    TRemovalMask& oMask;
    // Wider than the iso box of the labelling, so that the fringe is visited as well. The
    // additional voxels lie below half density and open no label, which keeps the numbering the
    // same.
    const TYIntegerBox<int> oBox;
    SLabelRows oRows;
    const TYIntegerRect<int>& rc;
    const TDensity tBorder;
    // The density slices are swapped together with the mark slices, so that both "Other" slices
    // describe the same layer.
    std::shared_ptr<CDensityField::CZSlice> poDensity, poDensityOther;
    std::shared_ptr<TZSlice<unsigned char>> poMarks, poMarksOther;
    const size_t nSliceValues;
};

// Forward: the labelling replayed. Densities below the box read as the outside value only
// where the window ends; inside the window the layer is read.
bool SMarkRun::bForward(const QString& strShaper, IYActionProgress* poProgress)
{
    std::fill_n(poMarksOther->m_ptValues, nSliceValues, 0);
    poDensityOther = oField.oGetSlice(oBox.vecMin.z - 1, nullptr, false);
    // Runs on across all rows and layers, as the size of the table did during the labelling.
    uint32_t nNext = 0;
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
    {
        if (bAborted(poProgress))
            return false;
        poDensity = oField.oGetSlice(z, std::move(poDensity), false);
        std::fill_n(poMarks->m_ptValues, nSliceValues, 0);
        oRows.NewLayer();
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
            if (!bForwardRow(y, nNext))
            {
                // A label the labelling never made: the field is not the one that was
                // labelled.
                YSetError(strShaper + YTr(": the solids changed while they were being labelled"));
                return false;
            }
        // Stored before the swap, since bBackward reads the marks back from the mask.
        if (!oMask.SetZSlice(z, *poMarks))
            throw std::bad_alloc();
        std::swap(poMarks, poMarksOther);
        std::swap(poDensity, poDensityOther);
    }
    return true;
}

// One row of the forward sweep; false when it meets a label the labelling never made.
bool SMarkRun::bForwardRow(int y, uint32_t& nNext)
{
    uint32_t* pnBelow = oRows.oLayer.ptRow(y) - rc.vecMin.x;
    uint32_t* pnRow = oRows.anRow.data() - rc.vecMin.x;
    unsigned char* ptMarks = poMarks->ptRow(y) - rc.vecMin.x;
    const TDensity* ptDensity = poDensity->ptRow(y) - rc.vecMin.x;
    uint32_t nRun = nNoLabel;
    for (int x = oBox.vecMin.x; x < oBox.vecMax.x; ++x)
    {
        const TDensity d = ptDensity[x];
        if (d >= tInside)
        {
            // The table is final here, so touching voxels resolve to the same root and the first
            // label found will do; no union is needed. A new label is taken only if x - 1, y - 1
            // and z - 1 all have none, exactly as in bLabelSolids.
            if (nRun == nNoLabel)
            {
                if (pnRow[x] != nNoLabel)
                    nRun = nSolidRoot(aoTable, pnRow[x]);
                else if (pnBelow[x] != nNoLabel)
                    nRun = nSolidRoot(aoTable, pnBelow[x]);
                else if (nNext >= aoTable.size())
                    return false;
                else
                    nRun = nSolidRoot(aoTable, nNext++);
            }
            // abRemoved is indexed by root without a range check, so it must have an entry for
            // every root.
            if (abRemoved[nRun])
                ptMarks[x] = 1;
        }
        else
        {
            // The density has to fall strictly, and marks made in this sweep count too, so a chain
            // runs on. With 40000 removed, the row 40000, 500, 10, 20 gets marks on 500 and 10 and
            // stops at 20, which rises again.
            if (d > 0 && ((tMark(*poMarks, x - 1, y) && tDensity(*poDensity, x - 1, y) > d) ||
                          (tMark(*poMarks, x, y - 1) && tDensity(*poDensity, x, y - 1) > d) ||
                          (tMark(*poMarksOther, x, y) && tDensity(*poDensityOther, x, y) > d)))
                ptMarks[x] = 1;
            nRun = nNoLabel;
        }
        pnRow[x] = nRun;
        pnBelow[x] = nRun;
    }
    return true;
}

// Backward: falling chains along +x, +y and +z. The last row and column of the box are not
// visited; their neighbours beyond lie outside the box, where nothing is marked.
bool SMarkRun::bBackward(IYActionProgress* poProgress)
{
    // Needs the mask of a finished forward sweep. It goes down in z so that marks added at z + 1
    // are in place when z is visited.
    poMarksOther = oMask.poGetZSlice(oBox.vecMax.z, std::move(poMarksOther));
    poDensityOther = oField.oGetSlice(oBox.vecMax.z, std::move(poDensityOther), false);
    for (int z = oBox.vecMax.z - 1; z >= oBox.vecMin.z; --z)
    {
        if (bAborted(poProgress))
            return false;
        poDensity = oField.oGetSlice(z, std::move(poDensity), false);
        poMarks = oMask.poGetZSlice(z, std::move(poMarks));
        bool bChanged = false;
        for (int y = oBox.vecMax.y - 2; y >= oBox.vecMin.y; --y)
            bChanged |= bBackwardRow(y);
        // An unchanged layer is already in the mask as bForward stored it.
        if (bChanged && !oMask.SetZSlice(z, *poMarks))
            throw std::bad_alloc();
        std::swap(poMarks, poMarksOther);
        std::swap(poDensity, poDensityOther);
    }
    return true;
}

// One row of the backward sweep; true when it marked a voxel.
bool SMarkRun::bBackwardRow(int y)
{
    bool bChanged = false;
    unsigned char* ptMarks = poMarks->ptRow(y) - rc.vecMin.x;
    const TDensity* ptDensity = poDensity->ptRow(y) - rc.vecMin.x;
    for (int x = oBox.vecMax.x - 2; x >= oBox.vecMin.x; --x)
    {
        const TDensity d = ptDensity[x];
        // Empty voxels have nothing to remove, inside voxels follow their solid alone, and marked
        // ones are settled.
        if (d == 0 || d >= tInside || ptMarks[x])
            continue;
        // Going down in x lets a new mark act at once: in 10, 500, 40000 with 40000 marked, 500 is
        // marked first and then 10.
        if ((tMark(*poMarks, x + 1, y) && tDensity(*poDensity, x + 1, y) > d) ||
            (tMark(*poMarks, x, y + 1) && tDensity(*poDensity, x, y + 1) > d) ||
            (tMark(*poMarksOther, x, y) && tDensity(*poDensityOther, x, y) > d))
        {
            ptMarks[x] = 1;
            bChanged = true;
        }
    }
    return bChanged;
}

} // namespace

bool bMarkRemovedSolids(const std::shared_ptr<CDensityField>& poField, const TSolidTable& aoTable,
                        const std::vector<bool>& abRemoved, const std::shared_ptr<TRemovalMask>& poMask,
                        const QString& strShaper, IYActionProgress* poProgress)
{
    if (bBoxEmpty(poField->oBoundingBox()))
        return true;
    SMarkRun o(*poField, aoTable, abRemoved, *poMask);
    return o.bForward(strShaper, poProgress) && o.bBackward(poProgress);
}

namespace
{

// Brick n of the output: the input's voxels where the mask holds 0. Whole bricks and grains
// the mask leaves alone are copied as they are, wholly marked ones stay 0.
bool bCopyBrick(const CDensityField& oInput, CDensityField& oOutput, const TRemovalMask& oMask, uint32_t n)
{
    // Relies on an output that was cleared to 0, since marked parts are simply not written.
    // bCopyKeptVoxels reports a false answer as lack of memory.
    const TRemovalMask::CBrick& oMaskBrick = oMask.oBrick(n);
    const CDensityField::CBrick& oIn = oInput.oBrick(n);
    CDensityField::CWriteAccessor oWrite(oOutput);
    // Without grains the mask brick has one value: nonzero leaves the output brick at 0 and counts
    // as success, 0 copies the input brick.
    if (!oMaskBrick.bHasGrains())
        return oMaskBrick.tConstant() != 0 || oWrite.bCopyBrick(n, oIn);
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
    {
        const TRemovalMask::CGrain& oMaskGrain = oMaskBrick.oGrain(g);
        const CDensityField::CGrain& oGrainIn = oIn.oGrain(g);
        CDensityField::CWriteAccessor::COpenGrain oGrainOut = oWrite.oOpenGrain(n, g);
        if (!oMaskGrain.bHasData())
        {
            if (oMaskGrain.tConstant() == 0 && !oGrainOut.bCopyFrom(oGrainIn))
                return false;
            continue;
        }
        // A constant input grain keeps its unmarked voxels too: only a solid's own voxels go.
        TDensity* ptOut = oGrainOut.ptBlock();
        if (!ptOut)
            return false;
        const unsigned char* ptMarks = oMaskGrain.pData();
        if (oGrainIn.bHasData())
        {
            const TDensity* ptIn = oGrainIn.pData();
            for (uint32_t v = 0; v < CDensityField::nGrainVoxels; ++v)
                ptOut[v] = ptMarks[v] ? TDensity(0) : ptIn[v];
        }
        else
            for (uint32_t v = 0; v < CDensityField::nGrainVoxels; ++v)
                ptOut[v] = ptMarks[v] ? TDensity(0) : oGrainIn.tConstant();
    }
    return true;
}

} // namespace

bool bCopyKeptVoxels(const std::shared_ptr<CDensityField>& poInput,
                     const std::shared_ptr<CDensityField>& poOutput,
                     const std::shared_ptr<TRemovalMask>& poMask, const QString& strShaper,
                     IYActionProgress* poProgress)
{
    // The bricks are independent: each job writes only its own brick. The calling thread
    // looks for an abort between its bricks.
    const std::thread::id oCaller = std::this_thread::get_id();
    // Carries an abort seen by the calling thread to the other jobs, which stop at their next
    // brick.
    std::atomic<bool> bAbort{false};
    const bool bDone = GridWalk::bForEachBrick(
        *poInput, GridWalk::ERun::ePool,
        [&](const GridWalk::SBrick& o)
        {
            if (std::this_thread::get_id() == oCaller && bAborted(poProgress))
                bAbort = true;
            return !bAbort.load() && bCopyBrick(*poInput, *poOutput, *poMask, o.nBrick);
        });
    // Tested before bDone, because an abort makes the walk fail as well and would otherwise be
    // reported as lack of memory.
    if (bAbort.load())
        return false;
    if (!bDone)
    {
        YSetError(YTr("%1: Out of memory").arg(strShaper));
        return false;
    }
    return true;
}

// pfnChoose sees the whole table, including merged labels (count 0, parent set), and answers one
// bit per label. An abort returns an empty pointer without setting an error here.
std::shared_ptr<CDensityField> poRemoveSolids(const std::shared_ptr<CDensityField>& poInput,
                                              const QString& strShaper,
                                              std::vector<bool> (*pfnChoose)(const TSolidTable&, uint64_t),
                                              uint64_t nParameter, IYActionProgress* poProgress)
{
    try
    {
        // The replay needs boxes that hold every inside voxel: a field whose statistics are
        // stale is labelled in a simplified copy (the input itself may be shared).
        std::shared_ptr<CDensityField> poField = poInput;
        if (bStatisticsStale(*poInput))
        {
            poField = poFullCopy(*poInput, qUtf8Printable(strShaper));
            if (!poField)
                return nullptr;
            poField->Simplify(nullptr, false);
        }
        TSolidTable aoTable;
        if (!bLabelSolids(poField, aoTable, poProgress))
            return nullptr;
        const std::vector<bool> abRemoved =
            aoTable.empty() ? std::vector<bool>() : pfnChoose(aoTable, nParameter);
        // Also covers an empty table, for which pfnChoose is not called. The caller then shares
        // the input field and must not write to it.
        if (std::find(abRemoved.begin(), abRemoved.end(), true) == abRemoved.end())
            return poInput;
        std::shared_ptr<CDensityField> poOutput = poNewFieldLike(*poField);
        if (!poOutput)
            throw std::bad_alloc();
        // Both fields have to start at 0: the copy skips marked parts, and the sweeps write only
        // the mask layers inside the bounding box.
        poOutput->Clear(0);
        auto poMask = std::make_shared<TRemovalMask>(poField->oDataWindow(), poField->oVoxelSize());
        poMask->Clear(0);
        if (!bMarkRemovedSolids(poField, aoTable, abRemoved, poMask, strShaper, poProgress) ||
            !bCopyKeptVoxels(poField, poOutput, poMask, strShaper, poProgress))
            return nullptr;
        poOutput->Simplify(nullptr, false);
        return poOutput;
    }
    catch (const std::bad_alloc&)
    {
        YSetError(YTr("%1: Out of memory").arg(strShaper));
        return nullptr;
    }
}

} // namespace Kv
