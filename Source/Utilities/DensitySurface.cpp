#include "Utilities/DensitySurface.h"

#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryInstance.h"
#include "Patterns/DensitySurface.h"
#include "UVMap/UVMap.h"
#include "Utilities/Handle.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace
{

// Adds the boundary object of the handle (as T) to the surface.
template <class T, class FAdd>
void AddBoundary(const char* szExport, void* hSurface, void* hObject, FAdd fnAdd)
{
    CallOn<CDensitySurface>(szExport, hSurface,
                            [&](CDensitySurface& o)
                            {
                                if (const std::shared_ptr<T> po = poObjectOf<T>(szExport, hObject))
                                    fnAdd(o, po);
                            });
}

} // namespace

void* DensitySurface_DensitySurface(void* hField)
{
    return tCall("DensitySurface_DensitySurface", static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     std::shared_ptr<CDensityInstance> po =
                         poObjectOf<CDensityInstance>("DensitySurface_DensitySurface", hField);
                     if (!po)
                         return nullptr;
                     return pNewHandle(std::make_shared<CDensitySurface>(std::move(po)));
                 });
}

void DensitySurface_AddSurfaceBoundaryFromDensity(void* hSurface, void* hField)
{
    AddBoundary<CDensityInstance>("DensitySurface_AddSurfaceBoundaryFromDensity", hSurface, hField,
                                  [](CDensitySurface& o, const std::shared_ptr<CDensityInstance>& po)
                                  { o.AddSurfaceBoundaryFromDensity(po); });
}

void DensitySurface_AddSurfaceBoundaryFromGeometry(void* hSurface, void* hGeometry)
{
    AddBoundary<CGeometryInstance>("DensitySurface_AddSurfaceBoundaryFromGeometry", hSurface, hGeometry,
                                   [](CDensitySurface& o, const std::shared_ptr<CGeometryInstance>& po)
                                   { o.AddSurfaceBoundaryFromGeometry(po); });
}

void DensitySurface_AddSurfaceBoundaryFromUVMap(void* hSurface, void* hMap)
{
    AddBoundary<CUVMap>("DensitySurface_AddSurfaceBoundaryFromUVMap", hSurface, hMap,
                        [](CDensitySurface& o, const std::shared_ptr<CUVMap>& po)
                        { o.AddSurfaceBoundaryFromUVMap(po); });
}

void DensitySurface_ExportToSTL(void* hSurface, const char* szPath)
{
    CallOn<CDensitySurface>("DensitySurface_ExportToSTL", hSurface,
                            [&](CDensitySurface& o) { o.ExportToSTL(strFromApi(szPath)); });
}

void* DensitySurface_oGenerateDensityField(void* hSurface)
{
    return pCallHandleOn<CDensitySurface>(
        "DensitySurface_oGenerateDensityField", hSurface,
        [](CDensitySurface& o) -> std::shared_ptr<CDensityInstance>
        {
            std::shared_ptr<CDensityField> poField = o.poGenerateDensityField();
            if (!poField)
                return nullptr;
            return std::make_shared<CDensityInstance>(std::move(poField), nullptr);
        });
}
