/*
 * Hands the sampler's finished cloud to a new instance and leaves the sampler without one, so a
 * repeated call returns null.
 */
#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "LatticeInstance/ParametricSampler.h"

namespace Kv
{

std::shared_ptr<CGeometryInstance> CParametricSampler::oProduceResult()
{
    if (!m_poCloud)
        return nullptr;
    ResolveOrientations();
    m_poCloud->m_bBoxValid = false;
    auto poInstance = std::make_shared<COrientedPointCloudInstance>(std::move(m_poCloud));
    m_poCloud.reset();
    m_iSurfaceCount = 0;
    return poInstance;
}

} // namespace Kv
