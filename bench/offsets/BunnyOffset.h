#pragma once

// The offset both offset benchmark files time (OffsetsBench.cpp defines it; VdbOffsets.cpp
// reaches it through this header, which keeps the engine's headers away from OpenVDB's).

#include <functional>

namespace BunnyOffset
{

// A call that offsets the bunny of nSide voxels along its longest side by nVoxels voxels, on
// the whole pool or on one worker (bSingle); the call returns false when the offset fails.
std::function<bool()> fnOffset(int nSide, int nVoxels, bool bSingle);

} // namespace BunnyOffset
