#pragma once

// RGBA colour of floating-point channels.

#include <cmath>

template <typename T> struct TYColor
{
    T r = 0;
    T g = 0;
    T b = 0;
    T a = 0;

    constexpr TYColor() = default;
    constexpr TYColor(T tR, T tG, T tB, T tA) : r(tR), g(tG), b(tB), a(tA) {}

    static const TYColor& clrTransparent()
    {
        static const TYColor s_clr(0, 0, 0, 0);
        return s_clr;
    }

    bool operator==(const TYColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

    // In place from linear RGB (no gamma expansion) to CIE L*a*b* under the D65 white;
    // alpha is scaled to 0..100 like L*.
    void RGBtoLab()
    {
        const T tX = T(0.412453) * r + T(0.35758) * g + T(0.180423) * b;
        const T tY = T(0.212671) * r + T(0.71516) * g + T(0.072169) * b;
        const T tZ = T(0.019334) * r + T(0.119193) * g + T(0.950227) * b;
        // Z of the D65 white for Y = 1, the partner of the X used below.
        const T tWhiteZ = T(1.088754);

        T tL;
        if (tY <= T(0))
            tL = T(0);
        else if (tY <= T(0.008856))
            tL = T(903.3) * tY;
        else if (tY > T(1))
            tL = T(100);
        else
            tL = T(116) * std::cbrt(tY) - T(16);

        auto fnF = [](T t) { return t > T(0.008856) ? T(std::cbrt(t)) : T(7.787) * t + T(16.0 / 116.0); };
        const T tFY = fnF(tY);
        const T tA = T(500) * (fnF(tX / T(0.950456)) - tFY);
        const T tB = T(200) * (tFY - fnF(tZ / tWhiteZ));
        r = tL;
        g = tA;
        b = tB;
        a = a * T(100);
    }
};
