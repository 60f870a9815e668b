/*
 * Checks the displacement and rotation reported for rigid body elements. Most tests inject the six
 * values of an element into a hand-made solution, so that the change of axes, the look-up by id
 * and the lifetime can be checked without solving. An element handle is obtained from a shared
 * solution first and looks up its id only when a value is asked for. The last test solves a bar
 * loaded through such an element and compares with the analytic elongation.
 */
#include "quenta/io/rigid_body_element.h"
#include "solution_fixtures.h"

#include <gtest/gtest.h>

namespace
{

using namespace solution_test;

// Leaves the load values at their defaults; the result values come from the list handed to
// hand_made_solution, in the order of the definitions.
io::Rbe2Definition rbe2(const std::string& id, io::CoordinateSystem axes)
{
    io::Rbe2Definition definition;
    definition.id = id;
    definition.coordinate_system = axes;
    return definition;
}

io::Model elastic_model(std::vector<io::Rbe2Definition> definitions)
{
    io::Model model;
    model.type = io::AnalysisType::LINEAR_ELASTIC;
    model.discretization.n_elements = Ijk{1, 1, 1};
    model.domains = {domain_of("box.nii", elastic(1.0, 0.3))};
    model.rbe2 = std::move(definitions);
    return model;
}

// The six values of an element are along its own axes; the result is in global coordinates.
TEST(RigidBodyElements, AxesTable)
{
    const io::CoordinateSystem identity{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Each row is a local axis in global coordinates. The values 1, 2, 3 give 1 * (0, 1, 0) + 2 *
    // (-1, 0, 0) + 3 * (0, 0, 1) = (-2, 1, 3), and the rotation follows the same rule.
    const io::CoordinateSystem turned{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    struct Case
    {
        io::CoordinateSystem axes;
        std::array<double, 6> values;
        std::array<double, 3> displacement;
        std::array<double, 3> rotation;
    };
    const Case cases[] = {{identity, {1, 2, 3, 4, 5, 6}, {1, 2, 3}, {4, 5, 6}},
                          {turned, {1, 2, 3, 0.1, 0.2, 0.3}, {-2, 1, 3}, {-0.2, 0.1, 0.3}}};
    for (const Case& c : cases)
    {
        const auto solution = hand_made_solution(elastic_model({rbe2("k", c.axes)}), std::vector<bool>(8, true), {c.values});
        const auto element = solution->rigid_body_element("k");
        // Exact comparison works because the axes contain only 0, 1 and -1, so no rounding occurs.
        EXPECT_EQ(element->displacement(), c.displacement);
        EXPECT_EQ(element->rotation(), c.rotation);
    }
}

TEST(RigidBodyElements, LookUpByIdAndLifetime)
{
    const io::CoordinateSystem identity{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::unique_ptr<io::AbsRigidBodyElement<3>> first;
    std::unique_ptr<io::AbsRigidBodyElement<3>> other_case;
    {
        auto solution = hand_made_solution(elastic_model({rbe2("Tip", identity), rbe2("Tip", identity), rbe2("b", identity)}),
                                           std::vector<bool>(8, true),
                                           {{1, 1, 1, 0, 0, 0}, {2, 2, 2, 0, 0, 0}, {3, 3, 3, 0, 0, 0}});
        first = solution->rigid_body_element("Tip");
        // Ids are case-sensitive, yet this call succeeds: the unknown id is reported only by
        // displacement() or rotation() further down.
        other_case = solution->rigid_body_element("tip");
        EXPECT_EQ(solution->rigid_body_element("b")->displacement(), (std::array<double, 3>{3, 3, 3}));
    }
    // The first of two equal ids, answered after the caller dropped the solution.
    EXPECT_EQ(first->displacement(), (std::array<double, 3>{1, 1, 1}));
    const char* condition = "iterator != solution_->model.rbe2.end()";
    const std::string message = "could not find a rigid body element with id \"tip\"";
    expect_failure([&] { other_case->displacement(); }, condition, message);
    expect_failure([&] { other_case->rotation(); }, condition, message);

    const auto without = hand_made_solution(elastic_model({}), std::vector<bool>(8, true), {});
    expect_failure([&] { without->rigid_body_element("x")->displacement(); }, condition,
                   "could not find a rigid body element with id \"x\"");
    // A solution that no shared pointer owns cannot hand out elements.
    io::Solution<3> unshared(std::move(const_cast<io::Solution<3>&>(*without)));
    EXPECT_THROW(unshared.rigid_body_element("x"), std::bad_weak_ptr);
}

// An RBE2 on the loaded end face of the bar (ν = 0) carries the force F: it moves F L / (E A).
TEST(RigidBodyElements, EndFaceOfABarMoves)
{
    ScratchFolder folder;
    io::Model model = Bar::model(folder);
    const std::string end = (folder / "end.stl").string();
    // Drops the last condition of the bar model, so that the element brings in the force in its
    // place.
    model.boundary_conditions.pop_back();
    io::Rbe2Definition tip;
    tip.location = {Bar::L, 0.5, 0.5};
    tip.interface_path = end;
    tip.id = "tip";
    tip.coordinate_system = io::identity_coordinate_system();
    // As input these are loads along the element's axes, here F in x; the solved element then
    // reports the resulting displacement.
    tip.dof_values = {Bar::F, 0, 0, 0, 0, 0};
    model.rbe2 = {tip};
    const auto solution = solve_file(model, folder);
    const auto element = solution->rigid_body_element("tip");
    const double expected = Bar::F * Bar::L / (Bar::E * Bar::A);
    EXPECT_NEAR(element->displacement()[0], expected, 1e-3 * expected);
    // The expected value is zero and offers no scale, so the tolerance is taken from the axial
    // displacement.
    EXPECT_NEAR(element->displacement()[1], 0.0, 1e-3 * expected);
    EXPECT_NEAR(element->displacement()[2], 0.0, 1e-3 * expected);
}

} // namespace
