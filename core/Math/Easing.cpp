/*
 * Evaluates the easing curves as stateless functions of t and finds them by number or by name. A
 * name is turned into its position in the name list, and that position selects the function from
 * the table. The two lists are therefore parallel: a curve must hold the same position in both.
 * Most in-out curves run the in form at double speed over the first half and the out form over the
 * second, each scaled to half height.
 */
#include "Math/Easing.h"

#include "Math/Tolerance.h"

#include <cmath>
#include <iterator>

namespace
{

constexpr float fPi = fYPi;
constexpr float fTwoPi = fYTwoPi;
// The two constants must differ by exactly 1: at t = 1 the in curve is their difference, and that
// has to be the end value 1.
constexpr float fBack = 1.70158f;
constexpr float fBackPlus1 = 2.70158f;

float fNone(float t)
{
    return t;
}
float fInSine(float t)
{
    return 1.0f - std::cos(t * fPi / 2.0f);
}
float fOutSine(float t)
{
    return std::sin(t * fPi / 2.0f);
}
float fInOutSine(float t)
{
    return -(std::cos(fPi * t) - 1.0f) / 2.0f;
}
float fInQuad(float t)
{
    return t * t;
}
float fOutQuad(float t)
{
    // Equals 1 - (1 - t)^2, so t = 0.5 gives 0.75.
    return -t * (t - 2.0f);
}
float fInOutQuad(float t)
{
    const float s = 2.0f * t;
    if (s < 1.0f)
        return s * s / 2.0f;
    // The second half restarts at u = 0: t = 0.75 gives s = 1.5, u = 0.5 and the result 0.875.
    const float u = s - 1.0f;
    return (1.0f - u * (u - 2.0f)) / 2.0f;
}
float fInCubic(float t)
{
    return t * t * t;
}
float fOutCubic(float t)
{
    // Shifting t to -1..0 lets the curve arrive flat at 1; t = 0.5 gives -0.125 + 1 = 0.875.
    const float u = t - 1.0f;
    return u * u * u + 1.0f;
}
float fInOutCubic(float t)
{
    const float s = 2.0f * t;
    if (s < 1.0f)
        return s * s * s / 2.0f;
    // Here s runs from 1 to 2 and u from -1 to 0, so t = 0.75 gives (-0.125 + 2) / 2 = 0.9375.
    const float u = s - 2.0f;
    return (u * u * u + 2.0f) / 2.0f;
}
float fInQuart(float t)
{
    return t * t * t * t;
}
float fOutQuart(float t)
{
    const float u = t - 1.0f;
    // An even power loses the sign of u, so it is subtracted from 1 where the cubic and quintic
    // curves add theirs.
    return 1.0f - u * u * u * u;
}
float fInOutQuart(float t)
{
    const float s = 2.0f * t;
    if (s < 1.0f)
        return s * s * s * s / 2.0f;
    const float u = s - 2.0f;
    return (2.0f - u * u * u * u) / 2.0f;
}
float fInQuint(float t)
{
    return t * t * t * t * t;
}
float fOutQuint(float t)
{
    const float u = t - 1.0f;
    return u * u * u * u * u + 1.0f;
}
float fInOutQuint(float t)
{
    const float s = 2.0f * t;
    if (s < 1.0f)
        return s * s * s * s * s / 2.0f;
    const float u = s - 2.0f;
    return (u * u * u * u * u + 2.0f) / 2.0f;
}
float fInExpo(float t)
{
    // The exponential alone would start at 2^-10, about 0.001, so the start is pinned to exactly
    // 0.
    return std::fabs(t) <= 1e-6f ? 0.0f : std::exp2(10.0f * (t - 1.0f));
}
float fOutExpo(float t)
{
    // Without the pin the curve would end at 1 - 2^-10, about 0.999.
    return std::fabs(1.0f - t) < 1e-6f ? 1.0f : 1.0f - std::exp2(-10.0f * t);
}
float fInOutExpo(float t)
{
    const float s = 2.0f * t;
    if (s < 1.0f)
        return std::fabs(s) <= 1e-6f ? 0.0f : std::exp2(10.0f * (s - 1.0f)) / 2.0f;
    return std::fabs(2.0f - s) < 1e-6f ? 1.0f : (2.0f - std::exp2(-10.0f * (s - 1.0f))) / 2.0f;
}
float fInCirc(float t)
{
    // Real only for t from -1 to 1; beyond that the root of a negative number gives NaN.
    return 1.0f - std::sqrt(1.0f - t * t);
}
float fOutCirc(float t)
{
    const float u = t - 1.0f;
    return std::sqrt(1.0f - u * u);
}
float fInOutCirc(float t)
{
    const float s = 2.0f * t;
    if (s < 1.0f)
        return (1.0f - std::sqrt(1.0f - s * s)) / 2.0f;
    const float u = s - 2.0f;
    return (std::sqrt(1.0f - u * u) + 1.0f) / 2.0f;
}
float fInBack(float t)
{
    // Dips below zero before rising: t = 0.5 gives 0.25 * (1.35079 - 1.70158), about -0.088. Users
    // of the value must accept results outside 0 to 1.
    return t * t * (fBackPlus1 * t - fBack);
}
float fOutBack(float t)
{
    // The in curve turned half round, so it overshoots the end instead: t = 0.5 gives about 1.088.
    const float u = t - 1.0f;
    return u * u * (fBackPlus1 * u + fBack) + 1.0f;
}
float fInOutBack(float t)
{
    const float s = 2.0f * t;
    if (s < 1.0f)
        return s * s * (fBackPlus1 * s - fBack) / 2.0f;
    const float u = s - 2.0f;
    return (u * u * (fBackPlus1 * u + fBack) + 2.0f) / 2.0f;
}
float fInElastic(float t)
{
    // The formula leaves about -0.0005 at t = 0, hence the exact start value.
    if (std::fabs(t) <= 1e-6f)
        return 0.0f;
    if (std::fabs(1.0f - t) < 1e-6f)
        return 1.0f;
    // A sine of period 0.3 under a growing exponential. The shift of 1.075 puts it a quarter
    // period before zero at t = 1, where the sine is -1 and the result 1.
    return -std::exp2(10.0f * (t - 1.0f)) * std::sin((t - 1.075f) * fTwoPi / 0.3f);
}
float fOutElastic(float t)
{
    if (std::fabs(t) <= 1e-6f)
        return 0.0f;
    if (std::fabs(1.0f - t) < 1e-6f)
        return 1.0f;
    return std::exp2(-10.0f * t) * std::sin((t - 0.075f) * fTwoPi / 0.3f) + 1.0f;
}
float fInOutElastic(float t)
{
    const float s = 2.0f * t;
    // The halves reuse the single curves, including their pinned ends, and meet at 0.5.
    if (s < 1.0f)
        return fInElastic(s) / 2.0f;
    return (fOutElastic(s - 1.0f) + 1.0f) / 2.0f;
}
float fOutBounce(float t)
{
    // Four arcs of one parabola, split at 4/11, 8/11 and 10/11. The factor is (11/4)^2, so the
    // first arc reaches 1 at 4/11; each later arc is centred on its interval and raised so that it
    // touches 1 at both ends, for example 7.5625 / 121 + 0.9375 = 1 for the third.
    const float k = 7.5625f;
    if (t < 0.36363637f)
        return k * t * t;
    if (t < 0.72727275f)
    {
        const float u = t - 0.54545456f;
        return k * u * u + 0.75f;
    }
    if (t < 0.90909094f)
    {
        const float u = t - 0.8181818f;
        return k * u * u + 0.9375f;
    }
    const float u = t - 0.95454544f;
    return k * u * u + 0.984375f;
}
float fInBounce(float t)
{
    // Runs the out curve backwards and upside down, so the small bounces come first.
    return 1.0f - fOutBounce(1.0f - t);
}
float fInOutBounce(float t)
{
    const float s = 2.0f * t;
    if (s < 1.0f)
        return (1.0f - fOutBounce(1.0f - s)) / 2.0f;
    return (fOutBounce(s - 1.0f) + 1.0f) / 2.0f;
}
float fInOutPerlin(float t)
{
    // The polynomial 6t^5 - 15t^4 + 10t^3, whose first and second derivatives are zero at both
    // ends; t = 0.5 gives 0.5.
    return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
}

// The position is the curve's number, so reordering entries changes what stored numbers select.
const FYEasing s_afnEasings[] = {
    fNone,      fInSine,     fOutSine,    fInOutSine,    fInQuad,     fOutQuad,   fInOutQuad,   fInCubic,
    fOutCubic,  fInOutCubic, fInQuart,    fOutQuart,     fInOutQuart, fInQuint,   fOutQuint,    fInOutQuint,
    fInExpo,    fOutExpo,    fInOutExpo,  fInCirc,       fOutCirc,    fInOutCirc, fInBack,      fOutBack,
    fInOutBack, fInElastic,  fOutElastic, fInOutElastic, fInBounce,   fOutBounce, fInOutBounce, fInOutPerlin,
};

} // namespace

