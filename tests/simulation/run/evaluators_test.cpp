/*
 * Solves small thermal problems and compares the point evaluators and value ranges of the solution
 * with answers known in closed form. Except for one hand-made solution without any inside voxel, a
 * model file is written into a scratch folder, solve_file solves it, and make_evaluator or
 * get_range is queried with no domain, a domain index or a domain id. The queries cover concurrent
 * calls, arguments that must be refused, points between two bodies and an evaluator that outlives
 * the caller's pointer. No solution is shared between tests.
 */
#include "solution_fixtures.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <random>
#include <thread>

namespace
{

using namespace solution_test;
using io::Field;

// Solves the slab afresh for each caller, through a model file in the caller's folder. solve_file
// throws instead of returning null, so the tests use the result unchecked.
std::shared_ptr<io::Solution<3>> slab(const ScratchFolder& folder)
{
    return solve_file(Slab::model(folder), folder);
}

// The fixed seed gives the same points on every run with a given standard library, so a failure
// can be repeated. The margin of 0.01 keeps the points off the faces, where rounding could decide
// whether a point still lies in the body.
std::vector<Point> interior_points(std::size_t count)
{
    std::mt19937 engine(7);
    std::uniform_real_distribution<double> along(0.01, Slab::L - 0.01), across(0.01, 0.99);
    std::vector<Point> points(count);
    for (Point& x : points)
        x = {along(engine), across(engine), across(engine)};
    return points;
}

// The slab's temperature is linear: every form of evaluator gives the analytic line, also from the
// threads of an OpenMP loop with more threads than there were when the evaluator was made, and
// from threads OpenMP does not know.
TEST(FieldEvaluators, SlabTemperatureFromEveryThread)
{
    ScratchFolder folder;
    const auto solution = slab(folder);
    const std::vector<Point> points = interior_points(400);
    // The tolerance is relative to T2, the upper end of the slab's temperatures, because the
    // values are compared in single precision.
    const float tolerance = 1e-5f * Slab::T2;
    // The domain's geometry is a file name here, and that same string serves as the domain's id in
    // queries.
    const std::string id = std::get<std::string>(solution->model.domains[0].geometry);
    for (const io::PointEvaluator& evaluator :
         {solution->make_evaluator(Field::TEMPERATURE, 0), solution->make_evaluator(Field::TEMPERATURE, 0, std::size_t{0}),
          solution->make_evaluator(Field::TEMPERATURE, 0, id)})
        for (const Point& x : points)
            EXPECT_NEAR(evaluator(x), Slab::exact(x), tolerance);

    // The thread limit outlives this test unless it is put back, so the old value is kept and
    // restored after the loop.
    const int before = omp_get_max_threads();
    omp_set_num_threads(2);
    // Made while the limit is 2 and then called by 8 threads: per-thread storage sized once, when
    // the evaluator is made, would be too small for threads 2 to 7.
    const io::PointEvaluator evaluator = solution->make_evaluator(Field::TEMPERATURE, 0);
    omp_set_num_threads(8);
    std::vector<float> values(points.size());
    bool failed = false;
#pragma omp parallel for num_threads(8) schedule(dynamic, 3) reduction(|| : failed)
    // Chunks of 3 go to whichever thread is free, so the 400 points make 134 chunks, the last with
    // one point. Each iteration writes its own element of the vector, which needs no lock.
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        // An exception must not leave an OpenMP region, or the program ends. It is turned into a
        // flag instead, which the reduction combines over the threads.
        try
        {
            values[i] = evaluator(points[i]);
        }
        catch (...)
        {
            failed = true;
        }
    }
    omp_set_num_threads(before);
    EXPECT_FALSE(failed);
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR(values[i], Slab::exact(points[i]), tolerance);

    // Thread t takes points t, t + 4, t + 8 and so on, 100 points each. The evaluator is captured
    // by reference, so all four threads call the same object.
    std::vector<std::thread> threads;
    std::vector<float> plain(points.size());
    for (std::size_t t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (std::size_t i = t; i < points.size(); i += 4)
                    plain[i] = evaluator(points[i]);
            });
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR(plain[i], Slab::exact(points[i]), tolerance);
}

// The range samples voxel midpoints: the first and last lie half a voxel inside the faces.
TEST(FieldEvaluators, SlabRange)
{
    ScratchFolder folder;
    const auto solution = slab(folder);
    const double slope = (Slab::T2 - Slab::T1) / Slab::L;
    for (const auto& [low, high] : {solution->get_range(Field::TEMPERATURE, 0),
                                    solution->get_range(Field::TEMPERATURE, 0, std::size_t{0})})
    {
        EXPECT_NEAR(low, Slab::T1 + slope * Slab::voxel / 2, 1e-5);
        EXPECT_NEAR(high, Slab::T2 - slope * Slab::voxel / 2, 1e-5);
    }
    // A linear temperature has the same flux everywhere, so both ends of the range coincide. The
    // expected value is kappa times the slope, without the minus sign of Fourier's law.
    const auto [fx, fy] = solution->get_range(Field::HEAT_FLUX, 0);
    EXPECT_NEAR(fx, Slab::kappa * slope, 1e-5);
    EXPECT_NEAR(fy, Slab::kappa * slope, 1e-5);
}

