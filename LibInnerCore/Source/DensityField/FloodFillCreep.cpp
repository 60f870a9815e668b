#include "FloodFillCreep.h"

#include <cstdint>

namespace Kv::FloodFillSteps
{

bool bCreepGrain(const ILogic::SCreepRule& oRule, SPaddedGrain& oPad, unsigned char* ptMark,
                 unsigned int nNeighbors, bool* abChanged)
{
    const unsigned char tMark = oRule.tMark;
    const unsigned short tMax = oRule.tMaxDensity;
    const bool bUphill = oRule.bUphill;
    unsigned char* const pMark = oPad.atMark;
    const unsigned short* const pDensity = oPad.atDensity;
    // A voxel the rule may still change, and whether a neighbour's density lets it.
    const auto bOpen = [&](int p) { return pMark[p] == 0 && pDensity[p] <= tMax; };
    const auto bLets = [&](int q, int p)
    { return !bUphill || pDensity[q] == 0 || pDensity[q] < pDensity[p]; };

    uint16_t anQueue[CDensityField::nGrainVoxels];
    uint32_t nTail = 0;
    uint32_t nFaces = 0;
    const auto Take = [&](uint32_t v, int p)
    {
        pMark[p] = tMark;
        ptMark[v] = tMark;
        nFaces |= nBlockFaces(v);
        anQueue[nTail++] = uint16_t(v);
    };
    // Seeds: open voxels next to a marked cell, inside the grain or in its padding.
    for (uint32_t v = 0; v < CDensityField::nGrainVoxels; ++v)
    {
        const int p = nPadOf(v);
        if (!bOpen(p))
            continue;
        for (unsigned int d = 0; d < nNeighbors; ++d)
        {
            const int q = p + aiPadOffsets[d];
            if (pMark[q] == tMark && bLets(q, p))
            {
                Take(v, p);
                break;
            }
        }
    }
    // The walk: each taken voxel offers itself to its open neighbours inside the grain (the
    // padding does not change here).
    for (uint32_t nHead = 0; nHead < nTail; ++nHead)
    {
        const uint32_t v = anQueue[nHead];
        const int p = nPadOf(v);
        const uint32_t nOwnFaces = nBlockFaces(v);
        for (unsigned int d = 0; d < nNeighbors; ++d)
        {
            if (nOwnFaces & oBlockSteps.anFaces[d])
                continue;
            const int q = p + aiPadOffsets[d];
            if (bOpen(q) && bLets(p, q))
                Take(uint32_t(int32_t(v) + oBlockSteps.aiStep[d]), q);
        }
    }
    for (unsigned int d = 0; d < nNeighbors; ++d)
        if (nFaces & oBlockSteps.anFaces[d])
            abChanged[d] = true;
    return nTail != 0;
}

} // namespace Kv::FloodFillSteps
