#pragma once

// A logic's creep rule applied to one padded grain at once: the voxels it reaches from the
// marks of the grain and its padding, as a closure over bit rows or in one breadth-first
// walk, without a call per voxel.

#include "FloodFillGrainPad.h"

namespace Kv::FloodFillSteps
{

// Whether bCreepGrain applies the rule over nNeighbors directions: a rim only on the 6, 18
// and 26 neighbourhoods, never uphill.
bool bCreepHandles(const ILogic::SCreepRule& oRule, unsigned int nNeighbors);

// Marks what the rule reaches in the grain (ptMark, and the pad's copy) over the first
// nNeighbors directions, and the rim the rule gives; abChanged[d] is set when a voxel on
// the grain's face towards d changed. True when any voxel changed.
bool bCreepGrain(const ILogic::SCreepRule& oRule, SPaddedGrain& oPad, unsigned char* ptMark,
                 unsigned int nNeighbors, bool* abChanged);

} // namespace Kv::FloodFillSteps
