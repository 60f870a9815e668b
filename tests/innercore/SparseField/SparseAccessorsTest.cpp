// The sparse fields' read and write accessors (the grid's, as the density field's): rows,
// single voxels and slab folds against a dense copy of the same values, for value types of
// one, four and colour bytes; and readers that read without the lock while a writer changes
// bricks see only values some voxel held.

#include "SparseField/SparseFieldAccessors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

using namespace Kv;

namespace
{
// A box that crosses brick and grain borders and starts off the brick lattice.
const TYIntegerBox<int> s_oAccessorBox({-40, -3, 5}, {300, 40, 37});

template <typename T> T tAccessorValue(uint32_t n)
{
    if constexpr (std::is_same_v<T, S32BitColor>)
        return S32BitColor{uint8_t(n), uint8_t(n >> 8), uint8_t(n * 3), uint8_t(n >> 3)};
    else
        return T(n % 251);
}

template <typename TField> void CheckAccessorsAgainstDense()
{
    using T = typename TField::TValue;
    TField oField(s_oAccessorBox, CVoxelSize(1.0f));
    oField.Clear(T{});
    const T tBorder = tAccessorValue<T>(77);
    oField.SetBorderValue(tBorder);
    const TY3IntVector<int> vecSize = s_oAccessorBox.vecMax - s_oAccessorBox.vecMin;
    std::vector<T> atDense(size_t(vecSize.x) * vecSize.y * vecSize.z);
    std::mt19937 oRandom(5);
    {
        typename TField::CWriteAccessor oWrite(oField);
        std::vector<T> atRow(size_t(vecSize.x));
        for (int z = 0; z < vecSize.z; ++z)
            for (int y = 0; y < vecSize.y; ++y)
            {
                // Rows of one value (they keep grains constant) and rows of many.
                const bool bFlat = (y + z) % 3 == 0;
                for (int x = 0; x < vecSize.x; ++x)
                    atRow[size_t(x)] = tAccessorValue<T>(bFlat ? uint32_t(y) : uint32_t(oRandom()));
                ASSERT_TRUE(oWrite.bSetRow(s_oAccessorBox.vecMin + TY3IntVector<int>(0, y, z), vecSize.x,
                                           atRow.data()));
                std::copy(atRow.begin(), atRow.end(),
                          atDense.begin() + (size_t(z) * vecSize.y + y) * vecSize.x);
            }
        // Single voxels over what the rows wrote.
        for (int i = 0; i < 500; ++i)
        {
            const TY3IntVector<int> p(int(oRandom() % uint32_t(vecSize.x)),
                                      int(oRandom() % uint32_t(vecSize.y)),
                                      int(oRandom() % uint32_t(vecSize.z)));
            const T t = tAccessorValue<T>(uint32_t(oRandom()));
            ASSERT_TRUE(oWrite.bSetValue(s_oAccessorBox.vecMin + p, t));
            atDense[(size_t(p.z) * vecSize.y + p.y) * vecSize.x + p.x] = t;
        }
        EXPECT_FALSE(oWrite.bSetValue({-300, 0, 0}, tBorder)) << "outside the window";
    }
    auto tExpected = [&](const TY3IntVector<int>& p)
    {
        if (!oField.oDataWindow().bContains(p))
            return tBorder;
        const TY3IntVector<int> r = p - s_oAccessorBox.vecMin;
        if (r.x < 0 || r.y < 0 || r.z < 0 || r.x >= vecSize.x || r.y >= vecSize.y || r.z >= vecSize.z)
            return T{};
        return atDense[(size_t(r.z) * vecSize.y + r.y) * vecSize.x + r.x];
    };
    typename TField::CReadAccessor oRead(oField);
    // Rows reach past the window on both sides, where the border value stands.
    std::vector<T> atRow(700);
    for (int z = -1; z < vecSize.z; z += 3)
        for (int y = -2; y < vecSize.y; y += 5)
        {
            const TY3IntVector<int> p(-350, s_oAccessorBox.vecMin.y + y, s_oAccessorBox.vecMin.z + z);
            oRead.GetRow(p, int(atRow.size()), atRow.data());
            for (int x = 0; x < int(atRow.size()); ++x)
            {
                const TY3IntVector<int> q(p.x + x, p.y, p.z);
                ASSERT_TRUE(atRow[size_t(x)] == tExpected(q)) << q.x << " " << q.y << " " << q.z;
                ASSERT_TRUE(oRead.tGetValue(q) == tExpected(q));
                ASSERT_TRUE(oField.tGetValue(q) == tExpected(q));
            }
        }
    // The slab fold hands every voxel of the box over exactly once.
    const TYIntegerBox<int> oFold({-20, 0, 6}, {280, 30, 36});
    const uint64_t nVisited = oRead.tFoldSlab(
        oFold, uint64_t(0),
        [&](uint64_t n, const TY3IntVector<int>& vecStart, const T* at, int nX, int nY, int nZ)
        {
            for (int k = 0; k < nZ; ++k)
                for (int j = 0; j < nY; ++j)
                    for (int i = 0; i < nX; ++i)
                        if (at[(k * nY + j) * nX + i] == tExpected(vecStart + TY3IntVector<int>(i, j, k)))
                            ++n;
            return n;
        });
    EXPECT_EQ(nVisited, uint64_t(300) * 30 * 30);
}
} // namespace

TEST(SparseAccessors, RowsVoxelsAndFoldsMatchADenseCopy)
{
    CheckAccessorsAgainstDense<TSparseField<unsigned char, unsigned int>>();
    CheckAccessorsAgainstDense<TSparseField<int, long long>>();
    CheckAccessorsAgainstDense<TSparseField<S32BitColor, TColorSum>>();
}

TEST(SparseAccessors, LockFreeReadersSeeOnlyValuesAVoxelHeld)
{
    // A writer turns bricks between two constants and back through grains of both values
    // while readers read without the lock: every value read is one of the two.
    using TMarks = TSparseField<unsigned char, unsigned int>;
    TMarks oField({{0, 0, 0}, {512, 256, 256}}, CVoxelSize(1.0f));
    oField.Clear(3);
    std::atomic<bool> bStop{false};
    std::atomic<int64_t> nStrange{0};
    std::vector<std::thread> aReaders;
    for (int t = 0; t < 2; ++t)
        aReaders.emplace_back(
            [&, t]
            {
                std::mt19937 oRandom(uint32_t(11 + t));
                TMarks::CReadAccessor oRead(oField);
                while (!bStop.load())
                {
                    const TY3IntVector<int> p(int(oRandom() % 512), int(oRandom() % 256),
                                              int(oRandom() % 256));
                    const unsigned char a = oRead.tGetValue(p), b = oField.tGetValue(p);
                    if ((a != 3 && a != 9) || (b != 3 && b != 9))
                        ++nStrange;
                }
            });
    std::mt19937 oRandom(3);
    for (int nRound = 0; nRound < 40; ++nRound)
    {
        TMarks::CWriteAccessor oWrite(oField);
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(oWrite.bSetValue({int(oRandom() % 512), int(oRandom() % 256), int(oRandom() % 256)},
                                         (nRound & 1) ? 3 : 9));
        oWrite.Release();
        if (nRound % 8 == 7)
            oField.Clear(nRound & 2 ? 9 : 3);
    }
    bStop = true;
    for (std::thread& o : aReaders)
        o.join();
    EXPECT_EQ(0, nStrange.load());
}
