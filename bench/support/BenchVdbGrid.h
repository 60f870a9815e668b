#pragma once

// A density field as an OpenVDB float grid of the same voxels (densities / 65535, the voxels
// that hold material active, index (i, j, k) at voxel (i, j, k)), for comparing OpenVDB's
// tools with the engine's on the same data. Include OpenVDB before Qt: Qt's foreach macro
// would rewrite OpenVDB's members of that name.

#include <openvdb/openvdb.h>

#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"

#include <vector>

namespace BenchBunny
{

inline openvdb::FloatGrid::Ptr poFloatGrid(const Kv::CDensityField& oField)
{
    openvdb::initialize();
    auto po = openvdb::FloatGrid::create(0.0f);
    auto oAccessor = po->getAccessor();
    const TYIntegerBox<int> o = oField.oBoundingBox();
    Kv::CDensityField::CReadAccessor oRead(oField);
    std::vector<unsigned short> aRow(size_t(o.vecMax.x - o.vecMin.x));
    for (int z = o.vecMin.z; z < o.vecMax.z; ++z)
        for (int y = o.vecMin.y; y < o.vecMax.y; ++y)
        {
            oRead.GetRow({o.vecMin.x, y, z}, int(aRow.size()), aRow.data());
            for (size_t i = 0; i < aRow.size(); ++i)
                if (aRow[i])
                    oAccessor.setValue(openvdb::Coord(o.vecMin.x + int(i), y, z), float(aRow[i]) / 65535.0f);
        }
    po->setTransform(openvdb::math::Transform::createLinearTransform(oField.oVoxelSize().m_fVoxelSize));
    return po;
}

} // namespace BenchBunny
