// The gradient repair: densities near the surface rescaled so that one voxel step changes
// the density by the profile's 18918 (32767.5 / sqrt 3). A forward and a backward sweep
// each carry the rescaled values outward from the voxel next to the surface.
//
// Which voxels a sweep rescales, from which neighbour and by what step depends on the source
// alone: a search finds them for both sweeps at once, every row in parallel, and keeps them with
// their row in the sweep's order. A row reads five source rows, and the rows of a task read
// each other's: each thread keeps the source rows it read last, by (y, z), grain by grain as
// runs need them, and reads a grain of a row again only when it lost the row.
//
// Only the values then follow the sweeps: a voxel's new value is its step over the copy's
// value at its neighbour, which the sweep has passed: the one before it in its row, or the
// same voxel of the row before it in y or in z. A block of rows of the (y, z) plane therefore
// depends only on the block before it in y and the one before it in z, and runs as soon as
// both are done, in parallel with any other ready block; every voxel sees the same neighbours
// as in one pass in scan order, so the result does not depend on the number of threads.
//
// A voxel whose passed neighbours all hold its own density is left as it is. In a constant
// grain only the voxels on a face toward another value can differ from a neighbour, so the
// search reads a row over grains with a block and, of a constant grain, over the voxels on
// its faces behind the sweep that meet another value.
//
// The copy's value at a voxel as a sweep reads it is the one the later sweep rescaled there,
// else the earlier one's, else the source's: a row only looks up the voxels it takes a value
// from, walking the kept writes of its neighbours in step with its own columns. Once both
// sweeps are done the writes go into the copy, each grain by one task, so no thread waits on
// another's brick lock or reads a brick another one writes. The copy may be the source itself
// (bFixGradients).

#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "DensityField/FieldTransforms.h"

#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "Simd/OffsetKernels.h"
#include "SparseGrid/GridWalk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <thread>
#include <utility>
#include <vector>

namespace Kv
{

namespace
{
// Which voxels of a field the repair may change. A voxel whose three neighbours behind it in a
// sweep hold its own density is left as it is, so in a constant grain only the voxels on a face
// toward a neighbour of another value may change (a grain with a block, another constant, or the
// border outside the bricks), and only in the sweep that has that face behind it. Each grain
// keeps whether it holds a block and which of its faces meet another value.
class CActiveGrains
{
public:
    explicit CActiveGrains(const CDensityField& oField)
        : m_vecMin(oField.oDataWindow().vecMin), m_nX(int(oField.nBricksX()) * 16),
          m_nY(int(oField.nBricksY()) * 16), m_nZ(int(oField.nBricksZ()) * 16)
    {
        constexpr int32_t iBlock = -1;
        std::vector<int32_t> aiState(size_t(m_nX) * size_t(m_nY) * size_t(m_nZ));
        GridWalk::bForEachGrain(oField, GridWalk::ERun::ePool,
                                [&](const GridWalk::SGrain& o, const CDensityField::CGrain& oGrain)
                                {
                                    const int x = int(o.vecBrick.x * 16 + o.vecCell.x);
                                    const int y = int(o.vecBrick.y * 16 + o.vecCell.y);
                                    const int z = int(o.vecBrick.z * 16 + o.vecCell.z);
                                    aiState[nIndex(x, y, z)] =
                                        oGrain.bHasData() ? iBlock : int32_t(oGrain.tConstant());
                                });
        const int32_t iBorder = int32_t(oField.tBorderValue());
        auto iState = [&](int x, int y, int z)
        {
            if (x < 0 || y < 0 || z < 0 || x >= m_nX || y >= m_nY || z >= m_nZ)
                return iBorder;
            return aiState[nIndex(x, y, z)];
        };
        m_anFlags.assign(aiState.size(), 0);
        YForEachItem(*YThreadPool::poGlobal(), uint32_t(m_nZ),
                     [&](uint32_t nZ)
                     {
                         const int z = int(nZ);
                         for (int y = 0; y < m_nY; ++y)
                             for (int x = 0; x < m_nX; ++x)
                             {
                                 const int32_t t = iState(x, y, z);
                                 m_anFlags[nIndex(x, y, z)] =
                                     t == iBlock ? nBlock
                                                 : uint8_t((iState(x - 1, y, z) != t) * nLowX |
                                                           (iState(x + 1, y, z) != t) * nHighX |
                                                           (iState(x, y - 1, z) != t) * nLowY |
                                                           (iState(x, y + 1, z) != t) * nHighY |
                                                           (iState(x, y, z - 1) != t) * nLowZ |
                                                           (iState(x, y, z + 1) != t) * nHighZ);
                             }
                     });
        // Rows of voxels step only over the grains with flags, most of a row having none.
        m_anFlagged.clear();
        m_anFlaggedStart.assign(size_t(m_nY) * size_t(m_nZ) + 1, 0);
        for (size_t k = 0; k + 1 < m_anFlaggedStart.size(); ++k)
        {
            m_anFlaggedStart[k] = m_anFlagged.size();
            for (int x = 0; x < m_nX; ++x)
                if (m_anFlags[k * size_t(m_nX) + size_t(x)])
                    m_anFlagged.push_back(x);
        }
        m_anFlaggedStart.back() = m_anFlagged.size();
    }

    // What the runs of a row depend on: its row of grains (SIZE_MAX outside the bricks) and the
    // flags that give a grain's whole row, which tell whether the row lies on a grain face
    // behind the sweep. Rows of one row of grains off its faces have the same runs.
    struct SRowKey
    {
        size_t nRow = SIZE_MAX;
        uint8_t nWhole = 0;
        bool operator==(const SRowKey&) const = default;
    };
    SRowKey oRowKey(int y, int z, int iDir) const
    {
        const int64_t ry = int64_t(y) - m_vecMin.y, rz = int64_t(z) - m_vecMin.z;
        // Rows outside the bricks read the border alone.
        if (ry < 0 || rz < 0 || ry >= int64_t(m_nY) * 16 || rz >= int64_t(m_nZ) * 16)
            return {};
        const bool bForward = iDir > 0;
        const int iFace = bForward ? 0 : 15;
        return {size_t(rz >> 4) * size_t(m_nY) + size_t(ry >> 4),
                uint8_t(((ry & 15) == iFace ? (bForward ? nLowY : nHighY) : 0) |
                        ((rz & 15) == iFace ? (bForward ? nLowZ : nHighZ) : 0) | nBlock)};
    }

