#pragma once

// The density ramp of a level-set pattern over a grain of 16 x 16 x 16 voxels (voxel-number
// order, rows of 16 along x). Every variant gives the bits of the scalar rule below (no
// contracted multiply-adds), so that a grain costs a few vector operations per row instead of
// a double-precision ramp per voxel.

#include <cstdint>

namespace YSimd
{

// Row (y, z) reads its 16 wall terms from pfWall + nWallStrideY y + nWallStrideZ z and its 16
// source densities from pSource + nSourceStrideY y + nSourceStrideZ z (stride 0 repeats a row).
struct alignas(16) SPatternDensityParams
{
    double dDiagonal;
    double dDensityPerUnit;
    float fIsovalue;
    float fWaveNumber;
    uint32_t nWallStrideY, nWallStrideZ;
    uint32_t nSourceStrideY, nSourceStrideZ;
};

// For each voxel, with v its value, w its wall term and s its source density:
//   f = |v - fIsovalue| / fWaveNumber - w                      (single precision)
//   d = (dDiagonal - double(f)) * dDensityPerUnit + 0.5        (double precision)
//   dst = min(d clamped to 0..65535 and truncated, s)
// where a d that is not a number gives 0.
void PatternGrainDensities(unsigned short* pDst, const float* pfValues, const float* pfWall,
                           const unsigned short* pSource, const SPatternDensityParams* poParams);

} // namespace YSimd
