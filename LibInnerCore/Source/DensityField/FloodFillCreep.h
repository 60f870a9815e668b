#pragma once

// A logic's creep rule applied to one padded grain at once: the voxels it reaches from the
// marks of the grain and its padding, in one breadth-first walk without a call per voxel.

#include "FloodFillGrainPad.h"

namespace Kv::FloodFillSteps
{

// Marks what the rule reaches in the grain (ptMark, and the pad's copy) over the first
// nNeighbors directions; abChanged[d] is set when a voxel on the grain's face towards d
// changed. True when any voxel changed.
bool bCreepGrain(const ILogic::SCreepRule& oRule, SPaddedGrain& oPad, unsigned char* ptMark,
                 unsigned int nNeighbors, bool* abChanged);

} // namespace Kv::FloodFillSteps
