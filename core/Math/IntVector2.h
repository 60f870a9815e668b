/*
 * Keeps two components side by side, with component-wise arithmetic that returns new values and
 * indexed access for callers that choose the axis at run time.
 */
#pragma once

// Two-component integer vector (grid counts, pixel positions), a plain value.

template <typename T> struct TY2IntVector
{
    T x = 0;
    T y = 0;

    constexpr TY2IntVector() = default;
    constexpr TY2IntVector(T tX, T tY) : x(tX), y(tY) {}

    // Steps from x to y in memory without a range check, so the members must stay adjacent and in
    // this order.
    T& operator[](int i) { return (&x)[i]; }
    const T& operator[](int i) const { return (&x)[i]; }

    constexpr TY2IntVector operator+(const TY2IntVector& o) const { return {T(x + o.x), T(y + o.y)}; }
    constexpr TY2IntVector operator-(const TY2IntVector& o) const { return {T(x - o.x), T(y - o.y)}; }
    constexpr bool operator==(const TY2IntVector& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const TY2IntVector& o) const { return !(*this == o); }
};
