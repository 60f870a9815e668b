/*
 * Copies whole lines of voxels out of and into the field along one axis, and projects the maximum
 * of a column of bricks onto a 256 x 256 tile. A line is first resolved to a starting brick, grain
 * and voxel number; the copy then steps through bricks, 16 grains per brick and 16 voxels per
 * grain. Bricks and grains without storage stand for one constant: reads expand it, and writes
 * allocate only where values differ from it. Locks are taken brick by brick, so a line over
 * several bricks is not one consistent snapshot when others write meanwhile.
 */
#include "Concurrency/BrickLock.h"
#include "DensityField/DensityField.h"

#include "FieldKernels.h"
#include "SparseGrid/WriteRule.h"

#include <algorithm>

namespace Kv
{

namespace
{
// Stride in voxel numbers of one step along an axis inside a grain.
constexpr uint32_t s_anGrainStride[3] = {1, 16, 256};

// Position i along the line lies in brick i >> 8, grain (i >> 4) & 15 and voxel i & 15: i = 300 is
// brick 1, grain 2, voxel 12.
struct SLine
{
    uint32_t nBricks = 0;      // bricks along the axis
    uint32_t anBrickStart = 0; // brick number of the first brick
    uint32_t nBrickStep = 0;   // brick number step along the axis
    uint32_t nGrainStart = 0;  // grain number of the first grain in each brick
    uint32_t nVoxelStart = 0;  // voxel number of the first voxel in each grain
};

// The bricks, grains and voxels a line through vecPos along iAxis visits; false when the
// line's other two coordinates lie outside the window.
bool bLocateLine(const CDensityField& oField, const TY3IntVector<int>& vecPos, int iAxis, SLine* poLine)
{
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    // The entries for iAxis stay 0, so the numbers computed below name the start of the line;
    // vecPos[iAxis] itself is not looked at.
    uint32_t anLocal[3] = {0, 0, 0};
    uint32_t anBrick[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
    {
        if (i == iAxis)
            continue;
        if (vecPos[i] < oWindow.vecMin[i] || vecPos[i] >= oWindow.vecMax[i])
            return false;
        // Offset from the window's corner: 300 splits into brick 1 and local position 44.
        const uint32_t r = uint32_t(vecPos[i]) - uint32_t(oWindow.vecMin[i]);
        anLocal[i] = r & 255;
        anBrick[i] = r >> 8;
    }
    const uint32_t anCounts[3] = {oField.nBricksX(), oField.nBricksY(), oField.nBricksZ()};
    // Brick numbers run along x first, then y, then z, so one step in z skips a full layer of
    // nBricksX * nBricksY.
    const uint32_t anSteps[3] = {1, oField.nBricksX(), oField.nBricksX() * oField.nBricksY()};
    poLine->nBricks = anCounts[iAxis];
    poLine->anBrickStart = oField.nBrickNumber(anBrick[0], anBrick[1], anBrick[2]);
    poLine->nBrickStep = anSteps[iAxis];
    poLine->nGrainStart = CDensityField::nGrainNumber(anLocal[0], anLocal[1], anLocal[2]);
    poLine->nVoxelStart = CDensityField::nVoxelNumber(anLocal[0], anLocal[1], anLocal[2]);
    return true;
}

} // namespace

// ptLine must have room for 256 values per brick along the axis. An axis outside 0 to 2 leaves it
// untouched.
void CDensityField::GetTile(const TY3IntVector<int>& vecPos, int iAxis, TDensity* ptLine) const
{
    if (iAxis < 0 || iAxis > 2)
        return;
    const uint32_t anCounts[3] = {m_nBricksX, m_nBricksY, m_nBricksZ};
    SLine oLine;
    if (!bLocateLine(*this, vecPos, iAxis, &oLine))
    {
        // A line beside the window still fills its full length, so the caller need not tell the
        // cases apart.
        std::fill_n(ptLine, size_t(256) * anCounts[iAxis], tBorderValue());
        return;
    }
    const uint32_t nStride = s_anGrainStride[iAxis];
    for (uint32_t k = 0; k < oLine.nBricks; ++k)
    {
        const CBrick& oBrick = m_paBricks[oLine.anBrickStart + k * oLine.nBrickStep];
        TDensity* ptBrick = ptLine + size_t(256) * k;
        CScopedReadLock oLock(oBrick.m_oLock);
        if (!oBrick.paGrains())
        {
            std::fill_n(ptBrick, 256, oBrick.tConstant());
            continue;
        }
        for (uint32_t j = 0; j < 16; ++j)
        {
            const CGrain& oGrain = oBrick.paGrains()[oLine.nGrainStart + j * nStride];
            TDensity* pt = ptBrick + 16 * j;
            if (!oGrain.m_pData)
            {
                std::fill_n(pt, 16, oGrain.tConstant());
                continue;
            }
            // One stride serves grains and voxels alike, since both are numbered 16 to an axis:
            // along y, neighbours are 16 apart at either level.
            const TDensity* ptSrc = oGrain.pData() + oLine.nVoxelStart;
            for (uint32_t v = 0; v < 16; ++v)
                pt[v] = ptSrc[v * nStride];
        }
    }
}

// Returns false for a bad axis, a line beside the window or exhausted memory. In the last case the
// bricks and grains already written keep their new values; nothing is rolled back.
bool CDensityField::bSetTile(const TY3IntVector<int>& vecPos, int iAxis, const TDensity* ptLine)
{
    if (iAxis < 0 || iAxis > 2)
        return false;
    SLine oLine;
    if (!bLocateLine(*this, vecPos, iAxis, &oLine))
        return false;
    const uint32_t nStride = s_anGrainStride[iAxis];
    for (uint32_t k = 0; k < oLine.nBricks; ++k)
    {
        CBrick& oBrick = m_paBricks[oLine.anBrickStart + k * oLine.nBrickStep];
        const TDensity* ptBrick = ptLine + size_t(256) * k;
        CScopedWriteLock oLock(oBrick.m_oLock);
        // The test covers all 256 values meant for this brick, so a constant brick that already
        // equals them gets no grains.
        const EWrite eBrick = eBrickWrite(
            oBrick, ptBrick[0], [ptBrick](TDensity c) { return FieldKernels::bAnyNotEqual256(ptBrick, c); });
        if (eBrick == EWrite::eOutOfMemory)
            return false;
        if (eBrick == EWrite::eSkip)
            continue;
        // Done before the grain loop, so a failed grain allocation further down cannot leave old
        // statistics standing over values already written.
        oBrick.MarkChanged();
        oBrick.InvalidateStatistics();
        for (uint32_t j = 0; j < 16; ++j)
        {
            CGrain& oGrain = oBrick.paGrains()[oLine.nGrainStart + j * nStride];
            const TDensity* ptSrc = ptBrick + 16 * j;
            // The same decision for 16 values: in a brick that has grains, a constant grain can
            // still stay without a block.
            const EWrite eGrain = eGrainWrite(
                oGrain, ptSrc[0], [ptSrc](TDensity c) { return FieldKernels::bAnyNotEqual16(ptSrc, c); });
            if (eGrain == EWrite::eOutOfMemory)
                return false;
            if (eGrain == EWrite::eSkip)
                continue;
            oGrain.InvalidateStatistics();
            TDensity* ptDest = oGrain.ptBlock() + oLine.nVoxelStart;
            for (uint32_t v = 0; v < 16; ++v)
                ptDest[v * nStride] = ptSrc[v];
        }
    }
    return true;
}

// Writes 256 x 256 values, stepping nStride elements from row to row. nU and nV number the brick
// column on the two axes that follow iAxis cyclically: for iAxis = 1, U is z and V is x.
void CDensityField::ProjectTileMax(TDensity* ptDest, int64_t nStride, int iAxis, uint32_t nU,
                                   uint32_t nV) const
{
    if (iAxis < 0 || iAxis > 2)
        return;
    const int iU = (iAxis + 1) % 3;
    const int iV = (iAxis + 2) % 3;
    const uint32_t anCounts[3] = {m_nBricksX, m_nBricksY, m_nBricksZ};
    const uint32_t anSteps[3] = {1, m_nBricksX, m_nBricksX * m_nBricksY};
    // A column outside the field visits no bricks, and its tile comes out as zeros.
    const bool bHasBricks = nU < anCounts[iU] && nV < anCounts[iV];
    const uint32_t nBricks = bHasBricks ? anCounts[iAxis] : 0;
    const uint32_t nFirst = bHasBricks ? nU * anSteps[iU] + nV * anSteps[iV] : 0;

    alignas(64) TDensity atAccumulator[nGrainVoxels];
    alignas(64) TDensity atTile[256];
    // Each pass handles one of the 256 grain columns and yields a 16 x 16 piece of the tile. Brick
    // locks are taken anew in each pass.
    for (uint32_t gv = 0; gv < 16; ++gv)
        for (uint32_t gu = 0; gu < 16; ++gu)
        {
            bool bData = false;
            bool bConstantMet = false;
            TDensity tConstantMax = 0;
            for (uint32_t k = 0; k < nBricks; ++k)
            {
                const CBrick& oBrick = m_paBricks[nFirst + k * anSteps[iAxis]];
                CScopedReadLock oLock(oBrick.m_oLock);
                if (!oBrick.paGrains())
                {
                    tConstantMax = std::max(tConstantMax, oBrick.tConstant());
                    bConstantMet = true;
                    continue;
                }
                uint32_t anGrain[3];
                anGrain[iU] = gu;
                anGrain[iV] = gv;
                for (uint32_t j = 0; j < 16; ++j)
                {
                    anGrain[iAxis] = j;
                    const CGrain& oGrain = oBrick.paGrains()[anGrain[0] + 16 * anGrain[1] + 256 * anGrain[2]];
                    if (oGrain.m_pData)
                    {
                        // Copying the first block spares clearing the accumulator; later blocks
                        // are merged voxel by voxel, keeping the larger value.
                        if (!bData)
                            YSimd::CopyGrainU16(atAccumulator, oGrain.pData());
                        else
                            YSimd::UnionGrainU16(atAccumulator, oGrain.pData());
                        bData = true;
                    }
                    else
                    {
                        tConstantMax = std::max(tConstantMax, oGrain.tConstant());
                        bConstantMet = true;
                    }
                }
            }
            if (bData)
            {
                // Maximum over the 16 planes across the axis; the tile's columns run along
                // U and its rows along V, which for z are the grain's own x and y.
                if (iAxis == 2)
                {
                    FieldKernels::MaxOfPlanes(atTile, atAccumulator);
                }
                else
                {
                    uint32_t anPos[3];
                    for (uint32_t r = 0; r < 16; ++r)
                        for (uint32_t c = 0; c < 16; ++c)
                        {
                            anPos[iU] = c;
                            anPos[iV] = r;
                            TDensity tMax = 0;
                            for (uint32_t a = 0; a < 16; ++a)
                            {
                                anPos[iAxis] = a;
                                tMax =
                                    std::max(tMax, atAccumulator[anPos[0] + 16 * anPos[1] + 256 * anPos[2]]);
                            }
                            atTile[16 * r + c] = tMax;
                        }
                }
                // Constants were gathered as a single number, since they cover the whole piece
                // evenly; here they become its lower bound.
                if (bConstantMet)
                    FieldKernels::RaiseToAtLeast256(atTile, tConstantMax);
            }
            else
            {
                std::fill_n(atTile, 256, tConstantMax);
            }
            // Piece gu = 3, gv = 2 starts at column 48 of row 32.
            TDensity* pt = ptDest + int64_t(16 * gv) * nStride + 16 * gu;
            FieldKernels::CopyTileOut(pt, atTile, nStride);
        }
}

} // namespace Kv
