#include "pipeline_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{

using namespace pipeline_test;
using Ijk = std::array<std::uint64_t, 3>;

// The box [0, L] x [-w/2, w/2] x [0, w] turned by `angle` about z around the origin and moved by
// `shift`.
struct TurnedBar
{
    double L = 4.0, w = 1.0, angle = 0.5236, shift = 0.37;

    Point place(const Point& p) const
    {
        const double c = std::cos(angle), s = std::sin(angle);
        return {c * p[0] - s * p[1] + shift, s * p[0] + c * p[1] + shift, p[2] + shift};
    }
    // The coordinate along the bar's axis, and whether the point lies inside the bar.
    double along(const Point& x) const
    {
        return std::cos(angle) * (x[0] - shift) + std::sin(angle) * (x[1] - shift);
    }
    bool inside(const Point& x, double margin) const
    {
        const double across = -std::sin(angle) * (x[0] - shift) + std::cos(angle) * (x[1] - shift);
        const double up = x[2] - shift;
        return along(x) > margin && along(x) < L - margin && std::abs(across) < w / 2 - margin &&
               up > margin && up < w - margin;
    }
    std::vector<Corners> face(double at_x, bool flipped) const
    {
        std::vector<Corners> result;
        for (Corners t : rectangle(0, at_x, {-w / 2, 0}, {w / 2, w}, flipped))
        {
            for (int v = 0; v < 3; ++v)
            {
                const Point p = place({t[3 * v], t[3 * v + 1], t[3 * v + 2]});
                std::copy(p.begin(), p.end(), t.begin() + 3 * v);
            }
            result.push_back(t);
        }
        return result;
    }
    std::vector<Corners> surface() const
    {
        std::vector<Corners> all = face(0.0, true);
        const auto end = face(L, false);
        all.insert(all.end(), end.begin(), end.end());
        const auto side =
            [&](int axis, double at, std::array<double, 2> lo, std::array<double, 2> hi, bool flipped)
        {
            for (Corners t : rectangle(axis, at, lo, hi, flipped))
            {
                for (int v = 0; v < 3; ++v)
                {
                    const Point p = place({t[3 * v], t[3 * v + 1], t[3 * v + 2]});
                    std::copy(p.begin(), p.end(), t.begin() + 3 * v);
                }
                all.push_back(t);
            }
        };
        // y sides (u = z, v = x) and z sides (u = x, v = y).
        side(1, -w / 2, {0, 0}, {w, L}, true);
        side(1, w / 2, {0, 0}, {w, L}, false);
        side(2, 0.0, {0, -w / 2}, {L, w / 2}, true);
        side(2, w, {0, -w / 2}, {L, w / 2}, false);
        return all;
    }
};

// Heat conduction along a bar whose faces cut through voxels and elements (turned by 30° and
// shifted): T = 0 and 1 on its end faces (weakly, on face files), insulated sides, so T = s / L
// along its axis. The error at the nodes inside the bar falls as the voxels and elements shrink.
TEST(Convergence, ImmersedSlab)
{
    ScratchFolder folder;
    const TurnedBar bar;
    const std::string body = (folder / "bar.stl").string();
    const std::string start = (folder / "start.stl").string();
    const std::string end = (folder / "end.stl").string();
    write_stl(body, bar.surface());
    write_stl(start, bar.face(0.0, true));
    write_stl(end, bar.face(bar.L, false));
    for (std::uint64_t p : {1, 2})
    {
        std::vector<double> errors;
        for (std::uint64_t refinement : {1, 2, 4})
        {
            if (p == 2 && refinement == 4)
                continue;
            io::Model model;
            model.type = io::AnalysisType::THERMAL;
            model.discretization.p = p;
            model.discretization.n_elements = Ijk{8 * refinement, 6 * refinement, 2 * refinement};
            model.discretization.n_voxels = {4, 4, 4};
            io::Domain domain;
            domain.geometry = body;
            domain.material = io::HeatConductionDefinition{1.0, 1.0, std::nullopt};
            model.domains = {domain};
            model.boundary_conditions = {condition(start, 0, io::FixedTemperature{0.0}),
                                         condition(end, 0, io::FixedTemperature{1.0})};
            const auto solution = solve_file(model, folder);
            double error = 0.0;
            for_each_corner(*solution, solution->data.location_map.solids_map(), p, 0,
                            [&](const Point& x, std::uint64_t id)
                            {
                                if (bar.inside(x, 0.0))
                                    error = std::max(
                                        error, std::abs(solution->data.dofs[id] - bar.along(x) / bar.L));
                            });
            errors.push_back(error);
            std::cout << "immersed slab p " << p << " refinement " << refinement << " dofs "
                      << solution->num_dofs() << " max nodal error " << error << "\n";
        }
        EXPECT_LT(errors.back(), errors.front() / 1.5) << p;
        EXPECT_LT(errors.back(), 0.05) << p;
    }
}

