#pragma once

// The flat interface's meshes: assemblies of triangle-mesh solids (Assembly handles are
// geometry handles), single solids of an assembly, and snapshots of one triangle's record.
//
// A Solid handle keeps a share of the assembly instance it came from and names its solid by
// index; every Solid export checks that index against the instance's current solid count,
// so a solid that went away meanwhile is reported, never read. Writes through a Solid
// handle first give the instance an assembly of its own (copy-on-write): other instances
// that shared the assembly keep the old solids.
//
// Index errors report "<name part><index><closing part>" and answer the fallback: (0,0,0),
// 0, an empty text or no handle; vertex colours answer -1 without colours.

#include "Math/AxisAlignedBox.h"
#include "Math/IntVector3.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

// Policies: open mesh strict 0, reject 1, close 2, closefuzzy 3, fuzzy 4, keep 5; non-manifold
// reject 0, fuzzy 1, keep 2; cavities fill 0, normals 1, heuristic 2. A number outside these
// is refused. Null when no assembly results (the reason is reported).
KV_API void* Assembly_Assembly(const char* szPath, int iOpenMeshPolicy, int iNonManifoldPolicy,
                               int iCavityPolicy);
// A deep copy of the assembly in a new instance, without the placement.
KV_API void* Assembly_Assembly2(void* hAssembly);
// An assembly from mesh data (shared, not copied; welded in place when it holds separate
// triangles). Mesh data whose triangles name a vertex it lacks, or with a position that is
// not finite, is refused with the reason.
KV_API void* Assembly_Assembly3(void* hMeshData, int iOpenMeshPolicy, int iNonManifoldPolicy);
KV_API uint32_t Assembly_nNumberOfSolids(void* hAssembly);
KV_API TYAxisAlignedBox<float> Assembly_oBBox(void* hAssembly);
KV_API void* Assembly_oGetSolid(void* hAssembly, uint32_t nSolid);
// A geometry handle sharing the instance (one body for assemblies, lattices and clouds).
KV_API void* Assembly_oAsGeometry(void* hAssembly);

KV_API uint32_t Solid_nNumberOfVertices(void* hSolid);
KV_API uint32_t Solid_nNumberOfTriangles(void* hSolid);
KV_API TY3Vector<float> Solid_vecGetVertex(void* hSolid, uint32_t nVertex);
KV_API TY3IntVector<int> Solid_vecGetTriangle(void* hSolid, uint32_t nTriangle);
KV_API void* Solid_oGetTriangle(void* hSolid, uint32_t nTriangle);
// (0,0,0) with the index message also for a vertex whose normal was never calculated.
KV_API TY3Vector<float> Solid_vecGetVertexNormal(void* hSolid, uint32_t nVertex);
KV_API bool Solid_bHasVertexColors(void* hSolid);
KV_API TY3Vector<float> Solid_vecGetVertexColor(void* hSolid, uint32_t nVertex);
KV_API float Solid_fGetVertexAlpha(void* hSolid, uint32_t nVertex);
KV_API bool Solid_bHasTriangleColors(void* hSolid);
KV_API char* Solid_strGetTriangleColor(void* hSolid, uint32_t nTriangle);
// The colour names in table order, joined with ", ".
KV_API char* Solid_strGetUsedTriangleColors(void* hSolid);
KV_API bool Solid_bGetVoxelizationError(void* hSolid);
KV_API void Solid_SetVertex(void* hSolid, uint32_t nVertex, TY3Vector<float> vecPosition);
// A solid without colours gets them first: every vertex (0, 0, 0) with alpha 0.
KV_API void Solid_SetVertexColor(void* hSolid, uint32_t nVertex, TY3Vector<float> vecColor, float fAlpha);
KV_API void Solid_CalculateNormals(void* hSolid);
KV_API void Solid_CalculateVertexNormals(void* hSolid);

// The triangle's normal and area as they were when the handle was made.
KV_API TY3Vector<float> TriangleInfo_vecNormal(void* hTriangle);
KV_API float TriangleInfo_fArea(void* hTriangle);
