// The triangle normal kernels, compiled once per level (Kernels/NormalKernels.h): a step is
// one register of doubles, a triangle per lane, each lane's arithmetic that of the scalar
// formula. The square roots and quotients are what a triangle costs; side by side they share
// the divider's time.
#include "Simd/LevelVector.h"

#include "Simd/Kernels/NormalKernels.h"
#include "Simd/NormalKernels.h"

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

using VD = TV<double, nMaxBytes>;
constexpr uint32_t nLanes = uint32_t(nMaxBytes / sizeof(double));

// The correctly rounded square root of every lane (these levels never narrow their registers).
static_assert(nMaxBytes == nIsaBytes && nMaxBytes <= 32);
inline VD vSqrt(VD v)
{
#if defined(__AVX__)
    return reinterpret_cast<VD>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(v)));
#else
    return reinterpret_cast<VD>(_mm_sqrt_pd(reinterpret_cast<__m128d>(v)));
#endif
}

// The normal of one triangle, as the scalar formula gives it.
inline void OneNormal(float* pfNormal, const float* pa, const float* pb, const float* pc)
{
    const double ax = pa[0], ay = pa[1], az = pa[2];
    const double ux = double(pb[0]) - ax, uy = double(pb[1]) - ay, uz = double(pb[2]) - az;
    const double vx = double(pc[0]) - ax, vy = double(pc[1]) - ay, vz = double(pc[2]) - az;
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double dLength = __builtin_sqrt(nx * nx + ny * ny + nz * nz);
    if (dLength != 0.0 && dLength != 1.0)
    {
        nx /= dLength;
        ny /= dLength;
        nz /= dLength;
    }
    pfNormal[0] = float(nx);
    pfNormal[1] = float(ny);
    pfNormal[2] = float(nz);
}

// The normals of the step's triangles from corner k's coordinate d in av[k][d].
inline void StepNormals(float* pfNormals, const VD (&av)[3][3])
{
    const VD ux = av[1][0] - av[0][0], uy = av[1][1] - av[0][1], uz = av[1][2] - av[0][2];
    const VD vx = av[2][0] - av[0][0], vy = av[2][1] - av[0][1], vz = av[2][2] - av[0][2];
    const VD nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const VD vLength = vSqrt(nx * nx + ny * ny + nz * nz);
    const auto bScale = (vLength != 0.0) & (vLength != 1.0);
    const VD qx = bScale ? nx / vLength : nx, qy = bScale ? ny / vLength : ny, qz = bScale ? nz / vLength : nz;
#if defined(__AVX__)
    if constexpr (nLanes == 4)
    {
        // The four lanes rounded to float at once (as each lane alone rounds) and laid out as
        // x, y, z per triangle in three stores, where lane by lane takes twelve conversions,
        // extractions and stores.
        const __m128 vx = _mm256_cvtpd_ps(reinterpret_cast<__m256d>(qx));
        const __m128 vy = _mm256_cvtpd_ps(reinterpret_cast<__m256d>(qy));
        const __m128 vz = _mm256_cvtpd_ps(reinterpret_cast<__m256d>(qz));
        const __m128 vXY01 = _mm_unpacklo_ps(vx, vy);                              // x0 y0 x1 y1
        const __m128 vXY23 = _mm_unpackhi_ps(vx, vy);                              // x2 y2 x3 y3
        const __m128 vZ0X1 = _mm_shuffle_ps(vz, vXY01, _MM_SHUFFLE(2, 2, 0, 0));   // z0 z0 x1 x1
        const __m128 vY1Z1 = _mm_shuffle_ps(vXY01, vz, _MM_SHUFFLE(1, 1, 3, 3));   // y1 y1 z1 z1
        const __m128 vZ23XY3 = _mm_shuffle_ps(vz, vXY23, _MM_SHUFFLE(3, 2, 3, 2)); // z2 z3 x3 y3
        _mm_storeu_ps(pfNormals, _mm_shuffle_ps(vXY01, vZ0X1, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_storeu_ps(pfNormals + 4, _mm_shuffle_ps(vY1Z1, vXY23, _MM_SHUFFLE(1, 0, 2, 0)));
        _mm_storeu_ps(pfNormals + 8, _mm_shuffle_ps(vZ23XY3, vZ23XY3, _MM_SHUFFLE(1, 3, 2, 0)));
        return;
    }
#endif
    for (uint32_t l = 0; l < nLanes; ++l)
    {
        float* const pf = pfNormals + 3 * size_t(l);
        pf[0] = float(qx[l]);
        pf[1] = float(qy[l]);
        pf[2] = float(qz[l]);
    }
}

} // namespace

void PreciseNormals(float* pfNormals, const float* pfPositions, uint32_t nStride, const uint32_t* anCorners,
                    uint32_t nCount)
{
    const auto pCorner = [&](uint32_t t, int k) { return pfPositions + size_t(nStride) * anCorners[3 * t + k]; };
    uint32_t t = 0;
#if defined(__AVX__)
    // Four lanes, and positions at least four floats apart: each corner's coordinates are read
    // in one, with the float behind them, and those of the four triangles' same corner turned
    // into one register per coordinate (the values as they are).
    if constexpr (nLanes == 4)
        if (nStride >= 4)
            for (; t + nLanes <= nCount; t += nLanes)
            {
                VD av[3][3];
                for (int k = 0; k < 3; ++k)
                {
                    __m128 r0 = _mm_loadu_ps(pCorner(t, k)), r1 = _mm_loadu_ps(pCorner(t + 1, k)),
                           r2 = _mm_loadu_ps(pCorner(t + 2, k)), r3 = _mm_loadu_ps(pCorner(t + 3, k));
                    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                    av[k][0] = reinterpret_cast<VD>(_mm256_cvtps_pd(r0));
                    av[k][1] = reinterpret_cast<VD>(_mm256_cvtps_pd(r1));
                    av[k][2] = reinterpret_cast<VD>(_mm256_cvtps_pd(r2));
                }
                StepNormals(pfNormals + 3 * size_t(t), av);
            }
#endif
    for (; t + nLanes <= nCount; t += nLanes)
    {
        // Corner k's coordinate d of the step's triangles.
        VD av[3][3];
        for (uint32_t l = 0; l < nLanes; ++l)
            for (int k = 0; k < 3; ++k)
            {
                const float* p = pCorner(t + l, k);
                for (int d = 0; d < 3; ++d)
                    av[k][d][l] = double(p[d]);
            }
        StepNormals(pfNormals + 3 * size_t(t), av);
    }
    for (; t < nCount; ++t)
        OneNormal(pfNormals + 3 * size_t(t), pCorner(t, 0), pCorner(t, 1), pCorner(t, 2));
}

} // namespace YSimd::YSIMD_LEVEL_NS
