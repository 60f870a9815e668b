/*
 * Holds an x, y pair and the arithmetic on it: component-wise operators, dot and cross products,
 * length and normalising. Operators that return by value leave their operands alone, while the
 * compound forms and rNormalize change the vector in place. Lengths are the square root of
 * rLengthSqr, and vecNormalized runs rNormalize on a copy. Equality compares components exactly;
 * bIsZero is the test that applies the tolerance.
 */
#pragma once

// Two-component floating-point vector, a plain value.

#include "Math/Tolerance.h"

#include <cmath>
#include <limits>

template <typename T> struct TY2Vector
{
    T x = 0;
    T y = 0;

    constexpr TY2Vector() = default;
    constexpr TY2Vector(T tX, T tY) : x(tX), y(tY) {}

    static const TY2Vector& vecZero()
    {
        static const TY2Vector s_vec(0, 0);
        return s_vec;
    }
    static const TY2Vector& vecOne()
    {
        static const TY2Vector s_vec(1, 1);
        return s_vec;
    }
    static const TY2Vector& vecHalf()
    {
        static const TY2Vector s_vec(T(0.5), T(0.5));
        return s_vec;
    }
    static const TY2Vector& vecMax()
    {
        static const TY2Vector s_vec(std::numeric_limits<T>::max(), std::numeric_limits<T>::max());
        return s_vec;
    }
    // The most negative finite values; numeric_limits::min() would be the smallest positive normal
    // number instead. A running maximum can start here, and a running minimum at vecMax, and the
    // first point then replaces both.
    static const TY2Vector& vecLowest()
    {
        static const TY2Vector s_vec(std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest());
        return s_vec;
    }

    // Counts on from x, so y must stay declared right after it; i must be 0 or 1.
    T& operator[](int i) { return (&x)[i]; }
    const T& operator[](int i) const { return (&x)[i]; }

    constexpr TY2Vector operator+(const TY2Vector& o) const { return {x + o.x, y + o.y}; }
    constexpr TY2Vector operator-(const TY2Vector& o) const { return {x - o.x, y - o.y}; }
    constexpr TY2Vector operator-() const { return {-x, -y}; }
    constexpr TY2Vector operator*(T t) const { return {x * t, y * t}; }
    constexpr TY2Vector operator/(T t) const { return {x / t, y / t}; }
    TY2Vector& operator+=(const TY2Vector& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    TY2Vector& operator-=(const TY2Vector& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    TY2Vector& operator*=(T t)
    {
        x *= t;
        y *= t;
        return *this;
    }
    TY2Vector& operator/=(T t)
    {
        x /= t;
        y /= t;
        return *this;
    }
    constexpr bool operator==(const TY2Vector& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const TY2Vector& o) const { return !(*this == o); }

    constexpr T rDot(const TY2Vector& o) const { return x * o.x + y * o.y; }
    // The z component of the 3D cross product.
    constexpr T rCross(const TY2Vector& o) const { return x * o.y - y * o.x; }
    // (1, 5) and (3, 2) give (1, 2). A comparison with NaN is false, so a NaN in o is passed over
    // while one in this vector stays.
    constexpr TY2Vector vecComponentMin(const TY2Vector& o) const
    {
        return {o.x < x ? o.x : x, o.y < y ? o.y : y};
    }
    constexpr TY2Vector vecComponentMax(const TY2Vector& o) const
    {
        return {o.x > x ? o.x : x, o.y > y ? o.y : y};
    }
    constexpr T rLengthSqr() const { return x * x + y * y; }
    T rLength() const { return std::sqrt(rLengthSqr()); }

    // As for the 3D vector: lengths of exactly 0 and 1 leave the vector untouched.
    T rNormalize()
    {
        T rLen = rLength();
        if (rLen != T(0) && rLen != T(1))
        {
            x /= rLen;
            y /= rLen;
        }
        return rLen;
    }
    TY2Vector vecNormalized() const
    {
        TY2Vector vec = *this;
        vec.rNormalize();
        return vec;
    }
    // Tested per component, not by length: for float, (1e-6, 1e-6) counts as zero although its
    // length is about 1.4e-6.
    bool bIsZero() const
    {
        const T r = TYTolerance<T>::rZero;
        return std::fabs(x) <= r && std::fabs(y) <= r;
    }
};

template <typename T> constexpr TY2Vector<T> operator*(T t, const TY2Vector<T>& vec)
{
    return vec * t;
}
