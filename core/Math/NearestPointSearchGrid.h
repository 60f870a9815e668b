#pragma once

// Uniform grid of points for fixed-radius nearest-point lookups: any point closer to the
// query than one cell size is found, looking at no more than 27 cells. Built for one box,
// filled, queried and discarded; one thread at a time.

#include "Math/AxisAlignedBox.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

template <typename TScalar, typename TPayload> class TYNearestPointSearchGrid
{
public:
    struct SPoint
    {
        TY3Vector<TScalar> vecPosition;
        TPayload oPayload;
    };

    // The grid keeps to about 256 cells along the box's longest axis.
    TYNearestPointSearchGrid(const TYAxisAlignedBox<TScalar>& oBox, TScalar rMinCellSize) : m_oBox(oBox)
    {
        const TY3Vector<TScalar> vecSize = oBox.vecSize();
        const TScalar rCell =
            std::max(std::max(vecSize.x, std::max(vecSize.y, vecSize.z)) / TScalar(256), rMinCellSize);
        m_rCellSizeSqr = rCell * rCell;
        m_rInvCellSize = TScalar(1) / rCell;
        m_nX = nCellsAlong(vecSize.x, rCell);
        m_nY = nCellsAlong(vecSize.y, rCell);
        m_nZ = nCellsAlong(vecSize.z, rCell);
    }

    // Files a point in its cell; points outside the (closed) box are ignored.
    void AddPoint(const TY3Vector<TScalar>& vecPosition, const TPayload& oPayload)
    {
        if (!m_oBox.bContains(vecPosition))
            return;
        // Rounding can put a point on the max corner one past the last cell: keep it inside.
        const int iX = std::min(iCell(vecPosition.x, m_oBox.vecMin.x), m_nX - 1);
        const int iY = std::min(iCell(vecPosition.y, m_oBox.vecMin.y), m_nY - 1);
        const int iZ = std::min(iCell(vecPosition.z, m_oBox.vecMin.z), m_nZ - 1);
        m_aCells[nCellIndex(iX, iY, iZ)].push_back({vecPosition, oPayload});
        ++m_nPoints;
    }

    // The nearest point closer than one cell size (the first met on equal distances), or null.
    const SPoint* poFindNearest(const TY3Vector<TScalar>& vecQuery) const
    {
        const int iCX = iCell(vecQuery.x, m_oBox.vecMin.x);
        const int iCY = iCell(vecQuery.y, m_oBox.vecMin.y);
        const int iCZ = iCell(vecQuery.z, m_oBox.vecMin.z);
        TScalar rBest = m_rCellSizeSqr;
        const SPoint* poBest = nullptr;
        for (int iZ = std::max(iCZ - 1, 0); iZ <= std::min(iCZ + 1, m_nZ - 1); ++iZ)
            for (int iY = std::max(iCY - 1, 0); iY <= std::min(iCY + 1, m_nY - 1); ++iY)
                for (int iX = std::max(iCX - 1, 0); iX <= std::min(iCX + 1, m_nX - 1); ++iX)
                    for (const SPoint& oPoint : aCell(iX, iY, iZ))
                    {
                        const TScalar rDistSqr = (oPoint.vecPosition - vecQuery).rLengthSqr();
                        if (rDistSqr < rBest)
                        {
                            rBest = rDistSqr;
                            poBest = &oPoint;
                        }
                    }
        return poBest;
    }

    // Every point closer than one cell size to the query, cell by cell.
    void FindNeighbours(const TY3Vector<TScalar>& vecQuery, std::vector<const SPoint*>& apoOut) const
    {
        int iCX, iCY, iCZ;
        CellOf(vecQuery, &iCX, &iCY, &iCZ);
        for (int iZ = std::max(iCZ - 1, 0); iZ <= std::min(iCZ + 1, m_nZ - 1); ++iZ)
            for (int iY = std::max(iCY - 1, 0); iY <= std::min(iCY + 1, m_nY - 1); ++iY)
                for (int iX = std::max(iCX - 1, 0); iX <= std::min(iCX + 1, m_nX - 1); ++iX)
                    for (const SPoint& oPoint : aCell(iX, iY, iZ))
                        if ((oPoint.vecPosition - vecQuery).rLengthSqr() < m_rCellSizeSqr)
                            apoOut.push_back(&oPoint);
    }

    // The cell coordinates of a position; outside the grid they lie beyond its range.
    void CellOf(const TY3Vector<TScalar>& vec, int* piX, int* piY, int* piZ) const
    {
        *piX = iCell(vec.x, m_oBox.vecMin.x);
        *piY = iCell(vec.y, m_oBox.vecMin.y);
        *piZ = iCell(vec.z, m_oBox.vecMin.z);
    }

    int nCellsX() const { return m_nX; }
    int nCellsY() const { return m_nY; }
    int nCellsZ() const { return m_nZ; }
    TScalar rCellSize() const { return std::sqrt(m_rCellSizeSqr); }
    size_t nPoints() const { return m_nPoints; }
    // The points filed in one cell.
    const std::vector<SPoint>& aCell(int iX, int iY, int iZ) const
    {
        static const std::vector<SPoint> s_aEmpty;
        const auto it = m_aCells.find(nCellIndex(iX, iY, iZ));
        return it == m_aCells.end() ? s_aEmpty : it->second;
    }

private:
    // An empty box (or no usable cell size) still gets one cell, which nothing enters.
    static int nCellsAlong(TScalar rExtent, TScalar rCell)
    {
        const TScalar r = std::floor(rExtent / rCell);
        if (!(r >= 0))
            return 1;
        return int(std::min(r, TScalar(1 << 24))) + 1;
    }

    // Cell coordinate along one axis; a query far outside the grid is held just outside it.
    int iCell(TScalar rCoord, TScalar rMin) const
    {
        const TScalar r = std::floor((rCoord - rMin) * m_rInvCellSize);
        if (!(r > -2))
            return -2;
        const int iBeyond = std::max({m_nX, m_nY, m_nZ}) + 1;
        return r > TScalar(iBeyond) ? iBeyond : int(r);
    }

    TYAxisAlignedBox<TScalar> m_oBox;
    int m_nX = 0;
    int m_nY = 0;
    int m_nZ = 0;
    TScalar m_rCellSizeSqr = 0;
    TScalar m_rInvCellSize = 0;
    size_t nCellIndex(int iX, int iY, int iZ) const
    {
        return size_t(iX) + size_t(m_nX) * (size_t(iY) + size_t(m_nY) * size_t(iZ));
    }

    // Only cells that hold points exist: a small radius over a large box costs no more
    // memory than its points.
    std::unordered_map<size_t, std::vector<SPoint>> m_aCells;
    size_t m_nPoints = 0;
};
