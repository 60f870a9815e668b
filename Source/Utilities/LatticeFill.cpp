/*
 * Fills the solid of a density field with copies of a unit cell lattice and returns the voxelized
 * beams as a new density field. The call resolves both handles, scales the cell's nodes, lets the
 * cell fill the field, gives the filled lattice one radius and voxelizes it with the project's
 * recipe. The scaling stays in the app's cell after the call, so the order and number of calls
 * matter.
 */
#include "Utilities/LatticeFill.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/InstanceConversion.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Project/Project.h"
#include "Undo/NullProgress.h"
#include "Utilities/Handle.h"

#include <cmath>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace LatticeFillBodies
{
namespace
{

void* LatticeFillAdaptive(const char* szExport, void* hField, void* hLattice, float fRadius, float fScale,
                          float fFraction)
{
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     const std::shared_ptr<CDensityInstance> poDensity =
                         poObjectOf<CDensityInstance>(szExport, hField);
                     // The lattice handle is looked up only once the field handle has resolved.
                     const std::shared_ptr<CLatticeInstance> poCell =
                         poDensity ? poObjectOf<CLatticeInstance>(szExport, hLattice) : nullptr;
                     if (!poDensity || !poCell || !poCell->poLattice())
                         return nullptr;
                     CLattice& oCell = *poCell->poLattice();
                     // In place, without copy-on-write: apps scale their unit cell through this
                     // call and read the scaled cell back.
                     if (!(std::fabs(1.0f - fScale) < 1e-6f))
                     {
                         // Positions scale about the origin: a node at (2, 0, 4) with fScale 0.5
                         // moves to (1, 0, 2). A second call with 0.5 starts from there and moves
                         // it to (0.5, 0, 1).
                         for (CLattice::SNode& oNode : oCell.m_aNodes)
                             oNode.vecPosition = oNode.vecPosition * fScale;
                         oCell.InvalidateCaches();
                     }
                     const std::shared_ptr<CDensityField> poDensityField = poDensity->poField();
                     std::shared_ptr<CDensityField> poResult;
                     if (std::shared_ptr<CLattice> poFilled =
                             oCell.poFillField(poDensityField, fFraction, true))
                     {
                         // Set after the scaling, so fRadius reaches the beams as given whatever
                         // fScale is.
                         poFilled->SetRadius(fRadius);
                         poResult = oVoxelizeGeometry(std::make_shared<CLatticeInstance>(std::move(poFilled)),
                                                      &CProject::oGlobal().oRecipe(), poYNullProgress(),
                                                      nullptr, 0.0f);
                     }
                     // A fill without a lattice and an empty voxel result both end in a new field
                     // with the source's data window and voxel size, so the app still gets a
                     // handle.
                     if (!poResult || poResult->bIsEmpty())
                         poResult = std::make_shared<CDensityField>(poDensityField->oDataWindow(),
                                                                    poDensityField->oVoxelSize());
                     return pNewHandle(std::make_shared<CDensityInstance>(std::move(poResult), nullptr));
                 });
}

} // namespace
} // namespace LatticeFillBodies

#define KV_FLAT_LIST "Utilities/LatticeFillExports.inc"
#define KV_FLAT_BODIES LatticeFillBodies
#include "Utilities/FlatDefine.inc"
