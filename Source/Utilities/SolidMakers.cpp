#include "Utilities/SolidMakers.h"

#include "GeometryInstance/DensityInstance.h"
#include "Project/Project.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"
#include "VoxelDrawing/VoxelFactories.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace
{
// A new handle on a new instance around the maker's field (an empty handle when the maker
// gave none), drawn at the recipe's voxel size.
template <class FMake> void* pMakeSolid(const char* szExport, FMake fnMake)
{
    return pCallHandle(szExport,
                       [&]() -> std::shared_ptr<IOperand::IItem>
                       {
                           std::shared_ptr<CDensityField> poField = fnMake(CProject::oGlobal().oVoxelSize());
                           if (!poField)
                               return nullptr;
                           return std::make_shared<CDensityInstance>(std::move(poField), nullptr);
                       });
}
} // namespace

void* CreateCube_Run(TY3Vector<float> vecSize)
{
    return pMakeSolid("CreateCube_Run", [&](const CVoxelSize& oSize)
                      { return oCreateCube(vecSize.x, vecSize.y, vecSize.z, oSize); });
}

void* CreateCylinder_Run(float fRadius, float fHeight)
{
    return pMakeSolid("CreateCylinder_Run",
                      [&](const CVoxelSize& oSize) { return oCreateCylinder(fRadius, fHeight, oSize); });
}

void* CreateDrillHole_Run(float fTipAngle, float fRadius, float fDepth)
{
    return pMakeSolid("CreateDrillHole_Run", [&](const CVoxelSize& oSize)
                      { return oCreateDrillHole(fRadius, fDepth, fTipAngle, oSize); });
}

void* CreateTorus_Run(float fRingRadius, float fTubeRadius)
{
    return pMakeSolid("CreateTorus_Run",
                      [&](const CVoxelSize& oSize) { return oCreateTorus(fRingRadius, fTubeRadius, oSize); });
}
