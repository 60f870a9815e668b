/*
 * Answers the figures of a CVoxelSize through its handle and converts between units and voxel
 * coordinates. Position conversions carry a half-voxel shift, since whole coordinates name voxel
 * centres; the Rel variants leave it out, because a difference between two positions has no shift.
 * The arithmetic is done here from the object's stored figures, which are only read. The
 * expansions and the window check go to static methods of CVoxelSize and need no handle.
 */
#include "Utilities/VoxelSize.h"

#include "SparseGrid/VoxelSize.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

#include <climits>
#include <cmath>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace VoxelSizeBodies
{
namespace
{
template <class TResult, class FRead>
TResult tRead(const char* szExport, void* hSize, TResult tFallback, FRead fn)
{
    return tCallOn<CVoxelSize>(szExport, hSize, tFallback, fn);
}

// Applies fn to each component alone, so the four vector conversions state their formula once and
// cannot treat the axes differently.
template <class FAxis> TY3Vector<float> vecPerAxis(const TY3Vector<float>& vec, FAxis fn)
{
    return TY3Vector<float>(fn(vec.x), fn(vec.y), fn(vec.z));
}
void* New(const char* szExport, float fVoxelsPerUnit)
{
    return pCallHandle(szExport, [&] { return std::make_shared<CVoxelSize>(fVoxelsPerUnit); });
}

float fVoxelsPerUnit(const char* szExport, void* hSize)
{
    return tRead(szExport, hSize, 0.0f, [](CVoxelSize& o) { return o.m_fVoxelsPerUnit; });
}

float fSize(const char* szExport, void* hSize)
{
    return tRead(szExport, hSize, 0.0f, [](CVoxelSize& o) { return o.m_fVoxelSize; });
}

float fDiagonal(const char* szExport, void* hSize)
{
    return tRead(szExport, hSize, 0.0f, [](CVoxelSize& o) { return o.m_fVoxelDiagonal; });
}

float fSqrDiagonal(const char* szExport, void* hSize)
{
    return tRead(szExport, hSize, 0.0f, [](CVoxelSize& o) { return o.m_fVoxelDiagonalSqr; });
}

float fInvDiagonal(const char* szExport, void* hSize)
{
    return tRead(szExport, hSize, 0.0f, [](CVoxelSize& o) { return o.m_fInvVoxelDiagonal; });
}

float fVoxelVolume(const char* szExport, void* hSize)
{
    // The volume is worked out on each call: an edge of 0.1 gives about 0.001.
    return tRead(szExport, hSize, 0.0f,
                 [](CVoxelSize& o) { return o.m_fVoxelSize * o.m_fVoxelSize * o.m_fVoxelSize; });
}

float fVoxelsToMM3(const char* szExport, void* hSize, int64_t nVoxels)
{
    return tRead(szExport, hSize, 0.0f,
                 [&](CVoxelSize& o)
                 {
                     const float fVolume = o.m_fVoxelSize * o.m_fVoxelSize * o.m_fVoxelSize;
                     // The count is multiplied in double because a float holds whole numbers
                     // exactly only up to 16777216. With an edge of 0.1, 1000000 voxels give about
                     // 1000.
                     return float(double(nVoxels) * double(fVolume));
                 });
}

float fUnitsToVoxels(const char* szExport, void* hSize, float fUnits)
{
    // At 10 voxels per unit, 1.0 becomes 9.5, the border between voxels 9 and 10, whose centres
    // lie at 0.95 and 1.05.
    return tRead(szExport, hSize, 0.0f, [&](CVoxelSize& o) { return fUnits * o.m_fVoxelsPerUnit - 0.5f; });
}

int iUnitsToVoxels(const char* szExport, void* hSize, float fUnits)
{
    return tRead(szExport, hSize, 0,
                 [&](CVoxelSize& o)
                 {
                     // std::round takes halves away from zero: at 10 voxels per unit, 1.0 becomes
                     // 9.5 and then 10, while 0.0 becomes -0.5 and then -1. The negated comparison
                     // below is also true for NaN, which is how NaN reaches the branch that
                     // answers 0.
                     const double d = std::round(double(fUnits * o.m_fVoxelsPerUnit - 0.5f));
                     // A conversion of a number beyond int, or of no number, is undefined.
                     if (!(d > double(INT_MIN)))
                         return std::isnan(d) ? 0 : INT_MIN;
                     // Both int limits are exact in double, so the comparisons are too. A result
                     // of 3e9 is held at INT_MAX, and one of -3e9 at INT_MIN by the branch above.
                     return d < double(INT_MAX) ? int(d) : INT_MAX;
                 });
}

float fVoxelsToUnits(const char* szExport, void* hSize, int iVoxel)
{
    // Gives the centre of the voxel: index 9 with an edge of 0.1 gives 0.95.
    return tRead(szExport, hSize, 0.0f,
                 [&](CVoxelSize& o) { return (float(iVoxel) + 0.5f) * o.m_fVoxelSize; });
}

// Accepts fractional coordinates and so undoes fUnitsToVoxels up to rounding: 9.5 with an edge of
// 0.1 gives 1.0 again.
float fVoxelsToUnits2(const char* szExport, void* hSize, float fVoxel)
{
    return tRead(szExport, hSize, 0.0f, [&](CVoxelSize& o) { return (fVoxel + 0.5f) * o.m_fVoxelSize; });
}

TY3Vector<float> vecSize(const char* szExport, void* hSize)
{
    return tRead(szExport, hSize, TY3Vector<float>(0, 0, 0),
                 [](CVoxelSize& o)
                 { return TY3Vector<float>(o.m_fVoxelSize, o.m_fVoxelSize, o.m_fVoxelSize); });
}

TY3Vector<float> vecUnitsToVoxels(const char* szExport, void* hSize, TY3Vector<float> vecPosition)
{
    return tRead(szExport, hSize, TY3Vector<float>(0, 0, 0),
                 [&](CVoxelSize& o)
                 { return vecPerAxis(vecPosition, [&](float f) { return f * o.m_fVoxelsPerUnit - 0.5f; }); });
}

// For directions and distances: at 10 voxels per unit a length of 1.0 becomes 10, not 9.5. A zero
// vector stays zero, which the position conversion would not keep.
TY3Vector<float> vecUnitsToVoxelsRel(const char* szExport, void* hSize, TY3Vector<float> vecVector)
{
    return tRead(szExport, hSize, TY3Vector<float>(0, 0, 0),
                 [&](CVoxelSize& o)
                 { return vecPerAxis(vecVector, [&](float f) { return f * o.m_fVoxelsPerUnit; }); });
}

TY3Vector<float> vecVoxelsToUnits(const char* szExport, void* hSize, TY3Vector<float> vecPosition)
{
    return tRead(szExport, hSize, TY3Vector<float>(0, 0, 0),
                 [&](CVoxelSize& o)
                 { return vecPerAxis(vecPosition, [&](float f) { return (f + 0.5f) * o.m_fVoxelSize; }); });
}

TY3Vector<float> vecVoxelsToUnitsRel(const char* szExport, void* hSize, TY3Vector<float> vecVector)
{
    return tRead(szExport, hSize, TY3Vector<float>(0, 0, 0),
                 [&](CVoxelSize& o)
                 { return vecPerAxis(vecVector, [&](float f) { return f * o.m_fVoxelSize; }); });
}

// No handle is involved, hence tCall and not tCallOn; the fallback is a default-constructed box.
TYIntegerBox<int> oExpandToBricks(const char* szExport, TYIntegerBox<int> oBox)
{
    return tCall(szExport, TYIntegerBox<int>(), [&] { return CVoxelSize::oExpandToBricks(oBox); });
}

TYIntegerBox<int> oExpandToGrains(const char* szExport, TYIntegerBox<int> oBox)
{
    return tCall(szExport, TYIntegerBox<int>(), [&] { return CVoxelSize::oExpandToGrains(oBox); });
}

TYIntegerRect<int> rcExpandToBricks(const char* szExport, TYIntegerRect<int> rc)
{
    return tCall(szExport, TYIntegerRect<int>(), [&] { return CVoxelSize::rcExpandToBricks(rc); });
}

TYIntegerRect<int> rcExpandToGrains(const char* szExport, TYIntegerRect<int> rc)
{
    return tCall(szExport, TYIntegerRect<int>(), [&] { return CVoxelSize::rcExpandToGrains(rc); });
}

bool bIsSaneDataWindow(const char* szExport, TYIntegerBox<int> oBox)
{
    return tCall(szExport, false, [&] { return CVoxelSize::bIsSaneDataWindow(oBox); });
}

} // namespace
} // namespace VoxelSizeBodies

// The list is the one the header declares from, so a body's signature has to keep matching its
// entry there.
#define KV_FLAT_LIST "Utilities/VoxelSizeExports.inc"
#define KV_FLAT_BODIES VoxelSizeBodies
#include "Utilities/FlatDefine.inc"
