/*
 * Gives apps clouds of points with a position, a normal and a surface ID, and a sampler that
 * produces results from parametric surfaces. Changes to a cloud go through Edit, which separates
 * shared content and then marks what depends on the points as changed; single-point reads go
 * through tReadPoint, which checks the index. The sampler is made from a voxel size, takes
 * surfaces one by one and then yields a geometry item.
 */
#include "Utilities/OrientedPointCloud.h"

#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "LatticeInstance/OrientedPointCloud.h"
#include "LatticeInstance/ParametricSampler.h"
#include "Runtime/Error.h"
#include "SparseGrid/VoxelSize.h"
#include "Utilities/Assembly.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"
#include "Utilities/IndexCheck.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace OrientedPointCloudBodies
{
namespace
{

using SPoint = COrientedPointCloud::SPoint;

const TY3Vector<float> vecZero(0, 0, 0);

// Returning the base item type gives the creating exports and both branches in oProduceResult one
// common type.
std::shared_ptr<IOperand::IItem> poNewInstance(std::shared_ptr<COrientedPointCloud> poCloud)
{
    return std::make_shared<COrientedPointCloudInstance>(std::move(poCloud));
}

// The common path for changes to a cloud: new exports that alter points should use it, or they
// would have to repeat its steps before and after the edit.
template <class FEdit> void Edit(const char* szExport, void* hCloud, FEdit fn)
{
    CallOn<COrientedPointCloudInstance>(szExport, hCloud,
                                        [&](COrientedPointCloudInstance& o)
                                        {
                                            // Must run before the cloud is fetched, since it may
                                            // give the instance a different cloud object. A
                                            // reference taken earlier could still point at content
                                            // shared with other instances.
                                            o.MakeContentWritable();
                                            COrientedPointCloud& oCloud = *o.poPointCloud();
                                            fn(oCloud);
                                            // The stored box was worked out from the old points,
                                            // so it is dropped before TransformChanged tells the
                                            // instance of the change.
                                            oCloud.m_bBoxValid = false;
                                            o.TransformChanged(0, true, true);
                                        });
}

// szName is the start of the index error's text, cut off at the bracket before the number. The
// fallback is returned both for a bad index and for a failed call.
template <class TResult, class FRead>
TResult tReadPoint(const char* szExport, void* hCloud, uint32_t nPoint, const char* szName, TResult tFallback,
                   FRead fn)
{
    return tCallOn<COrientedPointCloudInstance>(
        szExport, hCloud, tFallback,
        [&](COrientedPointCloudInstance& o) -> TResult
        {
            const std::vector<SPoint>& aPoints = o.poPointCloud()->m_aPoints;
            // The index is tested before the element is touched: with three points, 0 to 2 are
            // read and 3 gives the fallback.
            return bIndexInRange(nPoint, aPoints.size(), szName) ? TResult(fn(aPoints[nPoint])) : tFallback;
        });
}

void* OrientedPointCloudNew(const char* szExport)
{
    return pCallHandle(szExport, [] { return poNewInstance(std::make_shared<COrientedPointCloud>()); });
}

void* New2(const char* szExport, const char* szPath)
{
    return pCallHandle(szExport,
                       [&]
                       {
                           // A file that yields no cloud gives a handle to an empty one, so an app
                           // has to look at nPoints to notice.
                           std::shared_ptr<COrientedPointCloud> poCloud =
                               COrientedPointCloud::poReadFromFile(strFromApi(szPath));
                           return poNewInstance(poCloud ? std::move(poCloud)
                                                        : std::make_shared<COrientedPointCloud>());
                       });
}

// The points are copied at once rather than shared, so later edits to either cloud don't reach the
// other.
void* New3(const char* szExport, void* hCloud)
{
    return pCallHandleOn<COrientedPointCloudInstance>(
        szExport, hCloud,
        [](COrientedPointCloudInstance& o)
        { return poNewInstance(std::make_shared<COrientedPointCloud>(*o.poPointCloud())); });
}

void* oAsGeometry(const char*, void* hCloud)
{
    return Assembly_oAsGeometry(hCloud);
}

// Going through Edit matters although no point changes: the room is reserved in the instance's own
// cloud, not in one it shares. The point count stays the same.
void Reserve(const char* szExport, void* hCloud, uint32_t nCount)
{
    Edit(szExport, hCloud, [&](COrientedPointCloud& o) { o.m_aPoints.reserve(nCount); });
}

// The new point goes to the end, so its index is the count before the call. The normal is stored
// as given, without being brought to unit length.
void AddPoint(const char* szExport, void* hCloud, TY3Vector<float> vecPosition, TY3Vector<float> vecNormal,
              uint32_t nSurfaceID)
{
    Edit(szExport, hCloud,
         [&](COrientedPointCloud& o) {
             o.m_aPoints.push_back(SPoint{vecPosition, vecNormal, nSurfaceID});
         });
}

// An empty cloud and a failed call both give 0.
uint32_t nPoints(const char* szExport, void* hCloud)
{
    return tCallOn<COrientedPointCloudInstance>(szExport, hCloud, 0u,
                                                [](COrientedPointCloudInstance& o)
                                                { return uint32_t(o.poPointCloud()->m_aPoints.size()); });
}

TY3Vector<float> vecPointPosition(const char* szExport, void* hCloud, uint32_t nPoint)
{
    return tReadPoint(szExport, hCloud, nPoint, "vecPointPosition: point index (", vecZero,
                      [](const SPoint& o) { return o.vecPosition; });
}

TY3Vector<float> vecPointNormal(const char* szExport, void* hCloud, uint32_t nPoint)
{
    return tReadPoint(szExport, hCloud, nPoint, "vecPointNormal: point index (", vecZero,
                      [](const SPoint& o) { return o.vecNormal; });
}

// AddPoint accepts any 32-bit ID, so 0xFFFFFFFF can also be a stored one; compare the index with
// nPoints to tell them apart.
uint32_t nPointSurfaceID(const char* szExport, void* hCloud, uint32_t nPoint)
{
    return tReadPoint(szExport, hCloud, nPoint, "nPointSurfaceID: point index (", 0xFFFFFFFFu,
                      [](const SPoint& o) { return o.nSurfaceID; });
}

// ---- ParametricSampler ----

void* ParametricSamplerNew(const char* szExport, void* hVoxelSize)
{
    return pCallHandleOn<CVoxelSize>(szExport, hVoxelSize,
                                     [](CVoxelSize& o) { return std::make_shared<CParametricSampler>(o); });
}

void AddSurface(const char* szExport, void* hSampler, FParametricSurface fnSurface, int nU, int nV,
                int iDepth)
{
    CallOn<CParametricSampler>(szExport, hSampler,
                               [&](CParametricSampler& o)
                               {
                                   // Checked here because the wrapper below would otherwise call
                                   // through a null pointer.
                                   if (!fnSurface)
                                   {
                                       YSetError(QLatin1String(szExport) +
                                                 QStringLiteral(": no surface function"));
                                       return;
                                   }
                                   // The wrapper captures the function pointer by value, so it
                                   // doesn't depend on this call's arguments staying alive.
                                   o.AddSurface([fnSurface](TY2Vector<float> vecUV, TY3Vector<float>* pvec)
                                                { return fnSurface(vecUV, pvec); },
                                                TY2IntVector<int>(nU, nV), iDepth);
                               });
}

void* oProduceResult(const char* szExport, void* hSampler)
{
    return pCallHandleOn<CParametricSampler>(
        szExport, hSampler,
        [](CParametricSampler& o)
        {
            // A sampler that yields nothing gives an empty point cloud, so the app still gets a
            // geometry item it can query.
            std::shared_ptr<IOperand::IItem> po = o.oProduceResult();
            return po ? po : poNewInstance(std::make_shared<COrientedPointCloud>());
        });
}

} // namespace
} // namespace OrientedPointCloudBodies

#define KV_FLAT_LIST "Utilities/OrientedPointCloudExports.inc"
#define KV_FLAT_BODIES OrientedPointCloudBodies
#include "Utilities/FlatDefine.inc"
