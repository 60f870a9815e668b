/*
 * Checks that values given per element are averaged at the corner nodes the elements share. Two
 * neighbours get one value and one weight apiece; corners of one element must show its own
 * average, the four common corners the joint one, and nodes that are no corner 0.
 */
#include "quenta/fcm/stress_average.h"

#include "fixtures.h"
#include "quenta/fcm/node_numbering.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

using namespace quenta::fcm;

// Two elements side by side along x, one field, numbered for degree p.
LocationMap two_elements(std::uint64_t p)
{
    LocationMap map(2, 1, (p + 1) * (p + 1) * (p + 1));
    make_location_map(grid_of<3>({2, 1, 1}, {0, 1}), p, map.view(), 0);
    return map;
}

std::set<std::uint64_t> corner_ids(const LocationMap& map, std::uint64_t e, std::uint64_t p)
{
    std::set<std::uint64_t> ids;
    // Nodes run x fastest with n = p + 1 per direction. For p = 2 the corners are 0, 2, 6, 8, 18,
    // 20, 24 and 26.
    const std::uint64_t n = p + 1;
    for (std::uint64_t c : {std::uint64_t{0}, p})
        for (std::uint64_t b : {std::uint64_t{0}, p})
            for (std::uint64_t a : {std::uint64_t{0}, p})
                ids.insert(map.view().entry(e, 0, a + n * b + n * n * c));
    return ids;
}

TEST(ElementStressAverage, SharedCornersAverage)
{
    const struct
    {
        std::vector<double> values;
        std::vector<double> weights;
        // The values come already multiplied by their weights: with weights 1 and 3 the shared
        // corners get (2 + 12) / (1 + 3) = 3.5 and the right ones 12 / 3 = 4.
        double left, shared, right;
    } cases[] = {
        {{2, 4}, {1, 1}, 2, 3, 4},
        {{2 * 1, 4 * 3}, {1, 3}, 2, 3.5, 4},
        // Weight sums below the tolerance keep the undivided sums.
        {{2, 4}, {1e-16, 0}, 2, 6, 4},
    };
    for (std::uint64_t p : {1, 2})
    {
        const LocationMap map = two_elements(p);
        const auto left = corner_ids(map, 0, p);
        const auto right = corner_ids(map, 1, p);
        for (const auto& c : cases)
        {
            const auto result = element_stress_average(c.values, c.weights, map.view(), p);
            ASSERT_EQ(result.size(), map.num_ids());
            std::uint64_t shared = 0;
            for (std::uint64_t id = 0; id < result.size(); ++id)
            {
                const bool in_left = left.contains(id);
                const bool in_right = right.contains(id);
                shared += in_left && in_right;
                const double expected = in_left && in_right ? c.shared
                                        : in_left           ? c.left
                                        : in_right          ? c.right
                                                            : 0.0;
                EXPECT_DOUBLE_EQ(result[id], expected) << "p " << p << " id " << id;
            }
            EXPECT_EQ(shared, 4u);
        }
    }
    // With p = 2 each element has 27 ids of which 8 corners; the 19 others of both stay 0.
    EXPECT_EQ(two_elements(2).num_ids(), 45u);
}

} // namespace
