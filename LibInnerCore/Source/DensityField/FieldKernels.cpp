#include "FieldKernels.h"

#include <algorithm>
#include <cstring>

namespace Kv::FieldKernels
{

void AnalyzeGrain(const uint16_t* pt, const void* /*pNext*/, SGrainSummary* poSummary)
{
    uint32_t anOccMin[3] = {15, 15, 15}, anOccMax[3] = {0, 0, 0};
    uint32_t anInMin[3] = {15, 15, 15}, anInMax[3] = {0, 0, 0};
    uint32_t nSum = 0;
    uint32_t nInside = 0;
    const uint16_t tFirst = pt[0];
    bool bNonUniform = false;
    for (uint32_t z = 0; z < 16; ++z)
        for (uint32_t y = 0; y < 16; ++y)
        {
            const uint16_t* ptRow = pt + 256 * z + 16 * y;
            for (uint32_t x = 0; x < 16; ++x)
            {
                const uint16_t t = ptRow[x];
                nSum += t;
                bNonUniform |= (t != tFirst);
                if (t == 0)
                    continue;
                const uint32_t an[3] = {x, y, z};
                for (int i = 0; i < 3; ++i)
                {
                    anOccMin[i] = std::min(anOccMin[i], an[i]);
                    anOccMax[i] = std::max(anOccMax[i], an[i]);
                }
                if (t < 0x8000)
                    continue;
                ++nInside;
                for (int i = 0; i < 3; ++i)
                {
                    anInMin[i] = std::min(anInMin[i], an[i]);
                    anInMax[i] = std::max(anInMax[i], an[i]);
                }
            }
        }
    for (int i = 0; i < 3; ++i)
    {
        poSummary->anOccupiedMin[i] = anOccMin[i];
        poSummary->anOccupiedMax[i] = anOccMax[i];
        poSummary->anInsideMin[i] = anInMin[i];
        poSummary->anInsideMax[i] = anInMax[i];
    }
    poSummary->nSum = nSum;
    poSummary->nInside = nInside;
    poSummary->bNonUniform = bNonUniform;
}

bool bAnyNotEqual256(const uint16_t* pt, uint16_t tValue)
{
    uint16_t tDiff = 0;
    for (int i = 0; i < 256; ++i)
        tDiff |= uint16_t(pt[i] ^ tValue);
    return tDiff != 0;
}

bool bAnyNotEqual16(const uint16_t* pt, uint16_t tValue)
{
    uint16_t tDiff = 0;
    for (int i = 0; i < 16; ++i)
        tDiff |= uint16_t(pt[i] ^ tValue);
    return tDiff != 0;
}

bool bAnyAboveHalf(const uint16_t* pt)
{
    uint16_t tAll = 0;
    for (int i = 0; i < 4096; ++i)
        tAll |= pt[i];
    return (tAll & 0x8000) != 0;
}

void RaiseToAtLeast256(uint16_t* pt, uint16_t tValue)
{
    for (int i = 0; i < 256; ++i)
        pt[i] = std::max(pt[i], tValue);
}

void CopyTileOut(uint16_t* ptDest, const uint16_t* ptTile, int64_t nStride)
{
    for (int r = 0; r < 16; ++r)
        std::memcpy(ptDest + r * nStride, ptTile + 16 * r, 32);
}

} // namespace Kv::FieldKernels