    // The runs [x0, x1) of the rows of key o within [xLo, xHi) whose voxels the sweep in the
    // direction iDir may change: whole grains with a block; of a constant grain its whole row
    // when the row lies on a face behind the sweep that meets another value, else its first
    // voxel in the sweep's order when its face behind in x does.
    void Runs(const SRowKey& o, int xLo, int xHi, int iDir, std::vector<std::pair<int, int>>& aRuns) const
    {
        aRuns.clear();
        if (o.nRow == SIZE_MAX || xHi <= xLo)
            return;
        const size_t nRow = o.nRow;
        const uint8_t* pRow = m_anFlags.data() + nRow * size_t(m_nX);
        const int gLo = int(std::max<int64_t>(0, (int64_t(xLo) - m_vecMin.x) >> 4));
        const int gHi = int(std::min<int64_t>(m_nX, ((int64_t(xHi) - m_vecMin.x) + 15) >> 4));
        const int* pFlagged = m_anFlagged.data() + m_anFlaggedStart[nRow];
        const int* pFlaggedEnd = m_anFlagged.data() + m_anFlaggedStart[nRow + 1];
        const bool bForward = iDir > 0;
        const int iFace = bForward ? 0 : 15;
        const uint8_t nWhole = o.nWhole;
        const uint8_t nFaceX = bForward ? nLowX : nHighX;
        for (; pFlagged != pFlaggedEnd && *pFlagged < gHi; ++pFlagged)
        {
            const int g = *pFlagged;
            if (g < gLo)
                continue;
            const uint8_t f = pRow[g];
            int x0 = m_vecMin.x + g * 16, x1 = x0 + 16;
            if (!(f & nWhole))
            {
                if (!(f & nFaceX))
                    continue;
                x0 += iFace, x1 = x0 + 1;
            }
            x0 = std::max(x0, xLo), x1 = std::min(x1, xHi);
            if (x0 >= x1)
                continue;
            if (!aRuns.empty() && aRuns.back().second == x0)
                aRuns.back().second = x1;
            else
                aRuns.emplace_back(x0, x1);
        }
    }

private:
    static constexpr uint8_t nLowX = 1, nHighX = 2, nLowY = 4, nHighY = 8, nLowZ = 16, nHighZ = 32, nBlock = 64;

    size_t nIndex(int x, int y, int z) const
    {
        return (size_t(z) * size_t(m_nY) + size_t(y)) * size_t(m_nX) + size_t(x);
    }

    TY3IntVector<int> m_vecMin;
    int m_nX, m_nY, m_nZ; // grains along each axis
    std::vector<uint8_t> m_anFlags;
    // The grains with flags per row of grains (y, z), x rising, from m_anFlaggedStart[z * m_nY + y] on.
    std::vector<int> m_anFlagged;
    std::vector<size_t> m_anFlaggedStart;
};

// A voxel a sweep rescales: x and the new value. Until the sweep gives the value, t holds the
// source value at the neighbour the voxel's base comes from (the base unless a sweep rescaled
// that neighbour), and nCode tells which neighbour it is (YSimd::RepairCandidates' code); the
// search keeps the voxel's step beside it.
struct SWrite
{
    int x;
    TDensity t;
    uint8_t nCode;
};
static_assert(sizeof(SWrite) == 8);

// The part of a repair's write chunk that a thread fills next: rows keep their writes in
// chunks a thread takes for many rows, not in a block of their own each.
struct SWriteChunk
{
    uint64_t nRepair = 0; // the repair whose chunk it is (0: none)
    SWrite* pt = nullptr;
    double* pd = nullptr;
    size_t nFree = 0;
};

// The voxels both sweeps (0 forward, 1 backward) rescale per row (y, z) of a box: found by the
// search with what it knows of them, their values filled in by the sweeps.
class CRowWrites
{
public:
    // nRepair tells this repair's chunks from those a thread holds of another one.
    CRowWrites(const TYIntegerBox<int>& oBox, uint64_t nRepair)
        : m_B(oBox), m_nY(std::max(0, oBox.vecMax.y - oBox.vecMin.y)),
          m_nZ(std::max(0, oBox.vecMax.z - oBox.vecMin.z)), m_nRepair(nRepair)
    {
        // Left to the search, which sets every row of the box, in parallel.
        for (std::unique_ptr<SRow[]>& a : m_aaRows)
            a = std::make_unique_for_overwrite<SRow[]>(size_t(m_nY) * size_t(m_nZ));
    }

