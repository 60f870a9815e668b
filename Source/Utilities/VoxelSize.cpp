#include "Utilities/VoxelSize.h"

#include "SparseGrid/VoxelSize.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

#include <climits>
#include <cmath>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace
{
template <class TResult, class FRead>
TResult tRead(const char* szExport, void* hSize, TResult tFallback, FRead fn)
{
    return tCallOn<CVoxelSize>(szExport, hSize, tFallback, fn);
}

template <class FAxis> TY3Vector<float> vecPerAxis(const TY3Vector<float>& vec, FAxis fn)
{
    return TY3Vector<float>(fn(vec.x), fn(vec.y), fn(vec.z));
}
} // namespace

void* VoxelSize_VoxelSize(float fVoxelsPerUnit)
{
    return pCallHandle("VoxelSize_VoxelSize", [&] { return std::make_shared<CVoxelSize>(fVoxelsPerUnit); });
}

float VoxelSize_fVoxelsPerUnit(void* hSize)
{
    return tRead("VoxelSize_fVoxelsPerUnit", hSize, 0.0f, [](CVoxelSize& o) { return o.m_fVoxelsPerUnit; });
}

float VoxelSize_fSize(void* hSize)
{
    return tRead("VoxelSize_fSize", hSize, 0.0f, [](CVoxelSize& o) { return o.m_fVoxelSize; });
}

float VoxelSize_fDiagonal(void* hSize)
{
    return tRead("VoxelSize_fDiagonal", hSize, 0.0f, [](CVoxelSize& o) { return o.m_fVoxelDiagonal; });
}

float VoxelSize_fSqrDiagonal(void* hSize)
{
    return tRead("VoxelSize_fSqrDiagonal", hSize, 0.0f, [](CVoxelSize& o) { return o.m_fVoxelDiagonalSqr; });
}

float VoxelSize_fInvDiagonal(void* hSize)
{
    return tRead("VoxelSize_fInvDiagonal", hSize, 0.0f, [](CVoxelSize& o) { return o.m_fInvVoxelDiagonal; });
}

float VoxelSize_fVoxelVolume(void* hSize)
{
    return tRead("VoxelSize_fVoxelVolume", hSize, 0.0f,
                 [](CVoxelSize& o) { return o.m_fVoxelSize * o.m_fVoxelSize * o.m_fVoxelSize; });
}

float VoxelSize_fVoxelsToMM3(void* hSize, int64_t nVoxels)
{
    return tRead("VoxelSize_fVoxelsToMM3", hSize, 0.0f,
                 [&](CVoxelSize& o)
                 {
                     const float fVolume = o.m_fVoxelSize * o.m_fVoxelSize * o.m_fVoxelSize;
                     return float(double(nVoxels) * double(fVolume));
                 });
}

float VoxelSize_fUnitsToVoxels(void* hSize, float fUnits)
{
    return tRead("VoxelSize_fUnitsToVoxels", hSize, 0.0f,
                 [&](CVoxelSize& o) { return fUnits * o.m_fVoxelsPerUnit - 0.5f; });
}

int VoxelSize_iUnitsToVoxels(void* hSize, float fUnits)
{
    return tRead("VoxelSize_iUnitsToVoxels", hSize, 0,
                 [&](CVoxelSize& o)
                 {
                     const double d = std::round(double(fUnits * o.m_fVoxelsPerUnit - 0.5f));
                     // A conversion of a number beyond int, or of no number, is undefined.
                     if (!(d > double(INT_MIN)))
                         return std::isnan(d) ? 0 : INT_MIN;
                     return d < double(INT_MAX) ? int(d) : INT_MAX;
                 });
}

float VoxelSize_fVoxelsToUnits(void* hSize, int iVoxel)
{
    return tRead("VoxelSize_fVoxelsToUnits", hSize, 0.0f,
                 [&](CVoxelSize& o) { return (float(iVoxel) + 0.5f) * o.m_fVoxelSize; });
}

float VoxelSize_fVoxelsToUnits2(void* hSize, float fVoxel)
{
    return tRead("VoxelSize_fVoxelsToUnits2", hSize, 0.0f,
                 [&](CVoxelSize& o) { return (fVoxel + 0.5f) * o.m_fVoxelSize; });
}

TY3Vector<float> VoxelSize_vecSize(void* hSize)
{
    return tRead("VoxelSize_vecSize", hSize, TY3Vector<float>(0, 0, 0),
                 [](CVoxelSize& o)
                 { return TY3Vector<float>(o.m_fVoxelSize, o.m_fVoxelSize, o.m_fVoxelSize); });
}

TY3Vector<float> VoxelSize_vecUnitsToVoxels(void* hSize, TY3Vector<float> vecPosition)
{
    return tRead("VoxelSize_vecUnitsToVoxels", hSize, TY3Vector<float>(0, 0, 0),
                 [&](CVoxelSize& o)
                 { return vecPerAxis(vecPosition, [&](float f) { return f * o.m_fVoxelsPerUnit - 0.5f; }); });
}

TY3Vector<float> VoxelSize_vecUnitsToVoxelsRel(void* hSize, TY3Vector<float> vecVector)
{
    return tRead("VoxelSize_vecUnitsToVoxelsRel", hSize, TY3Vector<float>(0, 0, 0),
                 [&](CVoxelSize& o)
                 { return vecPerAxis(vecVector, [&](float f) { return f * o.m_fVoxelsPerUnit; }); });
}

TY3Vector<float> VoxelSize_vecVoxelsToUnits(void* hSize, TY3Vector<float> vecPosition)
{
    return tRead("VoxelSize_vecVoxelsToUnits", hSize, TY3Vector<float>(0, 0, 0),
                 [&](CVoxelSize& o)
                 { return vecPerAxis(vecPosition, [&](float f) { return (f + 0.5f) * o.m_fVoxelSize; }); });
}

TY3Vector<float> VoxelSize_vecVoxelsToUnitsRel(void* hSize, TY3Vector<float> vecVector)
{
    return tRead("VoxelSize_vecVoxelsToUnitsRel", hSize, TY3Vector<float>(0, 0, 0),
                 [&](CVoxelSize& o)
                 { return vecPerAxis(vecVector, [&](float f) { return f * o.m_fVoxelSize; }); });
}

TYIntegerBox<int> VoxelSize_oExpandToBricks(TYIntegerBox<int> oBox)
{
    return tCall("VoxelSize_oExpandToBricks", TYIntegerBox<int>(),
                 [&] { return CVoxelSize::oExpandToBricks(oBox); });
}

TYIntegerBox<int> VoxelSize_oExpandToGrains(TYIntegerBox<int> oBox)
{
    return tCall("VoxelSize_oExpandToGrains", TYIntegerBox<int>(),
                 [&] { return CVoxelSize::oExpandToGrains(oBox); });
}

TYIntegerRect<int> VoxelSize_rcExpandToBricks(TYIntegerRect<int> rc)
{
    return tCall("VoxelSize_rcExpandToBricks", TYIntegerRect<int>(),
                 [&] { return CVoxelSize::rcExpandToBricks(rc); });
}

TYIntegerRect<int> VoxelSize_rcExpandToGrains(TYIntegerRect<int> rc)
{
    return tCall("VoxelSize_rcExpandToGrains", TYIntegerRect<int>(),
                 [&] { return CVoxelSize::rcExpandToGrains(rc); });
}

bool VoxelSize_bIsSaneDataWindow(TYIntegerBox<int> oBox)
{
    return tCall("VoxelSize_bIsSaneDataWindow", false, [&] { return CVoxelSize::bIsSaneDataWindow(oBox); });
}
