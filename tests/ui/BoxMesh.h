#pragma once

// A box as an assembly instance, for tests that show, pick or draw meshes.

#include "GeometryInstance/AssemblyInstance.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"

#include <memory>

namespace UITest
{

// The 12 triangles of a closed box between the two corners, with empty triangle records.
inline std::shared_ptr<Kv::CSolid> poBoxSolid(const TY3Vector<float>& a, const TY3Vector<float>& b)
{
    auto poSolid = std::make_shared<Kv::CSolid>(0, 0);
    for (int k = 0; k < 8; ++k)
        poSolid->aVertices.insert(poSolid->aVertices.end(),
                                  {(k & 1) ? b.x : a.x, (k & 2) ? b.y : a.y, (k & 4) ? b.z : a.z});
    poSolid->aTriangles = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                           2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    poSolid->aTriangleInfos.resize(12);
    poSolid->bWatertight = false;
    return poSolid;
}

// A closed box mesh between the two corners.
inline std::shared_ptr<Kv::CAssemblyInstance> poBox(const TY3Vector<float>& a, const TY3Vector<float>& b)
{
    auto poAssembly = std::make_shared<Kv::CAssembly>();
    poAssembly->AddSolid(poBoxSolid(a, b));
    return std::make_shared<Kv::CAssemblyInstance>(poAssembly);
}

} // namespace UITest
