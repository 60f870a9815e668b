#pragma once

// The density field family's adaptive lattice fill: a unit cell lattice tiled over the
// solid of a field, given one radius and voxelized.

#include "Utilities/FlatInterface.h"

// Scales the unit cell's node positions in place by fScale (unless it is within 1e-6 of 1):
// the lattice itself changes, for every handle that shares it. The fill keeps or clips beams
// by testing the density along the middle fFraction of their length and welds boundary
// corners. A new field; all zero over the density's data window when nothing is filled.
KV_API void* DensityField_LatticeFillAdaptive(void* hField, void* hLattice, float fRadius, float fScale,
                                              float fFraction);
