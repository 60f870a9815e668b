/*
 * Collects the solids of the assembly instances in the list, moves a view of each one's mesh into
 * world space and hands the views to the binary STL writer as one file.
 */
#include "GeometryInstance/InstanceFileWriters.h"

#include "GeometryInstance/AssemblyInstance.h"
#include "Mesh/Assembly.h"
#include "Mesh/MeshFileWriters.h"
#include "Mesh/Solid.h"

namespace Kv
{

bool bWriteInstancesToBinarySTL(const std::vector<std::shared_ptr<CGeometryInstance>>& apoInstances,
                                const QString& strFileName, IYActionProgress* poProgress)
{
    std::vector<CMeshView> aoViews;
    for (const std::shared_ptr<CGeometryInstance>& poInstance : apoInstances)
    {
        auto* poAssemblyInstance = dynamic_cast<const CAssemblyInstance*>(poInstance.get());
        // Null entries fail the cast too, so they are passed over in silence along with other
        // kinds of instance. A list without assemblies still reaches the writer, with no views.
        if (!poAssemblyInstance || !poAssemblyInstance->poAssembly())
            continue;
        const TY44Matrix<float> mat = poAssemblyInstance->matObjectToWorld();
        for (const std::shared_ptr<CSolid>& poSolid : poAssemblyInstance->poAssembly()->apoSolids())
            aoViews.push_back(poSolid->oView().oPlaced(mat));
    }
    return bWriteMeshViewsToBinarySTL(aoViews, strFileName, poProgress);
}

} // namespace Kv