TEST(FieldEvaluators, RefusedQueries)
{
    ScratchFolder folder;
    const auto solution = slab(folder);
    // Displacement does not belong to a thermal analysis, so this is refused even though component
    // 0 exists.
    expect_failure([&] { solution->make_evaluator(Field::DISPLACEMENT, 0); },
                   "model.type == io::AnalysisType::LINEAR_ELASTIC",
                   "displacement postprocessor can only be specified for elastic analyses");
    // The front end passes -1 widened for "no component".
    for (const std::size_t component : {std::size_t{1}, std::size_t{3}, std::size_t(-1)})
    {
        const std::string message = "component " + std::to_string(component) +
                                    " is out of range for \"temperature\", which has 1 component(s)";
        // The evaluator and the range must refuse a component with the same condition and text.
        // The widened -1 shows up in the message as the largest std::size_t.
        expect_failure([&] { solution->make_evaluator(Field::TEMPERATURE, component); },
                       "component < postprocessor.num_fields()", message);
        expect_failure([&] { solution->get_range(Field::TEMPERATURE, component); },
                       "component < postprocessor.num_fields()", message);
    }
    expect_failure([&] { solution->make_evaluator(Field::TEMPERATURE, 0, std::string("nowhere.stl")); },
                   "it != model.domains.end()", "domain with id \"nowhere.stl\" not found");
    // A domain index is checked when the evaluator is called, a range fails at once.
    const io::PointEvaluator beyond = solution->make_evaluator(Field::TEMPERATURE, 0, std::size_t{7});
    EXPECT_THROW(beyond({1, 0.5, 0.5}), std::out_of_range);
    EXPECT_THROW(solution->get_range(Field::TEMPERATURE, 0, std::size_t{7}), std::out_of_range);
}

// Two separate blocks, T = 0 in the left one, T = 1 in the right one; the evaluator without a
// domain routes each point to the block whose voxels are nearest.
TEST(FieldEvaluators, TwoDomainsRouted)
{
    ScratchFolder folder;
    const std::string left = (folder / "left.stl").string();
    const std::string right = (folder / "right.stl").string();
    write_box(left, {0, 0, 0}, {1, 1, 1});
    write_box(right, {3, 0, 0}, {4, 1, 1});
    io::Model model;
    model.type = io::AnalysisType::THERMAL;
    model.discretization.n_elements = Ijk{8, 2, 2};
    const io::HeatConductionDefinition material{1.0, 1.0, std::nullopt};
    model.domains = {domain_of(left, material), domain_of(right, material)};
    // Several domains take weak conditions only: on face files.
    const std::string cold = (folder / "cold.stl").string();
    const std::string hot = (folder / "hot.stl").string();
    write_stl(cold, rectangle(0, 0.0, {0, 0}, {1, 1}, true));
    write_stl(hot, rectangle(0, 4.0, {0, 0}, {1, 1}));
    // Each block has one face at a fixed temperature and no other condition, and no material joins
    // them, so the steady temperature is constant in each: 0 on the left, 1 on the right.
    model.boundary_conditions = {condition(cold, 0, io::FixedTemperature{0.0}),
                                 condition(hot, 0, io::FixedTemperature{1.0})};
    const auto solution = solve_file(model, folder);
    const io::PointEvaluator T = solution->make_evaluator(Field::TEMPERATURE, 0);
    EXPECT_NEAR(T({0.5, 0.5, 0.5}), 0.0, 1e-4);
    EXPECT_NEAR(T({0.9, 0.1, 0.95}), 0.0, 1e-4);
    EXPECT_NEAR(T({3.5, 0.5, 0.5}), 1.0, 1e-4);
    EXPECT_NEAR(T({3.1, 0.9, 0.05}), 1.0, 1e-4);
    // The point is in the middle of the gap from x = 1 to x = 3, a full unit from either block,
    // too far to be routed to one.
    expect_failure([&] { T({2.0, 0.5, 0.5}); }, "idomain.has_value()", "couldn't find mesh for point (2, 0.5, 0.5)");
    EXPECT_NEAR(T({0.25, 0.5, 0.5}), 0.0, 1e-4); // still usable after a failure
    // Without a domain the range spans both blocks. Restricted to the right block by its id, the
    // lower end rises from 0 to 1.
    const auto [low, high] = solution->get_range(Field::TEMPERATURE, 0);
    EXPECT_NEAR(low, 0.0, 1e-4);
    EXPECT_NEAR(high, 1.0, 1e-4);
    EXPECT_NEAR(solution->get_range(Field::TEMPERATURE, 0, right).first, 1.0, 1e-4);
}

// With all eight voxels outside there is no midpoint to sample. The range must then be NaN at both
// ends, for the whole solution and for the single domain, so callers have to test for it before
// using the limits.
TEST(FieldEvaluators, DomainWithoutInsideVoxelsHasNoRange)
{
    io::Model model;
    model.type = io::AnalysisType::THERMAL;
    model.discretization.n_elements = Ijk{1, 1, 1};
    model.domains = {domain_of("empty.nii", io::HeatConductionDefinition{1.0, 1.0, std::nullopt})};
    const auto solution = hand_made_solution(model, std::vector<bool>(8, false), {});
    for (const auto& [low, high] : {solution->get_range(Field::TEMPERATURE, 0),
                                    solution->get_range(Field::TEMPERATURE, 0, std::size_t{0})})
    {
        EXPECT_TRUE(std::isnan(low));
        EXPECT_TRUE(std::isnan(high));
    }
}

// An evaluator shares its solution: it answers after the caller dropped every other reference.
TEST(FieldEvaluators, EvaluatorKeepsItsSolution)
{
    ScratchFolder folder;
    // Declared outside the block, so that it is still there when the block has released the only
    // named pointer to the solution.
    io::PointEvaluator evaluator;
    {
        auto solution = slab(folder);
        evaluator = solution->make_evaluator(Field::TEMPERATURE, 0);
    }
    EXPECT_NEAR(evaluator({1.0, 0.5, 0.5}), Slab::exact({1.0, 0.5, 0.5}), 1e-5);
}

} // namespace