    // Makes room in the calling thread's chunk o for up to nMost voxels a sweep rescales in its
    // next row, at o.pt and o.pd: a new chunk when o has no room or belongs to another repair.
    void MakeRoom(size_t nMost, SWriteChunk& o)
    {
        if (o.nRepair != m_nRepair || o.nFree < nMost)
        {
            const size_t n = std::max(nMost, nChunkWrites);
            std::lock_guard oGuard(m_oChunksLock);
            m_apoChunks.push_back(std::make_unique_for_overwrite<SWrite[]>(n));
            m_apoSteps.push_back(std::make_unique_for_overwrite<double[]>(n));
            o = {m_nRepair, m_apoChunks.back().get(), m_apoSteps.back().get(), n};
        }
    }
    // Keeps the n voxels sweep iSweep rescales in row (y, z), found at the start of the room
    // MakeRoom gave in chunk o.
    void Keep(int iSweep, int y, int z, size_t n, SWriteChunk& o)
    {
        m_aaRows[iSweep][nIndex(y, z)] = {o.pt, o.pd, n};
        o.pt += n;
        o.pd += n;
        o.nFree -= n;
    }
    // Row (y, z) of the box, where sweep iSweep rescales nothing.
    void KeepNone(int iSweep, int y, int z) { m_aaRows[iSweep][nIndex(y, z)] = {nullptr, nullptr, 0}; }
    // What sweep iSweep rescaled in row (y, z), in its order (x rising forward, falling
    // backward); nothing for rows outside the box.
    std::span<const SWrite> aRow(int iSweep, int y, int z) const
    {
        if (y < m_B.vecMin.y || y >= m_B.vecMax.y || z < m_B.vecMin.z || z >= m_B.vecMax.z)
            return {};
        const SRow& o = m_aaRows[iSweep][nIndex(y, z)];
        return {o.pt, o.n};
    }
    // The voxels sweep iSweep rescales in row (y, z) of the box, for it to fill in their values,
    // and their steps.
    std::span<SWrite> aRowToFill(int iSweep, int y, int z, const double*& pd) const
    {
        const SRow& o = m_aaRows[iSweep][nIndex(y, z)];
        pd = o.pd;
        return {o.pt, o.n};
    }

    // Starts to load the first voxels sweep iSweep rescales in row (y, z) of the box and their
    // steps: a row's voxels were found by whichever thread searched it, most often long ago.
    void Prefetch(int iSweep, int y, int z) const
    {
        const SRow& o = m_aaRows[iSweep][nIndex(y, z)];
        for (size_t k = 0; k < std::min<size_t>(o.n, 32); k += 8)
        {
            __builtin_prefetch(o.pt + k);
            __builtin_prefetch(o.pd + k);
        }
    }

    // Writes the rescaled voxels into the copy, forward before backward: one task per row of
    // grains, each writing its grains alone. False when a grain block cannot be had.
    bool bWriteInto(CDensityField& oCopy) const
    {
        if (m_nY == 0 || m_nZ == 0)
            return true;
        const TY3IntVector<int> w = oCopy.oDataWindow().vecMin;
        const int gy0 = (m_B.vecMin.y - w.y) >> 4, gy1 = ((m_B.vecMax.y - 1 - w.y) >> 4) + 1;
        const int gz0 = (m_B.vecMin.z - w.z) >> 4, gz1 = ((m_B.vecMax.z - 1 - w.z) >> 4) + 1;
        const int nGY = gy1 - gy0;
        std::atomic<bool> bFailed{false};
        YForEachItem(*YThreadPool::poGlobal(), uint32_t(nGY * (gz1 - gz0)),
                     [&](uint32_t nItem)
                     {
                         try
                         {
                             if (!bWriteGrainRow(oCopy, w, gy0 + int(nItem) % nGY, gz0 + int(nItem) / nGY))
                                 bFailed = true;
                         }
                         catch (const std::bad_alloc&)
                         {
                             bFailed = true;
                         }
                     });
        return !bFailed;
    }

private:
    // A row's rescaled voxels of one sweep, and their steps.
    struct SRow
    {
        SWrite* pt;
        const double* pd;
        size_t n;
    };

    size_t nIndex(int y, int z) const
    {
        return size_t(z - m_B.vecMin.z) * size_t(m_nY) + size_t(y - m_B.vecMin.y);
    }

    // The rows of grain row (gy, gz) (relative to the window's corner w), a brick at a time
    // along x: the accessor takes a brick's lock whenever it opens a grain of another brick
    // than the last.
    bool bWriteGrainRow(CDensityField& oCopy, const TY3IntVector<int>& w, int gy, int gz) const
    {
        using CWrite = CDensityField::CWriteAccessor;
        CWrite oWrite(oCopy, CWrite::ELocks::eOpenBrickOnly);
        CWrite::COpenGrain oGrain;
        uint32_t nOpen = UINT32_MAX;
        const int y0 = std::max(m_B.vecMin.y, w.y + gy * 16), y1 = std::min(m_B.vecMax.y, w.y + gy * 16 + 16);
        const int z0 = std::max(m_B.vecMin.z, w.z + gz * 16), z1 = std::min(m_B.vecMax.z, w.z + gz * 16 + 16);
        const TYIntegerBox<int> oRows({m_B.vecMin.x, y0, z0}, {m_B.vecMax.x, y1, z1});
        // The bricks come in rising x. Of each row's writes, per sweep, the bricks before took
        // the first ones in rising x: from the front of the forward writes (x rising), from the
        // back of the backward ones (x falling).
        std::array<std::array<uint32_t, 256>, 2> aanTaken{};
        return GridWalk::bForEachBrick(
            oCopy, oRows, GridWalk::ERun::eHere,
            [&](const GridWalk::SBrick& oPlace)
            {
                const int xHi = w.x + int(256 * oPlace.vecCell.x) + 256;
                for (int z = z0; z < z1; ++z)
                    for (int y = y0; y < y1; ++y)
                    {
                        // The row's grains and voxels differ from its first ones in x alone.
                        const uint32_t nRowGrain =
                            oPlace.nBrick << 12 | Grid::nGrainNumber(0, uint32_t(y - w.y), uint32_t(z - w.z));
                        const uint32_t nRowVoxel =
                            Grid::nVoxelNumber(0, uint32_t(y - w.y), uint32_t(z - w.z));
                        auto bWrite = [&](const SWrite& o)
                        {
                            const uint32_t rx = uint32_t(o.x - w.x);
                            if ((nRowGrain | ((rx >> 4) & 15)) != nOpen)
                            {
                                nOpen = nRowGrain | ((rx >> 4) & 15);
                                oGrain = oWrite.oOpenGrain(oPlace.nBrick, nOpen & 4095);
                            }
                            return oGrain.bSetValue(nRowVoxel | (rx & 15), o.t);
                        };
                        const size_t k = size_t(z - z0) * 16 + size_t(y - y0);
                        const std::span<const SWrite> aForward = aRow(0, y, z);
                        size_t j = aanTaken[0][k];
                        for (; j < aForward.size() && aForward[j].x < xHi; ++j)
                            if (!bWrite(aForward[j]))
                                return false;
                        aanTaken[0][k] = uint32_t(j);
                        const std::span<const SWrite> aBackward = aRow(1, y, z);
                        j = aBackward.size() - aanTaken[1][k];
                        for (; j > 0 && aBackward[j - 1].x < xHi; --j)
                            if (!bWrite(aBackward[j - 1]))
                                return false;
                        aanTaken[1][k] = uint32_t(aBackward.size() - j);
                    }
                return true;
            });
    }

