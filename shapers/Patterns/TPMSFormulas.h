#pragma once

// The level-set formulas of the fast generator's kinds, each a sum of products of terms of
// one phase component: the sine and cosine of the component and of its double (the doubling
// exact in double precision, the functions single). A formula reads the terms of each
// component from an SAxisTrig, so that a point evaluation and a grain evaluated from per-axis
// tables of the terms run the same operations in the same order and give the same value bit
// for bit. Where a formula carries its offsets and scale in double precision, it adds the
// constant and scale in double and rounds once at the end.

#include <cmath>

namespace Kv::TPMSFormulas
{

// The terms of one phase component that a formula reads (the others stay 0).
struct SAxisTrig
{
    float s = 0, c = 0, s2 = 0, c2 = 0;
};

enum : unsigned
{
    eSin = 1,
    eCos = 2,
    eSin2 = 4,
    eCos2 = 8
};

template <unsigned nNeeds> SAxisTrig oAxisTrig(float v)
{
    SAxisTrig o;
    if constexpr ((nNeeds & eSin) != 0)
        o.s = std::sin(v);
    if constexpr ((nNeeds & eCos) != 0)
        o.c = std::cos(v);
    if constexpr ((nNeeds & eSin2) != 0)
        o.s2 = std::sin(float(2.0 * double(v)));
    if constexpr ((nNeeds & eCos2) != 0)
        o.c2 = std::cos(float(2.0 * double(v)));
    return o;
}

using A = SAxisTrig;

struct SGyroid
{
    static constexpr unsigned nNeeds = eSin | eCos;
    static float fValue(const A& x, const A& y, const A& z) { return x.s * y.c + y.s * z.c + z.s * x.c; }
};

struct SFischerKoch
{
    static constexpr unsigned nNeeds = eCos | eCos2;
    static float fValue(const A& x, const A& y, const A& z)
    {
        const double dValue = double(x.c * y.c + y.c * z.c + z.c * x.c) - double(x.c2 + y.c2 + z.c2);
        return float(dValue * 0.25);
    }
};

struct SSSurface
{
    static constexpr unsigned nNeeds = eSin | eCos | eCos2;
    static float fValue(const A& x, const A& y, const A& z)
    {
        return (x.c2 * y.s * z.c + y.c2 * z.s * x.c + z.c2 * x.s * y.c - 0.4f) * 0.5f;
    }
};

struct SSchwarzD
{
    static constexpr unsigned nNeeds = eSin | eCos;
    static float fValue(const A& x, const A& y, const A& z)
    {
        return x.s * y.c * z.c + x.s * y.s * z.s + x.c * y.s * z.c + x.c * y.c * z.s;
    }
};

struct SLidinoid
{
    static constexpr unsigned nNeeds = eSin | eCos | eSin2 | eCos2;
    static float fValue(const A& x, const A& y, const A& z)
    {
        const float fA = x.s2 * y.c * z.s + y.s2 * z.c * x.s + z.s2 * x.c * y.s;
        const float fB = x.c2 * y.c2 + y.c2 * z.c2 + z.c2 * x.c2;
        return float((double(fA) - double(fB) + 0.3) * 0.25);
    }
};

struct SSchwarzP
{
    static constexpr unsigned nNeeds = eCos;
    static float fValue(const A& x, const A& y, const A& z) { return x.c + y.c + z.c; }
};

struct SFRD
{
    static constexpr unsigned nNeeds = eCos | eCos2;
    static float fValue(const A& x, const A& y, const A& z)
    {
        return (8.0f * x.c * y.c * z.c + x.c2 * y.c2 * z.c2 - x.c2 * y.c2 - y.c2 * z.c2 - z.c2 * x.c2) *
               0.0625f;
    }
};

struct SSplitPSurface
{
    static constexpr unsigned nNeeds = eSin | eCos | eSin2 | eCos2;
    static float fValue(const A& x, const A& y, const A& z)
    {
        const double dA = double(x.s2 * z.s * y.c + y.s2 * x.s * z.c + z.s2 * y.s * x.c);
        const double dB = double(x.c2 * y.c2 + y.c2 * z.c2 + z.c2 * x.c2);
        const double dC = double(x.c + y.c + z.c);
        return float((1.1 * dA - 0.2 * dB - 0.4 * dC) * 0.25);
    }
};

struct SSkeletalGyroid
{
    static constexpr unsigned nNeeds = eSin | eCos | eCos2;
    static float fValue(const A& x, const A& y, const A& z)
    {
        const double dA = double(x.c * y.s + y.c * z.s + z.c * x.s);
        const double dB = double(x.c2 * y.c2 + y.c2 * z.c2 + z.c2 * x.c2);
        return float((10.0 * dA - 0.5 * dB - 14.0) * 0.25);
    }
};

struct SSkeletalPSurface
{
    static constexpr unsigned nNeeds = eCos;
    static float fValue(const A& x, const A& y, const A& z)
    {
        const double dA = double(x.c + y.c + z.c);
        const double dB = double(x.c * y.c + y.c * z.c + z.c * x.c);
        return float((10.0 * dA - 5.1 * dB - 14.6) * 0.25);
    }
};

struct SOctoSurface
{
    static constexpr unsigned nNeeds = eCos;
    static float fValue(const A& x, const A& y, const A& z)
    {
        const double dA = double(x.c * y.c + y.c * z.c + z.c * x.c);
        const double dB = double(x.c * y.c * z.c);
        return float((4.0 * dA - 2.8 * dB + double(x.c + y.c + z.c) + 1.5) * 0.125);
    }
};

// Every kind with a formula, by its name in ImplicitPatternCommon::ETPMSPattern.
#define KV_TPMS_FORMULAS(X)                                                                                  \
    X(Gyroid)                                                                                                \
    X(FischerKoch)                                                                                           \
    X(SSurface)                                                                                              \
    X(SchwarzD)                                                                                              \
    X(Lidinoid)                                                                                              \
    X(SchwarzP)                                                                                              \
    X(FRD)                                                                                                   \
    X(SplitPSurface)                                                                                         \
    X(SkeletalGyroid)                                                                                        \
    X(SkeletalPSurface)                                                                                      \
    X(OctoSurface)

} // namespace Kv::TPMSFormulas
