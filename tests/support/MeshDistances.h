#pragma once

// How far a simplified mesh strays from its original: the mean and the largest distance of
// the original's vertices from the result's surface, exact in double. The result's
// triangles are binned in a uniform grid by their bounding boxes; a point's search widens
// ring by ring until no triangle outside the block of cells searched can be nearer. An independent
// check of the decimators, the engine's and its peers'.

#include "support/TriangleDistance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace TestSupport
{

struct SSurfaceDistances
{
    double dMean = 0;
    double dMax = 0;
};

// Positions as x, y, z floats; triangles as three corner indices each.
class CSurfaceDistance
{
public:
    CSurfaceDistance(const std::vector<float>& afPositions, const std::vector<uint32_t>& anCorners)
        : m_afPositions(afPositions), m_anCorners(anCorners)
    {
        Vec3d vecMin(1e300, 1e300, 1e300), vecMax(-1e300, -1e300, -1e300);
        for (const uint32_t n : anCorners)
            for (int k = 0; k < 3; ++k)
            {
                vecMin[k] = std::min(vecMin[k], double(afPositions[3 * n + k]));
                vecMax[k] = std::max(vecMax[k], double(afPositions[3 * n + k]));
            }
        m_vecMin = vecMin;
        const double dExtent = std::max({vecMax.x - vecMin.x, vecMax.y - vecMin.y, vecMax.z - vecMin.z});
        m_dCell = dExtent > 0 ? dExtent / 64.0 : 1.0;
        for (uint32_t t = 0; t < anCorners.size() / 3; ++t)
        {
            std::array<int, 3> anLo{1 << 30, 1 << 30, 1 << 30}, anHi{-(1 << 30), -(1 << 30), -(1 << 30)};
            for (int c = 0; c < 3; ++c)
            {
                const std::array<int, 3> an = anCell(vecCorner(t, c));
                for (int k = 0; k < 3; ++k)
                {
                    anLo[k] = std::min(anLo[k], an[k]);
                    anHi[k] = std::max(anHi[k], an[k]);
                }
            }
            for (int x = anLo[0]; x <= anHi[0]; ++x)
                for (int y = anLo[1]; y <= anHi[1]; ++y)
                    for (int z = anLo[2]; z <= anHi[2]; ++z)
                        m_mapCells[nKey({x, y, z})].push_back(t);
        }
    }

    double dDistance(const Vec3d& p) const
    {
        const std::array<int, 3> an = anCell(p);
        double dBestSq = 1e300;
        for (int r = 0; r < 256; ++r)
        {
            for (int x = -r; x <= r; ++x)
                for (int y = -r; y <= r; ++y)
                    for (int z = -r; z <= r; ++z)
                    {
                        if (std::max({std::abs(x), std::abs(y), std::abs(z)}) != r)
                            continue;
                        const auto it = m_mapCells.find(nKey({an[0] + x, an[1] + y, an[2] + z}));
                        if (it == m_mapCells.end())
                            continue;
                        for (const uint32_t t : it->second)
                        {
                            const Vec3d q =
                                vecNearestOnTriangle(vecCorner(t, 0), vecCorner(t, 1), vecCorner(t, 2), p);
                            dBestSq = std::min(dBestSq, (q - p).rLengthSqr());
                        }
                    }
            // A triangle not met yet overlaps no cell searched: it lies beyond the searched
            // block of cells, at least as far as the block's nearest side.
            double dReach = 1e300;
            for (int k = 0; k < 3; ++k)
            {
                const double dLow = m_vecMin[k] + double(an[k] - r) * m_dCell;
                const double dHigh = dLow + double(2 * r + 1) * m_dCell;
                dReach = std::min({dReach, p[k] - dLow, dHigh - p[k]});
            }
            if (dReach > 0 && dBestSq <= dReach * dReach)
                break;
        }
        return std::sqrt(dBestSq);
    }

private:
    Vec3d vecCorner(uint32_t t, int c) const
    {
        const uint32_t n = m_anCorners[3 * t + uint32_t(c)];
        return Vec3d(m_afPositions[3 * n], m_afPositions[3 * n + 1], m_afPositions[3 * n + 2]);
    }
    std::array<int, 3> anCell(const Vec3d& v) const
    {
        return {int(std::floor((v.x - m_vecMin.x) / m_dCell)), int(std::floor((v.y - m_vecMin.y) / m_dCell)),
                int(std::floor((v.z - m_vecMin.z) / m_dCell))};
    }
    static int64_t nKey(const std::array<int, 3>& an)
    {
        return (int64_t(an[0] + 4096) << 40) | (int64_t(an[1] + 4096) << 20) | int64_t(an[2] + 4096);
    }

    const std::vector<float>& m_afPositions;
    const std::vector<uint32_t>& m_anCorners;
    Vec3d m_vecMin;
    double m_dCell = 1;
    std::unordered_map<int64_t, std::vector<uint32_t>> m_mapCells;
};

// The distances of the original's used vertices from the result's surface.
inline SSurfaceDistances oSurfaceDistances(const std::vector<float>& afOriginal,
                                           const std::vector<uint32_t>& anOriginal,
                                           const std::vector<float>& afResult,
                                           const std::vector<uint32_t>& anResult)
{
    SSurfaceDistances o;
    if (anResult.empty())
        return o;
    const CSurfaceDistance oSurface(afResult, anResult);
    std::vector<bool> abUsed(afOriginal.size() / 3, false);
    for (const uint32_t n : anOriginal)
        abUsed[n] = true;
    size_t nUsed = 0;
    for (size_t v = 0; v < abUsed.size(); ++v)
        if (abUsed[v])
        {
            const double d =
                oSurface.dDistance(Vec3d(afOriginal[3 * v], afOriginal[3 * v + 1], afOriginal[3 * v + 2]));
            o.dMean += d;
            o.dMax = std::max(o.dMax, d);
            ++nUsed;
        }
    o.dMean /= double(std::max<size_t>(nUsed, 1));
    return o;
}

} // namespace TestSupport
