#include "Utilities/DensityTextureGenerator.h"

#include "GeometryInstance/DensityInstance.h"
#include "Utilities/Handle.h"
#include "VolumeTexture/ZippedDensityTexture.h"

using namespace Kv;
using namespace Kv::FlatInterface;

bool DensityTextureGenerator_Generate(void* hField, uint32_t nMaxTextureSize, uint32_t nPrecision, uint32_t nLevel,
                                      const char* szPath)
{
    return tCallOn<CDensityInstance>("DensityTextureGenerator_Generate", hField, false,
                                     [&](CDensityInstance& o)
                                     {
                                         return GenerateZippedDensityTexture(o.poField(), o.m_poColorField,
                                                                             nMaxTextureSize, nPrecision, nLevel,
                                                                             strFromApi(szPath));
                                     });
}

bool DensityTextureGenerator_GenerateWithRandomColor(void* hField, uint32_t nMaxTextureSize, uint32_t nPrecision,
                                                     uint32_t nLevel, const char* szPath)
{
    return tCallOn<CDensityInstance>("DensityTextureGenerator_GenerateWithRandomColor", hField, false,
                                     [&](CDensityInstance& o)
                                     {
                                         return GenerateZippedDensityTextureWithRandomColor(
                                             o.poField(), nMaxTextureSize, nPrecision, nLevel, strFromApi(szPath));
                                     });
}
