#pragma once

// The geometric tolerances of the engine: magnitudes up to rZero count as zero and
// differences below rZero as equality. Single precision works to 1e-6, double to 1e-12.
// Two unit vectors are parallel when their absolute cosine exceeds dParallelCos.

template <typename T> struct TYTolerance;

template <> struct TYTolerance<float>
{
    static constexpr float rZero = 1e-6f;
};

template <> struct TYTolerance<double>
{
    static constexpr double rZero = 1e-12;
};

inline constexpr double dYParallelCos = 0.999999;
inline constexpr float fYPi = 3.1415927f;
inline constexpr float fYTwoPi = 6.2831855f;
inline constexpr double dYPi = 3.14159265358979323846;