    // Writes per chunk: a thread takes a new chunk about once per 100 rows with writes.
    static constexpr size_t nChunkWrites = 8192;

    const TYIntegerBox<int> m_B;
    const int m_nY, m_nZ;
    const uint64_t m_nRepair;
    std::unique_ptr<SRow[]> m_aaRows[2];
    std::mutex m_oChunksLock;
    std::vector<std::unique_ptr<SWrite[]>> m_apoChunks;
    std::vector<std::unique_ptr<double[]>> m_apoSteps;
};

// A row's rescaled voxels of one sweep, looked up at columns that move in one direction from
// call to call: each lookup steps on from where the last one stopped.
class CWriteCursor
{
public:
    CWriteCursor() = default;
    // The writes a, made by a sweep in the direction iListDir (x rising for +1), looked up at
    // columns moving in the direction iDir.
    CWriteCursor(std::span<const SWrite> a, int iListDir, int iDir)
        : m_pt(a.data()), m_i(iListDir == iDir ? 0 : ptrdiff_t(a.size()) - 1),
          m_iEnd(iListDir == iDir ? ptrdiff_t(a.size()) : -1), m_iStep(iListDir == iDir ? 1 : -1),
          m_iDir(iDir)
    {
    }
    // Whether the row has a write at x, and then its value in t.
    bool bAt(int x, TDensity& t)
    {
        while (m_i != m_iEnd && (m_pt[m_i].x - x) * m_iDir < 0)
            m_i += m_iStep;
        if (m_i == m_iEnd || m_pt[m_i].x != x)
            return false;
        t = m_pt[m_i].t;
        return true;
    }

private:
    const SWrite* m_pt = nullptr;
    ptrdiff_t m_i = 0, m_iEnd = 0, m_iStep = 1;
    int m_iDir = 1;
};

// The rows a sweep visits, as one pass in scan order does: forward from min + 1 to max - 1,
// backward from max - 2 down to min, in each axis of the box.
struct SSweepRows
{
    SSweepRows(const TYIntegerBox<int>& B, int iDirection)
        : iDir(iDirection), iSweep(iDirection > 0 ? 0 : 1),
          iStartY(iDirection > 0 ? B.vecMin.y + 1 : B.vecMax.y - 2),
          iStartZ(iDirection > 0 ? B.vecMin.z + 1 : B.vecMax.z - 2),
          iLowX(iDirection > 0 ? B.vecMin.x + 1 : B.vecMin.x), nX(std::max(0, B.vecMax.x - B.vecMin.x - 1)),
          nY(std::max(0, B.vecMax.y - B.vecMin.y - 1)), nZ(std::max(0, B.vecMax.z - B.vecMin.z - 1))
    {
    }
    bool bEmpty() const { return nX == 0 || nY == 0 || nZ == 0; }
    // Whether the sweep visits row (y, z).
    bool bVisits(int y, int z) const
    {
        const int iLowY = iDir > 0 ? iStartY : iStartY - nY + 1,
                  iLowZ = iDir > 0 ? iStartZ : iStartZ - nZ + 1;
        return !bEmpty() && y >= iLowY && y < iLowY + nY && z >= iLowZ && z < iLowZ + nZ;
    }

    int iDir;             // +1 forward (candidates behind), -1 backward (candidates ahead)
    int iSweep;           // 0 forward, 1 backward
    int iStartY, iStartZ; // the first row in the sweep's order
    int iLowX;            // the first x of the sweep's range
    int nX, nY, nZ;
};

// Which voxels each sweep rescales, from which neighbour and by what step: all of it depends
// on the source alone, so every row is searched at once, for both sweeps, by any thread. The
// voxels found go into the kept writes, their values left for the sweeps.
class CCandidateSearch
{
public:
    // nRepair tells this repair's source rows from those a thread kept from another one.
    CCandidateSearch(const CDensityField& oSource, CRowWrites& oWrites, const CActiveGrains& oActive,
                     uint64_t nRepair)
        : m_oSource(oSource), m_oWrites(oWrites),
          m_B(oSource.oBoundingBox()), m_aoSweeps{SSweepRows(m_B, 1), SSweepRows(m_B, -1)},
          m_oActive(oActive), m_nRepair(nRepair)
    {
        // Kept rows hold whole grains of the window's grid, from one voxel before the box to
        // one after it.
        const int xWindow = oSource.oDataWindow().vecMin.x, xLow = std::min(xWindow, m_B.vecMin.x) - 1;
        m_xKept0 = xWindow - 16 * ((xWindow - xLow + 15) / 16);
        m_nKeptGrains = std::max(1, (std::max(m_B.vecMax.x, xWindow) + 1 - m_xKept0 + 15) / 16);
    }

