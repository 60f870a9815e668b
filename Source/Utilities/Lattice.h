#pragma once

// The flat interface's beam lattices (Lattice handles are geometry handles): built node by
// node, beam by beam or with a drawing pen, edited, queried and read node by node.
//
// Copy-on-write: every export that changes the lattice first gives the handle's instance a
// lattice of its own (other instances that shared it keep theirs); the single-node setters do
// so only once the index is known to be in range. Index errors report
// "<name part><index>) out of range" and answer the fallback (nothing written, (0,0,0), 0,
// 0xFFFFFFFF for IDs and node indices, true for the rounded flags).

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

KV_API void* Lattice_Lattice();
// By the suffix ("dxf", "ltcx" or a point file); a file that does not read gives an empty
// lattice, with the reader's reason.
KV_API void* Lattice_Lattice2(const char* szPath);
// A deep copy in a new instance, without the placement.
KV_API void* Lattice_Lattice3(void* hLattice);
KV_API void* Lattice_oAsGeometry(void* hLattice);

KV_API void Lattice_AddNode(void* hLattice, TY3Vector<float> vecPosition, float fRadius);
KV_API void Lattice_AddBeam(void* hLattice, TY3Vector<float> vecStart, float fStartRadius,
                            TY3Vector<float> vecEnd, float fEndRadius, bool bStartRounded, bool bEndRounded);
// Room for 2 x count nodes and count beams.
KV_API void Lattice_Reserve(void* hLattice, uint32_t nCount);
KV_API void Lattice_ReserveNodes(void* hLattice, uint32_t nCount);
// The pen: a position and a unit direction; SetPenDirection normalises.
KV_API void Lattice_SetPenDirection(void* hLattice, TY3Vector<float> vecDirection);
KV_API void Lattice_RotatePen(void* hLattice, TY3Vector<float> vecAxis, float fDegrees);
KV_API void Lattice_MovePen(void* hLattice, float fDistance);
// A beam from the pen to the point the distance ahead, where the pen then stands.
KV_API void Lattice_Draw(void* hLattice, float fDistance, float fRadius);
KV_API void Lattice_SetRadius(void* hLattice, float fRadius);
KV_API void Lattice_Weld(void* hLattice, float fDistance);
KV_API void Lattice_Prune(void* hLattice);

KV_API void Lattice_SetNodePosition(void* hLattice, uint32_t nNode, TY3Vector<float> vecPosition);
KV_API void Lattice_SetNodeRadius(void* hLattice, uint32_t nNode, float fRadius);
KV_API void Lattice_SetBeamStartRadius(void* hLattice, uint32_t nBeam, float fRadius);
KV_API void Lattice_SetBeamEndRadius(void* hLattice, uint32_t nBeam, float fRadius);
KV_API void Lattice_SetNodeNormal(void* hLattice, uint32_t nNode, TY3Vector<float> vecNormal);
KV_API void Lattice_SetNodeExtra(void* hLattice, uint32_t nNode, TY3Vector<float> vecExtra);
KV_API void Lattice_SetNodeFlags(void* hLattice, uint32_t nNode, uint32_t nFlags);
KV_API void Lattice_SetNodeID(void* hLattice, uint32_t nNode, uint32_t nID);

KV_API uint32_t Lattice_nNodes(void* hLattice);
KV_API uint32_t Lattice_nBeams(void* hLattice);
KV_API TY3Vector<float> Lattice_vecNodePosition(void* hLattice, uint32_t nNode);
KV_API TY3Vector<float> Lattice_vecNodeNormal(void* hLattice, uint32_t nNode);
KV_API TY3Vector<float> Lattice_vecNodeExtra(void* hLattice, uint32_t nNode);
KV_API float Lattice_fNodeRadius(void* hLattice, uint32_t nNode);
KV_API uint32_t Lattice_nNodeFlags(void* hLattice, uint32_t nNode);
KV_API uint32_t Lattice_nNodeID(void* hLattice, uint32_t nNode);
KV_API uint32_t Lattice_nBeamStartNodeIndex(void* hLattice, uint32_t nBeam);
KV_API uint32_t Lattice_nBeamEndNodeIndex(void* hLattice, uint32_t nBeam);
KV_API float Lattice_fBeamStartRadius(void* hLattice, uint32_t nBeam);
KV_API float Lattice_fBeamEndRadius(void* hLattice, uint32_t nBeam);
KV_API bool Lattice_bBeamStartRounded(void* hLattice, uint32_t nBeam);
KV_API bool Lattice_bBeamEndRounded(void* hLattice, uint32_t nBeam);

// Queries (each builds the lattice's search structures on first use); an empty lattice
// answers no node, 0, (0,0,0) and the largest float.
KV_API uint32_t Lattice_nNearestNode(void* hLattice, TY3Vector<float> vecPosition);
KV_API float Lattice_fInterpolatedRadius(void* hLattice, TY3Vector<float> vecPosition, float fInfluence);
KV_API TY3Vector<float> Lattice_vecInterpolatedNormal(void* hLattice, TY3Vector<float> vecPosition,
                                                      float fInfluence);
KV_API TY3Vector<float> Lattice_vecInterpolatedExtra(void* hLattice, TY3Vector<float> vecPosition,
                                                     float fInfluence);
KV_API float Lattice_fVoronoiDistance(void* hLattice, TY3Vector<float> vecPosition, float fRadius);
