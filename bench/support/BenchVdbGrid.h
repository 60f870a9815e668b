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

// Calls fn(x, y, z, density) for every voxel of the box whose density fnWanted accepts, row by
// row through a read accessor.
template <class W, class F>
void ForEachVoxel(const Kv::CDensityField& oField, const TYIntegerBox<int>& o, W fnWanted, F fn)
{
    Kv::CDensityField::CReadAccessor oRead(oField);
    std::vector<unsigned short> aRow(size_t(o.vecMax.x - o.vecMin.x));
    for (int z = o.vecMin.z; z < o.vecMax.z; ++z)
        for (int y = o.vecMin.y; y < o.vecMax.y; ++y)
        {
            oRead.GetRow({o.vecMin.x, y, z}, int(aRow.size()), aRow.data());
            for (size_t i = 0; i < aRow.size(); ++i)
                if (fnWanted(aRow[i]))
                    fn(o.vecMin.x + int(i), y, z, aRow[i]);
        }
}

inline openvdb::FloatGrid::Ptr poFloatGrid(const Kv::CDensityField& oField)
{
    openvdb::initialize();
    auto po = openvdb::FloatGrid::create(0.0f);
    auto oAccessor = po->getAccessor();
    ForEachVoxel(
        oField, oField.oBoundingBox(), [](unsigned short t) { return t != 0; },
        [&](int x, int y, int z, unsigned short t)
        { oAccessor.setValue(openvdb::Coord(x, y, z), float(t) / 65535.0f); });
    po->setTransform(openvdb::math::Transform::createLinearTransform(oField.oVoxelSize().m_fVoxelSize));
    return po;
}

} // namespace BenchBunny
