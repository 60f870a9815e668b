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

} // namespace

void PreciseNormals(float* pfNormals, const float* pfPositions, uint32_t nStride, const uint32_t* anCorners,
                    uint32_t nCount)
{
    const auto pCorner = [&](uint32_t t, int k) { return pfPositions + size_t(nStride) * anCorners[3 * t + k]; };
    uint32_t t = 0;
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
        const VD ux = av[1][0] - av[0][0], uy = av[1][1] - av[0][1], uz = av[1][2] - av[0][2];
        const VD vx = av[2][0] - av[0][0], vy = av[2][1] - av[0][1], vz = av[2][2] - av[0][2];
        const VD nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const VD vLength = vSqrt(nx * nx + ny * ny + nz * nz);
        const auto bScale = (vLength != 0.0) & (vLength != 1.0);
        const VD qx = bScale ? nx / vLength : nx, qy = bScale ? ny / vLength : ny,
                 qz = bScale ? nz / vLength : nz;
        for (uint32_t l = 0; l < nLanes; ++l)
        {
            float* const pf = pfNormals + 3 * size_t(t + l);
            pf[0] = float(qx[l]);
            pf[1] = float(qy[l]);
            pf[2] = float(qz[l]);
        }
    }
    for (; t < nCount; ++t)
        OneNormal(pfNormals + 3 * size_t(t), pCorner(t, 0), pCorner(t, 1), pCorner(t, 2));
}

} // namespace YSimd::YSIMD_LEVEL_NS
