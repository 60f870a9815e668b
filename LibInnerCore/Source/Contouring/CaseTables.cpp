// The case tables, derived from the cell's topology once: patches are the connected
// components of the inside corners (joined along cell edges), each holding the crossing
// edges that touch it; the alternative rows group around the outside corners instead.

#include "Contouring/ContourGrid.h"

#include <bit>

namespace Kv::Contouring
{

namespace
{

bool bInside(uint32_t nCase, int c)
{
    return (nCase >> (7 - c)) & 1;
}

// Component number (0, 1, ... in order of the lowest corner) of every corner whose inside
// flag equals bSide; -1 for the others. Returns the component count.
int nComponents(uint32_t nCase, bool bSide, int aiComponent[8])
{
    for (int c = 0; c < 8; ++c)
        aiComponent[c] = -1;
    int n = 0;
    for (int c = 0; c < 8; ++c)
    {
        if (bInside(nCase, c) != bSide || aiComponent[c] >= 0)
            continue;
        int aiStack[8], nStack = 0;
        aiStack[nStack++] = c;
        aiComponent[c] = n;
        while (nStack > 0)
        {
            const int d = aiStack[--nStack];
            for (const auto& an : aanEdgeCorners)
            {
                const int e = an[0] == d ? an[1] : an[1] == d ? an[0] : -1;
                if (e >= 0 && bInside(nCase, e) == bSide && aiComponent[e] < 0)
                {
                    aiComponent[e] = n;
                    aiStack[nStack++] = e;
                }
            }
        }
        ++n;
    }
    return n;
}

// The corners of face f (axis f / 2, low or high side) in order around the face.
void FaceCorners(int f, int aiCorners[4])
{
    const int a = f / 2, b = (a + 1) % 3, c = (a + 2) % 3, s = f & 1;
    const int aiUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
        aiCorners[i] = (s << a) | (aiUV[i][0] << b) | (aiUV[i][1] << c);
}

// Groups the crossing edges of a case around the components of the corners on one side.
void FillRow(SCaseTables& o, uint32_t nRow, uint32_t nCase, bool bAroundInside)
{
    int aiComponent[8];
    o.anPatchCount[nRow] =
        uint8_t(nCase == 0 || nCase == 255 ? 0 : nComponents(nCase, bAroundInside, aiComponent));
    for (int e = 0; e < 12; ++e)
    {
        const int ca = aanEdgeCorners[e][0], cb = aanEdgeCorners[e][1];
        if (o.anPatchCount[nRow] == 0 || bInside(nCase, ca) == bInside(nCase, cb))
        {
            o.aanEdgePatch[nRow][e] = nNoPatch;
            continue;
        }
        o.aanEdgePatch[nRow][e] = uint8_t(aiComponent[bInside(nCase, ca) == bAroundInside ? ca : cb]);
        o.aanCrossedEdges[nRow][o.anCrossedCount[nRow]++] = uint8_t(e);
    }
}

SCaseTables oBuildTables()
{
    SCaseTables o{};
    for (uint32_t nCase = 0; nCase < 256; ++nCase)
    {
        int aiComponent[8];
        const int nInsideCorners = std::popcount(nCase);
        const int nInside = nComponents(nCase, true, aiComponent);
        const int nOutside = nComponents(nCase, false, aiComponent);
        int nAmbiguous = 0;
        o.anProblemFace[nCase] = nNoFace;
        for (int f = 0; f < 6; ++f)
        {
            int aiCorners[4];
            FaceCorners(f, aiCorners);
            const bool b0 = bInside(nCase, aiCorners[0]);
            if (bInside(nCase, aiCorners[1]) != b0 && bInside(nCase, aiCorners[2]) == b0 &&
                bInside(nCase, aiCorners[3]) != b0)
            {
                ++nAmbiguous;
                o.anProblemFace[nCase] = uint8_t(f);
            }
        }
        const bool bProblem = nInside == 1 && nOutside == 2 && nAmbiguous == 1;
        o.abProblemClassA[nCase] = bProblem && nInsideCorners == 5;
        o.abProblemClassB[nCase] = bProblem && nInsideCorners == 6;
        if (!o.bIsProblem(nCase))
            o.anProblemFace[nCase] = nNoFace;

        // Two outside corners at the ends of a body diagonal: one patch around each.
        const bool bDiagonalPair = nCase == 126 || nCase == 189 || nCase == 219 || nCase == 231;
        FillRow(o, nCase, nCase, !bDiagonalPair);
        FillRow(o, 256 + nCase, nCase, !(bDiagonalPair || o.bIsProblem(nCase)));
    }
    return o;
}

} // namespace

const SCaseTables& oCaseTables()
{
    static const SCaseTables s_oTables = oBuildTables();
    return s_oTables;
}

} // namespace Kv::Contouring
