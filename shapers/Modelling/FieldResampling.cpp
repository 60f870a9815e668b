/*
 * Returns the caller's own field when the voxel sizes already match, so the result can be the
 * input itself and must not be changed in place.
 */
#include "Modelling/FieldResampling.h"

#include "DensityField/DensityField.h"
#include "Resampling/VoxelIntResampler.h"

namespace Kv
{

std::shared_ptr<CDensityField> poFieldAtVoxelSize(const std::shared_ptr<CDensityField>& poField,
                                                  const CVoxelSize& oVoxelSize, IYActionProgress* poProgress)
{
    if (poField->oVoxelSize() == oVoxelSize)
        return poField;
    TVoxelIntResampler<CDensityField> oResampler;
    return oResampler.poResample(poField, oVoxelSize, poProgress);
}

} // namespace Kv
