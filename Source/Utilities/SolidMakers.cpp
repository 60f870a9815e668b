/*
 * Makes a cube, cylinder, drill hole or torus as a new density instance and gives the app a handle
 * on it. Each body captures its sizes in a lambda and passes that to pMakeSolid, which supplies
 * the voxel size, runs the lambda and wraps the field. Sizes are not checked on the way to the
 * makers.
 */
#include "Utilities/SolidMakers.h"

#include "GeometryInstance/DensityInstance.h"
#include "Project/Project.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"
#include "VoxelDrawing/VoxelFactories.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace SolidMakersBodies
{
namespace
{
// A new handle on a new instance around the maker's field (an empty handle when the maker
// gave none), drawn at the recipe's voxel size.
template <class FMake> void* pMakeSolid(const char* szExport, FMake fnMake)
{
    return pCallHandle(szExport,
                       [&]() -> std::shared_ptr<IOperand::IItem>
                       {
                           // The voxel size is read anew for each solid, so changing the project's
                           // size affects only solids made afterwards.
                           std::shared_ptr<CDensityField> poField = fnMake(CProject::oGlobal().oVoxelSize());
                           if (!poField)
                               return nullptr;
                           return std::make_shared<CDensityInstance>(std::move(poField), nullptr);
                       });
}
void* CreateCubeRun(const char* szExport, TY3Vector<float> vecSize)
{
    return pMakeSolid(szExport, [&](const CVoxelSize& oSize)
                      { return oCreateCube(vecSize.x, vecSize.y, vecSize.z, oSize); });
}

void* CreateCylinderRun(const char* szExport, float fRadius, float fHeight)
{
    return pMakeSolid(szExport,
                      [&](const CVoxelSize& oSize) { return oCreateCylinder(fRadius, fHeight, oSize); });
}

void* CreateDrillHoleRun(const char* szExport, float fTipAngle, float fRadius, float fDepth)
{
    // The order changes here: the export takes the tip angle first, the maker last. An export call
    // with 118, 2, 10 becomes oCreateDrillHole(2, 10, 118, oSize). All three are floats, so the
    // compiler would not notice a swap.
    return pMakeSolid(szExport, [&](const CVoxelSize& oSize)
                      { return oCreateDrillHole(fRadius, fDepth, fTipAngle, oSize); });
}

void* CreateTorusRun(const char* szExport, float fRingRadius, float fTubeRadius)
{
    return pMakeSolid(szExport,
                      [&](const CVoxelSize& oSize) { return oCreateTorus(fRingRadius, fTubeRadius, oSize); });
}

} // namespace
} // namespace SolidMakersBodies

#define KV_FLAT_LIST "Utilities/SolidMakersExports.inc"
#define KV_FLAT_BODIES SolidMakersBodies
#include "Utilities/FlatDefine.inc"
