// Colour layers against the values written voxel by voxel.

#include "DensityField/ZSlice.h"
#include "SparseField/SparseField.h"

#include <gtest/gtest.h>

using Kv::S32BitColor;
using TColorField = Kv::TSparseField<S32BitColor, Kv::TColorSum>;

namespace
{

// The casts keep the low byte, so negative x is fine: x -20 in layer 2 gives r = -60 + 100 = 40.
// Red, green and blue depend on z, so mixing up layers 2 and 3 shows.
S32BitColor tColor(int x, int y, int z)
{
    return S32BitColor{uint8_t(x * 3 + z * 50), uint8_t(y * 5 + z), uint8_t(200 - z * 30), uint8_t(x ^ y)};
}

} // namespace

TEST(ColorLayer, WholeAndFractionalLayersClipsAndLayersOutsideTheField)
{
    TColorField o({{-256, 0, 0}, {256, 256, 256}}, Kv::CVoxelSize(1.0f));
    // One block holds a grain of 4096 voxels at 4 bytes each.
    EXPECT_EQ(o.poAllocator()->nBlockSize(), 16384u);
    o.Clear(S32BitColor{1, 2, 3, 4});
    o.SetBorderValue(S32BitColor{9, 9, 9, 9});
    // Layers 2 and 3 written in a strip across the two bricks and several grains.
    for (int z = 2; z <= 3; ++z)
        for (int y = 10; y < 40; ++y)
            for (int x = -20; x < 20; ++x)
                ASSERT_TRUE(o.bSetValue({x, y, z}, tColor(x, y, z)));
    const auto fnExpected = [](int x, int y, int z)
    {
        return (z == 2 || z == 3) && y >= 10 && y < 40 && x >= -20 && x < 20 ? tColor(x, y, z)
                                                                             : S32BitColor{1, 2, 3, 4};
    };

    // The slice spans the whole window in x and y, so column 0 of a row is x -256; hence the + 256
    // below.
    auto po2 = o.poGetZSlice(2, nullptr);
    ASSERT_TRUE(po2);
    ASSERT_EQ(po2->m_rc, o.rcDataWindowXY());
    auto poFloat = o.poGetZSlice(2.0f, nullptr);
    auto poHalf = o.poGetZSlice(2.5f, nullptr);
    for (int y = 0; y < 256; ++y)
        for (int x = -256; x < 256; ++x)
        {
            ASSERT_EQ(po2->ptRow(y)[x + 256], fnExpected(x, y, 2)) << x << "," << y;
            ASSERT_EQ(poFloat->ptRow(y)[x + 256], fnExpected(x, y, 2)) << x << "," << y;
            const S32BitColor a = fnExpected(x, y, 2), b = fnExpected(x, y, 3), h = poHalf->ptRow(y)[x + 256];
            // Halfway between layers both weights are 32768 of 65536, and the shift drops the
            // fraction: at x 0, y 10 green is 52 and 53, which gives 52.
            ASSERT_EQ(h.r, (a.r * 32768 + b.r * 32768) >> 16);
            ASSERT_EQ(h.g, (a.g * 32768 + b.g * 32768) >> 16);
            ASSERT_EQ(h.b, (a.b * 32768 + b.b * 32768) >> 16);
            ASSERT_EQ(h.a, (a.a * 32768 + b.a * 32768) >> 16);
        }

    // A clipped read into a reused slice writes only inside the clip.
    po2->ptRow(0)[0] = S32BitColor{7, 7, 7, 7};
    const TYIntegerRect<int> rcClip({-5, 12}, {7, 30});
    auto poClipped = o.poGetZSlice(3, po2, &rcClip);
    ASSERT_EQ(poClipped, po2);
    EXPECT_EQ(poClipped->ptRow(0)[0], (S32BitColor{7, 7, 7, 7}));
    EXPECT_EQ(poClipped->ptRow(15)[256 + 3], tColor(3, 15, 3));
    EXPECT_EQ(poClipped->ptRow(15)[256 + 8], tColor(8, 15, 2)) << "outside the clip: layer 2 stays";

    // Layers outside the window read the border value.
    for (int z : {-1, 256, 100000})
    {
        // -1 and 256 are the layers just below and just above the window; the first and last voxel
        // of the slice stand for its full extent.
        auto po = o.poGetZSlice(z, nullptr);
        EXPECT_EQ(po->ptRow(0)[0], (S32BitColor{9, 9, 9, 9})) << z;
        EXPECT_EQ(po->ptRow(255)[511], (S32BitColor{9, 9, 9, 9})) << z;
    }
}
