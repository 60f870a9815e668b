#include "FieldTransformSteps.h"
#include "GridStorageAliases.h"

#include "SparseGrid/GridWalk.h"

#include <algorithm>
#include <new>

namespace Kv
{

namespace
{
// The reorder transform on a grid of cells: mirror the flagged axes, then quarter turns
// about X, then Y, then Z. Maps a cell to where its content goes; the counts follow.
struct SReorder
{
    bool abMirror[3];
    int anTurns[3];

    void Apply(uint32_t an[3], uint32_t anCounts[3]) const
    {
        for (int i = 0; i < 3; ++i)
            if (abMirror[i])
                an[i] = anCounts[i] - 1 - an[i];
        for (int t = 0; t < (anTurns[0] & 3); ++t)
        {
            const uint32_t y = an[1];
            an[1] = anCounts[2] - 1 - an[2];
            an[2] = y;
            std::swap(anCounts[1], anCounts[2]);
        }
        for (int t = 0; t < (anTurns[1] & 3); ++t)
        {
            const uint32_t x = an[0];
            an[0] = an[2];
            an[2] = anCounts[0] - 1 - x;
            std::swap(anCounts[0], anCounts[2]);
        }
        for (int t = 0; t < (anTurns[2] & 3); ++t)
        {
            const uint32_t x = an[0];
            an[0] = anCounts[1] - 1 - an[1];
            an[1] = x;
            std::swap(anCounts[0], anCounts[1]);
        }
    }
};

// Calls fnExchange(target cell number, source cell number) for every cell of the grid.
template <typename F>
void ForEachReorderedCell(const SReorder& oReorder, const uint32_t anCounts[3], F fnExchange)
{
    uint32_t n = 0;
    for (uint32_t z = 0; z < anCounts[2]; ++z)
        for (uint32_t y = 0; y < anCounts[1]; ++y)
            for (uint32_t x = 0; x < anCounts[0]; ++x, ++n)
            {
                uint32_t an[3] = {x, y, z};
                uint32_t anNew[3] = {anCounts[0], anCounts[1], anCounts[2]};
                oReorder.Apply(an, anNew);
                fnExchange(an[0] + anNew[0] * (an[1] + anNew[1] * an[2]), n);
            }
}

// Quarter turn of a grain-local half-open range [a, b) that is negated: [16 - b, 16 - a).
void NegateRange(unsigned char& tMin, unsigned char& tMax)
{
    const unsigned char tLo = static_cast<unsigned char>(16 - tMax);
    tMax = static_cast<unsigned char>(16 - tMin);
    tMin = tLo;
}

void TurnBox(TYIntegerBox<unsigned char>& oBox, int iAxis)
{
    if (!(oBox.vecMax.x > oBox.vecMin.x && oBox.vecMax.y > oBox.vecMin.y && oBox.vecMax.z > oBox.vecMin.z))
        return;
    // One turn sends (x, y, z) to (x, 15 - z, y) about X, (z, y, 15 - x) about Y and
    // (15 - y, x, z) about Z.
    TYIntegerBox<unsigned char> oOld = oBox;
    switch (iAxis)
    {
    case 0:
        oBox.vecMin.y = oOld.vecMin.z;
        oBox.vecMax.y = oOld.vecMax.z;
        NegateRange(oBox.vecMin.y, oBox.vecMax.y);
        oBox.vecMin.z = oOld.vecMin.y;
        oBox.vecMax.z = oOld.vecMax.y;
        break;
    case 1:
        oBox.vecMin.x = oOld.vecMin.z;
        oBox.vecMax.x = oOld.vecMax.z;
        oBox.vecMin.z = oOld.vecMin.x;
        oBox.vecMax.z = oOld.vecMax.x;
        NegateRange(oBox.vecMin.z, oBox.vecMax.z);
        break;
    default:
        oBox.vecMin.x = oOld.vecMin.y;
        oBox.vecMax.x = oOld.vecMax.y;
        NegateRange(oBox.vecMin.x, oBox.vecMax.x);
        oBox.vecMin.y = oOld.vecMin.x;
        oBox.vecMax.y = oOld.vecMax.x;
        break;
    }
}
} // namespace

bool CDensityField::bReorderBricks(bool bMirrorX, bool bMirrorY, bool bMirrorZ, int nTurnsX, int nTurnsY,
                                   int nTurnsZ)
{
    CBrick* paScratch = new (std::nothrow) CBrick[m_nBricks];
    if (!paScratch)
        return false;
    GridWalk::bForEachBrick(*this, GridWalk::ERun::eHere,
                            [&](const GridWalk::SBrick& o)
                            {
                                paScratch[o.nBrick].m_poAllocator = m_poAllocator;
                                paScratch[o.nBrick].bSwapContents(m_paBricks[o.nBrick]);
                            });
    const SReorder oReorder{{bMirrorX, bMirrorY, bMirrorZ}, {nTurnsX, nTurnsY, nTurnsZ}};
    const uint32_t anCounts[3] = {m_nBricksX, m_nBricksY, m_nBricksZ};
    bool bOk = true;
    ForEachReorderedCell(oReorder, anCounts,
                         [&](uint32_t nTarget, uint32_t nSource)
                         { bOk = m_paBricks[nTarget].bSwapContents(paScratch[nSource]) && bOk; });
    delete[] paScratch;
    return bOk;
}

bool FieldTransforms::bReorderGrains(CDensityField::CBrick& oBrick, bool bMirrorX, bool bMirrorY,
                                     bool bMirrorZ, int nTurnsX, int nTurnsY, int nTurnsZ)
{
    CDensityField::CGrain* paGrains = SDensity::paGrains(oBrick);
    if (!paGrains)
        return true;
    using CGrain = CDensityField::CGrain;
    constexpr uint32_t nBrickGrains = CDensityField::nBrickGrains;
    CGrain* paScratch = new (std::nothrow) CGrain[nBrickGrains];
    if (!paScratch)
        return false;
    bool bOk = true;
    for (uint32_t g = 0; g < nBrickGrains && bOk; ++g)
    {
        SDensity::SetAllocator(paScratch[g], oBrick.poAllocator());
        bOk = SDensity::bSwapContents(paScratch[g], paGrains[g]);
    }
    if (bOk)
    {
        const SReorder oReorder{{bMirrorX, bMirrorY, bMirrorZ}, {nTurnsX, nTurnsY, nTurnsZ}};
        const uint32_t anCounts[3] = {16, 16, 16};
        ForEachReorderedCell(oReorder, anCounts,
                             [&](uint32_t nTarget, uint32_t nSource) {
                                 bOk = SDensity::bSwapContents(paGrains[nTarget], paScratch[nSource]) && bOk;
                             });
    }
    delete[] paScratch;
    return bOk;
}

void FieldTransforms::RotateQuarterTurns(CDensityField::CGrain& oGrain, int iAxis, int nTurns)
{
    nTurns &= 3;
    if (!oGrain.bHasData() || nTurns == 0 || iAxis < 0 || iAxis > 2)
        return;
    constexpr uint32_t nGrainVoxels = CDensityField::nGrainVoxels;
    alignas(64) TDensity atScratch[nGrainVoxels];
    TDensity* pt = SDensity::ptBlock(oGrain);
    for (int t = 0; t < nTurns; ++t)
    {
        std::copy_n(pt, nGrainVoxels, atScratch);
        for (uint32_t z = 0; z < 16; ++z)
            for (uint32_t y = 0; y < 16; ++y)
                for (uint32_t x = 0; x < 16; ++x)
                {
                    uint32_t nx = x, ny = y, nz = z;
                    if (iAxis == 0)
                    {
                        ny = 15 - z;
                        nz = y;
                    }
                    else if (iAxis == 1)
                    {
                        nx = z;
                        nz = 15 - x;
                    }
                    else
                    {
                        nx = 15 - y;
                        ny = x;
                    }
                    pt[nx + 16 * ny + 256 * nz] = atScratch[x + 16 * y + 256 * z];
                }
        TurnBox(SDensity::oOccupiedBox(oGrain), iAxis);
        TurnBox(oGrain.m_oInsideBox, iAxis);
    }
}

} // namespace Kv
