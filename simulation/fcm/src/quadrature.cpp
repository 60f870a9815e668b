/*
 * Builds the point and weight tables that numerical integration runs on: Gauss-Legendre rules with
 * one to four points on [-1, 1], a grid rule that repeats such a base rule over equal
 * sub-intervals, and symmetric rules for the reference triangle. The triangle tables hold one
 * representative per symmetry orbit; the orbits are expanded into parallel coordinate and weight
 * vectors, scaled to sum to one half, the triangle's area, and then moved into the result. Line
 * rules keep their weights unscaled and carry the Jacobian factor beside them, so a consumer has
 * to multiply the two. Unsupported orders and point counts throw.
 */
#include "quenta/fcm/quadrature.h"

#include "quenta/util/array_math.h"
#include "quenta/util/logging.h"

#include <stdexcept>

namespace quenta::fcm
{
namespace
{

// Zero has to be refused before make_grid_quadrature divides 2.0 by the count, so that function
// calls this first, and the SplitQuadrature constructor repeats it for callers who come in
// directly.
void check_num_breaks(std::uint64_t num_breaks)
{
    if (num_breaks == 0)
    {
        util::assertion_failed("num_breaks > 0", "a split quadrature needs at least one sub-interval");
    }
}

// Triangle rules as symmetry orbits of barycentric coordinates, weights summing to 1 (halved when the
// rule is built).
struct Orbit
{
    // In a three-point orbit b stands for two equal coordinates, so a + 2b has to be 1; nothing
    // checks this, and a mistyped digit would shift the points. The weight belongs to a single
    // point and not to the orbit: in degree4 the two orbits give 3 * 0.22338 + 3 * 0.10995 = 1.
    double a, b, weight;
};

// Collects a rule point by point in three vectors of equal length, which add keeps in step. The
// third barycentric coordinate is not stored, since it is 1 - r - s.
struct TriangleRule
{
    std::vector<double> r, s, w;

