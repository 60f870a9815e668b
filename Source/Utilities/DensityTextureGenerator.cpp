/*
 * Writes a density instance's field to a zipped volume texture, coloured either by the instance's
 * own colour field or at random. Both functions resolve the handle, convert the path and return
 * the generator's bool unchanged; they keep no state between calls.
 */
#include "Utilities/DensityTextureGenerator.h"

#include "GeometryInstance/DensityInstance.h"
#include "Utilities/Handle.h"
#include "VolumeTexture/ZippedDensityTexture.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace DensityTextureGeneratorBodies
{
namespace
{

bool Generate(const char* szExport, void* hField, uint32_t nMaxTextureSize, uint32_t nPrecision,
              uint32_t nLevel, const char* szPath)
{
    // The false is the fallback result, so an app sees one failure value whether the call or the
    // generator fails.
    return tCallOn<CDensityInstance>(szExport, hField, false,
                                     [&](CDensityInstance& o)
                                     {
                                         // Density and colour come from the same instance, so the
                                         // texture pairs the fields that belong together.
                                         return GenerateZippedDensityTexture(o.poField(), o.m_poColorField,
                                                                             nMaxTextureSize, nPrecision,
                                                                             nLevel, strFromApi(szPath));
                                     });
}

bool GenerateWithRandomColor(const char* szExport, void* hField, uint32_t nMaxTextureSize,
                             uint32_t nPrecision, uint32_t nLevel, const char* szPath)
{
    return tCallOn<CDensityInstance>(szExport, hField, false,
                                     [&](CDensityInstance& o)
                                     {
                                         // Takes no colour field: one carried by the instance is
                                         // not used here.
                                         return GenerateZippedDensityTextureWithRandomColor(
                                             o.poField(), nMaxTextureSize, nPrecision, nLevel,
                                             strFromApi(szPath));
                                     });
}

} // namespace
} // namespace DensityTextureGeneratorBodies

#define KV_FLAT_LIST "Utilities/DensityTextureGeneratorExports.inc"
// The list's entries find their functions in this namespace, so a renamed function needs its entry
// renamed too.
#define KV_FLAT_BODIES DensityTextureGeneratorBodies
#include "Utilities/FlatDefine.inc"
