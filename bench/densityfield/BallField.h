#pragma once

// The ball of the voxel access benchmarks as the engine's field, written row by row through
// a write accessor and simplified as readers meet it (uniform grains collapsed).

#include "BallShape.h"
#include "DensityField/FieldAccessors.h"

#include <memory>
#include <vector>

namespace BallShape
{

inline std::unique_ptr<Kv::CDensityField> poBallField(int n)
{
    auto poField =
        std::make_unique<Kv::CDensityField>(TYIntegerBox<int>({0, 0, 0}, {n, n, n}), Kv::CVoxelSize(1.0f));
    Kv::CDensityField::CWriteAccessor oWrite(*poField);
    std::vector<unsigned short> at(static_cast<size_t>(n));
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
        {
            for (int x = 0; x < n; ++x)
                at[size_t(x)] = tBall(x, y, z, n, n * 0.4);
            oWrite.bSetRow({0, y, z}, n, at.data());
        }
    oWrite.Release();
    poField->Simplify(nullptr, false);
    return poField;
}

} // namespace BallShape
