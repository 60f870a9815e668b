#include "FloodFillCreep.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace Kv::FloodFillSteps
{

namespace
{

// The padded grain as bit rows: bit x of row y + 18 z stands for cell (x, y, z).
constexpr int nRows = nPadEdge * nPadEdge;
using TRows = std::array<uint32_t, size_t(nRows)>;

constexpr int nRow(int y, int z)
{
    return y + nPadEdge * z;
}

// Bits 0 to 23 from 24 bytes that are each 0 or 1 (byte i gives bit i).
inline uint32_t nBitsOfBytes(const uint8_t* ab)
{
    constexpr uint64_t nGather = 0x0102040810204080ull;
    uint64_t an[3];
    std::memcpy(an, ab, sizeof(an));
    return uint32_t((an[0] * nGather) >> 56) | uint32_t((an[1] * nGather) >> 56) << 8 |
           uint32_t((an[2] * nGather) >> 56) << 16;
}

// Rows of the cells marked tMark (all of the pad), and of the grain's cells the rule may
// still change (the padding never changes here): open ones (density at most tMax, marked 0
// or, with a rim, anything but tMark) and, with a rim (panRim), the rim's candidates
// (marked neither tMark nor tRim, density above tMax and at most tRimMax).
template <bool bRim>
void MarkedAndOpenRows(const SPaddedGrain& oPad, unsigned char tMark, TDensity tMax, TRows& anMarked,
                       TRows& anOpen, unsigned char tRim = 0, TDensity tRimMax = 0, TRows* panRim = nullptr)
{
    alignas(8) uint8_t abMarked[24] = {}, abOpen[24] = {}, abRim[24] = {};
    for (int z = 0; z < nPadEdge; ++z)
        for (int y = 0; y < nPadEdge; ++y)
        {
            const int r = nRow(y, z);
            const unsigned char* pMark = oPad.atMark + r * nPadEdge;
            const TDensity* pDensity = oPad.atDensity + r * nPadEdge;
            // Only the grain's own cells may change: bits 1 to 16 of rows 1 to 16 in y and z.
            const bool bInside = z >= 1 && z <= 16 && y >= 1 && y <= 16;
            for (int x = 0; x < nPadEdge; ++x)
            {
                abMarked[x] = pMark[x] == tMark;
                if constexpr (bRim)
                {
                    abOpen[x] = (pMark[x] != tMark) & (pDensity[x] <= tMax);
                    abRim[x] = (pMark[x] != tMark) & (pMark[x] != tRim) & (pDensity[x] > tMax) &
                               (pDensity[x] <= tRimMax);
                }
                else
                    abOpen[x] = (pMark[x] == 0) & (pDensity[x] <= tMax);
            }
            anMarked[size_t(r)] = nBitsOfBytes(abMarked);
            anOpen[size_t(r)] = bInside ? nBitsOfBytes(abOpen) & 0x1FFFEu : 0u;
            if constexpr (bRim)
                (*panRim)[size_t(r)] = bInside ? nBitsOfBytes(abRim) & 0x1FFFEu : 0u;
        }
}

inline uint32_t nAlongX(uint32_t n)
{
    return n | n << 1 | n >> 1;
}

// The cells of row (y, z) that have a neighbour in the rows' set, over the first
// nNeighbors directions (faces, then edges, then corners).
template <unsigned int nNeighbors> inline uint32_t nDilated(const TRows& an, int y, int z)
{
    const auto R = [&](int dy, int dz) { return an[size_t(nRow(y + dy, z + dz))]; };
    if constexpr (nNeighbors == 6)
        return nAlongX(R(0, 0)) | R(-1, 0) | R(1, 0) | R(0, -1) | R(0, 1);
    else if constexpr (nNeighbors == 18)
        return nAlongX(R(-1, 0) | R(0, 0) | R(1, 0) | R(0, -1) | R(0, 1)) | R(-1, -1) | R(1, -1) | R(-1, 1) |
               R(1, 1);
    else
        return nAlongX(R(-1, -1) | R(0, -1) | R(1, -1) | R(-1, 0) | R(0, 0) | R(1, 0) | R(-1, 1) | R(0, 1) |
                       R(1, 1));
}

// The bits of nOpen joined along x to a bit of nReached through bits of nOpen.
inline uint32_t nFilledAlongX(uint32_t nReached, uint32_t nOpen)
{
    uint32_t nUp = nReached, nUpPass = nOpen;
    uint32_t nDown = nReached, nDownPass = nOpen;
    for (int nShift = 1; nShift < nPadEdge; nShift <<= 1)
    {
        nUp |= nUpPass & (nUp << nShift);
        nUpPass &= nUpPass << nShift;
        nDown |= nDownPass & (nDown >> nShift);
        nDownPass &= nDownPass >> nShift;
    }
    return nUp | nDown;
}

// The plain creep (every marked neighbour lets) as a closure over bit rows: sweeps forward
// and backward through the rows, each row taking its open cells next to reached ones and
// the open runs joined to them along x, until a sweep changes nothing.
template <unsigned int nNeighbors> void CloseRows(TRows& anReached, const TRows& anOpen)
{
    bool bChanged = true;
    const auto Step = [&](int y, int z)
    {
        const size_t r = size_t(nRow(y, z));
        const uint32_t nOpen = anOpen[r];
        if (nOpen == 0)
            return;
        const uint32_t nOld = anReached[r];
        const uint32_t nNew = nFilledAlongX(nOld | (nOpen & nDilated<nNeighbors>(anReached, y, z)), nOpen);
        if (nNew != nOld)
        {
            anReached[r] = nNew;
            bChanged = true;
        }
    };
    for (int nSweep = 0; bChanged; ++nSweep)
    {
        bChanged = false;
        if (nSweep % 2 == 0)
        {
            for (int z = 1; z <= 16; ++z)
                for (int y = 1; y <= 16; ++y)
                    Step(y, z);
        }
        else
        {
            for (int z = 16; z >= 1; --z)
                for (int y = 16; y >= 1; --y)
                    Step(y, z);
        }
    }
}

// Writes tMark into the grain's cells of the rows anTaken, in the grain and the pad, and
// adds the faces they lie on to nFaces. True when any cell was taken.
bool bWriteTaken(const TRows& anTaken, unsigned char tMark, SPaddedGrain& oPad, unsigned char* ptMark,
                 uint32_t& nFaces)
{
    bool bAny = false;
    for (int z = 1; z <= 16; ++z)
        for (int y = 1; y <= 16; ++y)
        {
            const size_t r = size_t(nRow(y, z));
            uint32_t nTaken = anTaken[r];
            if (nTaken == 0)
                continue;
            bAny = true;
            nFaces |= uint32_t((nTaken & 2u) != 0) | uint32_t((nTaken & 0x10000u) != 0) << 1 |
                      uint32_t(y == 1) << 2 | uint32_t(y == 16) << 3 | uint32_t(z == 1) << 4 |
                      uint32_t(z == 16) << 5;
            const uint32_t v0 = uint32_t(16 * (y - 1) + 256 * (z - 1));
            unsigned char* pPadRow = oPad.atMark + r * nPadEdge;
            for (; nTaken != 0; nTaken &= nTaken - 1)
            {
                const int x = std::countr_zero(nTaken);
                pPadRow[x] = tMark;
                ptMark[v0 + uint32_t(x - 1)] = tMark;
            }
        }
    return bAny;
}

void SetChangedFaces(uint32_t nFaces, unsigned int nNeighbors, bool* abChanged)
{
    for (unsigned int d = 0; d < nNeighbors; ++d)
        if (nFaces & oBlockSteps.anFaces[d])
            abChanged[d] = true;
}

// The plain creep closed over bit rows; with a rim, the rim's candidates next to a cell that
// holds tMark afterwards (in the grain or its padding) take the rim mark.
template <unsigned int nNeighbors>
bool bCreepRows(const ILogic::SCreepRule& oRule, SPaddedGrain& oPad, unsigned char* ptMark, bool* abChanged)
{
    TRows anReached, anOpen, anRim;
    const bool bRim = oRule.tRimMark != 0;
    if (bRim)
        MarkedAndOpenRows<true>(oPad, oRule.tMark, oRule.tMaxDensity, anReached, anOpen, oRule.tRimMark,
                                oRule.tRimMaxDensity, &anRim);
    else
        MarkedAndOpenRows<false>(oPad, oRule.tMark, oRule.tMaxDensity, anReached, anOpen);
    CloseRows<nNeighbors>(anReached, anOpen);
    if (bRim)
        for (int z = 1; z <= 16; ++z)
            for (int y = 1; y <= 16; ++y)
            {
                const size_t r = size_t(nRow(y, z));
                if (anRim[r] != 0)
                    anRim[r] &= nDilated<nNeighbors>(anReached, y, z);
            }
    // Taken: reached and open before.
    for (size_t r = 0; r < anOpen.size(); ++r)
        anOpen[r] &= anReached[r];
    uint32_t nFaces = 0;
    bool bAny = bWriteTaken(anOpen, oRule.tMark, oPad, ptMark, nFaces);
    if (bRim)
        bAny = bWriteTaken(anRim, oRule.tRimMark, oPad, ptMark, nFaces) || bAny;
    SetChangedFaces(nFaces, nNeighbors, abChanged);
    return bAny;
}

// The walk for a neighbourhood (nFixed, or nCount when 0) and rule kind known at compile
// time, so that the neighbour loops unroll and the density test drops out for a plain creep.
template <unsigned int nFixed, bool bUphill>
bool bCreep(unsigned int nCount, unsigned char tMark, TDensity tMax, SPaddedGrain& oPad,
            unsigned char* ptMark, bool* abChanged)
{
    const unsigned int nNeighbors = nFixed != 0 ? nFixed : nCount;
    unsigned char* const pMark = oPad.atMark;
    const TDensity* const pDensity = oPad.atDensity;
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
        anQueue[nTail++] = uint16_t(v);
    };
    // Seeds: open voxels next to a marked cell, inside the grain or in its padding, in voxel
    // order. On a standard neighbourhood only the open cells next to a marked one are asked.
    const auto Seed = [&](uint32_t v, int p)
    {
        for (unsigned int d = 0; d < nNeighbors; ++d)
        {
            const int q = p + aiPadOffsets[d];
            if (pMark[q] == tMark && bLets(q, p))
            {
                Take(v, p);
                return;
            }
        }
    };
    if constexpr (nFixed != 0)
    {
        TRows anMarked, anOpen;
        MarkedAndOpenRows<false>(oPad, tMark, tMax, anMarked, anOpen);
        for (int z = 1; z <= 16; ++z)
            for (int y = 1; y <= 16; ++y)
                for (uint32_t n = anOpen[size_t(nRow(y, z))] & nDilated<nFixed>(anMarked, y, z); n != 0;
                     n &= n - 1)
                {
                    const int x = std::countr_zero(n);
                    Seed(uint32_t(x - 1 + 16 * (y - 1) + 256 * (z - 1)), nPadCell(x, y, z));
                }
    }
    else
        for (uint32_t v = 0; v < CDensityField::nGrainVoxels; ++v)
            if (const int p = nPadOf(v); bOpen(p))
                Seed(v, p);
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
bool bCreepIn(unsigned int nNeighbors, unsigned char tMark, TDensity tMax, SPaddedGrain& oPad,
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

bool bCreepHandles(const ILogic::SCreepRule& oRule, unsigned int nNeighbors)
{
    return oRule.tMark == 0 || oRule.tRimMark == 0 ||
           (!oRule.bUphill && (nNeighbors == 6 || nNeighbors == 18 || nNeighbors == 26));
}

bool bCreepGrain(const ILogic::SCreepRule& oRule, SPaddedGrain& oPad, unsigned char* ptMark,
                 unsigned int nNeighbors, bool* abChanged)
{
    if (oRule.tMark == 0)
        return false;
    // The plain rule on a standard neighbourhood: a closure over bit rows, the same cells.
    if (!oRule.bUphill)
        switch (nNeighbors)
        {
        case 6:
            return bCreepRows<6>(oRule, oPad, ptMark, abChanged);
        case 18:
            return bCreepRows<18>(oRule, oPad, ptMark, abChanged);
        case 26:
            return bCreepRows<26>(oRule, oPad, ptMark, abChanged);
        default:
            break;
        }
    return oRule.bUphill
               ? bCreepIn<true>(nNeighbors, oRule.tMark, oRule.tMaxDensity, oPad, ptMark, abChanged)
               : bCreepIn<false>(nNeighbors, oRule.tMark, oRule.tMaxDensity, oPad, ptMark, abChanged);
}

} // namespace Kv::FloodFillSteps
