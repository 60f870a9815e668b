/*
 * Checks voxel domains, a grid with one value per voxel: which voxels count as inside, how writes
 * change them, and how domains are viewed through filters, transformed, cut by one another and
 * built from a predicate. Many tests start from filled(), change voxels through state, set_inside
 * or set_outside, and read the result back through value or inside. A voxel is named by its three
 * indices or by a flat index, and inside also takes a point. Where set_inside or segment is
 * refused, the test also checks that the values stayed as they were.
 */
#include "quenta/util/voxel_domain.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <tuple>

namespace
{

using quenta::util::VoxelDomain;
using quenta::util::VoxelDomainData;
using Ijk = std::array<std::uint64_t, 3>;
using Point = std::array<double, 3>;

quenta::fcm::GridGeometry<3> unit_cube_grid(std::uint64_t n)
{
    return quenta::fcm::GridGeometry<3>({0, 0, 0}, {1, 1, 1}, {n, n, n});
}

// The vector needs one entry per grid cell, hence n * n * n. Its parentheses matter: braces would
// list two entries instead of asking for that many copies of value.
template <typename T> std::unique_ptr<VoxelDomainData<3, T>> filled(std::uint64_t n, T value)
{
    return std::make_unique<VoxelDomainData<3, T>>(unit_cube_grid(n), std::vector<T>(n * n * n, value));
}

// The eleven value types: what they share.
template <typename T> class EveryValueType : public ::testing::Test
{
};
using ValueTypes = ::testing::Types<bool, signed char, unsigned char, short, unsigned short, int,
                                    unsigned int, long long, unsigned long long, float, double>;
TYPED_TEST_SUITE(EveryValueType, ValueTypes);

TYPED_TEST(EveryValueType, InsideSetValueAndViews)
{
    using T = TypeParam;
    // The test uses only the values 1 and 0, which all eleven types can hold, so the same
    // expectations fit bool as well as double.
    auto domain = filled<T>(3, T(1));
    EXPECT_TRUE(domain->inside(Ijk{2, 2, 2}));
    EXPECT_EQ(1.0, domain->value(Ijk{1, 1, 1}));

    // A flat index past the end and a point beyond the tolerance are outside, without failing.
    EXPECT_FALSE(domain->inside(std::uint64_t{27}));
    // The cube ends at 1. A point 1e-4 past the end is outside, while the one 5e-7 past it below
    // is still accepted, so the tolerance lies between the two.
    EXPECT_FALSE(domain->inside(Point{1.0001, 0.5, 0.5}));
    EXPECT_TRUE(domain->inside(Point{1.0, 1.0, 1.0})) << "the far corner answers for the last voxel";
    EXPECT_TRUE(domain->inside(Point{1.0 + 5e-7, 0.5, 0.5}));

    // Going outside overwrites the value with zero. Flat index 13 is the same voxel as (1, 1, 1):
    // 1 + 3 + 9 in a 3×3×3 grid.
    domain->set_outside(Ijk{1, 1, 1});
    EXPECT_FALSE(domain->inside(Ijk{1, 1, 1}));
    EXPECT_EQ(0.0, domain->value(std::uint64_t{13}));
    domain->set_inside(Ijk{0, 0, 0}); // already inside: nothing changes
    EXPECT_EQ(1.0, domain->value(std::uint64_t{0}));

    // A view decides inside by its filter alone; values and writes reach the viewed domain.
    auto everything = domain->filtered_view([](const VoxelDomain<3>&, const Ijk&) { return true; });
    EXPECT_TRUE(everything->inside(Ijk{1, 1, 1}));
    EXPECT_EQ(0.0, everything->value(Ijk{1, 1, 1}));
    // Voxel (0, 0, 1) still holds 1 in the domain, yet it is outside this view because its third
    // index is not 0.
    auto lower_half = everything->filtered_view([](const VoxelDomain<3>& viewed, const Ijk& ijk)
                                                { return ijk[2] == 0 && viewed.inside(ijk); });
    EXPECT_TRUE(lower_half->inside(Ijk{1, 1, 0}));
    EXPECT_FALSE(lower_half->inside(Ijk{0, 0, 1}));
    // The filter does not guard writes: (2, 2, 2) is outside this view and is changed all the
    // same.
    lower_half->set_outside(Ijk{2, 2, 2});
    EXPECT_FALSE(domain->inside(Ijk{2, 2, 2})) << "writes through a view of a view reach the domain";
    EXPECT_EQ(lower_half->grid().num_cells(), domain->grid().num_cells());
}

TEST(VoxelDomain, InsideThresholdsAndValuesPerType)
{
    // Floating-point voxels are inside when their magnitude exceeds a small threshold that depends
    // on the type, at least 1e-6 for float and 1e-15 for double. The sign does not matter, and for
    // integers anything but 0 is inside.
    EXPECT_FALSE(filled<float>(1, 1e-6f)->inside(Ijk{0, 0, 0}));
    EXPECT_TRUE(filled<float>(1, 2e-6f)->inside(Ijk{0, 0, 0}));
    EXPECT_FALSE(filled<double>(1, 1e-15)->inside(Ijk{0, 0, 0}));
    EXPECT_TRUE(filled<double>(1, 1e-14)->inside(Ijk{0, 0, 0}));
    EXPECT_TRUE(filled<double>(1, -1e-14)->inside(Ijk{0, 0, 0}));
    EXPECT_FALSE(filled<int>(1, 0)->inside(Ijk{0, 0, 0}));
    EXPECT_TRUE(filled<int>(1, -7)->inside(Ijk{0, 0, 0}));

    // Values keep their sign, or its absence.
    EXPECT_EQ(-1.0, filled<signed char>(1, -1)->value(std::uint64_t{0}));
    EXPECT_EQ(255.0, filled<unsigned char>(1, 255)->value(std::uint64_t{0}));
    EXPECT_EQ(65535.0, filled<unsigned short>(1, 65535)->value(std::uint64_t{0}));
    EXPECT_EQ(4294967295.0, filled<unsigned int>(1, 4294967295u)->value(std::uint64_t{0}));
    // A double cannot hold 2^64 - 1. The literal and the converted value both round to 2^64, so
    // they compare equal.
    EXPECT_EQ(18446744073709551615.0, filled<unsigned long long>(1, ~0ull)->value(std::uint64_t{0}));
    EXPECT_EQ(-5.0, filled<long long>(1, -5)->value(std::uint64_t{0}));
    EXPECT_EQ(1.0, filled<bool>(1, true)->value(std::uint64_t{0}));
}

TEST(VoxelDomain, SettingAnOutsideVoxelInside)
{
    // Integers cannot invent a value.
    auto integers = filled<int>(3, 0);
    expect_failure([&] { integers->set_inside(std::uint64_t{13}); },
                   "this->VoxelDomain<D>::inside( ivoxel ) == inside",
                   "cannot change voxelization for the given data type ");
    EXPECT_EQ(0.0, integers->value(std::uint64_t{13})) << "a failed set changes nothing";
    // Writing 7 through state puts the voxel inside, so the set_inside that follows has nothing to
    // invent and succeeds without touching the value.
    integers->state(std::uint64_t{13}) = 7;
    integers->set_inside(std::uint64_t{13});
    EXPECT_EQ(7.0, integers->value(std::uint64_t{13}));

    // Floats take the mean of their 3×3×3 block: six face neighbours of 1 give 6/27 inside, a
    // corner's block is clipped to 2×2×2.
    auto doubles = filled<double>(3, 0.0);
    const Ijk centre{1, 1, 1};
    for (const Ijk& face :
         {Ijk{0, 1, 1}, Ijk{2, 1, 1}, Ijk{1, 0, 1}, Ijk{1, 2, 1}, Ijk{1, 1, 0}, Ijk{1, 1, 2}})
        doubles->state(face) = 1.0;
    // The mean counts the centre's own 0 among the 27 voxels, which is why the divisor is not 26.
    doubles->set_inside(centre);
    EXPECT_DOUBLE_EQ(6.0 / 27.0, doubles->value(centre));
    // This must follow the centre's change, since the corner's block now contains the centre's
    // 6/27. With three face voxels of 1 and four zeros, the sum is 6/27 + 3 over 8 voxels.
    doubles->set_inside(Ijk{0, 0, 0});
    EXPECT_DOUBLE_EQ((6.0 / 27.0 + 3.0) / 8.0, doubles->value(Ijk{0, 0, 0}));

    auto floats = filled<float>(2, 0.0f);
    // The block of a corner in a 2×2×2 grid is the whole grid, so a single 8 among eight voxels
    // gives a mean of 1.
    floats->state(Ijk{1, 1, 1}) = 8.0f;
    floats->set_inside(Ijk{0, 0, 0});
    EXPECT_FLOAT_EQ(1.0f, floats->state(Ijk{0, 0, 0}));

    // A flag needs no neighbours to take a value from: it becomes true although the whole grid is
    // false.
    auto flags = filled<bool>(2, false);
    flags->set_inside(std::uint64_t{5});
    EXPECT_TRUE(flags->vector()[5]);
}

TEST(VoxelDomain, Transform)
{
    auto doubles = filled<double>(2, 0.0);
    doubles->state(Ijk{1, 0, 0}) = 1.5;
    // The function gets the voxel's value as the first entry of a vector of doubles, and its
    // result replaces that value: 1.5 becomes 3, and 0 stays 0.
    doubles->transform([](std::vector<double>& v) { return 2 * v.at(0); });
    EXPECT_EQ(3.0, doubles->value(Ijk{1, 0, 0}));
    EXPECT_EQ(0.0, doubles->value(Ijk{0, 0, 0}));

    auto floats = filled<float>(1, 0.25f);
    floats->transform([](std::vector<double>& v) { return v.at(0) + 1; });
    EXPECT_EQ(1.25f, floats->state(Ijk{0, 0, 0}));

    auto bytes = filled<unsigned char>(1, 3);
    try
    {
        bytes->transform([](std::vector<double>& v) { return v[0]; });
        FAIL() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ("No transformation allowed with VoxelDomain state vector datatype", error.what());
    }
    // A missing function is reported before the value type is looked at: the byte domain, which
    // refuses any transformation, gives this message too. The casts give both pointers the one
    // type the list needs.
    for (VoxelDomain<3>* domain :
         {static_cast<VoxelDomain<3>*>(bytes.get()), static_cast<VoxelDomain<3>*>(floats.get())})
        expect_failure([&] { domain->transform(nullptr); }, "e_function != nullptr",
                       "No function has been defined for transformation");
}

TEST(VoxelDomain, Segment)
{
    // The other domain covers the lower half in z, on this grid's lattice.
    auto domain = std::make_unique<VoxelDomainData<3, double>>(
        quenta::fcm::GridGeometry<3>({0, 0, 0}, {4, 4, 4}, {4, 4, 4}), std::vector<double>(64, 2.0));
    VoxelDomainData<3, bool> lower(quenta::fcm::GridGeometry<3>({0, 0, 0}, {4, 4, 2}, {4, 4, 2}),
                                   std::vector<bool>(32, true));
    // Voxels not covered by the other domain are set to zero and covered ones keep their value.
    // The two lower layers hold 4 * 4 * 2 = 32 voxels of 2, so the sum below must be 64.
    domain->segment(lower);
    EXPECT_EQ(2.0, domain->value(Ijk{3, 3, 1}));
    EXPECT_EQ(0.0, domain->value(Ijk{0, 0, 2}));
    EXPECT_EQ(32 * 2.0,
              [&]
              {
                  double s = 0;
                  for (double v : domain->vector())
                      s += v;
                  return s;
              }());

    // Cells are 1 wide, so an origin at 0.5 puts this grid half a cell off the domain's lattice
    // and no voxel of one matches a voxel of the other.
    VoxelDomainData<3, bool> shifted(quenta::fcm::GridGeometry<3>({0.5, 0, 0}, {2, 2, 2}, {2, 2, 2}),
                                     std::vector<bool>(8, true));
    // This copies the vector, so the comparison at the end is with the values from before the
    // call.
    const auto before = domain->vector();
    try
    {
        domain->segment(shifted);
        FAIL() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        const std::string message = error.what();
        EXPECT_NE(std::string::npos, message.find("'segmentation'")) << message;
        EXPECT_NE(std::string::npos, message.find("'domain'")) << message;
    }
    EXPECT_EQ(before, domain->vector()) << "a failed segmentation changes nothing";
}

TEST(VoxelDomain, MakeVoxelDomain)
{
    // The predicate gets voxel indices, not coordinates. Only the last voxel of the 2×2×2 grid
    // passes, at flat index 1 + 2 + 4 = 7.
    auto domain = quenta::util::make_voxel_domain(
        {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, [](int i, int j, int k) { return i == 1 && j == 1 && k == 1; });
    std::vector<bool> expected(8, false);
    expected[7] = true;
    EXPECT_EQ(expected, domain->vector());

    const auto never = [](int, int, int) { return false; };
    const auto always = [](int, int, int) { return true; };
    using Case = std::tuple<Point, Point, Ijk, std::function<bool(int, int, int)>, const char*, const char*>;
    const double nan = std::nan("");
    // Each row breaks one thing and keeps the rest valid, so the expected condition is the one
    // that fails. The rows with a bad origin, length or count use always, which rules out the
    // error for an empty domain.
    for (const auto& [origin, lengths, counts, predicate, condition, message] : {
             Case{{0, 0, 0},
                  {1, 1, 1},
                  {2, 2, 2},
                  never,
                  "std::any_of( voxel_data.begin(), voxel_data.end(), []( bool i ) { return i == true; } )",
                  " The density field passed is empty"},
             Case{{0, 0, 0},
                  {1, 0, 1},
                  {2, 2, 2},
                  always,
                  "lengths[1] > 0 and std::isfinite( lengths[1] )",
                  "Length along Y cannot be negative or null. Passe value is: 0.000000. Wrong argument "
                  "passed for "
                  "lengths in make_voxel_domain"},
             Case{{0, 0, 0},
                  {-2, 1, 1},
                  {2, 2, 2},
                  always,
                  "lengths[0] > 0 and std::isfinite( lengths[0] )",
                  "Length along X cannot be negative or null. Passe value is: -2.000000. Wrong argument "
                  "passed for "
                  "lengths in make_voxel_domain "},
             Case{{0, 0, nan},
                  {1, 1, 1},
                  {2, 2, 2},
                  always,
                  "std::isfinite( origin[2] )",
                  "Origin Z coordinate has an invalid value: nan. Wrong argument passed for origin "
                  "coordinates in "
                  "make_voxel_domain"},
             Case{{0, 0, 0},
                  {1, 1, 1},
                  {2, 0, 2},
                  always,
                  "num_voxels[1] > 0",
                  "Voxel number along Y cannot be negative or null. Passe value is: 0 Wrong argument passed "
                  "for "
                  "num_voxels in make_voxel_domain"},
         })
        expect_failure([&] { quenta::util::make_voxel_domain(origin, lengths, counts, predicate); },
                       condition, message);
}

TEST(VoxelDomain, VolumeAndVoxelSizes)
{
    // Ten voxels pass: two full rows of four and two voxels of a third, all in the layer k = 0.
    // Each has a side of 2 / 4 = 0.5 and a volume of 0.125, which gives 1.25.
    auto domain = quenta::util::make_voxel_domain(
        {0, 0, 0}, {2, 2, 2}, {4, 4, 4}, [](int i, int j, int k) { return i + 4 * j + 16 * k < 10; });
    EXPECT_DOUBLE_EQ(1.25, quenta::util::volume(*domain));
    EXPECT_TRUE(quenta::util::has_uniform_voxel_size(*domain));

    // Its voxels are 2.01 / 4 = 0.5025 high and 0.5 wide, too far apart to pass as equal. The next
    // domain differs by only 2.5e-9 per voxel, and its other origin plays no part in the
    // comparison.
    VoxelDomainData<3, bool> stretched(quenta::fcm::GridGeometry<3>({0, 0, 0}, {2, 2, 2.01}, {4, 4, 4}),
                                       std::vector<bool>(64, true));
    VoxelDomainData<3, bool> nearly(quenta::fcm::GridGeometry<3>({5, 5, 5}, {2, 2, 2 + 1e-8}, {4, 4, 4}),
                                    std::vector<bool>(64, true));
    EXPECT_FALSE(quenta::util::has_uniform_voxel_size(stretched));
    EXPECT_FALSE(quenta::util::have_same_voxel_size(*domain, stretched));
    EXPECT_TRUE(quenta::util::have_same_voxel_size(*domain, nearly));
}

} // namespace