    // One task per row of grains of the window's grid (16 x 16 rows): the rows of a task share
    // their runs, and the source rows they read each other's. False when memory ran out.
    bool bRun()
    {
        const TY3IntVector<int> w = m_oSource.oDataWindow().vecMin;
        const int gy0 = (m_B.vecMin.y - w.y) >> 4, gy1 = ((m_B.vecMax.y - 1 - w.y) >> 4) + 1;
        const int gz0 = (m_B.vecMin.z - w.z) >> 4, gz1 = ((m_B.vecMax.z - 1 - w.z) >> 4) + 1;
        const int nGY = gy1 - gy0;
        std::atomic<bool> bFailed{false};
        YForEachItem(
            *YThreadPool::poGlobal(), uint32_t(nGY * (gz1 - gz0)),
            [&](uint32_t nItem)
            {
                if (bFailed)
                    return;
                try
                {
                    const int y0 = w.y + 16 * (gy0 + int(nItem) % nGY);
                    const int z0 = w.z + 16 * (gz0 + int(nItem) / nGY);
                    SRows& r = oRows();
                    CDensityField::CReadAccessor oSource(m_oSource);
                    for (int z = std::max(z0, m_B.vecMin.z); z < std::min(z0 + 16, m_B.vecMax.z); ++z)
                        for (int y = std::max(y0, m_B.vecMin.y); y < std::min(y0 + 16, m_B.vecMax.y); ++y)
                            Row(r, oSource, y, z);
                }
                catch (const std::bad_alloc&)
                {
                    bFailed = true;
                }
            });
        return !bFailed;
    }

private:
    // A source row a thread read: the repair, the row, its values over the kept columns and
    // which of their grains it read.
    struct SKeptRow
    {
        uint64_t nRepair = 0;
        int y = 0, z = 0;
        std::vector<TDensity> at;
        std::vector<uint64_t> anRead;
    };

    // Scratch rows of one thread, kept between rows.
    struct SRows
    {
        // The source rows kept, by y mod 32 and z mod 4: the rows of a task and those next to
        // it at one z never share a place, nor do the five rows one row reads.
        std::array<SKeptRow, 128> aoKept;
        // The source's row, the rows before and after it in y (y - 1 and y + 1), and before and
        // after it in z.
        const TDensity *atSource = nullptr, *atSourceYLow = nullptr, *atSourceYHigh = nullptr,
                       *atSourceZLow = nullptr, *atSourceZHigh = nullptr;
        // The chunk where the rows keep the voxels they rescale. A row's room holds the forward
        // sweep's voxels from its start on and the backward sweep's from its end down, so both
        // come in their sweep's order while the runs go in rising x.
        SWriteChunk oChunk;
        SWrite* aptFound[2] = {};
        double* apdFound[2] = {};
        // Per sweep, the row's runs of voxels it may change, and the repair and rows they are of;
        // and the runs of either sweep, which the row reads.
        std::array<std::vector<std::pair<int, int>>, 2> aaRuns;
        std::array<uint64_t, 2> anRunsRepair{};
        std::array<CActiveGrains::SRowKey, 2> aoRunsKey;
        std::vector<std::pair<int, int>> aBothRuns;
        // What a sweep does with each voxel of a run, and the steps of those it rescales
        // (YSimd::RepairCandidates).
        std::vector<uint8_t> anCode;
        std::vector<double> adStep;
    };

    // The calling thread's scratch rows.
    static SRows& oRows()
    {
        // Reached through a pointer: a callee given the thread-local's own address would look
        // it up again at every use.
        thread_local std::unique_ptr<SRows> s_poRows;
        if (!s_poRows)
            s_poRows = std::make_unique<SRows>();
        return *s_poRows;
    }

    // Whether the runs of sweep s in row (y, z) are those r holds, which it gets if not.
    bool bSameRuns(SRows& r, const SSweepRows& s, int y, int z) const
    {
        const size_t i = size_t(s.iSweep);
        const CActiveGrains::SRowKey oKey =
            s.bVisits(y, z) ? m_oActive.oRowKey(y, z, s.iDir) : CActiveGrains::SRowKey();
        if (r.anRunsRepair[i] == m_nRepair && r.aoRunsKey[i] == oKey)
            return true;
        m_oActive.Runs(oKey, s.iLowX, s.iLowX + s.nX, s.iDir, r.aaRuns[i]);
        r.anRunsRepair[i] = m_nRepair;
        r.aoRunsKey[i] = oKey;
        return false;
    }

    // The row (y, z) of both sweeps with the calling thread's scratch rows r: every voxel of
    // either sweep's runs is read once, and each sweep rescales those of its own runs (of the
    // others its rule keeps each: their neighbours behind it hold their own density).
    void Row(SRows& r, CDensityField::CReadAccessor& oSource, int y, int z)
    {
        m_oWrites.KeepNone(0, y, z);
        m_oWrites.KeepNone(1, y, z);
        // The runs of the row before it most often serve (same row of grains, off its faces).
        const bool bSame = bSameRuns(r, m_aoSweeps[0], y, z) & bSameRuns(r, m_aoSweeps[1], y, z);
        if (!bSame)
        {
            // Both sweeps' runs, rising in x, merged where they meet or overlap.
            r.aBothRuns.clear();
            auto it0 = r.aaRuns[0].begin(), it1 = r.aaRuns[1].begin();
            while (it0 != r.aaRuns[0].end() || it1 != r.aaRuns[1].end())
            {
                const bool bFirst =
                    it1 == r.aaRuns[1].end() || (it0 != r.aaRuns[0].end() && it0->first <= it1->first);
                const std::pair<int, int> o = bFirst ? *it0++ : *it1++;
                if (!r.aBothRuns.empty() && r.aBothRuns.back().second >= o.first)
                    r.aBothRuns.back().second = std::max(r.aBothRuns.back().second, o.second);
                else
                    r.aBothRuns.push_back(o);
            }
        }
        if (r.aBothRuns.empty())
            return;
        // Only voxels inside the window are written.
        const TYIntegerBox<int> w = m_oSource.oDataWindow();
        if (y < w.vecMin.y || y >= w.vecMax.y || z < w.vecMin.z || z >= w.vecMax.z)
            return;
        // The voxels go straight into the thread's chunk, which has room for every voxel of the
        // runs in either sweep.
        size_t nMost = 0;
        for (const auto& [x0, x1] : r.aBothRuns)
            nMost += size_t(x1 - x0);
        m_oWrites.MakeRoom(2 * nMost, r.oChunk);
        r.aptFound[0] = r.oChunk.pt;
        r.apdFound[0] = r.oChunk.pd;
        r.aptFound[1] = r.oChunk.pt + 2 * nMost;
        r.apdFound[1] = r.oChunk.pd + 2 * nMost;
        const bool abVisits[2] = {m_aoSweeps[0].bVisits(y, z), m_aoSweeps[1].bVisits(y, z)};
        for (const auto& [x0, x1] : r.aBothRuns)
            Run(r, oSource, abVisits, y, z, x0, x1);
        // The backward sweep's voxels moved down to follow the forward one's.
        const size_t n0 = size_t(r.aptFound[0] - r.oChunk.pt);
        const size_t n1 = size_t(r.oChunk.pt + 2 * nMost - r.aptFound[1]);
        if (n0 > 0)
            m_oWrites.Keep(0, y, z, n0, r.oChunk);
        if (n1 > 0)
        {
            std::memmove(r.oChunk.pt, r.aptFound[1], n1 * sizeof(SWrite));
            std::memmove(r.oChunk.pd, r.apdFound[1], n1 * sizeof(double));
            m_oWrites.Keep(1, y, z, n1, r.oChunk);
        }
    }

