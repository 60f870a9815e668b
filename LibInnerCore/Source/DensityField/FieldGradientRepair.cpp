// The gradient repair: densities near the surface rescaled so that one voxel step changes
// the density by the profile's 18918 (32767.5 / sqrt 3). A forward and a backward sweep
// each carry the rescaled values outward from the voxel next to the surface.

#include "DensityField/DensityField.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace Kv
{

namespace
{
constexpr double dIdealStep = 18918.0;

bool bSameSide(int a, int b)
{
    return (a >= 0x8000) == (b >= 0x8000);
}

// The source's values over the bounding box grown by one voxel, three layers at a time, so
// the sweeps read neighbours from memory instead of through the bricks.
class CLayerCache
{
public:
    CLayerCache(const CDensityField& oSource, const TYIntegerBox<int>& B)
        : m_oSource(oSource), m_iX0(B.vecMin.x - 1), m_iY0(B.vecMin.y - 1), m_nW(B.vecMax.x - B.vecMin.x + 2),
          m_nH(B.vecMax.y - B.vecMin.y + 2), m_atLine(size_t(256) * std::max(1u, oSource.m_nBricksX))
    {
        for (auto& o : m_aLayers)
            o.at.resize(size_t(m_nW) * m_nH);
    }
    int v(int x, int y, int z)
    {
        SLayer& o = oLayer(z);
        return o.at[size_t(x - m_iX0) + size_t(m_nW) * size_t(y - m_iY0)];
    }

private:
    struct SLayer
    {
        int iZ = INT_MIN;
        std::vector<unsigned short> at;
    };
    SLayer& oLayer(int z)
    {
        SLayer& o = m_aLayers[size_t(((z % 3) + 3) % 3)];
        if (o.iZ != z)
            Fill(o, z);
        return o;
    }
    void Fill(SLayer& o, int z)
    {
        o.iZ = z;
        const TYIntegerBox<int>& w = m_oSource.m_oDataWindow;
        const unsigned short tBorder = m_oSource.tBorderValue();
        for (int j = 0; j < m_nH; ++j)
        {
            const int y = m_iY0 + j;
            unsigned short* pt = o.at.data() + size_t(m_nW) * j;
            m_oSource.GetTile(TY3IntVector<int>(w.vecMin.x, y, z), 0, m_atLine.data());
            for (int i = 0; i < m_nW; ++i)
            {
                const int x = m_iX0 + i;
                pt[i] = x >= w.vecMin.x && x < w.vecMax.x ? m_atLine[size_t(x - w.vecMin.x)] : tBorder;
            }
        }
    }

    const CDensityField& m_oSource;
    int m_iX0, m_iY0, m_nW, m_nH;
    std::vector<unsigned short> m_atLine;
    SLayer m_aLayers[3];
};

// One sweep; iDir +1 forward (candidates behind), -1 backward (candidates ahead).
bool bSweep(const CDensityField& oSource, CDensityField& oCopy, int iDir)
{
    const TYIntegerBox<int>& B = oSource.m_oBoundingBox;
    CLayerCache oCache(oSource, B);
    auto src = [&](int x, int y, int z) { return oCache.v(x, y, z); };
    const int iStartZ = iDir > 0 ? B.vecMin.z + 1 : B.vecMax.z - 2,
              iEndZ = iDir > 0 ? B.vecMax.z : B.vecMin.z - 1;
    const int iStartY = iDir > 0 ? B.vecMin.y + 1 : B.vecMax.y - 2,
              iEndY = iDir > 0 ? B.vecMax.y : B.vecMin.y - 1;
    const int iStartX = iDir > 0 ? B.vecMin.x + 1 : B.vecMax.x - 2,
              iEndX = iDir > 0 ? B.vecMax.x : B.vecMin.x - 1;
    for (int z = iStartZ; z != iEndZ; z += iDir)
        for (int y = iStartY; y != iEndY; y += iDir)
            for (int x = iStartX; x != iEndX; x += iDir)
            {
                const int h = src(x, y, z);
                // Candidates: the neighbours the sweep has passed, x, then y, then z.
                const TY3IntVector<int> avecBack[3] = {{x - iDir, y, z}, {x, y - iDir, z}, {x, y, z - iDir}};
                const TY3IntVector<int> avecAhead[3] = {{x + iDir, y, z}, {x, y + iDir, z}, {x, y, z + iDir}};
                int aiBack[3];
                int iPick = 0;
                for (int k = 0; k < 3; ++k)
                {
                    aiBack[k] = src(avecBack[k].x, avecBack[k].y, avecBack[k].z);
                    if (std::abs(h - aiBack[k]) > std::abs(h - aiBack[iPick]))
                        iPick = k;
                }
                const int m = aiBack[iPick];
                if (m == h || (h >= 0x8000 && m > h) || (h < 0x8000 && m < h))
                    continue;
                const int iDiff = std::abs(h - m);
                bool bSteepest = true;
                for (int k = 0; k < 3 && bSteepest; ++k)
                {
                    const int iAhead = std::abs(h - src(avecAhead[k].x, avecAhead[k].y, avecAhead[k].z));
                    bSteepest = iDir > 0 ? iDiff >= iAhead : iDiff > iAhead;
                }
                if (!bSteepest)
                    continue;
                const double g = std::sqrt(double(h - aiBack[0]) * (h - aiBack[0]) +
                                           double(h - aiBack[1]) * (h - aiBack[1]) +
                                           double(h - aiBack[2]) * (h - aiBack[2]));
                double dNew;
                if (bSameSide(h, m))
                    dNew = double(h - m) * dIdealStep / g + double(oCopy.tGetValueUnsafe(avecBack[iPick]));
                else
                    dNew = double(h - 32767) * dIdealStep / g + 32767.0;
                const double dValue = std::clamp(std::floor(dNew + 0.5), 0.0, 65535.0);
                const TY3IntVector<int> p(x, y, z);
                const TYIntegerBox<int>& w = oCopy.m_oDataWindow;
                if (p.x < w.vecMin.x || p.x >= w.vecMax.x || p.y < w.vecMin.y || p.y >= w.vecMax.y ||
                    p.z < w.vecMin.z || p.z >= w.vecMax.z)
                    continue;
                if (!oCopy.bSetValue(p, (unsigned short)dValue))
                    return false;
            }
    return true;
}
} // namespace

std::shared_ptr<CDensityField> CDensityField::poFixedGradientsCopy() const
{
    std::shared_ptr<CDensityField> poCopy;
    try
    {
        poCopy = std::make_shared<CDensityField>(*this);
        const TYIntegerBox<int>& B = m_oBoundingBox;
        if (!(B.vecMax.x > B.vecMin.x && B.vecMax.y > B.vecMin.y && B.vecMax.z > B.vecMin.z))
            return poCopy;
        if (!bSweep(*this, *poCopy, 1) || !bSweep(*this, *poCopy, -1))
            return nullptr;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    return poCopy;
}

} // namespace Kv
