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

#define KV_FLAT_LIST "Utilities/LatticeExports.inc"
#include "Utilities/FlatDeclare.inc"