    // The source's row (y, z) from column x0 on over n columns: from the row kept, which reads
    // the grains it lacks (each grain of a row at most once in a repair, and only those that
    // some run of a row next to it needs). Inlined into Run's five calls: most find their
    // grains read already, where a call's saved registers cost as much as the lookup.
    [[gnu::always_inline]] const TDensity* pSourceRow(SRows& r, CDensityField::CReadAccessor& oSource, int x0,
                                                      int n, int y, int z) const
    {
        SKeptRow& o = r.aoKept[size_t((y & 31) | (z & 3) << 5)];
        if (o.nRepair != m_nRepair || o.y != y || o.z != z)
        {
            o.nRepair = m_nRepair;
            o.y = y;
            o.z = z;
            o.anRead.assign(size_t(m_nKeptGrains + 63) / 64, 0);
            if (o.at.size() < size_t(m_nKeptGrains) * 16)
                o.at.resize(size_t(m_nKeptGrains) * 16);
        }
        // Grains a word of flags at a time: runs of read ones stepped over, runs of unread ones
        // read at once (up to the word's end).
        const int g1 = (x0 + n - 1 - m_xKept0) >> 4;
        for (int g = (x0 - m_xKept0) >> 4; g <= g1;)
        {
            uint64_t& nWord = o.anRead[size_t(g) >> 6];
            const uint64_t nFrom = nWord >> (g & 63);
            if (const int nRead = std::countr_one(nFrom); nRead > 0)
            {
                g += nRead;
                continue;
            }
            const int gEnd = std::min({g1 + 1, g + std::countr_zero(nFrom), (g | 63) + 1});
            const int nGrains = gEnd - g;
            nWord |= (nGrains == 64 ? ~uint64_t(0) : (uint64_t(1) << nGrains) - 1) << (g & 63);
            oSource.GetRowUncached({m_xKept0 + 16 * g, y, z}, 16 * nGrains, o.at.data() + 16 * g);
            g = gEnd;
        }
        return o.at.data() + (x0 - m_xKept0);
    }

    // The voxels [x0, x1) of the row (y, z), for the sweeps that visit the row; the rows are
    // read over one voxel more on either side.
    void Run(SRows& r, CDensityField::CReadAccessor& oSource, const bool (&abVisits)[2], int y, int z, int x0,
             int x1)
    {
        const int iRowX0 = x0 - 1, nRow = x1 - x0 + 2;
        // Rows of one layer go in falling y, so that no read asks for the rest of a grain layer.
        r.atSourceYHigh = pSourceRow(r, oSource, iRowX0, nRow, y + 1, z);
        r.atSource = pSourceRow(r, oSource, iRowX0, nRow, y, z);
        r.atSourceYLow = pSourceRow(r, oSource, iRowX0, nRow, y - 1, z);
        r.atSourceZLow = pSourceRow(r, oSource, iRowX0, nRow, y, z - 1);
        r.atSourceZHigh = pSourceRow(r, oSource, iRowX0, nRow, y, z + 1);
        // The scratch rows only grow: a resize that grows fills what it adds.
        const int n = x1 - x0;
        // The codes are read eight at a time, the last eight past the run's end.
        if (r.adStep.size() < size_t(n))
        {
            r.anCode.resize(size_t(n + 7) / 8 * 8 + 8);
            r.adStep.resize(size_t(n));
        }
        const TYIntegerBox<int> w = m_oSource.oDataWindow();
        for (const SSweepRows& s : m_aoSweeps)
            if (abVisits[s.iSweep])
                Sweep(r, s, x0, n, std::max(w.vecMin.x, s.iLowX), std::min(w.vecMax.x, s.iLowX + s.nX));
    }