    void add(double r_, double s_, double weight)
    {
        r.push_back(r_);
        s.push_back(s_);
        w.push_back(weight);
    }
    void centroid(double weight) { add(1.0 / 3.0, 1.0 / 3.0, weight); }
    // (a, b, b) and its rotations.
    void orbit3(const Orbit& o)
    {
        // The stored pairs leave the last coordinate implied: (a, b) and (b, a) leave b, and (b,
        // b) leaves a, which makes the three rotations.
        add(o.a, o.b, o.weight);
        add(o.b, o.a, o.weight);
        add(o.b, o.b, o.weight);
    }
    // (a, b, c) in all six orders, c = 1 - a - b.
    void orbit6(const Orbit& o)
    {
        // In degree6, a = 0.05315 and b = 0.31035 give c = 0.63650. The three values have to
        // differ, as two equal ones would yield the same point twice with its weight counted
        // double.
        const double c = 1.0 - o.a - o.b;
        add(o.a, o.b, o.weight);
        add(o.a, c, o.weight);
        add(o.b, o.a, o.weight);
        add(o.b, c, o.weight);
        add(c, o.a, o.weight);
        add(c, o.b, o.weight);
    }
    // Callable on an rvalue only, because it scales the weights in place and moves the vectors
    // out: the rule is spent afterwards, and a second call would find nothing to scale.
    TriangleQuadrature build(double weight_scale) &&
    {
        for (double& weight : w)
        {
            weight *= weight_scale;
        }
        return TriangleQuadrature(std::move(r), std::move(s), std::move(w));
    }
};

// A fully symmetric rule: the centroid (left out with weight 0), then the orbits. The published
// tables of degrees 4, 5, 6, 9 and 13 give weights summing to 1, halved by the default scale.
TriangleQuadrature symmetric_rule(double centroid_weight, const std::vector<Orbit>& orbits3,
                                  const std::vector<Orbit>& orbits6, double weight_scale = 0.5)
{
    // The number of points is one for the centroid, three per entry of orbits3 and six per entry
    // of orbits6, so degree9 has 1 + 4 * 3 + 6 = 19. The points keep this order.
    TriangleRule rule;
    // The exact comparison works because callers pass the literal 0.0 for rules without a
    // centroid. Adding the point anyway would cost an evaluation that contributes nothing.
    if (centroid_weight != 0.0)
    {
        rule.centroid(centroid_weight);
    }
    for (const Orbit& o : orbits3)
    {
        rule.orbit3(o);
    }
    for (const Orbit& o : orbits6)
    {
        rule.orbit6(o);
    }
    return std::move(rule).build(weight_scale);
}

// Six points, none at the centroid.
TriangleQuadrature degree4()
{
    return symmetric_rule(0.0,
                          {{0.108103018168070, 0.445948490915965, 0.223381589678011},
                           {0.816847572980459, 0.091576213509771, 0.109951743655322}},
                          {});
}

// Seven points: 0.225 + 3 * 0.132394 + 3 * 0.125939 = 1 before the halving.
TriangleQuadrature degree5()
{
    return symmetric_rule(0.225,
                          {{0.059715871789770, 0.470142064105115, 0.132394152788506},
                           {0.797426985353087, 0.101286507323456, 0.125939180544827}},
                          {});
}

// Twelve points, from two orbits of three and one of six.
TriangleQuadrature degree6()
{
    return symmetric_rule(0.0,
                          {{0.501426509658179, 0.249286745170910, 0.116786275726379},
                           {0.873821971016996, 0.063089014491502, 0.050844906370207}},
                          {{0.053145049844817, 0.310352451033784, 0.082851075618374}});
}

// Rotationally symmetric 12-point rule exact to degree 7: orbits (a, b, c) give (a, b), (b, c), (c, a).
TriangleQuadrature degree7()
{
    struct Rotation
    {
        double a, b, c, weight;
    };
    const Rotation rotations[] = {
        {0.06238226509440212, 0.06751786707391609, 0.8700998678316818, 0.026517028157436253},
        {0.05522545665692661, 0.3215024938519818, 0.6232720494910916, 0.043881408714446055},
        {0.03432430294509715, 0.6609491961867356, 0.3047265008681672, 0.028775042784981587},
        {0.5158423343535917, 0.2777161669763918, 0.20644149867001643, 0.06749318700980278},
    };
    TriangleRule rule;
    for (const Rotation& o : rotations)
    {
        rule.add(o.a, o.b, o.weight);
        rule.add(o.b, o.c, o.weight);
        rule.add(o.c, o.a, o.weight);
    }
    // These weights already refer to the triangle's area: the four of them add up to 1/6 and each
    // is used three times, which gives 0.5. The default halving of symmetric_rule would be wrong
    // here, hence the scale 1.0.
    return std::move(rule).build(1.0);
}

TriangleQuadrature degree9()
{
    return symmetric_rule(0.097135796282799,
                          {{0.020634961602525, 0.489682519198738, 0.031334700227139},
                           {0.125820817014127, 0.437089591492937, 0.077827541004774},
                           {0.623592928761935, 0.188203535619033, 0.079647738927210},
                           {0.910540973211095, 0.044729513394453, 0.025577675658698}},
                          {{0.036838412054736, 0.221962989160766, 0.043283539377289}});
}

// 28 points with positive weights exact to degree 11, some on the edges. Its three-point orbits list
// the single coordinate first: (b, a, a) with b = 1 - 2a.
TriangleQuadrature degree11()
{
    // The weights of this table sum to 0.5 as they stand, so the last argument replaces the
    // default scale by 1.0. The second six-point orbit has b = 0, which puts its points on the
    // edges of the triangle.
    return symmetric_rule(0.04398865058111095,
                          {{0.9480217181434233, 0.02598914092828833, 0.004372155776868095},
                           {0.8114249947041546, 0.0942875026479227, 0.019040785996967666},
                           {0.0107264499655706, 0.4946367750172147, 0.009427724028065625},
                           {0.5853132347709715, 0.2073433826145142, 0.0360798487723705},
                           {0.1221843885990187, 0.4389078057004907, 0.0346645693527686}},
                          {{0.6779376548825902, 0.04484167758913055, 0.0205281577146443},
                           {0.8588702812826364, 0.0, 0.003681191891650286}},
                          1.0);
}

// With 1 + 6 * 3 + 3 * 6 = 37 points this is the largest triangle rule offered, and orders above
// 13 are refused by make_triangle_quadrature.
TriangleQuadrature degree13()
{
    return symmetric_rule(0.052520923400802,
                          {{0.009903630120591, 0.495048184939705, 0.011280145209330},
                           {0.062566729780852, 0.468716635109574, 0.031423518362454},
                           {0.170957326397447, 0.414521336801277, 0.047072502504194},
                           {0.541200855914337, 0.229399572042831, 0.047363586536355},
                           {0.771151009607340, 0.114424495196330, 0.031167529045794},
                           {0.950377217273082, 0.024811391363459, 0.007975771465074}},
                          {{0.094853828379579, 0.268794997058761, 0.036848402728732},
                           {0.018100773278807, 0.291730066734288, 0.017401463303822},
                           {0.022233076674090, 0.126357385491669, 0.015521786839045}});
}

} // namespace

SplitQuadrature::SplitQuadrature(std::uint64_t num_breaks, ProductQuadratureData data)
    : SplitQuadrature(num_breaks, ProductQuadrature(std::move(data)))
{
}

SplitQuadrature::SplitQuadrature(std::uint64_t num_breaks, ProductQuadrature quadrature)
    : num_breaks_(num_breaks), quadrature_(std::move(quadrature))
{
    // Both members are initialised by now; the overload that takes the raw data delegates here and
    // so gets the same check.
    check_num_breaks(num_breaks);
}

TriangleQuadrature::TriangleQuadrature(std::vector<double> r, std::vector<double> s, std::vector<double> w)
    : r_(std::move(r)), s_(std::move(s)), w_(std::move(w))
{
    // The checks read the members because the parameters have been moved from. Two comparisons
    // against r_ are enough to make the three lengths equal.
    if (r_.size() != s_.size())
    {
        util::assertion_failed("r_.size() == s_.size()", "triangle quadrature size mismatch");
    }
    if (r_.size() != w_.size())
    {
        util::assertion_failed("r_.size() == w_.size()", "triangle quadrature size mismatch");
    }
}

// Replaces the contents of both vectors with the n-point rule on [-1, 1], points ascending and
// weights summing to 2, exact for polynomials up to degree 2n - 1. Any count outside 1 to 4 throws
// before either vector is touched.
void gauss_legendre_quadrature(std::uint64_t num_points, std::vector<double>& x, std::vector<double>& weights)
{
    switch (num_points)
    {
    case 1:
        x = {0.0};
        weights = {2.0};
        break;
    case 2:
        x = {-0.57735026918962576451, 0.57735026918962576451};
        weights = {1.0, 1.0};
        break;
    case 3:
        x = {-0.77459666924148337704, 0.0, 0.77459666924148337704};
        weights = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
        break;
    case 4:
        x = {-0.86113631159405257522, -0.33998104358485626480, 0.33998104358485626480,
             0.86113631159405257522};
        weights = {0.34785484513745385737, 0.65214515486254614263, 0.65214515486254614263,
                   0.34785484513745385737};
        break;
    default:
        throw std::runtime_error("invalid quadrature order");
    }
    // Guards the tables themselves: a case added above with a value missing from one list is
    // caught here, before the lists are used in pairs.
    if (x.size() != num_points)
    {
        util::assertion_failed("x.size() == num_points", "incompatible integration data");
    }
    if (weights.size() != num_points)
    {
        util::assertion_failed("weights.size() == num_points", "incompatible integration data");
    }
}

// det_j is stored next to the weights and not multiplied into them, so make_grid_quadrature can
// later rescale it alone.
ProductQuadrature make_gauss_quadrature(std::uint64_t num_points, double det_j)
{
    ProductQuadratureData data;
    data.det_j = det_j;
    gauss_legendre_quadrature(num_points, data.r, data.w);
    return ProductQuadrature(std::move(data));
}

// Copies the base rule into num_breaks equal pieces of [-1, 1]. With two breaks and the one-point
// rule, h is 1, the pieces start at -1 and 0, and the points are -0.5 and 0.5. The weights stay 2
// and 2, and the shrinking of the pieces goes into det_j.
SplitQuadrature make_grid_quadrature(std::uint64_t num_breaks, std::uint64_t dimension,
                                     const ProductQuadrature& base)
{
    check_num_breaks(num_breaks);
    const std::uint64_t m = base.num_points();
    const double h = 2.0 / static_cast<double>(num_breaks);
    ProductQuadratureData data;
    data.r.resize(num_breaks * m);
    data.w.resize(num_breaks * m);
    for (std::uint64_t i = 0; i < num_breaks; ++i)
    {
        const double lower = static_cast<double>(i) * h - 1.0;
        // The distance between the two ends as they are rounded, which can differ from h in the
        // last bits. Using h instead may move the points by a rounding error.
        const double length = (lower + h) - lower;
        for (std::uint64_t k = 0; k < m; ++k)
        {
            // Takes the base point from [-1, 1] to [0, 1] and then onto the piece. Points of one
            // piece lie together, so point k of piece i is at i * m + k.
            data.r[i * m + k] = ((base.r()[k] + 1.0) * 0.5) * length + lower;
            data.w[i * m + k] = base.w()[k];
        }
    }
    // A cell of the grid is smaller by num_breaks in every direction, so its volume factor is 1 /
    // num_breaks^dimension: two breaks in three dimensions give det_j / 8. The one-dimensional
    // weights must not be scaled as well, or the factor would count twice.
    data.det_j = (1.0 / static_cast<double>(util::int_pow(num_breaks, dimension))) * base.det_j();
    return SplitQuadrature(num_breaks, std::move(data));
}

// Picks a rule exact at least to the requested degree. Degrees without a table of their own take
// the next higher one: 0 uses the rule of 1, 8 that of 9, 10 that of 11 and 12 that of 13.
TriangleQuadrature make_triangle_quadrature(std::uint64_t order)
{
    switch (order)
    {
    case 0:
    case 1:
        return TriangleQuadrature({1.0 / 3.0}, {1.0 / 3.0}, {0.5});
    case 2:
        return TriangleQuadrature({1.0 / 6.0, 2.0 / 3.0, 1.0 / 6.0}, {1.0 / 6.0, 1.0 / 6.0, 2.0 / 3.0},
                                  {1.0 / 6.0, 1.0 / 6.0, 1.0 / 6.0});
    // The centroid's weight is negative, yet the sum is still (-27 + 3 * 25) / 96 = 0.5. An
    // integral of a positive function can come out negative with this rule.
    case 3:
        return TriangleQuadrature({1.0 / 3.0, 0.6, 0.2, 0.2}, {1.0 / 3.0, 0.2, 0.6, 0.2},
                                  {-27.0 / 96.0, 25.0 / 96.0, 25.0 / 96.0, 25.0 / 96.0});
    case 4:
        return degree4();
    case 5:
        return degree5();
    case 6:
        return degree6();
    case 7:
        return degree7();
    case 8:
    case 9:
        return degree9();
    case 10:
    case 11:
        return degree11();
    case 12:
    case 13:
        return degree13();
    default:
        throw std::runtime_error("quadrature order not implemented");
    }
}

} // namespace quenta::fcm
