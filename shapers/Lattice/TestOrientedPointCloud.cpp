/*
 * Builds a fixed test shape from three parametric surfaces, a top disk, a bulging wall and a
 * bottom disk, which are added to one sampler set up with the recipe's voxel size. Each surface
 * function turns a uv pair into a position and returns whether that point belongs to the surface.
 * The sampler's combined result becomes return 0.
 */
#include "Lattice/TestOrientedPointCloud.h"

#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/GeometryInstance.h"
#include "LatticeInstance/ParametricSampler.h"
#include "Runtime/Translation.h"

#include <cmath>
#include <numbers>

namespace Kv
{

namespace
{

KV_REGISTER_SHAPER(CTestOrientedPointCloud, "TestOrientedPointCloud", SHAPER_TYPE_FILTER);

bool bInDisk(const TY2Vector<float>& uv)
{
    return (uv.x - 0.5f) * (uv.x - 0.5f) + (uv.y - 0.5f) * (uv.y - 0.5f) < 0.25f;
}

} // namespace

TShaperParameterList CTestOrientedPointCloud::aGetReturns()
{
    return {std::make_shared<COrientedPointCloudParameter>(QString())};
}

QString CTestOrientedPointCloud::strDescription()
{
    return YTr("Creates a test oriented point cloud.");
}

bool CTestOrientedPointCloud::bRun(const CCall& oCall, IYActionProgress*)
{
    constexpr float fTwoPi = 2.0f * std::numbers::pi_v<float>;
    CParametricSampler oSampler(oCall.oRecipe().m_oVoxelSize);
    const TY2IntVector<int> vecGrid(16, 16);
    oSampler.AddSurface(
        [](const TY2Vector<float>& uv, TY3Vector<float>* pvec)
        {
            *pvec = TY3Vector<float>(20 * (uv.x - 0.5f), 20 * (uv.y - 0.5f), 40);
            return bInDisk(uv);
        },
        vecGrid, 8);
    oSampler.AddSurface(
        [fTwoPi](const TY2Vector<float>& uv, TY3Vector<float>* pvec)
        {
            const float s = std::sin(fTwoPi * uv.y);
            // At v = 0 and v = 1 the sine is 0 and the radius 10, so the wall meets the rims of
            // both disks. At v = 0.25 the radius is 15, the centre is shifted to y = 2 and the
            // height is 10.
            const float r = 5 * s + 10;
            *pvec =
                TY3Vector<float>(std::cos(fTwoPi * uv.x) * r, std::sin(fTwoPi * uv.x) * r + 2 * s, 40 * uv.y);
            return true;
        },
        vecGrid, 8);
    // Mirrored in x, so that its parameters run against the top disk's.
    oSampler.AddSurface(
        [](const TY2Vector<float>& uv, TY3Vector<float>* pvec)
        {
            *pvec = TY3Vector<float>(-20 * (uv.x - 0.5f), 20 * (uv.y - 0.5f), 0);
            return bInDisk(uv);
        },
        vecGrid, 8);
    oCall.bAssignReturn(0, oSampler.oProduceResult(), false);
    return true;
}

} // namespace Kv