    // The voxels of the run [x0, x0 + n) of the rows r read that sweep s rescales, of those in
    // [xLo, xHi) (inside the window and the sweep's range).
    void Sweep(SRows& r, const SSweepRows& s, int x0, int n, int xLo, int xHi)
    {
        const int iDir = s.iDir;
        const TDensity* atYBack = iDir > 0 ? r.atSourceYLow : r.atSourceYHigh;
        const TDensity* atZBack = iDir > 0 ? r.atSourceZLow : r.atSourceZHigh;
        YSimd::RepairCandidates(r.anCode.data(), r.adStep.data(), r.atSource + 1, atYBack + 1, atZBack + 1,
                                (iDir > 0 ? r.atSourceYHigh : r.atSourceYLow) + 1,
                                (iDir > 0 ? r.atSourceZHigh : r.atSourceZLow) + 1, iDir, uint32_t(n));
        // The codes past the run's end, and of voxels outside [xLo, xHi) (which are not
        // written), say keep: the words of codes then need no clipping.
        constexpr uint64_t nKeepEight = 0x0101010101010101ull * YSimd::nRepairKeep;
        std::memcpy(r.anCode.data() + n, &nKeepEight, sizeof nKeepEight);
        const int jLo = std::clamp(xLo - x0, 0, n), jHi = std::clamp(xHi - x0, jLo, n);
        if (jLo > 0 || jHi < n)
        {
            std::memset(r.anCode.data(), YSimd::nRepairKeep, size_t(jLo));
            std::memset(r.anCode.data() + jHi, YSimd::nRepairKeep, size_t(n - jHi));
        }
        // Most runs change nothing.
        const int nWords = (n + 7) / 8;
        auto nChanged = [&](int k)
        {
            uint64_t nCodes;
            std::memcpy(&nCodes, r.anCode.data() + 8 * k, sizeof nCodes);
            return ((nCodes ^ nKeepEight) >> 2) & 0x0101010101010101ull;
        };
        int kFirst = 0;
        while (kFirst < nWords && nChanged(kFirst) == 0)
            ++kFirst;
        if (kFirst == nWords)
            return;
        // The voxels to rescale, eight codes a word, in rising x: a code other than nRepairKeep
        // (4) has bit 2 set once xored with it, so each such voxel is one bit of the word. Each
        // keeps its step and the source value of the neighbour its base comes from, the forward
        // sweep's from its room's start up, the backward one's from its end down.
        SWrite*& pt = r.aptFound[s.iSweep];
        double*& pd = r.apdFound[s.iSweep];
        auto Find = [&](int j, auto kForward) __attribute__((always_inline))
        {
            const uint8_t nCode = r.anCode[size_t(j)];
            const size_t i = size_t(j) + 1;
            const TDensity tSource = nCode == 0   ? r.atSource[ptrdiff_t(i) - iDir]
                                     : nCode == 1 ? atYBack[i]
                                     : nCode == 2 ? atZBack[i]
                                                  : TDensity(0);
            if constexpr (decltype(kForward)::value)
            {
                *pt++ = {x0 + j, tSource, nCode};
                *pd++ = r.adStep[size_t(j)];
            }
            else
            {
                *--pt = {x0 + j, tSource, nCode};
                *--pd = r.adStep[size_t(j)];
            }
        };
        // The words before the first with a change hold none.
        for (int k = kFirst; k < nWords; ++k)
            for (uint64_t nBits = nChanged(k); nBits != 0; nBits &= nBits - 1)
                if (iDir > 0)
                    Find(8 * k + std::countr_zero(nBits) / 8, std::true_type());
                else
                    Find(8 * k + std::countr_zero(nBits) / 8, std::false_type());
    }

    const CDensityField& m_oSource;
    CRowWrites& m_oWrites;
    const TYIntegerBox<int> m_B;
    const std::array<SSweepRows, 2> m_aoSweeps;
    int m_xKept0, m_nKeptGrains; // the first column and the grains of the rows kept
    const CActiveGrains& m_oActive;
    const uint64_t m_nRepair;
};

// One sweep: the values of the voxels the search found for it. A voxel's value is its step
// over the copy's value at the neighbour it was found with, so a row needs the rows before it
// in y and in z done; blocks of rows run as soon as theirs are.
class CSweep
{
public:
    CSweep(CRowWrites& oWrites, const TYIntegerBox<int>& B, int iDir) : m_oWrites(oWrites), m_oRows(B, iDir)
    {
    }

