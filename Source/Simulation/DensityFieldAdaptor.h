#pragma once

// Turns a density instance of the project into a density-field reference of the simulation: the
// field's box in world units and an inside test per voxel that the simulation's voxelization
// calls, possibly from several threads at once.

#include "Math/IntegerBox.h"
#include "quenta/io/geometry_reference.h"

#include <memory>
#include <string>

namespace Kv
{
class CDensityInstance;

class CDensityField;

// The reference of the voxels in the box (integer voxel coordinates) of the field at voxel size s:
// origin box minimum * s, lengths counts * s, and an inside test relative to the box minimum that
// keeps the field alive.
quenta::io::Denfield oMakeDenfield(std::shared_ptr<const CDensityField> poField, const TYIntegerBox<int>& oBox,
                                   double dVoxelSize, const std::string& strId);

class DensityFieldAdaptor
{
public:
    explicit DensityFieldAdaptor(std::shared_ptr<CDensityInstance> poInstance);
    DensityFieldAdaptor(const DensityFieldAdaptor&) = default;

    // The reference of the field the instance holds now, under the id. The inside test keeps
    // that field alive and reads it with bounds checks, so replacing the instance's field later
    // changes neither the box nor the test; a voxel is inside when its density is above 32767.
    quenta::io::Denfield create_quenta_denfield(const std::string& strId) const;

    const std::shared_ptr<CDensityInstance>& poInstance() const { return m_poInstance; }

private:
    std::shared_ptr<CDensityInstance> m_poInstance;
};
} // namespace Kv
