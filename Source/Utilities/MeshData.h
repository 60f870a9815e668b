#pragma once

// The flat interface's raw mesh data: a buffer an app fills vertex by vertex and triangle by
// triangle before Assembly_Assembly3 builds an assembly from it. The buffer holds either
// separate triangles with three vertices each (nAddTriangle2) or triangles indexing a shared
// vertex list (nAddVertex, nAddTriangle), never both; an add of the other kind is refused
// with 0xFFFFFFFF and no message. Indices are not checked here (the assembly builder does).

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

KV_API void* MeshData_MeshData(uint32_t nVertexCapacity, uint32_t nTriangleCapacity);
KV_API uint32_t MeshData_nAddVertex(void* hMeshData, TY3Vector<float> vecPosition);
KV_API uint32_t MeshData_nAddTriangle(void* hMeshData, int i0, int i1, int i2);
KV_API uint32_t MeshData_nAddTriangle2(void* hMeshData, TY3Vector<float> p0, TY3Vector<float> p1,
                                       TY3Vector<float> p2);
