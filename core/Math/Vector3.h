/*
 * Gives 3D points and directions their arithmetic, products, lengths and normalising in the
 * precision T, along with tests for zero and parallel vectors and a random direction. Length,
 * normalising and the colinearity test build on one another: rNormalize divides by rLength,
 * vecNormalized does so on a copy, and bColinear compares two such copies. The zero and
 * colinearity tests take their limits from Tolerance.h, whereas equality and the checks inside
 * rNormalize are exact.
 */
#pragma once

// Three-component floating-point vector, a plain value. Cross products follow the
// right-hand rule.

#include "Math/Tolerance.h"

#include <cmath>
#include <cstdint>
#include <limits>

template <typename T> struct TY3Vector
{
    T x = 0;
    T y = 0;
    T z = 0;

    constexpr TY3Vector() = default;
    constexpr TY3Vector(T tX, T tY, T tZ) : x(tX), y(tY), z(tZ) {}
    // Converts between precisions one component at a time. It is explicit so that a loss of
    // precision, as from double to float, has to be written out at the call.
    template <typename U>
    constexpr explicit TY3Vector(const TY3Vector<U>& vec) : x(T(vec.x)), y(T(vec.y)), z(T(vec.z))
    {
    }

    // Process-wide named constants, created on first use.
    static const TY3Vector& vecZero()
    {
        static const TY3Vector s_vec(0, 0, 0);
        return s_vec;
    }
    static const TY3Vector& vecOne()
    {
        static const TY3Vector s_vec(1, 1, 1);
        return s_vec;
    }
    static const TY3Vector& vecHalf()
    {
        static const TY3Vector s_vec(T(0.5), T(0.5), T(0.5));
        return s_vec;
    }
    static const TY3Vector& vecMax()
    {
        static const TY3Vector s_vec(std::numeric_limits<T>::max(), std::numeric_limits<T>::max(),
                                     std::numeric_limits<T>::max());
        return s_vec;
    }
    static const TY3Vector& vecLowest()
    {
        static const TY3Vector s_vec(std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest(),
                                     std::numeric_limits<T>::lowest());
        return s_vec;
    }
    static const TY3Vector& vecXAxis()
    {
        static const TY3Vector s_vec(1, 0, 0);
        return s_vec;
    }
    static const TY3Vector& vecYAxis()
    {
        static const TY3Vector s_vec(0, 1, 0);
        return s_vec;
    }
    static const TY3Vector& vecZAxis()
    {
        static const TY3Vector s_vec(0, 0, 1);
        return s_vec;
    }

    // Steps on from x, so x, y and z must stay declared in this order; i must be 0 to 2.
    T& operator[](int i) { return (&x)[i]; }
    const T& operator[](int i) const { return (&x)[i]; }

    constexpr TY3Vector operator+(const TY3Vector& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr TY3Vector operator-(const TY3Vector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr TY3Vector operator-() const { return {-x, -y, -z}; }
    constexpr TY3Vector operator*(T t) const { return {x * t, y * t, z * t}; }
    constexpr TY3Vector operator/(T t) const { return {x / t, y / t, z / t}; }
    TY3Vector& operator+=(const TY3Vector& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    TY3Vector& operator-=(const TY3Vector& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    TY3Vector& operator*=(T t)
    {
        x *= t;
        y *= t;
        z *= t;
        return *this;
    }
    TY3Vector& operator/=(T t)
    {
        x /= t;
        y /= t;
        z /= t;
        return *this;
    }
    constexpr bool operator==(const TY3Vector& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const TY3Vector& o) const { return !(*this == o); }

    constexpr T rDot(const TY3Vector& o) const { return x * o.x + y * o.y + z * o.z; }
    // The x axis crossed with the y axis gives (0, 0, 1 * 1 - 0 * 0), the z axis. Swapping the
    // operands flips the sign, and parallel vectors give zero.
    constexpr TY3Vector vecCross(const TY3Vector& o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    // Component-wise product, minimum and maximum.
    constexpr TY3Vector vecScaled(const TY3Vector& o) const { return {x * o.x, y * o.y, z * o.z}; }
    constexpr TY3Vector vecComponentMin(const TY3Vector& o) const
    {
        return {o.x < x ? o.x : x, o.y < y ? o.y : y, o.z < z ? o.z : z};
    }
    constexpr TY3Vector vecComponentMax(const TY3Vector& o) const
    {
        return {o.x > x ? o.x : x, o.y > y ? o.y : y, o.z > z ? o.z : z};
    }
    constexpr T rLengthSqr() const { return x * x + y * y + z * z; }
    T rLength() const { return std::sqrt(rLengthSqr()); }

    // Normalises in place and returns the former length. Lengths of exactly 0 and 1 leave
    // the vector untouched, so a zero vector stays zero.
    T rNormalize()
    {
        T rLen = rLength();
        // The test is exact, not bIsZero's tolerance, so a tiny vector still gets a direction: (0,
        // 0, 1e-8) becomes (0, 0, 1). Only when the squares underflow to 0 does a non-zero vector
        // count as length 0 and stay as it is.
        if (rLen != T(0) && rLen != T(1))
        {
            x /= rLen;
            y /= rLen;
            z /= rLen;
        }
        return rLen;
    }
    TY3Vector vecNormalized() const
    {
        TY3Vector vec = *this;
        vec.rNormalize();
        return vec;
    }

    bool bIsZero() const
    {
        const T r = TYTolerance<T>::rZero;
        return std::fabs(x) <= r && std::fabs(y) <= r && std::fabs(z) <= r;
    }

    // Parallel or anti-parallel; a zero vector has no direction and is colinear with nothing.
    bool bColinear(const TY3Vector& o) const
    {
        // Both vectors are normalised for the comparison, so their lengths don't matter. The
        // cosine limit of 0.999999 allows an angle of about 0.08 degrees.
        if (rLengthSqr() == T(0) || o.rLengthSqr() == T(0))
            return false;
        return std::fabs(vecNormalized().rDot(o.vecNormalized())) > T(dYParallelCos);
    }

    // A unit vector uniform over the sphere, from the top 24 bits of two 32-bit draws.
    template <typename TEngine> void SetToRandomNormal(TEngine& oEngine)
    {
        // A float holds 24 significant bits, so the shifted draw converts exactly and the scaled
        // value lies in [0, 1), never reaching 1.
        const float fScale = 1.0f / 16777216.0f;
        float fU1 = float(uint32_t(oEngine()) >> 8) * fScale;
        // Slices of a sphere with equal height have equal area, so a uniform height and a uniform
        // angle around z spread the points evenly. A draw of 0.75 gives a height of 0.5 and a
        // circle of radius sqrt(0.75), about 0.87.
        float fZ = 2.0f * fU1 - 1.0f;
        float fR = std::sqrt(std::fmax(0.0f, 1.0f - fZ * fZ));
        float fU2 = float(uint32_t(oEngine()) >> 8) * fScale;
        float fPhi = 2.0f * fU2 * fYPi;
        x = T(std::cos(fPhi) * fR);
        y = T(std::sin(fPhi) * fR);
        z = T(fZ);
    }
};

// T is deduced from both arguments, so the factor must have the component type: 2.0f * vec
// compiles for a float vector, 2 * vec does not.
template <typename T> constexpr TY3Vector<T> operator*(T t, const TY3Vector<T>& vec)
{
    return vec * t;
}
