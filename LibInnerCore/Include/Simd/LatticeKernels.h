#pragma once

// Span kernels of the lattice voxelizer. A row of floats, indexed by the absolute voxel x
// (p[x] is voxel x, centre x + 0.5), holds per voxel the smallest signed distance found so
// far (negative inside) or the marker 1e6. Each call lowers the voxels that one beam or one
// sphere reaches to their distance from its surface, keeping only distances inside the band
// -K..K and storing -K for voxels deeper inside.
//
// The span is xs = trunc(x_lo - margin_lo) up to xe = trunc(x_hi + margin_hi) (truncation
// toward zero); nothing happens when xe <= xs. A variant processes whole steps of 8, 16 or 32
// voxels from xs until at least xe - xs are done, so the row must have room for one step
// minus one voxel past xe; steps whose values are all at most -K are left as they are.
// Every variant gives the bits of the scalar formulas (no contracted multiply-adds). The row
// conversion into densities ends each row.

#include <cstdint>

namespace YSimd
{

// Eight 16-byte vectors. The lattice voxelizer passes margin_hi = offset + sqrt(3) + 1e-6 and
// margin_lo = margin_hi + 0.5, K = sqrt(3).
struct alignas(16) SBeamSpanParams
{
    float fXLo, fXHi;
    // Flags, non-zero for set: the beam has length (squared length above 1e-6), its radius
    // changes along it, its start end is flat, its end end is flat.
    int16_t nProjection, nCone, nFlatStart, nFlatEnd;
    float fMarginLo, fMarginHi, afUnused2[2];
    // Radii at the start and end node, x of the start and end node.
    float fR0, fR1, fN0x, fN1x;
    // The axis d = end node - start node, and dx / |d|^2.
    float fDx, fDy, fDz, fDxOverLengthSqr;
    // Row y and z minus the start node's, its squared length, the same for the end node.
    float fDy0, fDz0, fDyz0Sqr, fDyz1Sqr;
    // w0 = -(dy dy0 + dz dz0), w1 = dy dy1 + dz dz1, t0 = (dy dy0 + dz dz0) / |d|^2 and the
    // slope k = (r1 - r0) / |d|^2.
    float fW0, fW1, fT0, fSlope;
    float afBand[4];
    float afNegBand[4];
};
static_assert(sizeof(SBeamSpanParams) == 128);

struct alignas(16) SSphereSpanParams
{
    // Centre x - r and centre x + r.
    float fXLo, fXHi, afUnused1[2];
    // dyz2: squared distance from the centre to the row's line (over y and z).
    float fMarginLo, fMarginHi, fUnused2, fDyzSqr;
    float fRadius, fUnused3, fCx, fUnused4;
    float afUnused[12];
    float afBand[4];
    float afNegBand[4];
};
static_assert(sizeof(SSphereSpanParams) == 128);

// Bytes of the beam kernel's work area (16-byte aligned): seventeen 16-byte vectors.
constexpr unsigned nBeamSpanWorkBytes = 17 * 16;

// A beam: t the axis parameter (0 at the start node), moved to the foot of the cone's side when
// the radius changes; flat ends cut by the planes through the nodes perpendicular to d,
// measured along d itself (so behind a flat end the value grows by |d| per voxel); rounded
// ends closed by the node spheres.
void BeamDistanceSpan(float* pfRow, const SBeamSpanParams* poParams, void* pWork);
// A sphere: d^2 <= (r - K)^2 stores -K (formed from r - K also when r < K), else within r + K
// the smaller of the stored value and sqrt(d^2) - r.
void SphereDistanceSpan(float* pfRow, const SSphereSpanParams* poParams);

// Offset (bias, voxels) times the slope, and the slope U = 0.5 / sqrt(3).
struct SDistanceToDensityParams
{
    float fOffsetSlope;
    float fSlope;
};

// Densities of signed distances: for each voxel with src < 1e6, 32767.5 - 65535 (src U -
// offset U), at most 65535, rounded to nearest (ties to even), negative giving 0; 0 for the
// others. count is rounded up to the variant's step of 8, 16 or 32 voxels, at least one step,
// so both rows need room for that.
void DistanceToDensityRow(unsigned short* pDst, const float* pfSrc, const SDistanceToDensityParams* poParams,
                          uint32_t nCount);

} // namespace YSimd
