// Voxelization kernels, compiled once per level. Every lane follows the scalar rule of
// Simd/VoxelizationKernels.h operation by operation (the build turns contraction off for
// this source), so the levels differ in speed only.
#include "Simd/LevelVector.h"

#include "Simd/Kernels/VoxelizationKernels.h"
#include "Simd/VoxelizationKernels.h"

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

// VD is twice as wide in bytes, so floats, ints and doubles have equal lane counts and convert one
// to one.
constexpr size_t nFloatLanes = nMaxBytes / 4;
using VF = TV<float, nMaxBytes>;
using VI = TV<int32_t, nMaxBytes>;
using VD = TV<double, 2 * nMaxBytes>;

// Correctly rounded square root of every lane.
template <class V> inline V vSqrt(V v)
{
#if defined(__AVX512F__)
    if constexpr (sizeof(V) == 64)
        return reinterpret_cast<V>(_mm512_maskz_sqrt_ps(0xFFFF, reinterpret_cast<__m512>(v)));
#endif
#if defined(__AVX__)
    if constexpr (sizeof(V) == 32)
        return reinterpret_cast<V>(_mm256_sqrt_ps(reinterpret_cast<__m256>(v)));
#endif
    if constexpr (sizeof(V) == 16)
        return reinterpret_cast<V>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
    else
    {
        V r;
        for (size_t j = 0; j < sizeof(V) / 4; ++j)
            r[j] = __builtin_sqrtf(v[j]);
        return r;
    }
}

// Per-call values of a triangle, derived from the caller's part of the block.
struct STriangle
{
    float e0x, e0y, e0z, e1x, e1y, e1z;
    float a, b, c, det, rdet, ra, rc, rq, denom;
    double d0, e00;
    float px, oy, oz, v0x; // run start x, V0.y - point.y, V0.z - point.z, V0.x
};

// Edges e0 and e1 run from V0 to V1 and V2. a, b and c are the dot products e0.e0, e0.e1 and
// e1.e1; d0 and e00 are those of e0 and e1 with V0 - point at the start of the run.
inline void Setup(const STriangleDistanceParams* po, STriangle& o)
{
    const float* v0 = po->afV0;
    const float* v1 = po->afV1;
    const float* v2 = po->afV2;
    const float* p = po->afPoint;
    o.e0x = v1[0] - v0[0];
    o.e0y = v1[1] - v0[1];
    o.e0z = v1[2] - v0[2];
    o.e1x = v2[0] - v0[0];
    o.e1y = v2[1] - v0[1];
    o.e1z = v2[2] - v0[2];
    const float w0x = v0[0] - p[0], w0y = v0[1] - p[1], w0z = v0[2] - p[2];
    o.a = o.e0x * o.e0x + o.e0y * o.e0y + o.e0z * o.e0z;
    o.b = o.e0x * o.e1x + o.e0y * o.e1y + o.e0z * o.e1z;
    o.c = o.e1x * o.e1x + o.e1y * o.e1y + o.e1z * o.e1z;
    o.d0 = double(o.e0x * w0x + o.e0y * w0y + o.e0z * w0z);
    o.e00 = double(o.e1x * w0x + o.e1y * w0y + o.e1z * w0z);
    // The products are taken in double because they nearly cancel for thin triangles.
    o.det = float(double(o.a) * double(o.c) - double(o.b) * double(o.b));
    o.rdet = 1.0f / o.det;
    o.ra = 1.0f / o.a;
    o.rc = 1.0f / o.c;
    // The squared length of the edge from V1 to V2.
    o.denom = (o.a + o.c) - 2.0f * o.b;
    o.rq = 1.0f / o.denom;
    o.px = p[0];
    o.oy = v0[1] - p[1];
    o.oz = v0[2] - p[2];
    o.v0x = v0[0];
}

