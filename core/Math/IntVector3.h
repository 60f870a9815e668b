/*
 * Provides component-wise arithmetic, comparison and minimum or maximum on three integers, plus
 * shared constants for common start values. Only the compound assignments and the mutable index
 * operator change a vector in place; the other operations return new ones.
 */
#pragma once

// Three-component integer vector (voxel indices, colours, sizes), a plain value.

#include <limits>

template <typename T> struct TY3IntVector
{
    T x = 0;
    T y = 0;
    T z = 0;

    constexpr TY3IntVector() = default;
    constexpr TY3IntVector(T tX, T tY, T tZ) : x(tX), y(tY), z(tZ) {}

    // A function-local static is built on the first call, so the constant can also be used while
    // other static objects are being initialised.
    static const TY3IntVector& vecZero()
    {
        static const TY3IntVector s_vec(0, 0, 0);
        return s_vec;
    }
    static const TY3IntVector& vecOne()
    {
        static const TY3IntVector s_vec(1, 1, 1);
        return s_vec;
    }
    // Together with vecLowest this gives the inverted corners from which a minimum and maximum
    // search starts: the first vector compared replaces both.
    static const TY3IntVector& vecMax()
    {
        static const TY3IntVector s_vec(std::numeric_limits<T>::max(), std::numeric_limits<T>::max(),
                                        std::numeric_limits<T>::max());
        return s_vec;
    }
    static const TY3IntVector& vecLowest()
    {
        static const TY3IntVector s_vec(std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest(),
                                        std::numeric_limits<T>::lowest());
        return s_vec;
    }

    // Index 0 is x, 1 is y and 2 is z, reached by stepping through memory from x; the index is not
    // checked and the member order matters.
    T& operator[](int i) { return (&x)[i]; }
    const T& operator[](int i) const { return (&x)[i]; }

    constexpr TY3IntVector operator+(const TY3IntVector& o) const
    {
        // Narrow types are added as int, and the cast brings the sum back to T, as braces would
        // refuse the narrowing. With unsigned 8-bit components 200 + 100 becomes 44.
        return {T(x + o.x), T(y + o.y), T(z + o.z)};
    }
    constexpr TY3IntVector operator-(const TY3IntVector& o) const
    {
        return {T(x - o.x), T(y - o.y), T(z - o.z)};
    }
    constexpr TY3IntVector operator*(T t) const { return {T(x * t), T(y * t), T(z * t)}; }
    TY3IntVector& operator+=(const TY3IntVector& o)
    {
        *this = *this + o;
        return *this;
    }
    TY3IntVector& operator-=(const TY3IntVector& o)
    {
        *this = *this - o;
        return *this;
    }
    constexpr bool operator==(const TY3IntVector& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const TY3IntVector& o) const { return !(*this == o); }
    // Each axis is chosen separately, so the result may equal neither input: (1,5,2) and (3,4,2)
    // give (1,4,2).
    constexpr TY3IntVector vecComponentMin(const TY3IntVector& o) const
    {
        return {o.x < x ? o.x : x, o.y < y ? o.y : y, o.z < z ? o.z : z};
    }
    constexpr TY3IntVector vecComponentMax(const TY3IntVector& o) const
    {
        return {o.x > x ? o.x : x, o.y > y ? o.y : y, o.z > z ? o.z : z};
    }
};
