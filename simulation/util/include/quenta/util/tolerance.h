#pragma once

// Tolerant comparisons. The mixed tolerance of two values a and b is eps·max(|a|, |b|) when that
// maximum is at least eps (relative) and eps itself below (absolute). A NaN operand makes every
// comparison false, so its negated forms (greater_equal, less_equal, in_range) are true.

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenta::util
{

// Ten machine epsilons of the type.
template <typename T> constexpr T default_eps()
{
    return 10 * std::numeric_limits<T>::epsilon();
}

// The geometric tolerance of triangle data and grid containment.
template <typename T> constexpr T stl_tolerance()
{
    return T(1e-6);
}

namespace detail
{

template <typename T> T magnitude(T a, T b)
{
    return std::max(std::abs(a), std::abs(b));
}

template <typename T> T mixed_tolerance(T a, T b, T eps)
{
    T m = magnitude(a, b);
    return m >= eps ? eps * m : eps;
}

} // namespace detail

template <typename T> bool equal(T a, T b, T eps)
{
    return std::abs(a - b) <= detail::mixed_tolerance(a, b, eps);
}

template <typename T> bool rel_equal(T a, T b, T eps)
{
    return std::abs(a - b) <= eps * detail::magnitude(a, b);
}

template <typename T> bool abs_equal(T a, T b, T eps)
{
    return std::abs(a - b) <= eps;
}

template <typename T> bool is_zero(T a, T eps)
{
    return equal(a, T(0), eps);
}

template <typename T> bool greater_than(T a, T b, T eps)
{
    return a - b > detail::mixed_tolerance(a, b, eps);
}

template <typename T> bool less_than(T a, T b, T eps)
{
    return b - a > detail::mixed_tolerance(a, b, eps);
}

template <typename T> bool greater_equal(T a, T b, T eps)
{
    return !less_than(a, b, eps);
}

template <typename T> bool less_equal(T a, T b, T eps)
{
    return !greater_than(a, b, eps);
}

template <typename T> bool rel_greater(T a, T b, T eps)
{
    return a - b > eps * detail::magnitude(a, b);
}

template <typename T> bool rel_less(T a, T b, T eps)
{
    return b - a > eps * detail::magnitude(a, b);
}

template <typename T> bool abs_greater(T a, T b, T eps)
{
    return a - b > eps;
}

template <typename T> bool abs_less(T a, T b, T eps)
{
    return b - a > eps;
}

template <typename T> bool in_range(T x, T lo, T hi, T eps)
{
    return !less_than(x, lo, eps) && !greater_than(x, hi, eps);
}

// Whether a is a whole multiple of b: a equals round(a / b)·b (halves away from zero).
template <typename T> bool is_multiple(T a, T b, T eps)
{
    return equal(a, std::round(a / b) * b, eps);
}

} // namespace quenta::util
