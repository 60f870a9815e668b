#pragma once

// Small functions on scalars and on arrays of two or three components.

#include "quenta/util/span.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace quenta::util
{

template <typename T> T linearly_interpolate(T a, T b, T t)
{
    return (1 - t) * a + b * t;
}

// The larger value, the other one where one is NaN.
template <typename T> T max_ignore_nan(T a, T b)
{
    if (std::isnan(a))
    {
        return b;
    }
    if (std::isnan(b))
    {
        return a;
    }
    return b > a ? b : a;
}

template <typename T> T min_ignore_nan(T a, T b)
{
    if (std::isnan(a))
    {
        return b;
    }
    if (std::isnan(b))
    {
        return a;
    }
    return b < a ? b : a;
}

template <typename T, std::size_t N>
std::array<T, N> entrywise_max(const std::array<T, N>& a, const std::array<T, N>& b)
{
    std::array<T, N> result;
    for (std::size_t i = 0; i < N; ++i)
    {
        result[i] = a[i] < b[i] ? b[i] : a[i];
    }
    return result;
}

template <typename T, std::size_t N>
std::array<T, N> entrywise_min(const std::array<T, N>& a, const std::array<T, N>& b)
{
    std::array<T, N> result;
    for (std::size_t i = 0; i < N; ++i)
    {
        result[i] = b[i] < a[i] ? b[i] : a[i];
    }
    return result;
}

// Per-component reciprocal; a zero component gives an infinity.
template <std::size_t N> std::array<double, N> invert(const std::array<double, N>& a)
{
    std::array<double, N> result;
    for (std::size_t i = 0; i < N; ++i)
    {
        result[i] = 1.0 / a[i];
    }
    return result;
}

// The product of the components (unsigned products wrap).
template <typename T, std::size_t N> T prod(const std::array<T, N>& a)
{
    T result = a[0];
    for (std::size_t i = 1; i < N; ++i)
    {
        result *= a[i];
    }
    return result;
}

inline std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b)
{
    return a / b + (a % b != 0 ? 1 : 0);
}

// Component-wise static cast: cast<double>( std::array<std::uint64_t, 3>{ ... } ).
template <typename To, typename From, std::size_t N> std::array<To, N> cast(const std::array<From, N>& a)
{
    std::array<To, N> result;
    for (std::size_t i = 0; i < N; ++i)
    {
        result[i] = static_cast<To>(a[i]);
    }
    return result;
}

template <typename To, typename From> std::vector<To> cast(const std::vector<From>& values)
{
    return std::vector<To>(values.begin(), values.end());
}

// y[i] += a·x[i] over the elements of x; y must be at least as long.
inline void add(Span<double const> x, Span<double> y, double a)
{
    for (std::uint64_t i = 0; i < x.size(); ++i)
    {
        y[i] += a * x[i];
    }
}

inline double distance2(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

// b to the power e by repeated multiplication (wraps on overflow).
constexpr std::uint64_t int_pow(std::uint64_t b, std::uint64_t e)
{
    std::uint64_t result = 1;
    for (std::uint64_t i = 0; i < e; ++i)
    {
        result *= b;
    }
    return result;
}

// Square root usable in constant expressions: Newton steps from (1 + x) / 2 until two successive
// values are within 1.01 machine epsilons; NaN outside [0, +inf).
constexpr double constexpr_sqrt(double x)
{
    constexpr double tolerance = 1.01 * std::numeric_limits<double>::epsilon();
    if (!(x >= 0.0 && x < std::numeric_limits<double>::infinity()))
    {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (x <= tolerance)
    {
        return x;
    }
    double previous = (1.0 + x) / 2.0;
    while (true)
    {
        double next = (x / previous + previous) / 2.0;
        double step = next > previous ? next - previous : previous - next;
        if (step <= tolerance)
        {
            return next;
        }
        previous = next;
    }
}

inline std::array<double, 3> cross(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline double norm2(const std::array<double, 3>& a)
{
    double sum = 0.0;
    for (double value : a)
    {
        sum += value * value;
    }
    return sum;
}

inline double norm(const std::array<double, 3>& a)
{
    return std::sqrt(norm2(a));
}

// The vector divided by its length; a length that is zero within the default tolerance fails
// ("trying to normalize a zero vector").
std::array<double, 3> normalize(const std::array<double, 3>& a);

} // namespace quenta::util
