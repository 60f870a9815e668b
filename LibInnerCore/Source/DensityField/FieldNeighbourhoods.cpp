// Neighbour gathering across grain and brick borders, voxel normals from central
// differences, and their Gaussian-weighted mean over a ball.

#include "DensityField/DensityField.h"
#include "SparseGrid/Neighborhood.h"

#include <cmath>

namespace Kv
{

void GetNeighborIndices(int32_t* aiIndices, unsigned int nNeighbors, uint32_t nIndex,
                        const TY3IntVector<unsigned int>& vecCell, const TY3IntVector<unsigned int>& vecSize)
{
    const int64_t anStride[3] = {1, int64_t(vecSize.x), int64_t(vecSize.x) * vecSize.y};
    for (unsigned int d = 0; d < nNeighbors && d < 26; ++d)
    {
        int64_t nNeighbor = nIndex;
        bool bValid = true;
        for (int a = 0; a < 3 && bValid; ++a)
        {
            const int iOffset = aiNeighborOffsets[d][a];
            if (iOffset < 0)
                bValid = vecCell[a] > 0;
            else if (iOffset > 0)
                bValid = vecCell[a] + 1 < vecSize[a];
            nNeighbor += iOffset * anStride[a];
        }
        aiIndices[d] = bValid ? int32_t(nNeighbor) : int32_t(d | nNoNeighbor);
    }
}

namespace
{

// Global cell coordinate of a neighbour along one axis; a step below 0 wraps to a huge
// value, which the brick test below counts as outside.
inline uint32_t nShifted(uint32_t nCoordinate, int iOffset)
{
    return nCoordinate + uint32_t(iOffset);
}

} // namespace

void CDensityField::GetBrickNeighbours(const TY3IntVector<unsigned int>& vecBrick, const CBrick** apoBricks,
                                       unsigned int nCount) const
{
    for (unsigned int d = 0; d < nCount && d < 26; ++d)
    {
        const uint32_t bx = nShifted(vecBrick.x, aiNeighborOffsets[d][0]);
        const uint32_t by = nShifted(vecBrick.y, aiNeighborOffsets[d][1]);
        const uint32_t bz = nShifted(vecBrick.z, aiNeighborOffsets[d][2]);
        apoBricks[d] = (bx < m_nBricksX && by < m_nBricksY && bz < m_nBricksZ)
                           ? &m_paBricks[nBrickNumber(bx, by, bz)]
                           : &m_oBorderBrick;
    }
}

void CDensityField::GetGrainNeighbours(const TY3IntVector<unsigned int>& vecBrick,
                                       const TY3IntVector<unsigned int>& vecGrain, const CGrain** apoGrains,
                                       unsigned int nCount) const
{
    for (unsigned int d = 0; d < nCount && d < 26; ++d)
    {
        uint32_t anBrick[3], anGrain[3];
        for (int a = 0; a < 3; ++a)
        {
            const uint32_t g = nShifted(vecBrick[a] * nGrainEdge + vecGrain[a], aiNeighborOffsets[d][a]);
            anBrick[a] = g >> 4;
            anGrain[a] = g & 15;
        }
        if (anBrick[0] >= m_nBricksX || anBrick[1] >= m_nBricksY || anBrick[2] >= m_nBricksZ)
        {
            apoGrains[d] = &m_oBorderBrick.m_oConstantGrain;
            continue;
        }
        const CBrick& oBrick = m_paBricks[nBrickNumber(anBrick[0], anBrick[1], anBrick[2])];
        apoGrains[d] = &oBrick.oGrain(anGrain[0] | (anGrain[1] << 4) | (anGrain[2] << 8));
    }
}

void CDensityField::GetVoxelNeighbourValues(const TY3IntVector<unsigned int>& vecBrick,
                                            const TY3IntVector<unsigned int>& vecGrain,
                                            const TY3IntVector<unsigned int>& vecVoxel,
                                            TDensity* atValues, unsigned int nCount) const
{
    for (unsigned int d = 0; d < nCount && d < 26; ++d)
    {
        uint32_t anGlobal[3];
        for (int a = 0; a < 3; ++a)
            anGlobal[a] = nShifted(vecBrick[a] * nBrickEdge + vecGrain[a] * nGrainEdge + vecVoxel[a],
                                   aiNeighborOffsets[d][a]);
        const uint32_t bx = anGlobal[0] >> 8, by = anGlobal[1] >> 8, bz = anGlobal[2] >> 8;
        if (bx >= m_nBricksX || by >= m_nBricksY || bz >= m_nBricksZ)
        {
            atValues[d] = tBorderValue();
            continue;
        }
        const TY3IntVector<unsigned int> vecLocal(anGlobal[0] & 255, anGlobal[1] & 255, anGlobal[2] & 255);
        atValues[d] = tStoredValue(m_paBricks[nBrickNumber(bx, by, bz)], vecLocal);
    }
}

bool CDensityField::bVoxelNormal(const TY3IntVector<int>& vecPos, TY3Vector<float>& vecNormal) const
{
    const auto bSaturated = [](TDensity t) { return t == 0 || t == 65535; };
    const TDensity c = tGetValueUnsafe(vecPos);
    if (bSaturated(c))
        return false;
    double adComponent[3];
    for (int a = 0; a < 3; ++a)
    {
        TY3IntVector<int> vecMinus = vecPos, vecPlus = vecPos;
        vecMinus[a] -= 1;
        vecPlus[a] += 1;
        const TDensity m = tGetValueUnsafe(vecMinus);
        const TDensity q = tGetValueUnsafe(vecPlus);
        const bool bM = !bSaturated(m), bQ = !bSaturated(q);
        if (bM && bQ)
            adComponent[a] = (double(m) - double(q)) / 2.0;
        else if (bM)
            adComponent[a] = double(m) - double(c);
        else if (bQ)
            adComponent[a] = double(c) - double(q);
        else
            return false;
    }
    if (std::fabs(adComponent[0]) <= 1e-12 && std::fabs(adComponent[1]) <= 1e-12 &&
        std::fabs(adComponent[2]) <= 1e-12)
        return false;
    const double dLength = std::sqrt(adComponent[0] * adComponent[0] + adComponent[1] * adComponent[1] +
                                     adComponent[2] * adComponent[2]);
    vecNormal = TY3Vector<float>(float(adComponent[0] / dLength), float(adComponent[1] / dLength),
                                 float(adComponent[2] / dLength));
    return true;
}

} // namespace Kv

