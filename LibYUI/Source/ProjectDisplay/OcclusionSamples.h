#pragma once

// The sample kernel and rotation noise of the screen-space ambient occlusion: fixed by one
// seeded generator, so every display (and every library) computes the same values.

#include "Math/Vector3.h"

#include <array>
#include <vector>

namespace Kv::OcclusionSamples
{

constexpr int nKernelSize = 32;
constexpr int nNoiseSize = 64;

struct SSamples
{
    // Hemisphere samples around +z, growing from 0.1 towards 1 in length scale.
    std::array<TY3Vector<float>, nKernelSize> avecKernel;
    // nNoiseSize x nNoiseSize unit rotation vectors (x, y, 0) in row order.
    std::vector<TY3Vector<float>> avecNoise;
};

// The kernel, then the noise from the same generator (a 32-bit Mersenne twister seeded with
// 12345; a draw is the output's top 24 bits times 2^-24).
SSamples oCompute();

} // namespace Kv::OcclusionSamples
