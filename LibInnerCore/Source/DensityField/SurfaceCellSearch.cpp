// The nearest surface cell of a density field: bricks, grains and cells taken in order of
// distance from distance-sorted offset tables, skipping whatever lies wholly inside or
// wholly outside by the above-half counts, and stopping at each level as soon as the next
// candidate lies beyond the best distance plus that level's diagonal.
//
// A cell is the 2 x 2 x 2 voxels from its lowest voxel u; it belongs to the grain (and the
// brick) holding its upper voxel u + 1. A grain's own cells are its 15^3 inner cells and
// seven lower boundary elements (faces, edges and the corner reaching one voxel below the
// grain); a brick's boundary elements are the grain elements whose lower neighbour lies in
// another brick.

#include "SurfaceCellSearch.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Kv
{

namespace
{

struct SOffset
{
    int32_t ai[3];
    float fLengthSqr;
};

// Every offset with components in -15..15, sorted by squared length (the zero offset
// first), and the planes (one component 0) and lines (two components 0) taken from it.
struct COffsetTables
{
    std::vector<SOffset> aFull;
    std::vector<SOffset> aPlane[3];
    std::vector<SOffset> aLine[3];

    COffsetTables()
    {
        aFull.reserve(31 * 31 * 31);
        for (int z = -15; z <= 15; ++z)
            for (int y = -15; y <= 15; ++y)
                for (int x = -15; x <= 15; ++x)
                    aFull.push_back({{x, y, z}, float(x * x + y * y + z * z)});
        std::stable_sort(aFull.begin(), aFull.end(),
                         [](const SOffset& a, const SOffset& b) { return a.fLengthSqr < b.fLengthSqr; });
        for (const SOffset& o : aFull)
            for (int a = 0; a < 3; ++a)
            {
                if (o.ai[a] == 0)
                    aPlane[a].push_back(o);
                if (o.ai[(a + 1) % 3] == 0 && o.ai[(a + 2) % 3] == 0)
                    aLine[a].push_back(o);
            }
    }
};

// Built once, on first use, by the first searching thread (the language's guarded static
// initialisation is the process-wide lock); read-only afterwards.
const COffsetTables& oOffsetTables()
{
    static const COffsetTables s_o;
    return s_o;
}

// The lower boundary elements 1..7 (index 0 unused): offsets of the neighbour each ties to.
constexpr int aiElementOffsets[8][3] = {{0, 0, 0},  {-1, 0, 0},  {-1, -1, 0},  {0, -1, 0},
                                        {0, 0, -1}, {-1, 0, -1}, {-1, -1, -1}, {0, -1, -1}};

constexpr double dExactHit = 1e-6;
constexpr double dUnbounded = 1e9;

} // namespace

CNearestCellSearch::CNearestCellSearch(const CDensityField& oField, const TY3Vector<double>& vecQuery)
    : m_oField(oField), m_vecQuery(vecQuery), m_dVoxel(oField.oVoxelSize().m_fVoxelSize),
      m_dDiagonal(oField.oVoxelSize().m_fVoxelDiagonal), m_dBest(dUnbounded), m_dCellRadius(dUnbounded),
      m_dGrainRadius(dUnbounded), m_dBrickRadius(dUnbounded)
{
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    for (int a = 0; a < 3; ++a)
        m_aiBrickMin[a] = oWindow.vecMin[a] >> 8;
    m_aiBrickCount[0] = int(oField.nBricksX());
    m_aiBrickCount[1] = int(oField.nBricksY());
    m_aiBrickCount[2] = int(oField.nBricksZ());
}

double CNearestCellSearch::dBoxDistance(const int64_t aiLow[3], const int64_t aiHigh[3]) const
{
    double dSum = 0;
    for (int a = 0; a < 3; ++a)
    {
        const double q = m_vecQuery[a];
        const double d = (q - std::clamp(q, double(aiLow[a]), double(aiHigh[a]))) * m_dVoxel;
        dSum += d * d;
    }
    return dSum;
}

double CNearestCellSearch::dOwnedBoxDistance(const int aiCell[3], int nEdge) const
{
    // The cells owned by a grain or brick have lowest voxels from edge * c - 1 to
    // edge * c + edge - 2, so they span [edge * c - 1, edge * c + edge - 1].
    int64_t aiLow[3], aiHigh[3];
    for (int a = 0; a < 3; ++a)
    {
        aiLow[a] = int64_t(aiCell[a]) * nEdge - 1;
        aiHigh[a] = aiLow[a] + nEdge;
    }
    return dBoxDistance(aiLow, aiHigh);
}

void CNearestCellSearch::Accept(const int aiCell[3], double dDistance)
{
    m_dBest = dDistance;
    const double dRoot = std::sqrt(dDistance);
    m_dCellRadius = (dRoot + m_dDiagonal) * (dRoot + m_dDiagonal);
    m_dGrainRadius = (dRoot + 16 * m_dDiagonal) * (dRoot + 16 * m_dDiagonal);
    m_dBrickRadius = (dRoot + 256 * m_dDiagonal) * (dRoot + 256 * m_dDiagonal);
    for (int a = 0; a < 3; ++a)
        m_aiFound[a] = aiCell[a];
    m_bFound = true;
    if (m_dBest < dExactHit)
        m_bStop = true;
}

const CDensityField::CBrick& CNearestCellSearch::oBrickAt(const int aiBrick[3]) const
{
    int aiLocal[3];
    for (int a = 0; a < 3; ++a)
    {
        aiLocal[a] = aiBrick[a] - m_aiBrickMin[a];
        if (aiLocal[a] < 0 || aiLocal[a] >= m_aiBrickCount[a])
            return m_oField.oBorderBrick();
    }
    return m_oField.oBrick(
        uint32_t(aiLocal[0] + m_aiBrickCount[0] * (aiLocal[1] + m_aiBrickCount[1] * aiLocal[2])));
}

int32_t CNearestCellSearch::iBrickCount(const int aiBrick[3]) const
{
    const CDensityField::CBrick& oBrick = oBrickAt(aiBrick);
    if (!oBrick.bHasGrains())
        return oBrick.tConstant() >= CDensityField::tHalfDensity ? int32_t(CDensityField::nBrickVoxels) : 0;
    // Counts not brought up to date count as mixed.
    return oBrick.bStatisticsValid() ? oBrick.iInsideCount() : 1;
}

int32_t CNearestCellSearch::iGrainCount(const int aiGrain[3]) const
{
    const int aiBrick[3] = {aiGrain[0] >> 4, aiGrain[1] >> 4, aiGrain[2] >> 4};
    const CDensityField::CBrick& oBrick = oBrickAt(aiBrick);
    const CDensityField::CGrain& oGrain = oBrick.oGrain(CDensityField::nGrainNumber(
        uint32_t(aiGrain[0]) << 4, uint32_t(aiGrain[1]) << 4, uint32_t(aiGrain[2]) << 4));
    if (!oGrain.bHasData())
        return oGrain.tConstant() >= CDensityField::tHalfDensity ? int32_t(CDensityField::nGrainVoxels) : 0;
    return oGrain.bStatisticsValid() ? oGrain.iInsideCount() : 1;
}

template <typename FCount>
bool CNearestCellSearch::bElementEnabled(const int aiOwner[3], int iElement, int32_t iFull,
                                         FCount fnCount) const
{
    const int32_t iOwner = fnCount(aiOwner);
    // Every neighbour the element's cells touch: the non-empty subsets of its offset.
    for (unsigned int nMask = 1; nMask < 8; ++nMask)
    {
        int aiNeighbor[3];
        bool bSubset = true;
        for (int a = 0; a < 3; ++a)
        {
            const bool bStep = nMask & (1u << a);
            if (bStep && aiElementOffsets[iElement][a] == 0)
                bSubset = false;
            aiNeighbor[a] = aiOwner[a] - (bStep ? 1 : 0);
        }
        if (!bSubset)
            continue;
        const int32_t iNeighbor = fnCount(aiNeighbor);
        if (!((iOwner == 0 && iNeighbor == 0) || (iOwner == iFull && iNeighbor == iFull)))
            return true;
    }
    return false;
}

template <typename FDistance, typename FVisit>
void CNearestCellSearch::Scan(const int aiLow[3], const int aiHigh[3], const int aiQuery[3],
                              const double* pdRadius, FDistance fnDistance, FVisit fnVisit)
{
    const COffsetTables& oTables = oOffsetTables();
    int nFree = 0, iFreeAxis = 0, iFixedAxis = 0;
    bool bQueryInside = true;
    int aiCentre[3];
    for (int a = 0; a < 3; ++a)
    {
        if (aiHigh[a] > aiLow[a])
        {
            ++nFree;
            iFreeAxis = a;
        }
        else
            iFixedAxis = a;
        aiCentre[a] = std::clamp(aiQuery[a], aiLow[a], aiHigh[a]);
        bQueryInside &= aiCentre[a] == aiQuery[a];
    }
    const auto bInRange = [&](const int p[3])
    {
        return p[0] >= aiLow[0] && p[0] <= aiHigh[0] && p[1] >= aiLow[1] && p[1] <= aiHigh[1] &&
               p[2] >= aiLow[2] && p[2] <= aiHigh[2];
    };
    // One pass over a table around a centre. The centre is the range's cell nearest the query,
    // so when it lies beyond the radius nothing in the range can be nearer: false. From a
    // centre holding the query, table order is distance order up to a cell's diagonal, so
    // the first candidate beyond the radius ends the pass; from a clamped centre it is not
    // (the query lies off to one side), and candidates beyond the radius are only skipped.
    const auto bScanTable = [&](const std::vector<SOffset>& aTable, const int aiFrom[3], bool bOrdered)
    {
        bool bFirst = true;
        for (const SOffset& o : aTable)
        {
            const int p[3] = {aiFrom[0] + o.ai[0], aiFrom[1] + o.ai[1], aiFrom[2] + o.ai[2]};
            if (!bInRange(p))
                continue;
            const double d = fnDistance(p);
            if (d > *pdRadius)
            {
                if (bFirst)
                    return false;
                if (bOrdered)
                    return true;
                continue;
            }
            bFirst = false;
            if (d < m_dBest)
            {
                fnVisit(p, d);
                if (m_bStop)
                    return false;
            }
        }
        return true;
    };

    if (nFree == 0)
    {
        const double d = fnDistance(aiCentre);
        if (d < m_dBest)
            fnVisit(aiCentre, d);
        return;
    }
    if (nFree == 1)
    {
        bScanTable(oTables.aLine[iFreeAxis], aiCentre, bQueryInside);
        return;
    }
    if (nFree == 2)
    {
        bScanTable(oTables.aPlane[iFixedAxis], aiCentre, bQueryInside);
        return;
    }
    if (bQueryInside)
    {
        bScanTable(oTables.aFull, aiCentre, true);
        return;
    }
    // From outside: layer by layer from the face nearest the query, along the axis on which
    // the query lies farthest from the range's centre (ties: x, then y).
    int iAxis = 0;
    double dFarthest = -1;
    for (int a = 0; a < 3; ++a)
    {
        const double dOff = std::fabs(double(aiQuery[a]) - 0.5 * (double(aiLow[a]) + double(aiHigh[a])));
        if (dOff > dFarthest)
        {
            dFarthest = dOff;
            iAxis = a;
        }
    }
    const bool bUpward = double(aiQuery[iAxis]) < 0.5 * (double(aiLow[iAxis]) + double(aiHigh[iAxis]));
    const int nLayers = aiHigh[iAxis] - aiLow[iAxis] + 1;
    for (int i = 0; i < nLayers; ++i)
    {
        aiCentre[iAxis] = bUpward ? aiLow[iAxis] + i : aiHigh[iAxis] - i;
        if (!bScanTable(oTables.aPlane[iAxis], aiCentre, false) || m_bStop)
            return;
    }
}

bool CNearestCellSearch::bCellIsMixed(const int aiCell[3]) const
{
    bool bAny = false, bAll = true;
    for (int k = 0; k < 8; ++k)
    {
        const bool bInside =
            m_oField.tGetValueUnsafe({aiCell[0] + (k & 1), aiCell[1] + ((k >> 1) & 1),
                                      aiCell[2] + ((k >> 2) & 1)}) >= CDensityField::tHalfDensity;
        bAny |= bInside;
        bAll &= bInside;
    }
    return bAny && !bAll;
}

void CNearestCellSearch::ScanCells(const int aiLow[3], const int aiHigh[3])
{
    const int aiQuery[3] = {int(std::floor(m_vecQuery[0])), int(std::floor(m_vecQuery[1])),
                            int(std::floor(m_vecQuery[2]))};
    const auto fnDistance = [this](const int p[3])
    {
        const int64_t aiLow2[3] = {p[0], p[1], p[2]};
        const int64_t aiHigh2[3] = {int64_t(p[0]) + 1, int64_t(p[1]) + 1, int64_t(p[2]) + 1};
        return dBoxDistance(aiLow2, aiHigh2);
    };
    Scan(aiLow, aiHigh, aiQuery, &m_dCellRadius, fnDistance,
         [this](const int p[3], double d)
         {
             if (bCellIsMixed(p))
                 Accept(p, d);
         });
}

void CNearestCellSearch::ScanGrainElement(const int aiGrain[3], int iElement)
{
    const auto fnCount = [this](const int p[3]) { return iGrainCount(p); };
    if (!bElementEnabled(aiGrain, iElement, int32_t(CDensityField::nGrainVoxels), fnCount))
        return;
    int aiLow[3], aiHigh[3];
    int64_t aiBoxLow[3], aiBoxHigh[3];
    for (int a = 0; a < 3; ++a)
    {
        aiLow[a] = aiElementOffsets[iElement][a] < 0 ? 16 * aiGrain[a] - 1 : 16 * aiGrain[a];
        aiHigh[a] = aiElementOffsets[iElement][a] < 0 ? aiLow[a] : aiLow[a] + 14;
        aiBoxLow[a] = aiLow[a];
        aiBoxHigh[a] = int64_t(aiHigh[a]) + 1;
    }
    if (dBoxDistance(aiBoxLow, aiBoxHigh) >= m_dBest)
        return;
    ScanCells(aiLow, aiHigh);
}

void CNearestCellSearch::SearchGrain(const int aiGrain[3], const int aiBrick[3])
{
    const int32_t iCount = iGrainCount(aiGrain);
    if (iCount > 0 && iCount < int32_t(CDensityField::nGrainVoxels))
    {
        const int aiLow[3] = {16 * aiGrain[0], 16 * aiGrain[1], 16 * aiGrain[2]};
        const int aiHigh[3] = {aiLow[0] + 14, aiLow[1] + 14, aiLow[2] + 14};
        ScanCells(aiLow, aiHigh);
        if (m_bStop)
            return;
    }
    // The elements whose lower neighbour lies in the same brick; the others are the brick's.
    for (int iElement = 1; iElement < 8 && !m_bStop; ++iElement)
    {
        bool bInBrick = true;
        for (int a = 0; a < 3; ++a)
            if (aiElementOffsets[iElement][a] < 0 && aiGrain[a] == 16 * aiBrick[a])
                bInBrick = false;
        if (bInBrick)
            ScanGrainElement(aiGrain, iElement);
    }
}

void CNearestCellSearch::SearchBrickGrains(const int aiBrick[3])
{
    const int aiLow[3] = {16 * aiBrick[0], 16 * aiBrick[1], 16 * aiBrick[2]};
    const int aiHigh[3] = {aiLow[0] + 15, aiLow[1] + 15, aiLow[2] + 15};
    const int aiQuery[3] = {int(std::floor(m_vecQuery[0] / 16)), int(std::floor(m_vecQuery[1] / 16)),
                            int(std::floor(m_vecQuery[2] / 16))};
    Scan(
        aiLow, aiHigh, aiQuery, &m_dGrainRadius, [this](const int p[3]) { return dOwnedBoxDistance(p, 16); },
        [&](const int p[3], double) { SearchGrain(p, aiBrick); });
}

void CNearestCellSearch::SearchBrickElements(const int aiBrick[3])
{
    const auto fnCount = [this](const int p[3]) { return iBrickCount(p); };
    const int aiQuery[3] = {int(std::floor(m_vecQuery[0] / 16)), int(std::floor(m_vecQuery[1] / 16)),
                            int(std::floor(m_vecQuery[2] / 16))};
    for (int iElement = 1; iElement < 8 && !m_bStop; ++iElement)
    {
        if (!bElementEnabled(aiBrick, iElement, int32_t(CDensityField::nBrickVoxels), fnCount))
            continue;
        const int* aiOffset = aiElementOffsets[iElement];
        int64_t aiBoxLow[3], aiBoxHigh[3];
        int aiLow[3], aiHigh[3];
        for (int a = 0; a < 3; ++a)
        {
            aiBoxLow[a] = aiOffset[a] < 0 ? 256 * int64_t(aiBrick[a]) - 1 : 256 * int64_t(aiBrick[a]);
            aiBoxHigh[a] = aiOffset[a] < 0 ? aiBoxLow[a] + 1 : aiBoxLow[a] + 255;
            aiLow[a] = 16 * aiBrick[a];
            aiHigh[a] = aiOffset[a] < 0 ? aiLow[a] : aiLow[a] + 15;
        }
        if (dBoxDistance(aiBoxLow, aiBoxHigh) >= m_dBest)
            continue;
        // The brick's grains along the element, and of each the elements that leave the
        // brick across exactly the element's faces.
        Scan(
            aiLow, aiHigh, aiQuery, &m_dGrainRadius,
            [this](const int p[3]) { return dOwnedBoxDistance(p, 16); },
            [&](const int p[3], double)
            {
                for (int j = 1; j < 8 && !m_bStop; ++j)
                {
                    bool bMatches = true;
                    for (int a = 0; a < 3; ++a)
                    {
                        const bool bLeaves = aiElementOffsets[j][a] < 0 && p[a] == 16 * aiBrick[a];
                        bMatches &= bLeaves == (aiOffset[a] < 0);
                    }
                    if (bMatches)
                        ScanGrainElement(p, j);
                }
            });
    }
}

bool CNearestCellSearch::bRun(TY3IntVector<int>* pvecCell)
{
    const TYIntegerBox<int> oWindow = m_oField.oDataWindow();
    if (oWindow.bIsEmpty() || m_oField.oVoxelSize().m_fVoxelSize <= 0)
        return false;
    int aiStart[3];
    bool bQueryInStartBrick = true;
    for (int a = 0; a < 3; ++a)
    {
        const int iFloor = int(std::floor(std::clamp(m_vecQuery[a], -1e9, 1e9)));
        aiStart[a] = std::clamp(iFloor, oWindow.vecMin[a], oWindow.vecMax[a] - 1) >> 8;
        bQueryInStartBrick &= (iFloor >> 8) == aiStart[a];
    }
    for (const SOffset& o : oOffsetTables().aFull)
    {
        const int aiBrick[3] = {aiStart[0] + o.ai[0], aiStart[1] + o.ai[1], aiStart[2] + o.ai[2]};
        const double d = dOwnedBoxDistance(aiBrick, 256);
        if (d > m_dBrickRadius)
        {
            // Table order is distance order only around the query's own brick.
            if (bQueryInStartBrick)
                break;
            continue;
        }
        if (d >= m_dBest)
            continue;
        bool bInside = true, bWithinUpperFaces = true;
        for (int a = 0; a < 3; ++a)
        {
            const int iLocal = aiBrick[a] - m_aiBrickMin[a];
            bInside &= iLocal >= 0 && iLocal < m_aiBrickCount[a];
            bWithinUpperFaces &= iLocal >= 0 && iLocal <= m_aiBrickCount[a];
        }
        // Bricks one step beyond the upper faces hold no voxels of the window, but their
        // lower boundary elements hold the cells on the window's upper faces.
        if (!bWithinUpperFaces)
            continue;
        if (bInside)
        {
            const int32_t iCount = iBrickCount(aiBrick);
            if (iCount > 0 && iCount < int32_t(CDensityField::nBrickVoxels))
                SearchBrickGrains(aiBrick);
            if (m_bStop)
                break;
        }
        SearchBrickElements(aiBrick);
        if (m_bStop)
            break;
    }
    if (m_bFound)
        *pvecCell = TY3IntVector<int>(m_aiFound[0], m_aiFound[1], m_aiFound[2]);
    return m_bFound;
}

} // namespace Kv
