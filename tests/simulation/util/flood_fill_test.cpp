/*
 * Runs flood_fill on small voxel grids and checks which voxels it visits, which faces it reports
 * and how often it asks the inside predicate. The fill helper gathers the callbacks into one
 * FillResult, so the tests compare plain vectors. Fixed shapes pin the face sides, the warnings
 * and the handling of bad seeds; a random test then derives the same results from a relaxed
 * distance field, for each pair of options. Lists built in different traversal orders are sorted
 * before they are compared. The last test covers the bit layout of BitVector.
 */
#include "log_capture.h"

#include "quenta/util/bit_vector.h"
#include "quenta/util/flood_fill.h"
#include "quenta/util/logging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

namespace
{

using namespace quenta::util;
using Face = std::pair<VoxelIndex, CellFace>;

struct FillResult
{
    // Visits and faces keep the order of the callbacks; a test that checks the order has to read
    // them before it sorts.
    std::vector<VoxelIndex> visits;
    std::vector<Face> faces;
    std::uint64_t inside_calls = 0;
};

FillResult fill(const VoxelIndex& size, const std::function<bool(const VoxelIndex&)>& inside,
                const VoxelIndex& seed, bool trigger_on_bounds, bool outer_surface)
{
    FillResult result;
    flood_fill(
        size,
        [&](const VoxelIndex& ijk)
        {
            // Counted before the predicate answers, so rejected voxels and a rejected seed count
            // too.
            ++result.inside_calls;
            return inside(ijk);
        },
        [&](const VoxelIndex& ijk, CellFace face) { result.faces.emplace_back(ijk, face); },
        [&](const VoxelIndex& ijk) { result.visits.push_back(ijk); }, seed, trigger_on_bounds, outer_surface);
    return result;
}

TEST(FloodFill, WholeGrid)
{
    auto all = [](const VoxelIndex&) { return true; };
    const auto plain = fill({3, 3, 3}, all, {1, 1, 1}, false, false);
    EXPECT_EQ(plain.visits.size(), 27u);
    EXPECT_EQ(plain.visits.front(), (VoxelIndex{1, 1, 1}));
    EXPECT_TRUE(plain.faces.empty());

    const auto bounded = fill({3, 3, 3}, all, {1, 1, 1}, true, false);
    // Six sides of nine voxels each give 54 faces; a corner voxel reports three of them.
    ASSERT_EQ(bounded.faces.size(), 54u);
    for (const auto& [ijk, face] : bounded.faces)
    {
        const auto step = face_step(face);
        // Relies on the enumerators standing in pairs by axis: values 0 and 1 are x, 2 and 3 are
        // y, 4 and 5 are z.
        const auto axis = static_cast<std::size_t>(face) / 2;
        EXPECT_EQ(ijk[axis], step[axis] > 0 ? 2u : 0u) << "the face points out of the grid";
    }
}

TEST(FloodFill, FaceSides)
{
    auto left = [](const VoxelIndex& ijk) { return ijk[0] <= 1; };
    // Voxels 0 and 1 are inside and voxel 2 is not, so the only interior face lies between 1 and
    // 2. With trigger_on_bounds off, the faces on the grid border stay unreported.
    const auto inner = fill({3, 1, 1}, left, {0, 0, 0}, false, false);
    EXPECT_EQ(inner.visits, (std::vector<VoxelIndex>{{0, 0, 0}, {1, 0, 0}}));
    EXPECT_EQ(inner.faces, (std::vector<Face>{{{1, 0, 0}, CellFace::PositiveX}}));
    const auto outer = fill({3, 1, 1}, left, {0, 0, 0}, false, true);
    // The same face seen from the other side: the voxel is now the outside one, and the direction
    // flips from positive to negative x.
    EXPECT_EQ(outer.faces, (std::vector<Face>{{{2, 0, 0}, CellFace::NegativeX}}));

    // Both options: a warning, then grid-border faces from the inside and the others from outside.
    LogCapture capture;
    const auto both = fill({3, 1, 1}, left, {0, 0, 0}, true, true);
    EXPECT_EQ(
        capture.records(),
        (std::vector<std::string>{std::string(dev_log().name()) +
                                      "|warning|failed assertion: not( trigger_on_bounds and outer_surface )",
                                  "user_log|warning|cannot invert the surface for cells out of bounds. Cells "
                                  "on grid boundaries are not "
                                  "inverted"}));
    auto faces = both.faces;
    std::sort(faces.begin(), faces.end());
    // Ten faces in all: one inverted interior face, four y and z border faces for each of the two
    // inside voxels, and the low x border of voxel 0. Voxel 1 has no x border face.
    std::vector<Face> expected = {{{2, 0, 0}, CellFace::NegativeX}};
    for (std::uint64_t x : {0u, 1u})
    {
        for (CellFace face :
             {CellFace::PositiveY, CellFace::NegativeY, CellFace::PositiveZ, CellFace::NegativeZ})
        {
            expected.emplace_back(VoxelIndex{x, 0, 0}, face);
        }
    }
    expected.emplace_back(VoxelIndex{0, 0, 0}, CellFace::NegativeX);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(faces, expected);
}

TEST(FloodFill, BadSeedsOnlyWarn)
{
    // Shared by both fills below, so its exact content can only be checked after the first one.
    std::vector<VoxelIndex> asked;
    auto recording = [&](const VoxelIndex& ijk)
    {
        asked.push_back(ijk);
        return ijk[0] == 0;
    };
    const std::string dev = std::string(dev_log().name()) + "|warning|failed assertion: ";
    {
        LogCapture capture;
        const auto outside = fill({2, 2, 2}, recording, {0, 5, 0}, false, false);
        EXPECT_TRUE(outside.visits.empty());
        // The predicate is asked about the seed even when it lies outside the grid, so a predicate
        // passed here must cope with such an index. This one answers true because x is 0, which is
        // why only the bounds warning appears.
        EXPECT_EQ(asked, (std::vector<VoxelIndex>{{0, 5, 0}}));
        EXPECT_EQ(capture.records(),
                  (std::vector<std::string>{dev + "seed_in_bounds",
                                            "user_log|warning|flood fill seed is not in bounds"}));
    }
    {
        LogCapture capture;
        const auto not_inside = fill({2, 2, 2}, recording, {1, 0, 0}, false, false);
        EXPECT_TRUE(not_inside.visits.empty());
        EXPECT_TRUE(not_inside.faces.empty());
        EXPECT_EQ(capture.records(),
                  (std::vector<std::string>{dev + "seed_inside",
                                            "user_log|warning|flood fill seed is not in the inside region"}));
    }
    // The six faces have the values 0 to 5, so 6 is the first value that names no face.
    EXPECT_THROW(opposite(static_cast<CellFace>(6)), std::invalid_argument);
    // A grid whose voxel count wraps around 64 bits would get too few flags.
    expect_failure(
        [] {
            // The product is 2^64, which wraps to 0 in 64 bits.
            VisitedFlags({1ull << 32, 1ull << 32, 1});
        },
        "num_voxels( size ) fits 64 bits", "flood fill grid has too many voxels");
}

// Random shapes against a brute-force region: every voxel of the seed's component visited once in
// breadth-first order, every face between it and the outside reported once from the chosen side,
// and `inside` asked about every in-grid neighbour of every visited voxel.
TEST(FloodFill, RandomShapesAgainstBruteForce)
{
    std::mt19937_64 random(3);
    for (int round = 0; round < 30; ++round)
    {
        const VoxelIndex size = {1 + random() % 7, 1 + random() % 7, 1 + random() % 7};
        const std::uint64_t count = size[0] * size[1] * size[2];
        std::vector<char> solid(count);
        for (auto& s : solid)
        {
            s = random() % 100 < 65;
        }
        // x runs fastest: in a grid of size {3, 2, 4}, voxel {2, 1, 3} gets (3 * 2 + 1) * 3 + 2 =
        // 23, the last of its 24 voxels.
        auto flat = [&](const VoxelIndex& ijk) { return (ijk[2] * size[1] + ijk[1]) * size[0] + ijk[0]; };
        auto inside = [&](const VoxelIndex& ijk) { return solid[flat(ijk)] != 0; };
        const VoxelIndex seed = {random() % size[0], random() % size[1], random() % size[2]};
        // Forces the seed to be solid; otherwise the fill would only warn and visit nothing, and
        // the expected region would not match.
        solid[flat(seed)] = 1;

        // Brute force: relax distances from the seed until nothing changes.
        const std::uint64_t far = ~std::uint64_t(0);
        std::vector<std::uint64_t> distance(count, far);
        distance[flat(seed)] = 0;
        auto neighbours = [&](const VoxelIndex& ijk)
        {
            std::vector<std::pair<CellFace, std::optional<VoxelIndex>>> result;
            for (int f = 0; f < 6; ++f)
            {
                const auto face = static_cast<CellFace>(f);
                const auto step = face_step(face);
                VoxelIndex next = ijk;
                bool in_grid = true;
                for (std::size_t d = 0; d < 3; ++d)
                {
                    const std::int64_t value = static_cast<std::int64_t>(ijk[d]) + step[d];
                    // A step below zero gives -1, which the cast below turns into a huge index.
                    // That value is never used, since in_grid is then false and the entry becomes
                    // nullopt.
                    in_grid = in_grid && value >= 0 && static_cast<std::uint64_t>(value) < size[d];
                    next[d] = static_cast<std::uint64_t>(value);
                }
                result.emplace_back(face, in_grid ? std::optional<VoxelIndex>(next) : std::nullopt);
            }
            return result;
        };
        std::vector<VoxelIndex> all;
        for (std::uint64_t k = 0; k < size[2]; ++k)
            for (std::uint64_t j = 0; j < size[1]; ++j)
                for (std::uint64_t i = 0; i < size[0]; ++i)
                    all.push_back({i, j, k});
        // Each sweep lets solid voxels lower the distance of their solid neighbours. Distances
        // only fall, so the loop ends, and each then holds the smallest number of face steps from
        // the seed. Solid voxels that the seed cannot reach stay at far.
        for (bool changed = true; changed;)
        {
            changed = false;
            for (const auto& ijk : all)
            {
                // Skipping far also keeps the + 1 below from wrapping the largest value to 0.
                if (!inside(ijk) || distance[flat(ijk)] == far)
                    continue;
                for (const auto& [face, next] : neighbours(ijk))
                {
                    if (next && inside(*next) && distance[flat(*next)] > distance[flat(ijk)] + 1)
                    {
                        distance[flat(*next)] = distance[flat(ijk)] + 1;
                        changed = true;
                    }
                }
            }
        }

        for (bool trigger_on_bounds : {false, true})
        {
            for (bool outer_surface : {false, true})
            {
                std::vector<VoxelIndex> region;
                std::vector<Face> expected_faces;
                // Starts at one for the question about the seed itself.
                std::uint64_t expected_calls = 1;
                for (const auto& ijk : all)
                {
                    if (distance[flat(ijk)] == far)
                        continue;
                    region.push_back(ijk);
                    for (const auto& [face, next] : neighbours(ijk))
                    {
                        if (!next)
                        {
                            // A border face has no outside voxel to report from, so it is expected
                            // from the inside voxel even with outer_surface set, and it costs no
                            // predicate call.
                            if (trigger_on_bounds)
                                expected_faces.emplace_back(ijk, face);
                            continue;
                        }
                        // Counted per visited voxel and neighbour, even if that neighbour was
                        // asked about before: two adjacent region voxels ask about each other and
                        // add two calls. Skipping the question for visited voxels in flood_fill
                        // would break this count.
                        ++expected_calls;
                        if (!inside(*next))
                        {
                            expected_faces.push_back(outer_surface ? Face(*next, opposite(face))
                                                                   : Face(ijk, face));
                        }
                    }
                }
                auto result = fill(size, inside, seed, trigger_on_bounds, outer_surface);
                EXPECT_EQ(result.inside_calls, expected_calls);
                // Must run before the sort below destroys the visit order. Voxels at equal
                // distance may come in any order; only a step back to a smaller distance fails.
                for (std::size_t v = 1; v < result.visits.size(); ++v)
                {
                    EXPECT_LE(distance[flat(result.visits[v - 1])], distance[flat(result.visits[v])])
                        << "breadth first";
                }
                std::sort(result.visits.begin(), result.visits.end());
                std::sort(region.begin(), region.end());
                // The region lists each voxel once, so a voxel visited twice fails here as surely
                // as one left out.
                EXPECT_EQ(result.visits, region);
                std::sort(result.faces.begin(), result.faces.end());
                std::sort(expected_faces.begin(), expected_faces.end());
                EXPECT_EQ(result.faces, expected_faces);
            }
        }
    }
}

TEST(BitVector, BitOrder)
{
    // Ten bits round up to two whole bytes.
    BitVector bits(10);
    auto bytes = bits.as_writable_bytes();
    ASSERT_EQ(bytes.size(), 2u);
    // Bits count from the least significant end of each byte: 0x05 sets bits 0 and 2, and 0x80 in
    // the second byte sets bit 8 + 7 = 15.
    bytes[0] = 0x05;
    bytes[1] = 0x80;
    EXPECT_TRUE(bits[0]);
    EXPECT_FALSE(bits[1]);
    EXPECT_TRUE(bits[2]);
    EXPECT_TRUE(bits[15]); // beyond the tenth bit but inside the last byte
    // The range check follows the stored bytes, not the requested ten bits, so 16 is the first
    // index refused.
    EXPECT_THROW(bits[16], std::out_of_range);
    EXPECT_EQ(BitVector(0).as_writable_bytes().size(), 0u);
    EXPECT_THROW(BitVector(0)[0], std::out_of_range);
}

} // namespace
