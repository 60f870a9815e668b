#include "Simulation/DensityFieldAdaptor.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"

#include <stdexcept>

namespace Kv
{
DensityFieldAdaptor::DensityFieldAdaptor(std::shared_ptr<CDensityInstance> poInstance)
    : m_poInstance(std::move(poInstance))
{
}

quenta::io::Denfield DensityFieldAdaptor::create_quenta_denfield(const std::string& strId) const
{
    if (!m_poInstance || !m_poInstance->poField())
        throw std::runtime_error("Cannot use a density instance without a field as simulation geometry.");
    // The field is captured once: the box and the inside test describe the same voxels even
    // when the instance gets another field while the simulation still runs.
    std::shared_ptr<const CDensityField> poField = m_poInstance->poField();
    return oMakeDenfield(poField, poField->oBoundingBox(), double(poField->oVoxelSize().m_fVoxelSize), strId);
}

quenta::io::Denfield oMakeDenfield(std::shared_ptr<const CDensityField> poField, const TYIntegerBox<int>& oBox,
                                   double s, const std::string& strId)
{
    const TY3IntVector<int> vecMin = oBox.vecMin;
    const TY3IntVector<int> vecCount = oBox.bIsEmpty() ? TY3IntVector<int>(0, 0, 0) : oBox.vecSize();
    quenta::io::Denfield oField;
    oField.origin = {vecMin.x * s, vecMin.y * s, vecMin.z * s};
    oField.lengths = {vecCount.x * s, vecCount.y * s, vecCount.z * s};
    oField.num_voxels = {std::uint64_t(vecCount.x), std::uint64_t(vecCount.y), std::uint64_t(vecCount.z)};
    oField.is_inside = [poField = std::move(poField), vecMin](std::array<int, 3> a)
    {
        // tGetValue locks the brick it reads and answers the border value outside the window.
        const TY3IntVector<int> vecPos(vecMin.x + a[0], vecMin.y + a[1], vecMin.z + a[2]);
        return poField->tGetValue(vecPos) > 32767;
    };
    oField.id = strId;
    return oField;
}
} // namespace Kv