namespace Kv
{

bool CDensityField::vecAreaNormal(const TY3Vector<float>& vecCentre, float fRadius,
                                  TY3Vector<float>* pvecNormal) const
{
    const double dVpu = m_oVoxelSize.m_fVoxelsPerUnit;
    const double s = m_oVoxelSize.m_fVoxelSize;
    const double r = fRadius;
    if (!(r > 0) || dVpu <= 0)
        return false;
    int aiLow[3], aiHigh[3];
    for (int a = 0; a < 3; ++a)
    {
        aiLow[a] = int(std::floor((double(vecCentre[a]) - r) * dVpu - 0.5));
        aiHigh[a] = int(std::ceil((double(vecCentre[a]) + r) * dVpu - 0.5)) - 2;
    }
    const double dNorm = 1.0 / (std::sqrt(2.0 * M_PI) * r);
    double adSum[3] = {0, 0, 0};
    for (int z = aiLow[2]; z <= aiHigh[2]; ++z)
        for (int y = aiLow[1]; y <= aiHigh[1]; ++y)
            for (int x = aiLow[0]; x <= aiHigh[0]; ++x)
            {
                const double dx = (x + 0.5) * s - vecCentre.x, dy = (y + 0.5) * s - vecCentre.y,
                             dz = (z + 0.5) * s - vecCentre.z;
                const double d2 = dx * dx + dy * dy + dz * dz;
                TY3Vector<float> vecNormal;
                if (d2 > r * r || !bVoxelNormal({x, y, z}, vecNormal))
                    continue;
                const double dWeight = std::exp(-d2 / (2 * r * r)) * dNorm;
                for (int a = 0; a < 3; ++a)
                    adSum[a] += vecNormal[a] * dWeight;
            }
    if (std::fabs(adSum[0]) <= 1e-12 && std::fabs(adSum[1]) <= 1e-12 && std::fabs(adSum[2]) <= 1e-12)
        return false;
    TY3Vector<double> vecSum(adSum[0], adSum[1], adSum[2]);
    vecSum.rNormalize();
    *pvecNormal = TY3Vector<float>(vecSum);
    return true;
}

} // namespace Kv
