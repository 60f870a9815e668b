#pragma once

// The nearest surface cell of a density field to a query point in voxel-index space (voxel
// g centred at g): the cell of 2 x 2 x 2 voxels with mixed top bits whose box lies nearest.
// Reads without locks; the above-half counts must be current (Simplify). Reaches bricks
// within 15 bricks of the query's brick.

#include "DensityField/DensityField.h"

namespace Kv
{

class CNearestCellSearch
{
public:
    CNearestCellSearch(const CDensityField& oField, const TY3Vector<double>& vecQuery);
    // The lowest voxel of the nearest surface cell; false when none lies within reach.
    bool bRun(TY3IntVector<int>* pvecCell);
    // Squared distance in units of the cell found.
    double dBestDistance() const { return m_dBest; }

private:
    double dBoxDistance(const int64_t aiLow[3], const int64_t aiHigh[3]) const;
    double dOwnedBoxDistance(const int aiCell[3], int nEdge) const;
    void Accept(const int aiCell[3], double dDistance);
    const CDensityField::CBrick& oBrickAt(const int aiBrick[3]) const;
    int32_t iBrickCount(const int aiBrick[3]) const;
    int32_t iGrainCount(const int aiGrain[3]) const;
    template <typename FCount>
    bool bElementEnabled(const int aiOwner[3], int iElement, int32_t iFull, FCount fnCount) const;
    template <typename FDistance, typename FVisit>
    void Scan(const int aiLow[3], const int aiHigh[3], const int aiQuery[3], const double* pdRadius,
              FDistance fnDistance, FVisit fnVisit);
    bool bCellIsMixed(const int aiCell[3]) const;
    void ScanCells(const int aiLow[3], const int aiHigh[3]);
    void ScanGrainElement(const int aiGrain[3], int iElement);
    void SearchGrain(const int aiGrain[3], const int aiBrick[3]);
    void SearchBrickGrains(const int aiBrick[3]);
    void SearchBrickElements(const int aiBrick[3]);

    const CDensityField& m_oField;
    TY3Vector<double> m_vecQuery;
    double m_dVoxel;
    double m_dDiagonal;
    double m_dBest;
    double m_dCellRadius;
    double m_dGrainRadius;
    double m_dBrickRadius;
    int m_aiBrickMin[3];
    int m_aiBrickCount[3];
    int m_aiFound[3] = {0, 0, 0};
    bool m_bFound = false;
    bool m_bStop = false;
};

} // namespace Kv