// A bar of 4 x 1 x 1 along x, turned by 30° about its axis so that its sides cut through voxels
// and elements, pulled by a total force F on its right end. Its left end holds the exact solution
// weakly (u_x = 0, lateral contraction -ν ε about the axis, as formulas), so the state is uniaxial:
// u_x = F x / (E A). The voxelized section differs from A by O(h), so the error falls with h.
TEST(Convergence, ImmersedBarInTension)
{
    ScratchFolder folder;
    const double F = 2.5, E = 1000.0, nu = 0.3, L = 4.0, angle = 0.5236;
    const double strain = F / E;
    const Point axis{0.0, 1.0, 1.0};
    // The section's corners at (±1/2, ±1/2) turned about x.
    const auto place = [&](double x, double v, double w)
    {
        const double c = std::cos(angle), s = std::sin(angle);
        return Point{x, axis[1] + c * v - s * w, axis[2] + s * v + c * w};
    };
    std::vector<Corners> surface;
    const auto quad = [&](const Point& a, const Point& b, const Point& c, const Point& d)
    {
        surface.push_back({a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
        surface.push_back({a[0], a[1], a[2], c[0], c[1], c[2], d[0], d[1], d[2]});
    };
    const double h = 0.5;
    // Ends (normals -x and +x), then the four sides with outward normals.
    std::vector<Corners> left_end, right_end;
    quad(place(0, -h, -h), place(0, -h, h), place(0, h, h), place(0, h, -h));
    left_end.assign(surface.end() - 2, surface.end());
    quad(place(L, -h, -h), place(L, h, -h), place(L, h, h), place(L, -h, h));
    right_end.assign(surface.end() - 2, surface.end());
    quad(place(0, -h, -h), place(L, -h, -h), place(L, -h, h), place(0, -h, h));
    quad(place(0, h, -h), place(0, h, h), place(L, h, h), place(L, h, -h));
    quad(place(0, -h, -h), place(0, h, -h), place(L, h, -h), place(L, -h, -h));
    quad(place(0, -h, h), place(L, -h, h), place(L, h, h), place(0, h, h));
    const std::string body = (folder / "bar.stl").string();
    const std::string start = (folder / "start.stl").string();
    const std::string end = (folder / "end.stl").string();
    write_stl(body, surface);
    write_stl(start, left_end);
    write_stl(end, right_end);
    const std::string contraction = std::to_string(-nu * strain);
    const auto inside = [&](const Point& x)
    {
        const double c = std::cos(angle), s = std::sin(angle);
        const double v = c * (x[1] - axis[1]) + s * (x[2] - axis[2]);
        const double w = -s * (x[1] - axis[1]) + c * (x[2] - axis[2]);
        return std::abs(v) < h && std::abs(w) < h;
    };
    for (std::uint64_t p : {1, 2, 3})
    {
        std::vector<double> errors;
        for (std::uint64_t refinement : {1, 2, 4})
        {
            if (p + refinement > 5 || (p == 3 && refinement > 1))
                continue;
            io::Model model;
            model.type = io::AnalysisType::LINEAR_ELASTIC;
            model.discretization.p = p;
            model.discretization.n_elements = Ijk{4 * refinement, 2 * refinement, 2 * refinement};
            model.discretization.n_voxels = {4, 4, 4};
            io::Domain domain;
            domain.geometry = body;
            io::LinearElasticDefinition material;
            material.E = E;
            material.nu = nu;
            material.rho = 1.0;
            domain.material = material;
            model.domains = {domain};
            model.boundary_conditions = {condition(start, 0, io::FixedDisplacement{0.0}),
                                         condition(start, 1, io::FixedDisplacement{contraction + "*(y-1)"}),
                                         condition(start, 2, io::FixedDisplacement{contraction + "*(z-1)"}),
                                         condition(end, 0, io::TotalForce{F})};
            const auto solution = solve_file(model, folder);
            double error = 0.0;
            for_each_corner(*solution, solution->data.location_map.solids_map(), p, 0,
                            [&](const Point& x, std::uint64_t id)
                            {
                                if (inside(x))
                                    error =
                                        std::max(error, std::abs(solution->data.dofs[id] - strain * x[0]));
                            });
            errors.push_back(error / (strain * L));
            std::cout << "immersed bar p " << p << " refinement " << refinement << " dofs "
                      << solution->num_dofs() << " max relative nodal error of u_x " << errors.back() << "\n";
        }
        EXPECT_LT(errors.back(), 0.1) << p;
        if (errors.size() > 1)
        {
            EXPECT_LT(errors.back(), errors.front()) << p;
        }
    }
}

// A cantilever of 10 x 1 x 1 clamped on its left face with a total tip load P on its right face:
// δ = P L³ / (3 E I) + P L / (κ G A) (κ = 5/6). The mean tip deflection approaches it under
// refinement, to a few per cent at the finest.
TEST(Convergence, CantileverTipLoad)
{
    ScratchFolder folder;
    const std::string beam = (folder / "beam.stl").string();
    const std::string tip = (folder / "tip.stl").string();
    write_box(beam, {0, 0, 0}, {10, 1, 1});
    write_stl(tip, rectangle(0, 10.0, {0, 0}, {1, 1}));
    const double E = 1000.0, nu = 0.3, P = 1.0, L = 10.0, I = 1.0 / 12.0, A = 1.0, G = E / (2 * (1 + nu));
    const double exact = P * L * L * L / (3 * E * I) + P * L / (5.0 / 6.0 * G * A);
    for (std::uint64_t p : {2, 3})
    {
        std::vector<double> errors;
        for (std::uint64_t refinement : {1, 2, 4})
        {
            if (p == 3 && refinement == 4)
                continue;
            io::Model model;
            model.type = io::AnalysisType::LINEAR_ELASTIC;
            model.discretization.p = p;
            model.discretization.n_elements = Ijk{10 * refinement, refinement, refinement};
            model.discretization.n_voxels = {1, 1, 1};
            io::Domain domain;
            domain.geometry = beam;
            io::LinearElasticDefinition material;
            material.E = E;
            material.nu = nu;
            material.rho = 1.0;
            domain.material = material;
            model.domains = {domain};
            for (std::uint8_t c = 0; c < 3; ++c)
                model.boundary_conditions.push_back(
                    condition(io::BoundaryConditionFace::LEFT, c, io::FixedDisplacement{0.0}));
            model.boundary_conditions.push_back(condition(tip, 2, io::TotalForce{P}));
            const auto solution = solve_file(model, folder);
            double sum = 0.0;
            int count = 0;
            for_each_corner(*solution, solution->data.location_map.solids_map(), p, 2,
                            [&](const Point& x, std::uint64_t id)
                            {
                                if (x[0] == L)
                                {
                                    sum += solution->data.dofs[id];
                                    ++count;
                                }
                            });
            const double relative = std::abs(sum / count - exact) / exact;
            errors.push_back(relative);
            std::cout << "cantilever p " << p << " refinement " << refinement << " dofs "
                      << solution->num_dofs() << " tip " << sum / count << " exact " << exact
                      << " relative error " << relative << "\n";
        }
        EXPECT_LT(errors.back(), errors.front()) << p;
        EXPECT_LT(errors.back(), 0.05) << p;
    }
}

} // namespace
