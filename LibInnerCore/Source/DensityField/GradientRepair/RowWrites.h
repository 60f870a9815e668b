#pragma once

// The voxels the gradient repair's sweeps rescale, kept per row between the search that finds
// them, the sweeps that give their values and the write-back into the copy.

#include "DensityField/DensityField.h"
#include "DensityField/GradientRepair/GrainRows.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace Kv::GradientRepair
{

// A voxel a sweep rescales: x and the new value. Until the sweep gives the value, t holds the
// source value at the neighbour the voxel's base comes from (the base unless a sweep rescaled
// that neighbour), and nCode tells which neighbour it is (YSimd::RepairCandidates' code less
// its sweep's flag); the search keeps the voxel's step beside it.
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
    // As aRow, for a row (y, z) inside the box: the rows a sweep looks back to all are.
    std::span<const SWrite> aRowInBox(int iSweep, int y, int z) const
    {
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

    // The items of the write-back, each of which writes its grains alone: the rows of grains
    // of the copy's grid that the box's rows fall in.
    SGrainRows oGrainRows(const CDensityField& oCopy) const
    {
        return SGrainRows::oOf(m_B, oCopy.oDataWindow().vecMin);
    }
    // Writes the rescaled voxels of item nItem into the copy, forward before backward, once
    // both sweeps are done with its rows. False when a grain block cannot be had.
    bool bWriteGrainRow(CDensityField& oCopy, const SGrainRows& o, uint32_t nItem) const;
    // Writes all of them, the items in parallel.
    bool bWriteInto(CDensityField& oCopy) const;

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

    // The rows of grain row (gy, gz) (relative to the window's corner w), a grain at a time
    // along x: the rows share their grains, so each is opened once, and the accessor takes a
    // brick's lock whenever it opens a grain of another brick than the last.
    bool bWriteGrainRowAt(CDensityField& oCopy, const TY3IntVector<int>& w, int gy, int gz) const;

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

} // namespace Kv::GradientRepair