// Squared distances of the voxels k0 .. k0 + lanes - 1 of the run.
inline VF vSquaredDistances(const STriangle& o, const uint8_t* pTable, uint32_t k0)
{
    VD vk;
    VF vkf;
    for (size_t j = 0; j < nFloatLanes; ++j)
    {
        vk[j] = double(k0 + j);
        vkf[j] = float(k0 + j);
    }
    // d and e of each voxel, in double from the exact lane offset.
    const VD dd = o.d0 - vk * double(o.e0x);
    // A step of k along x lowers the x part of V0 - point by k, and so e by k * e1x, just as d
    // above falls by k * e0x.
    const VD ed = o.e00 - vk * double(o.e1x);
    // s and t are barycentric weights still multiplied by det; s6 and t6 below divide it out.
    const VD sd = double(o.b) * ed - double(o.c) * dd;
    const VD td = double(o.b) * dd - double(o.a) * ed;
    const VF d = __builtin_convertvector(dd, VF);
    const VF e = __builtin_convertvector(ed, VF);
    const VF s = __builtin_convertvector(sd, VF);
    const VF t = __builtin_convertvector(td, VF);

    const VF ce = o.c + e, bd = o.b + d, ad = o.a + d, be = o.b + e;
    const VF n1 = ce - bd, n6 = ad - be;
    // A comparison yields -1 or 0 per lane, so the masks pack 14 answers into an index, and the
    // table has to cover 0 to 16383. With V0 at the origin, V1 (4, 0, 0), V2 (0, 4, 0) and the
    // point (1, 1, 3), d = e = -4 and s = t = 64 against det = 256, which sets 1, 8, 128 and 1024:
    // index 1161.
    const VI bits = ((s + t <= o.det) & 1) | ((s < 0.0f) & 2) | ((t < 0.0f) & 4) | ((d < 0.0f) & 8) |
                    ((-d >= o.a) & 16) | ((e >= 0.0f) & 32) | ((-e >= o.c) & 64) | ((ce > bd) & 128) |
                    ((n1 >= o.denom) & 256) | ((ce <= 0.0f) & 512) | ((ad > be) & 1024) |
                    ((n6 >= o.denom) & 2048) | ((ad <= 0.0f) & 4096) | ((n1 <= 0.0f) & 8192);
    VI code;
    for (size_t j = 0; j < nFloatLanes; ++j)
        code[j] = pTable[bits[j]];

    // The nearest point is V0 + sigma e0 + tau e1.
    const VF zero{}, one = vSplat<VF>(1.0f);
    // All candidates are computed in every lane and the code picks among them, so an infinite
    // reciprocal counts only if its case is picked. In the example above, code 6 would give sigma
    // = tau = 0.25, the point (1, 1, 0) and a squared distance of 9.
    const VF s4 = -d * o.ra, t5 = -e * o.rc, s6 = s * o.rdet, t6 = t * o.rdet;
    const VF q1 = n1 * o.rq, q6 = n6 * o.rq;
    const VF s9 = (bits & 256) != 0 ? one : q1;
    // A code with no line below, such as 0 or 1, leaves both at zero, which is V0. Codes 2 and 3
    // are V1 and V2, 4 and 5 use the edges from V0, 6 the inside, and 7 to 9 the edge from V1 to
    // V2, where sigma + tau = 1.
    VF sigma = zero, tau = zero;
    sigma = code == 2 ? one : sigma;
    tau = code == 3 ? one : tau;
    sigma = code == 4 ? s4 : sigma;
    tau = code == 5 ? t5 : tau;
    sigma = code == 6 ? s6 : sigma;
    tau = code == 6 ? t6 : tau;
    sigma = code == 7 ? q1 : sigma;
    tau = code == 7 ? one - q1 : tau;
    sigma = code == 8 ? one - q6 : sigma;
    tau = code == 8 ? q6 : tau;
    sigma = code == 9 ? s9 : sigma;
    tau = code == 9 ? one - s9 : tau;

    const VF offx = o.e0x * sigma + o.e1x * tau;
    const VF offy = o.e0y * sigma + o.e1y * tau;
    const VF offz = o.e0z * sigma + o.e1z * tau;
    const VF dx = (o.v0x + offx) - (o.px + vkf);
    const VF dy = o.oy + offy;
    const VF dz = o.oz + offz;
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

// Lowers each value of pfRow to the new squared distance where that is smaller, so the row must
// hold starting values and successive triangles leave the nearest one.
void TriangleDistanceBlock(uint32_t nCount, STriangleDistanceParams* poParams, float* pfRow)
{
    STriangle o;
    Setup(poParams, o);
    const uint8_t* pTable = poParams->pCaseTable;
    // Rounds up to a multiple of 4: 5 voxels run as 8, and pfRow needs room for them.
    const uint32_t nRun = (nCount + 3) & ~3u;
    for (uint32_t k = 0; k < nRun; k += nFloatLanes)
    {
        const VF vSq = vSquaredDistances(o, pTable, k);
        const uint32_t nLanes = nRun - k < nFloatLanes ? nRun - k : uint32_t(nFloatLanes);
        // With 16 lanes and nRun = 20, the second pass has 4 lanes left; storing those singly
        // keeps the writes inside nRun.
        if (nLanes == nFloatLanes)
        {
            const VF vOld = vLoadU<VF>(pfRow + k);
            StoreU(pfRow + k, vSq < vOld ? vSq : vOld);
        }
        else
            for (uint32_t j = 0; j < nLanes; ++j)
                if (vSq[j] < pfRow[k + j])
                    pfRow[k + j] = vSq[j];
    }
}

// Inside the band a density comes from the distance, outside it a positive scale gives the fill
// value, and other voxels keep theirs. Voxels with a winding above 1 then add their weighted
// density to the accumulators.
void MeshDensityRow(uint32_t nCount, const SMeshDensityParams* poParams, const SMeshDensityRows* poRows)
{
    // A count of 0 still runs one group of 32, and 33 runs 64, so the rows must extend that far.
    const uint32_t nRun = nCount == 0 ? 32 : (nCount + 31) & ~31u;
    const float fScale = poParams->fScale, fBias = poParams->fBias, fBand = poParams->fBandSquared;
    const float fWeight = poParams->fWeight;
    const int32_t iFill = int32_t(poParams->uFill & 0xFFFF);
    float* pfAcc = poRows->pfAccumulators;
    for (uint32_t i = 0; i < nRun; i += nFloatLanes)
    {
        const VF sq = vLoad<VF>(poRows->pfSquared + i);
        const VF sc = vLoad<VF>(poRows->pfScale + i);
        VI dens, wind;
        for (size_t j = 0; j < nFloatLanes; ++j)
        {
            dens[j] = poRows->pDensity[i + j];
            wind[j] = poRows->pWinding[i + j];
        }
        const VI inBand = sq < fBand;
        if (bAny(inBand))
        {
            VF v = vSqrt(sq) * sc + fBias;
            v = v < 0.0f ? VF{} : v;
            v = v > 1.0f ? vSplat<VF>(1.0f) : v;
            // The added half turns the truncating conversion into rounding: 0.256 with fScale =
            // 100 becomes 26.1, then 26.
            v = v * fScale + 0.5f;
            const VI iv = __builtin_convertvector(v, VI);
            dens = inBand ? iv : dens;
        }
        dens = (~inBand & (sc > 0.0f)) ? vSplat<VI>(iFill) : dens;
        for (size_t j = 0; j < nFloatLanes; ++j)
            poRows->pDensity[i + j] = static_cast<unsigned short>(dens[j]);
        const VF add = __builtin_convertvector(dens, VF) * fWeight;
        // Groups of 32 share the same 32 accumulators, so i = 48 adds from slot 16 on. The fixed
        // 32 keeps the order of float additions equal at every register width.
        const size_t nAcc = i & 31;
        VF acc = vLoad<VF>(pfAcc + nAcc);
        acc = wind > 1 ? acc + add : acc;
        Store(pfAcc + nAcc, acc);
    }
}

// Inverts voxels whose top bit differs from that of the mean of their 26 neighbours. Strides are
// in bytes, and pSrc is the lowest corner of the first neighbourhood, not its centre. The results
// need a buffer apart from the source, or later sums would read changed voxels.
uint64_t NeighbourSum27U16(unsigned short* pDst, const unsigned short* pSrc, int64_t nRowStride,
                           int64_t nSliceStride, uint64_t nCount)
{
    // Only whole blocks are done and the remainder is returned for the caller to finish: of 100
    // voxels, blocks of 14 do 98 and return 2, blocks of 62 return 38.
    constexpr uint64_t nBlockLength = nInt32Bytes == 64 ? 62 : nInt32Bytes == 32 ? 14 : 6;
    constexpr size_t nLaneCount = nInt32Bytes / 4;
    using VU = TV<uint32_t, nInt32Bytes>;
    using VFL = TV<float, nInt32Bytes>;
    using VH = TV<unsigned short, nInt32Bytes / 2>;
    const int64_t r = nRowStride / 2, sl = nSliceStride / 2;
    const uint64_t nDone = nCount - nCount % nBlockLength;
    const int64_t iCentre = r + sl + 1;
    uint64_t k = 0;
    for (; k + nLaneCount <= nDone; k += nLaneCount)
    {
        VU sum{};
        for (int64_t dz = 0; dz < 3; ++dz)
            for (int64_t dy = 0; dy < 3; ++dy)
            {
                const unsigned short* pRow = pSrc + k + dz * sl + dy * r;
                for (int64_t dx = 0; dx < 3; ++dx)
                {
                    const VH h = vLoadU<VH>(pRow + dx);
                    sum += __builtin_convertvector(h, VU);
                }
            }
        const VH hc = vLoadU<VH>(pSrc + iCentre + k);
        const VU v = __builtin_convertvector(hc, VU);
        sum -= v;
        // The sum is at most 26 * 65535 = 1703910, below 2^24, so it is exact as a float; the
        // conversion back truncates.
        const VU m = __builtin_convertvector(__builtin_convertvector(sum, VFL) * (1.0f / 26.0f), VU);
        // v = 0x7FF0 with a mean of 0x9000 becomes 0x800F.
        const VU out = ((v ^ m) & 0x8000u) != 0 ? (v ^ 0xFFFFu) : v;
        StoreU(pDst + iCentre + k, __builtin_convertvector(out, VH));
    }
    for (; k < nDone; ++k)
    {
        uint32_t sum = 0;
        for (int64_t dz = 0; dz < 3; ++dz)
            for (int64_t dy = 0; dy < 3; ++dy)
                for (int64_t dx = 0; dx < 3; ++dx)
                    sum += pSrc[k + dz * sl + dy * r + dx];
        const uint32_t v = pSrc[iCentre + k];
        sum -= v;
        const uint32_t m = uint32_t(float(sum) * (1.0f / 26.0f));
        pDst[iCentre + k] = static_cast<unsigned short>(((v ^ m) & 0x8000u) ? v ^ 0xFFFFu : v);
    }
    return nCount - nDone;
}

// Grows a region from a stack of voxels. Entries are byte distances from one stacked voxel to the
// next, and the current pointer itself sits just above the top. Strides count values here, not
// bytes. No edge is tested, so all 14 neighbours of a voxel reached must lie in memory.
void FloodFillScanU16(int32_t* piStack, uint32_t nRowStride, uint32_t nSliceStride, uint64_t nLimit,
                      int32_t* piTop)
{
    const int64_t r = nRowStride, sl = nSliceStride;
    // The 6 face and 8 corner neighbours; the 12 across an edge are left out.
    const int64_t aOffsets[14] = {-1 + r + sl, 1 + r + sl, sl,  -1 - r + sl, 1 - r + sl, r, -1, 1, -r,
                                  -1 + r - sl, 1 + r - sl, -sl, -1 - r - sl, 1 - r - sl};
    int64_t t = *piTop;
    unsigned short* p;
    __builtin_memcpy(&p, piStack + t + 1, sizeof p);
    const int64_t iLimit = int64_t(nLimit);
    // Stops when the stack is empty, at t = -1, or when t passes the limit, and a later call can
    // resume. A pass pops one entry and may push 14 before the next check, so t can reach nLimit +
    // 13, and the stack needs that room plus the pointer.
    while (t >= 0 && t <= iLimit)
    {
        unsigned short* pCur = p;
        p = reinterpret_cast<unsigned short*>(reinterpret_cast<char*>(pCur) - piStack[t]);
        --t;
        // A stacked voxel is stored inverted, so this recovers its old value. If that is 5, a
        // neighbour of 7 passes and is stored as 0xFFF8; read as -8, it then fails against any g
        // from 0 up and is not pushed again.
        const int16_t g = int16_t(~__atomic_load_n(pCur, __ATOMIC_RELAXED));
        for (int64_t off : aOffsets)
        {
            unsigned short* pN = pCur + off;
            const unsigned short n = __atomic_load_n(pN, __ATOMIC_RELAXED);
            if (int16_t(n) >= g)
            {
                __atomic_store_n(pN, static_cast<unsigned short>(~n), __ATOMIC_RELAXED);
                ++t;
                // The distance has to fit in 32 bits, since the pop above subtracts it to get back
                // to the previous voxel.
                piStack[t] = int32_t(reinterpret_cast<char*>(pN) - reinterpret_cast<char*>(p));
                p = pN;
            }
        }
    }
    // Puts the pointer back above the new top, where the next call reads it.
    __builtin_memcpy(piStack + t + 1, &p, sizeof p);
    *piTop = int32_t(t);
}

} // namespace YSimd::YSIMD_LEVEL_NS
