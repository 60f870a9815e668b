// The UV map's operations that take geometry instances: the map sits a layer below the
// instances and reaches their boxes only through these.

#include "GeometryInstance/GeometryInstance.h"
#include "UVMap/UVMap.h"

namespace Kv
{

void CUVMap::ApplyObjectFit(const std::shared_ptr<CGeometryInstance>& poInstance)
{
    const SFrame oFrame = oBuildFrame();
    if (!poInstance)
        return;
    ApplyFrameBoxFit(oFrame, poInstance->oTransformedBBox(oFrame.matWorldToFrame()));
}

void CUVMap::FitToObject(const std::shared_ptr<CGeometryInstance>& poInstance)
{
    ApplyObjectFit(poInstance);
    m_bFitted = true;
}

TYIntegerRect<int> CUVMap::oProjectedPixelBox(const std::shared_ptr<CGeometryInstance>& poInstance) const
{
    if (!poInstance)
        return {};
    return rcPixelBoxOfFrameBox(poInstance->oTransformedBBox(oEffectiveFrame().matWorldToFrame()));
}

} // namespace Kv
