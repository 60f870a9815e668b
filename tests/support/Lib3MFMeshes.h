#pragma once

// What lib3mf itself reads from a 3MF file: the unit, the build items' transforms and their
// meshes (all items' vertices and triangles in one list, indices shifted accordingly).

#include <array>
#include <cstdint>
#include <vector>

#include <QString>

namespace TestSupport
{

struct SLib3MFMeshes
{
    unsigned int nUnit = 99;
    // Each item's transform: three rows of four numbers.
    std::vector<std::array<std::array<float, 4>, 3>> aTransforms;
    std::vector<std::array<float, 3>> aVertices;
    std::vector<std::array<uint32_t, 3>> aTriangles;
};

// False when lib3mf cannot read the file or an item is no mesh.
bool bReadWithLib3MF(const QString& strPath, SLib3MFMeshes& o);

} // namespace TestSupport
