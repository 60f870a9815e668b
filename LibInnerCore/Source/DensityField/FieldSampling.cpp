// Trilinear reads between voxel centres, in 16-bit fixed point. The fast path (all eight
// samples in one grain) interpolates along z first, the general path along x first: both
// orders are part of the result.

#include "Concurrency/BrickLock.h"
#include "DensityField/DensityField.h"
#include "GridStorageAliases.h"

#include <cmath>
#include <optional>

namespace Kv
{

namespace
{
inline uint32_t nLerp(uint32_t p, uint32_t q, uint32_t w)
{
    return (p * (65536 - w) + q * w) >> 16;
}

uint32_t nWeight(float f, float fFloor)
{
    return uint32_t(std::floor(std::max(0.0f, (f - fFloor) * 65536.0f) + 0.5f));
}

int iWrap(int i, int iMin, int iMax)
{
    const int n = iMax - iMin;
    if (n <= 0)
        return i;
    int r = int((int64_t(i) - iMin) % n);
    if (r < 0)
        r += n;
    return iMin + r;
}

struct SCell
{
    int ai0[3]; // lower indices
    int ai1[3]; // upper indices
    uint32_t aw[3];
};

SCell oCell(const TY3Vector<float>& p, const bool abWrap[3], const TYIntegerBox<int>& oWrap)
{
    SCell o;
    for (int a = 0; a < 3; ++a)
    {
        const float fFloor = std::floor(p[a]);
        o.ai0[a] = int(fFloor);
        o.ai1[a] = o.ai0[a] + 1;
        o.aw[a] = std::min<uint32_t>(65536, nWeight(p[a], fFloor));
        if (abWrap[a])
        {
            o.ai0[a] = iWrap(o.ai0[a], oWrap.vecMin[a], oWrap.vecMax[a]);
            o.ai1[a] = iWrap(o.ai1[a], oWrap.vecMin[a], oWrap.vecMax[a]);
        }
    }
    return o;
}

// The general path: samples through fnSample, rows and planes of weight 0 left unread.
template <typename F> uint32_t nSlowPath(const SCell& c, F fnSample)
{
    auto Row = [&](int y, int z)
    {
        const uint32_t w = c.aw[0];
        if (w == 0)
            return uint32_t(fnSample(c.ai0[0], y, z));
        if (w == 65536)
            return uint32_t(fnSample(c.ai1[0], y, z));
        return nLerp(fnSample(c.ai0[0], y, z), fnSample(c.ai1[0], y, z), w);
    };
    auto Plane = [&](int z)
    {
        const uint32_t w = c.aw[1];
        if (w == 0)
            return Row(c.ai0[1], z);
        if (w == 65536)
            return Row(c.ai1[1], z);
        return nLerp(Row(c.ai0[1], z), Row(c.ai1[1], z), w);
    };
    const uint32_t w = c.aw[2];
    if (w == 0)
        return Plane(c.ai0[2]);
    if (w == 65536)
        return Plane(c.ai1[2]);
    return nLerp(Plane(c.ai0[2]), Plane(c.ai1[2]), w);
}

bool bFastPath(const SCell& c)
{
    for (int a = 0; a < 3; ++a)
        if ((c.ai0[a] >> 4) != (c.ai1[a] >> 4) || c.ai1[a] != c.ai0[a] + 1)
            return false;
    return true;
}

// The eight samples of a grain with data, z first, then y, then x.
uint32_t nGrainLerp(const TDensity* pt, const SCell& c, const TY3IntVector<int>& vecWindowMin)
{
    const int x = (c.ai0[0] - vecWindowMin.x) & 15, y = (c.ai0[1] - vecWindowMin.y) & 15,
              z = (c.ai0[2] - vecWindowMin.z) & 15;
    auto a = [&](int dx, int dy, int dz) { return uint32_t(pt[(x + dx) + 16 * (y + dy) + 256 * (z + dz)]); };
    uint32_t ac[2];
    for (int dx = 0; dx < 2; ++dx)
    {
        const uint32_t c0 = nLerp(a(dx, 0, 0), a(dx, 0, 1), c.aw[2]);
        const uint32_t c1 = nLerp(a(dx, 1, 0), a(dx, 1, 1), c.aw[2]);
        ac[dx] = nLerp(c0, c1, c.aw[1]);
    }
    return nLerp(ac[0], ac[1], c.aw[0]);
}
// The read of both entry points: with bLocked the brick's read lock is held on the fast
// path and every single sample is a locking read.
template <bool bLocked>
uint32_t nTrilinear(const CDensityField& f, const TY3Vector<float>& vecPos, const bool abWrap[3],
                    const TYIntegerBox<int>* poWrapBox)
{
    const SCell c = oCell(vecPos, abWrap, poWrapBox ? *poWrapBox : f.m_oIsoBoundingBox);
    if (!bFastPath(c))
        return nSlowPath(c,
                         [&f](int x, int y, int z)
                         {
                             const TY3IntVector<int> p(x, y, z);
                             return bLocked ? f.tGetValue(p) : f.tGetValueUnsafe(p);
                         });
    const TY3IntVector<int> p(c.ai0[0], c.ai0[1], c.ai0[2]);
    const CDensityField::CBrick* poBrick = f.poBrickAt(p);
    if (!poBrick)
        return f.tBorderValue();
    const CDensityField::CBrick& oBrick = *poBrick;
    std::optional<CScopedReadLock> oLock;
    if (bLocked)
        oLock.emplace(SDensity::oLock(oBrick));
    if (!oBrick.bHasGrains())
        return oBrick.tConstant();
    const CDensityField::CGrain& oGrain = f.oGrainAt(p);
    if (!oGrain.bHasData())
        return oGrain.tConstant();
    return nGrainLerp(oGrain.pData(), c, f.oDataWindow().vecMin);
}
} // namespace

TDensity CDensityField::fGetValue(const TY3Vector<float>& vecPos, bool bWrapX, bool bWrapY, bool bWrapZ,
                                  const TYIntegerBox<int>* poWrapBox) const
{
    const bool abWrap[3] = {bWrapX, bWrapY, bWrapZ};
    return (TDensity)nTrilinear<true>(*this, vecPos, abWrap, poWrapBox);
}

int CDensityField::iTrilinearValue(const TY3Vector<float>& vecPos, bool bWrapX, bool bWrapY, bool bWrapZ,
                                   const TYIntegerBox<int>* poWrapBox) const
{
    const bool abWrap[3] = {bWrapX, bWrapY, bWrapZ};
    return int(nTrilinear<false>(*this, vecPos, abWrap, poWrapBox));
}

} // namespace Kv
