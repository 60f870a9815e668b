#include "FloodFillCreep.h"

#include <cstdint>

namespace Kv::FloodFillSteps
{

namespace
{

// The walk for a neighbourhood (nFixed, or nCount when 0) and rule kind known at compile
// time, so that the neighbour loops unroll and the density test drops out for a plain creep.
template <unsigned int nFixed, bool bUphill>
bool bCreep(unsigned int nCount, unsigned char tMark, unsigned short tMax, SPaddedGrain& oPad, unsigned char* ptMark,
            bool* abChanged)
{
    const unsigned int nNeighbors = nFixed != 0 ? nFixed : nCount;
    unsigned char* const pMark = oPad.atMark;
    const unsigned short* const pDensity = oPad.atDensity;
    // A voxel the rule may still change, and whether a neighbour's density lets it.
    const auto bOpen = [&](int p) { return pMark[p] == 0 && pDensity[p] <= tMax; };
    const auto bLets = [&](int q, int p) { return !bUphill || pDensity[q] == 0 || pDensity[q] < pDensity[p]; };

    uint16_t anQueue[CDensityField::nGrainVoxels];
    uint32_t nTail = 0;
    uint32_t nFaces = 0;
    const auto Take = [&](uint32_t v, int p)
    {
        pMark[p] = tMark;
        ptMark[v] = tMark;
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
    // padding does not change here). Voxels off the grain's faces need no face test.
    for (uint32_t nHead = 0; nHead < nTail; ++nHead)
    {
        const uint32_t v = anQueue[nHead];
        const int p = nPadOf(v);
        const uint32_t nOwnFaces = nBlockFaces(v);
        nFaces |= nOwnFaces;
        if (nOwnFaces == 0)
        {
            for (unsigned int d = 0; d < nNeighbors; ++d)
            {
                const int q = p + aiPadOffsets[d];
                if (bOpen(q) && bLets(p, q))
                    Take(uint32_t(int32_t(v) + oBlockSteps.aiStep[d]), q);
            }
            continue;
        }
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

template <bool bUphill>
bool bCreepIn(unsigned int nNeighbors, unsigned char tMark, unsigned short tMax, SPaddedGrain& oPad,
              unsigned char* ptMark, bool* abChanged)
{
    switch (nNeighbors)
    {
    case 6:
        return bCreep<6, bUphill>(6, tMark, tMax, oPad, ptMark, abChanged);
    case 18:
        return bCreep<18, bUphill>(18, tMark, tMax, oPad, ptMark, abChanged);
    case 26:
        return bCreep<26, bUphill>(26, tMark, tMax, oPad, ptMark, abChanged);
    default:
        return bCreep<0, bUphill>(nNeighbors, tMark, tMax, oPad, ptMark, abChanged);
    }
}

} // namespace

bool bCreepGrain(const ILogic::SCreepRule& oRule, SPaddedGrain& oPad, unsigned char* ptMark,
                 unsigned int nNeighbors, bool* abChanged)
{
    return oRule.bUphill
               ? bCreepIn<true>(nNeighbors, oRule.tMark, oRule.tMaxDensity, oPad, ptMark, abChanged)
               : bCreepIn<false>(nNeighbors, oRule.tMark, oRule.tMaxDensity, oPad, ptMark, abChanged);
}

} // namespace Kv::FloodFillSteps