    bool bRun()
    {
        if (m_oRows.bEmpty())
            return true;
        const int iDir = m_oRows.iDir;
        // Blocks of nBlock x nBlock rows run as one item, row after row in scan order. A block
        // needs the block before it in y and the one before it in z; it becomes ready when
        // both are done, and the ready block nearest the start runs first.
        constexpr int nBlock = 8;
        const int nBlocksY = (m_oRows.nY + nBlock - 1) / nBlock,
                  nBlocksZ = (m_oRows.nZ + nBlock - 1) / nBlock;
        const int nBlocks = nBlocksY * nBlocksZ;
        std::vector<std::atomic<uint8_t>> anWaiting(static_cast<size_t>(nBlocks));
        for (int C = 0; C < nBlocksZ; ++C)
            for (int A = 0; A < nBlocksY; ++A)
                anWaiting[size_t(C * nBlocksY + A)].store(uint8_t((A > 0) + (C > 0)),
                                                          std::memory_order_relaxed);
        std::atomic<int> nDone{0};
        std::mutex oReadyLock;
        // A heap of ready blocks, the smallest A + C on top.
        std::vector<int> aiReady{0};
        auto fnLater = [nBlocksY](int a, int b)
        { return a / nBlocksY + a % nBlocksY > b / nBlocksY + b % nBlocksY; };
        auto fnMakeReady = [&](int i)
        {
            std::lock_guard oGuard(oReadyLock);
            aiReady.push_back(i);
            std::push_heap(aiReady.begin(), aiReady.end(), fnLater);
        };
        auto fnBlock = [&](int A, int C)
        {
            const int c0 = C * nBlock, c1 = std::min(m_oRows.nZ, c0 + nBlock);
            const int a0 = A * nBlock, a1 = std::min(m_oRows.nY, a0 + nBlock);
            for (int c = c0; c < c1; ++c)
                for (int a = a0; a < a1; ++a)
                {
                    // The next row's voxels load while this one is done.
                    if (a + 1 < m_oRows.nY)
                        m_oWrites.Prefetch(m_oRows.iSweep, m_oRows.iStartY + iDir * (a + 1),
                                           m_oRows.iStartZ + iDir * c);
                    Row(m_oRows.iStartY + iDir * a, m_oRows.iStartZ + iDir * c);
                }
        };
        auto fnWork = [&]
        {
            while (nDone.load(std::memory_order_acquire) < nBlocks)
            {
                int i = -1;
                {
                    std::lock_guard oGuard(oReadyLock);
                    if (!aiReady.empty())
                    {
                        std::pop_heap(aiReady.begin(), aiReady.end(), fnLater);
                        i = aiReady.back();
                        aiReady.pop_back();
                    }
                }
                if (i < 0)
                {
                    std::this_thread::yield();
                    continue;
                }
                const int A = i % nBlocksY, C = i / nBlocksY;
                fnBlock(A, C);
                if (A + 1 < nBlocksY && anWaiting[size_t(i + 1)].fetch_sub(1) == 1)
                    fnMakeReady(i + 1);
                if (C + 1 < nBlocksZ && anWaiting[size_t(i + nBlocksY)].fetch_sub(1) == 1)
                    fnMakeReady(i + nBlocksY);
                nDone.fetch_add(1, std::memory_order_release);
            }
        };
        YThreadPool* poPool = YThreadPool::poGlobal();
        const int nTasks = YThreadPool::bOnWorker() ? 1 : std::min<int>(nBlocks, int(poPool->nThreadCount()));
        for (int k = 1; k < nTasks; ++k)
            poPool->AddWork(fnWork);
        fnWork();
        poPool->WaitForWork(false);
        return true;
    }

private:
    // The values of the voxels the sweep rescales in row (y, z).
    void Row(int y, int z)
    {
        const int iDir = m_oRows.iDir, iSweep = m_oRows.iSweep;
        const double* pd = nullptr;
        const std::span<SWrite> at = m_oWrites.aRowToFill(iSweep, y, z, pd);
        if (at.empty())
            return;
        // The row's voxels go in the sweep's order, and so do the columns they look up.
        auto oCursor = [&](int iOf, int yRow, int zRow)
        { return CWriteCursor(m_oWrites.aRow(iOf, yRow, zRow), iOf == 0 ? 1 : -1, iDir); };
        CWriteCursor oYBack = oCursor(iSweep, y - iDir, z), oZBack = oCursor(iSweep, y, z - iDir);
        // What the earlier sweep rescaled in the row and in the rows before it (the forward
        // sweep has none).
        CWriteCursor oEarlier, oYBackEarlier, oZBackEarlier;
        if (iSweep > 0)
        {
            oEarlier = oCursor(0, y, z);
            oYBackEarlier = oCursor(0, y - iDir, z);
            oZBackEarlier = oCursor(0, y, z - iDir);
        }
        // The copy's value at x of a row behind: what this sweep rescaled there, else what the
        // earlier one did (this sweep has not reached this row yet), else the source's.
        auto tCopy = [](CWriteCursor& oThis, CWriteCursor& oPrior, int x, TDensity tSource)
        {
            TDensity t = tSource;
            if (!oThis.bAt(x, t))
                oPrior.bAt(x, t);
            return t;
        };
        for (size_t k = 0; k < at.size(); ++k)
        {
            const int x = at[k].x;
            const uint8_t nCode = at[k].nCode;
            double dBase = 32767.0;
            if (nCode == 0)
            {
                // The voxel before it in the row: rescaled just now, or as the earlier sweep left it.
                const int xBefore = x - iDir;
                TDensity t = at[k].t;
                if (k > 0 && at[k - 1].x == xBefore)
                    t = at[k - 1].t;
                else
                    oEarlier.bAt(xBefore, t);
                dBase = double(t);
            }
            else if (nCode == 1)
                dBase = double(tCopy(oYBack, oYBackEarlier, x, at[k].t));
            else if (nCode == 2)
                dBase = double(tCopy(oZBack, oZBackEarlier, x, at[k].t));
            // Rounded to the nearest density, halves up, and clamped: on [0, 65535] the
            // conversion's truncation is the floor, and below 0 or above 65535 both give the
            // bound (the step is finite: a voxel rescaled has a candidate of another density).
            at[k].t = TDensity(std::clamp(pd[k] + dBase + 0.5, 0.0, 65535.0));
        }
    }

    CRowWrites& m_oWrites;
    const SSweepRows m_oRows;
};

// Numbers the repairs, so that no thread takes another repair's source rows for its own.
std::atomic<uint64_t> s_nRepairs{0};

// The repair of oSource written into oTarget, which holds the same values (the source itself,
// or a copy of it): the search and the sweeps only read the source, and what the sweeps
// rescaled goes in once both are done. False when memory ran out.
bool bRepairInto(const CDensityField& oSource, CDensityField& oTarget)
{
    const TYIntegerBox<int> B = oSource.oBoundingBox();
    if (!(B.vecMax.x > B.vecMin.x && B.vecMax.y > B.vecMin.y && B.vecMax.z > B.vecMin.z))
        return true;
    const CActiveGrains oActive(oSource);
    const uint64_t nRepair = s_nRepairs.fetch_add(1) + 1;
    CRowWrites oWrites(B, nRepair);
    return CCandidateSearch(oSource, oWrites, oActive, nRepair).bRun() && CSweep(oWrites, B, 1).bRun() &&
           CSweep(oWrites, B, -1).bRun() && oWrites.bWriteInto(oTarget);
}
} // namespace

std::shared_ptr<CDensityField> FieldTransforms::poFixedGradientsCopy(const CDensityField& oField)
{
    std::shared_ptr<CDensityField> poCopy;
    try
    {
        poCopy = std::make_shared<CDensityField>(oField);
        if (!bRepairInto(oField, *poCopy))
            return nullptr;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    return poCopy;
}

bool FieldTransforms::bFixGradients(CDensityField& oField)
{
    try
    {
        if (!bRepairInto(oField, oField))
            return false;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // As a copy made for the repair would hold: the count of voxels above half density is
    // taken again by the next Simplify.
    oField.m_nAboveHalfDensityVoxels = 0;
    oField.m_bGradientsValid = true;
    return true;
}

std::shared_ptr<CDensityField> CDensityField::poFixedGradientsCopy() const
{
    return FieldTransforms::poFixedGradientsCopy(*this);
}

} // namespace Kv
