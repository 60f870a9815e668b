/*
 * Turns each density surface export into one call on a CDensitySurface: the handles are resolved
 * to shared objects first, then a lambda makes the call. New builds a surface on a density
 * instance, the three boundary functions narrow it down, and the results leave as an STL file or
 * as a new density handle. The export list included at the end wraps these bodies as C functions
 * and supplies szExport, the name used in messages.
 */
#include "Utilities/DensitySurface.h"

#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryInstance.h"
#include "Patterns/DensitySurface.h"
#include "UVMap/UVMap.h"
#include "Utilities/Handle.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace DensitySurfaceBodies
{
namespace
{

// Adds the boundary object of the handle (as T) to the surface.
template <class T, class FAdd>
void AddBoundary(const char* szExport, void* hSurface, void* hObject, FAdd fnAdd)
{
    // Two handles are resolved in turn: the surface by CallOn, then the boundary object inside the
    // lambda.
    CallOn<CDensitySurface>(szExport, hSurface,
                            [&](CDensitySurface& o)
                            {
                                // If hObject yields no T, fnAdd is skipped and the surface keeps
                                // the boundaries it had.
                                if (const std::shared_ptr<T> po = poObjectOf<T>(szExport, hObject))
                                    fnAdd(o, po);
                            });
}

void* New(const char* szExport, void* hField)
{
    // The cast gives the fallback result the type void*, the same as the lambda returns.
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     std::shared_ptr<CDensityInstance> po = poObjectOf<CDensityInstance>(szExport, hField);
                     // No surface is built without a base field; the app gets a null handle.
                     if (!po)
                         return nullptr;
                     // The move passes this call's share of the instance on to the surface's
                     // constructor.
                     return pNewHandle(std::make_shared<CDensitySurface>(std::move(po)));
                 });
}

void AddSurfaceBoundaryFromDensity(const char* szExport, void* hSurface, void* hField)
{
    AddBoundary<CDensityInstance>(szExport, hSurface, hField,
                                  [](CDensitySurface& o, const std::shared_ptr<CDensityInstance>& po)
                                  { o.AddSurfaceBoundaryFromDensity(po); });
}

void AddSurfaceBoundaryFromGeometry(const char* szExport, void* hSurface, void* hGeometry)
{
    AddBoundary<CGeometryInstance>(szExport, hSurface, hGeometry,
                                   [](CDensitySurface& o, const std::shared_ptr<CGeometryInstance>& po)
                                   { o.AddSurfaceBoundaryFromGeometry(po); });
}

void AddSurfaceBoundaryFromUVMap(const char* szExport, void* hSurface, void* hMap)
{
    AddBoundary<CUVMap>(szExport, hSurface, hMap,
                        [](CDensitySurface& o, const std::shared_ptr<CUVMap>& po)
                        { o.AddSurfaceBoundaryFromUVMap(po); });
}

void ExportToSTL(const char* szExport, void* hSurface, const char* szPath)
{
    CallOn<CDensitySurface>(szExport, hSurface,
                            [&](CDensitySurface& o) { o.ExportToSTL(strFromApi(szPath)); });
}

void* oGenerateDensityField(const char* szExport, void* hSurface)
{
    // The lambda states its return type because its returns, nullptr and a shared_ptr, would not
    // deduce to one type.
    return pCallHandleOn<CDensitySurface>(
        szExport, hSurface,
        [](CDensitySurface& o) -> std::shared_ptr<CDensityInstance>
        {
            // The surface delivers a bare field, while handles of this family stand for instances,
            // so a field must be wrapped before it is handed out.
            std::shared_ptr<CDensityField> poField = o.poGenerateDensityField();
            if (!poField)
                return nullptr;
            return std::make_shared<CDensityInstance>(std::move(poField), nullptr);
        });
}

} // namespace
} // namespace DensitySurfaceBodies

#define KV_FLAT_LIST "Utilities/DensitySurfaceExports.inc"
// Each list entry calls its body by name, passing the export's name and then its arguments in list
// order, so a body's parameters must change together with its entry.
#define KV_FLAT_BODIES DensitySurfaceBodies
#include "Utilities/FlatDefine.inc"
