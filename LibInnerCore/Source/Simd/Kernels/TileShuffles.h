#pragma once

// Rearrangements of a 16 x 16 tile of 16-bit values held in 32 half-row registers (a[2r] and
// a[2r + 1] are row r), shared by the kernel families that turn and mirror tiles. Include it
// after Simd/LevelVector.h in a kernel source: it lives in the level's own namespace.

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

// A half row of a 16-bit tile, a quarter row of a 32-bit one: the unit of the permutations.
using VH16 = TV<unsigned short, 16>;
using VH32 = TV<uint32_t, 16>;
using VH64 = TV<uint64_t, 16>;

inline VH16 Reverse(VH16 v)
{
    return __builtin_shuffle(v, VH16{7, 6, 5, 4, 3, 2, 1, 0});
}

// Transposes the 8 x 8 block of 16-bit values held in a[0..7]: interleaves of 16, 32 and 64 bits.
inline void Transpose8x8(const VH16* a, VH16* o)
{
    VH16 t[8];
    for (int k = 0; k < 4; ++k)
    {
        t[2 * k] = __builtin_shuffle(a[2 * k], a[2 * k + 1], VH16{0, 8, 1, 9, 2, 10, 3, 11});
        t[2 * k + 1] = __builtin_shuffle(a[2 * k], a[2 * k + 1], VH16{4, 12, 5, 13, 6, 14, 7, 15});
    }
    VH32 u[8];
    const int aiPair[4][2] = {{0, 2}, {1, 3}, {4, 6}, {5, 7}};
    for (int k = 0; k < 4; ++k)
    {
        VH32 x = reinterpret_cast<VH32>(t[aiPair[k][0]]), y = reinterpret_cast<VH32>(t[aiPair[k][1]]);
        u[2 * k] = __builtin_shuffle(x, y, VH32{0, 4, 1, 5});
        u[2 * k + 1] = __builtin_shuffle(x, y, VH32{2, 6, 3, 7});
    }
    // u0..u3 hold columns of rows 0 to 3, u4..u7 of rows 4 to 7.
    for (int k = 0; k < 4; ++k)
    {
        VH64 x = reinterpret_cast<VH64>(u[k]), y = reinterpret_cast<VH64>(u[k + 4]);
        o[2 * k] = reinterpret_cast<VH16>(__builtin_shuffle(x, y, VH64{0, 2}));
        o[2 * k + 1] = reinterpret_cast<VH16>(__builtin_shuffle(x, y, VH64{1, 3}));
    }
}

// The tile is read whole before anything is stored, so every variant works in place.
inline void LoadTile(const unsigned short* pSrc, VH16* a)
{
    for (int v = 0; v < 32; ++v)
        a[v] = vLoad<VH16>(pSrc + 8 * v);
}

// o = transpose(a), with the rows of a taken in reverse order when bReverseIn and the rows of
// o in reverse order when bReverseOut.
inline void TransposeHalves(const VH16* a, VH16* o, bool bReverseIn, bool bReverseOut)
{
    for (int R = 0; R < 2; ++R)
        for (int C = 0; C < 2; ++C)
        {
            VH16 b[8], t[8];
            for (int j = 0; j < 8; ++j)
            {
                int r = 8 * R + j;
                b[j] = a[2 * (bReverseIn ? 15 - r : r) + C];
            }
            Transpose8x8(b, t);
            for (int j = 0; j < 8; ++j)
            {
                int r = 8 * C + j;
                o[2 * (bReverseOut ? 15 - r : r) + R] = t[j];
            }
        }
}

// A whole row of a 16-bit tile: one register from AVX2 up.
using VRow16 = TV<unsigned short, 32>;

// o[r] = row r of transpose(src), with the source rows taken in reverse order when bReverseIn
// and the result rows in reverse order when bReverseOut. For levels with 256-bit integer
// registers: the 8 x 8 transposes run in both 128-bit halves at once (columns 0 to 7 and 8
// to 15), then the halves of rows k and k + 8 are exchanged.
inline void TransposeRows(const unsigned short* pSrc, VRow16* o, bool bReverseIn, bool bReverseOut)
{
    using VR = VRow16;
    using VR32 = TV<uint32_t, 32>;
    using VR64 = TV<uint64_t, 32>;
    VR a[16], t16[16];
    for (int r = 0; r < 16; ++r)
        a[r] = vLoad<VR>(pSrc + 16 * (bReverseIn ? 15 - r : r));
    for (int h = 0; h < 2; ++h)
    {
        const VR* b = a + 8 * h;
        VR t[8];
        for (int k = 0; k < 4; ++k)
        {
            t[2 * k] = __builtin_shuffle(b[2 * k], b[2 * k + 1],
                                         VR{0, 16, 1, 17, 2, 18, 3, 19, 8, 24, 9, 25, 10, 26, 11, 27});
            t[2 * k + 1] = __builtin_shuffle(b[2 * k], b[2 * k + 1],
                                             VR{4, 20, 5, 21, 6, 22, 7, 23, 12, 28, 13, 29, 14, 30, 15, 31});
        }
        VR32 u[8];
        const int aiPair[4][2] = {{0, 2}, {1, 3}, {4, 6}, {5, 7}};
        for (int k = 0; k < 4; ++k)
        {
            VR32 x = reinterpret_cast<VR32>(t[aiPair[k][0]]), y = reinterpret_cast<VR32>(t[aiPair[k][1]]);
            u[2 * k] = __builtin_shuffle(x, y, VR32{0, 8, 1, 9, 4, 12, 5, 13});
            u[2 * k + 1] = __builtin_shuffle(x, y, VR32{2, 10, 3, 11, 6, 14, 7, 15});
        }
        for (int k = 0; k < 4; ++k)
        {
            VR64 x = reinterpret_cast<VR64>(u[k]), y = reinterpret_cast<VR64>(u[k + 4]);
            t16[8 * h + 2 * k] = reinterpret_cast<VR>(__builtin_shuffle(x, y, VR64{0, 4, 2, 6}));
            t16[8 * h + 2 * k + 1] = reinterpret_cast<VR>(__builtin_shuffle(x, y, VR64{1, 5, 3, 7}));
        }
    }
    for (int k = 0; k < 8; ++k)
    {
        const VR64 x = reinterpret_cast<VR64>(t16[k]), y = reinterpret_cast<VR64>(t16[k + 8]);
        o[bReverseOut ? 15 - k : k] = reinterpret_cast<VR>(__builtin_shuffle(x, y, VR64{0, 1, 4, 5}));
        o[bReverseOut ? 7 - k : 8 + k] = reinterpret_cast<VR>(__builtin_shuffle(x, y, VR64{2, 3, 6, 7}));
    }
}

} // namespace
} // namespace YSimd::YSIMD_LEVEL_NS
