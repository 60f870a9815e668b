#include "ShapeFields.h"

#include <gtest/gtest.h>

#include <vector>

// The write-back task: complemented interior values over the interior's rectangle, 0 on the
// rest of each plane, never a border value.
TEST(DenseBufferSlices, WritesComplementsAndClearsTheRestOfThePlane)
{
    auto po = ShapeFields::poField({{0, 0, 0}, {256, 256, 256}});
    ShapeFields::AddBox(*po, {{0, 0, 0}, {256, 256, 8}}, 0x5555);
    const unsigned b = 1, sx = 6, sy = 5, sz = 4;
    std::vector<unsigned short> at(sx * sy * sz, 0x1234);
    const unsigned short atInterior[4] = {0, 0xFFFF, 0x7FFF, 0x8000};
    for (unsigned k = 0; k < 2; ++k)
        for (unsigned j = 0; j < 3; ++j)
            for (unsigned i = 0; i < 4; ++i)
                at[(b + i) + sx * ((b + j) + sy * (b + k))] = atInterior[(i + j + k) % 4];
    ASSERT_TRUE(po->FromDenseBufferSlices(5, 7, b, at.data() + b + b * sx + b * sx * sy, {sx, sy, sz}, {10, 20, 5}));
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(0xFFFF - atInterior[(i + j + k) % 4], po->tGetValue({10 + i, 20 + j, 5 + k}));
    EXPECT_EQ(0, po->tGetValue({9, 20, 5}));
    EXPECT_EQ(0, po->tGetValue({14, 20, 5}));
    EXPECT_EQ(0, po->tGetValue({10, 23, 6}));
    EXPECT_EQ(0, po->tGetValue({100, 100, 5}));
    // Heights outside the range keep their values.
    EXPECT_EQ(0x5555, po->tGetValue({10, 20, 4}));
    EXPECT_EQ(0x5555, po->tGetValue({10, 20, 7}));

    // No interior rows: all-zero planes.
    ASSERT_TRUE(po->FromDenseBufferSlices(2, 3, b, at.data(), {sx, 2, sz}, {10, 20, 2}));
    EXPECT_EQ(0, po->tGetValue({10, 20, 2}));
    EXPECT_EQ(0x5555, po->tGetValue({10, 20, 3}));
    // A range outside the window writes nothing and says so.
    EXPECT_FALSE(po->FromDenseBufferSlices(300, 301, b, at.data(), {sx, sy, sz}, {10, 20, 300}));
}
