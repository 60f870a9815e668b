#pragma once

// The ball of the voxel access benchmarks as OpenVDB trees of the same voxels: 16-bit values
// as the engine stores them, or floats (density / 65535), pruned as its readers meet them.
// Include before any Qt header: Qt's foreach macro would rewrite OpenVDB's members.

#include "BallShape.h"

#include <openvdb/openvdb.h>
#include <openvdb/tools/Prune.h>

namespace BallShape
{

using TVdbU16Grid = openvdb::Grid<openvdb::tree::Tree4<uint16_t, 5, 4, 3>::Type>;

// fnValue turns a density into the tree's value.
template <class TVdbGrid, class FValue> typename TVdbGrid::Ptr poVdbBall(int n, FValue&& fnValue)
{
    openvdb::initialize();
    typename TVdbGrid::Ptr poGrid = TVdbGrid::create(0);
    {
        auto oAccessor = poGrid->getAccessor();
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    if (const unsigned short t = tBall(x, y, z, n, n * 0.4))
                        oAccessor.setValue(openvdb::Coord(x, y, z), fnValue(t));
    }
    openvdb::tools::prune(poGrid->tree());
    return poGrid;
}

inline TVdbU16Grid::Ptr poVdbU16Ball(int n)
{
    return poVdbBall<TVdbU16Grid>(n, [](unsigned short t) { return uint16_t(t); });
}

inline openvdb::FloatGrid::Ptr poVdbFloatBall(int n)
{
    return poVdbBall<openvdb::FloatGrid>(n, [](unsigned short t) { return float(t) / 65535.0f; });
}

} // namespace BallShape