const QStringList astrYEasingNames = {
    "none",           "easeInSine",     "easeOutSine",     "easeInOutSine",
    "easeInQuad",     "easeOutQuad",    "easeInOutQuad",   "easeInCubic",
    "easeOutCubic",   "easeInOutCubic", "easeInQuart",     "easeOutQuart",
    "easeInOutQuart", "easeInQuint",    "easeOutQuint",    "easeInOutQuint",
    "easeInExpo",     "easeOutExpo",    "easeInOutExpo",   "easeInCirc",
    "easeOutCirc",    "easeInOutCirc",  "easeInBack",      "easeOutBack",
    "easeInOutBack",  "easeInElastic",  "easeOutElastic",  "easeInOutElastic",
    "easeInBounce",   "easeOutBounce",  "easeInOutBounce", "easeInOutPerlin",
};

// Checks the function table only; the name list is built at run time and must be kept at the same
// length by hand.
static_assert(std::size(s_afnEasings) == 32);

int eYEasingFromString(const QString& strName)
{
    // The index is the result, so "EASEOUTQUAD" gives 5.
    for (int i = 0; i < astrYEasingNames.size(); ++i)
        if (strName.compare(astrYEasingNames[i], Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

FYEasing fnYEasing(unsigned int nEasing)
{
    // Because the parameter is unsigned, a negative number passed in becomes a huge one and also
    // falls back to the identity.
    return nEasing < std::size(s_afnEasings) ? s_afnEasings[nEasing] : fNone;
}
