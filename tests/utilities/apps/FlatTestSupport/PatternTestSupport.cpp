// What the pattern, voxelizer and surface checks need of C++: two fields compared voxel by
// voxel, and a field's solid voxels counted. Test code only; never shipped.

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "Utilities/Handle.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#define FLAT_TEST extern "C" __attribute__((visibility("default")))

using namespace Kv;
using namespace Kv::FlatInterface;

namespace
{

std::shared_ptr<CDensityField> poFieldOf(void* h)
{
    const std::shared_ptr<CDensityInstance> po = poObjectOf<CDensityInstance>("FlatTest", h);
    return po ? po->poField() : nullptr;
}

} // namespace

// The voxels of the union of both windows whose values differ (outside a window a field
// reads its border value), with the largest difference and the number of voxels solid (at or
// above half density) in one field only; -1 for an invalid handle.
FLAT_TEST long long FlatTest_nFieldMismatches(void* hA, void* hB, int* piMaxDifference, long long* pnSolidity)
{
    const std::shared_ptr<CDensityField> poA = poFieldOf(hA), poB = poFieldOf(hB);
    if (!poA || !poB)
        return -1;
    TYIntegerBox<int> o = poA->oDataWindow();
    const TYIntegerBox<int> oB = poB->oDataWindow();
    for (int i = 0; i < 3; ++i)
    {
        o.vecMin[i] = std::min(o.vecMin[i], oB.vecMin[i]);
        o.vecMax[i] = std::max(o.vecMax[i], oB.vecMax[i]);
    }
    long long n = 0, nSolidity = 0;
    int iMax = 0;
    for (int z = o.vecMin.z; z < o.vecMax.z; ++z)
        for (int y = o.vecMin.y; y < o.vecMax.y; ++y)
            for (int x = o.vecMin.x; x < o.vecMax.x; ++x)
            {
                const int a = poA->tGetValue({x, y, z}), b = poB->tGetValue({x, y, z});
                const int d = std::abs(a - b);
                if (d != 0)
                    ++n;
                if ((a >= 0x8000) != (b >= 0x8000))
                    ++nSolidity;
                iMax = std::max(iMax, d);
            }
    if (piMaxDifference)
        *piMaxDifference = iMax;
    if (pnSolidity)
        *pnSolidity = nSolidity;
    return n;
}

// Voxels of the box at or above half density, and (when asked) those strictly between the
// given raw values: the band the surface passes through. -1 for an invalid handle.
FLAT_TEST long long FlatTest_nSolidVoxelsIn(void* hField, TYIntegerBox<int> o, int iBandLow, int iBandHigh,
                                            long long* pnBand)
{
    const std::shared_ptr<CDensityField> po = poFieldOf(hField);
    if (!po)
        return -1;
    long long n = 0, nBand = 0;
    for (int z = o.vecMin.z; z < o.vecMax.z; ++z)
        for (int y = o.vecMin.y; y < o.vecMax.y; ++y)
            for (int x = o.vecMin.x; x < o.vecMax.x; ++x)
            {
                const int t = po->tGetValue({x, y, z});
                if (t >= 0x8000)
                    ++n;
                if (t > iBandLow && t < iBandHigh)
                    ++nBand;
            }
    if (pnBand)
        *pnBand = nBand;
    return n;
}

// The same over the field's data window.
FLAT_TEST long long FlatTest_nSolidVoxels(void* hField, int iBandLow, int iBandHigh, long long* pnBand)
{
    const std::shared_ptr<CDensityField> po = poFieldOf(hField);
    if (!po)
        return -1;
    return FlatTest_nSolidVoxelsIn(hField, po->oDataWindow(), iBandLow, iBandHigh, pnBand);
}
