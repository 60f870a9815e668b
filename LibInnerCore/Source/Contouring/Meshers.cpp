/*
 * Turns a density field, or a level-set grid already made from one, into a mesh by the path the
 * settings call for. The engine's own contouring reads the field directly, but only without
 * decimation; in the other cases the field becomes a VDB grid first and goes through the level-set
 * function. A false result means failure or abort.
 */
#include "Contouring/Meshers.h"

#include "Contouring/IsoContour.h"
#include "DensityField/DensityField.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <utility>

namespace Kv
{

bool bMeshLevelSet(const KvVDB::TVDBGridPtr& poGrid, const CVoxelSize& oVoxelSize, const SMeshing& oMeshing,
                   IYActionProgress* poProgress, CFieldMesh& oMesh)
{
    // Decimation takes precedence over the choice of mesher, and neither the adaptivity nor
    // bKeepQuads has any effect on it.
    if (oMeshing.bDecimate)
    {
        // Filled apart from oMesh, so a failed or aborted decimation leaves the caller's mesh as
        // it was.
        CFieldMesh oDecimated;
        if (!KvVDB::bVDBToQEMDecimatedMesh(poGrid, oVoxelSize, oMeshing.fMaxError, oMeshing.fKeepRatio,
                                           poProgress, oDecimated.aVertices(), oDecimated.aTriangles()))
            return false;
        oMesh = std::move(oDecimated);
        return true;
    }
    // A stored adaptivity counts for VDBAdaptive alone; other meshers reaching this point get a
    // uniform mesh.
    const double dAdaptivity = oMeshing.eMesher == EMesher::VDBAdaptive ? oMeshing.dAdaptivity : 0.0;
    oMesh = KvVDB::oMeshGrid(poGrid, dAdaptivity, oMeshing.bKeepQuads);
    return true;
}

bool bMeshField(const std::shared_ptr<CDensityField>& poField, const SMeshing& oMeshing,
                IYActionProgress* poProgress, CFieldMesh& oMesh)
{
    if (!poField)
    {
        YSetError(YTr("No density field to mesh"));
        return false;
    }
    if (oMeshing.eMesher == EMesher::Engine && !oMeshing.bDecimate)
    {
        oMesh = oExtractIsoContour(poField, poProgress);
        // oMesh is already replaced when an abort makes this false, so the return value decides
        // whether it may be used.
        return !(poProgress && poProgress->bAbortAction());
    }
    const KvVDB::TVDBGridPtr poGrid = KvVDB::oDensityToVDB(poField);
    if (poProgress && poProgress->bAbortAction())
        return false;
    return bMeshLevelSet(poGrid, poField->oVoxelSize(), oMeshing, poProgress, oMesh);
}

} // namespace Kv
