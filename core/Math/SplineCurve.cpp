/*
 * Evaluates a clamped B-spline of degree at most 2 over control points, along with moving frames,
 * length and evenly spaced parameters. The constructor builds the spline and its derivative once,
 * and the const methods then only read them. Positions come from the spline, tangents normally
 * from the derivative, and lengths and equidistant knots from chord sums over sampled positions.
 * The curve arithmetic runs in double and is rounded to float on the way out.
 */
#include "Math/SplineCurve.h"

#include "Math/VectorGeometry.h"
#include "Runtime/Error.h"

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{

using Vec3d = TY3Vector<double>;

// A clamped B-spline with evenly spaced inner knots on the domain [0, 1].
struct SBSpline
{
    int iDegree = 0;
    std::vector<Vec3d> avecControl;
    std::vector<double> adKnots;

    static SBSpline oClamped(std::vector<Vec3d> avecControl, int iDegree)
    {
        SBSpline o;
        const int n = int(avecControl.size());
        o.iDegree = iDegree;
        o.avecControl = std::move(avecControl);
        // The knot vector needs n + degree + 1 entries. Five points at degree 2 leave 2 inner
        // knots: 0, 0, 0, 1/3, 2/3, 1, 1, 1. The repeated end knots make the curve start at the
        // first control point and end at the last.
        const int nInner = n - iDegree - 1;
        o.adKnots.assign(size_t(iDegree + 1), 0.0);
        for (int i = 1; i <= nInner; ++i)
            o.adKnots.push_back(double(i) / double(nInner + 1));
        o.adKnots.insert(o.adKnots.end(), size_t(iDegree + 1), 1.0);
        return o;
    }

    bool bEmpty() const { return avecControl.empty(); }

    // De Boor's algorithm.
    Vec3d vecEvaluate(double u) const
    {
        const int n = int(avecControl.size());
        if (n == 0)
            return {};
        const int p = iDegree;
        u = std::clamp(u, 0.0, 1.0);
        // Finds the knot span holding u, stopping at n - 1 so that u = 1 falls in the last real
        // span. With five points at degree 2, u = 0.5 gives k = 3, and control points 1 to 3 take
        // part.
        int k = p;
        while (k < n - 1 && u >= adKnots[size_t(k + 1)])
            ++k;
        std::vector<Vec3d> d(avecControl.begin() + (k - p), avecControl.begin() + (k + 1));
        // In each round j runs downwards because d[j] needs d[j - 1] as the previous round left
        // it.
        for (int r = 1; r <= p; ++r)
            for (int j = p; j >= r; --j)
            {
                const double dLow = adKnots[size_t(j + k - p)];
                const double dHigh = adKnots[size_t(j + 1 + k - r)];
                const double dAlpha = dHigh > dLow ? (u - dLow) / (dHigh - dLow) : 0.0;
                d[size_t(j)] = d[size_t(j - 1)] * (1 - dAlpha) + d[size_t(j)] * dAlpha;
            }
        return d[size_t(p)];
    }

    // The derivative: a spline of one degree less on the inner knots.
    SBSpline oDerivative() const
    {
        SBSpline o;
        const int n = int(avecControl.size());
        if (iDegree == 0 || n < 2)
            return o;
        o.iDegree = iDegree - 1;
        for (int i = 0; i + 1 < n; ++i)
        {
            // Control point i of the derivative is degree * (P[i+1] - P[i]) over this knot span; a
            // span of zero width is caught before the division.
            const double dSpan = adKnots[size_t(i + iDegree + 1)] - adKnots[size_t(i + 1)];
            o.avecControl.push_back(dSpan > 0 ? (avecControl[size_t(i + 1)] - avecControl[size_t(i)]) *
                                                    (double(iDegree) / dSpan)
                                              : Vec3d());
        }
        o.adKnots.assign(adKnots.begin() + 1, adKnots.end() - 1);
        return o;
    }
};

TY3Vector<float> vecToFloat(const Vec3d& vec)
{
    return TY3Vector<float>(vec);
}

} // namespace

class CSplineCurve::CImpl
{
public:
    SBSpline m_oSpline;
    SBSpline m_oDerivative;

    // Cumulative chord lengths at nSamples evenly spaced parameters.
    std::vector<double> adChordLengths(size_t nSamples) const
    {
        std::vector<double> ad(nSamples, 0.0);
        Vec3d vecPrev = m_oSpline.vecEvaluate(0.0);
        for (size_t i = 1; i < nSamples; ++i)
        {
            const Vec3d vec = m_oSpline.vecEvaluate(double(i) / double(nSamples - 1));
            ad[i] = ad[i - 1] + (vec - vecPrev).rLength();
            vecPrev = vec;
        }
        return ad;
    }

    // Unit tangent; where the derivative vanishes (repeated points) the chord around the
    // parameter stands in, and failing that the given fallback.
    Vec3d vecTangent(double u, const Vec3d& vecFallback) const
    {
        Vec3d vec = m_oDerivative.vecEvaluate(u);
        if (vec.rLength() <= 1e-12)
        {
            const double h = 1e-3;
            // Clamping shortens the interval at the ends of the curve, where the chord becomes
            // one-sided.
            vec = m_oSpline.vecEvaluate(std::min(1.0, u + h)) - m_oSpline.vecEvaluate(std::max(0.0, u - h));
        }
        if (vec.rLength() <= 1e-12)
            return vecFallback;
        return vec.vecNormalized();
    }
};

CSplineCurve::CSplineCurve(std::vector<TY3Vector<float>> avecPoints) : m_poImpl(std::make_unique<CImpl>())
{
    std::vector<Vec3d> avecControl;
    avecControl.reserve(avecPoints.size());
    for (const TY3Vector<float>& vec : avecPoints)
        avecControl.emplace_back(vec);
    const int nPoints = int(avecControl.size());
    if (nPoints < 3)
        YSetError(QStringLiteral("SplineCurve: a quadratic spline needs at least three points, got %1")
                      .arg(nPoints));
    // The degree drops with the number of points: two give degree 1, one or none degree 0.
    const int iDegree = std::max(0, std::min(2, nPoints - 1));
    m_poImpl->m_oSpline = SBSpline::oClamped(std::move(avecControl), iDegree);
    m_poImpl->m_oDerivative = m_poImpl->m_oSpline.oDerivative();
}

CSplineCurve::~CSplineCurve() = default;

TY3Vector<float> CSplineCurve::vecEvaluate(float fU) const
{
    return vecToFloat(m_poImpl->m_oSpline.vecEvaluate(fU));
}

CSplineCurve::SLocalFrame CSplineCurve::oEvaluateFrame(float fU) const
{
    // A lone frame is the first of its sequence, so its normal can differ from the one
    // oEvaluateFrames gives for the same parameter later in a list.
    return oEvaluateFrames({fU}).front();
}

std::vector<CSplineCurve::SLocalFrame> CSplineCurve::oEvaluateFrames(const std::vector<float>& afU) const
{
    std::vector<SLocalFrame> aFrames;
    aFrames.reserve(afU.size());
    // State of the previous frame. Each normal after the first is derived from it, so the order of
    // the parameters affects the result.
    Vec3d vecPos, vecTan, vecNormal;
    for (size_t i = 0; i < afU.size(); ++i)
    {
        const Vec3d vecNextPos = m_poImpl->m_oSpline.vecEvaluate(afU[i]);
        const Vec3d vecNextTan = m_poImpl->vecTangent(afU[i], i == 0 ? Vec3d::vecXAxis() : vecTan);
        Vec3d vecNextNormal;
        if (i == 0)
        {
            Vec3d vecX, vecZ;
            YGetLocalAxes(vecNextTan, Vec3d::vecZAxis(), &vecX, &vecNextNormal, &vecZ);
        }
        else
        {
            // Double reflection: reflect across the plane bisecting the two positions, then
            // across the one that takes the reflected tangent onto the new tangent.
            const Vec3d v1 = vecNextPos - vecPos;
            const double c1 = v1.rDot(v1);
            Vec3d vecRL = vecNormal, vecTL = vecTan;
            // Two parameters at the same position give a zero v1, and skipping the reflection
            // avoids dividing by zero. On a straight line along x with normal y, the first
            // reflection turns the tangent to -x, the second turns it back, and the normal stays
            // y.
            if (c1 > 0)
            {
                vecRL = vecNormal - v1 * (2.0 / c1 * v1.rDot(vecNormal));
                vecTL = vecTan - v1 * (2.0 / c1 * v1.rDot(vecTan));
            }
            const Vec3d v2 = vecNextTan - vecTL;
            const double c2 = v2.rDot(v2);
            vecNextNormal = c2 > 0 ? vecRL - v2 * (2.0 / c2 * v2.rDot(vecRL)) : vecRL;
            // Keep the frame orthonormal against rounding over long sequences.
            vecNextNormal = (vecNextNormal - vecNextTan * vecNextTan.rDot(vecNextNormal)).vecNormalized();
        }
        vecPos = vecNextPos;
        vecTan = vecNextTan;
        vecNormal = vecNextNormal;
        aFrames.push_back({vecToFloat(vecPos), vecToFloat(vecTan), vecToFloat(vecNormal),
                           vecToFloat(vecTan.vecCross(vecNormal))});
    }
    return aFrames;
}

float CSplineCurve::fCurveLength() const
{
    // The 200 samples span 199 straight chords, which cut across bends, so a curved spline
    // measures slightly short.
    return float(m_poImpl->adChordLengths(200).back());
}

std::vector<float> CSplineCurve::oEquidistantKnots(size_t nCount) const
{
    std::vector<float> afKnots;
    if (nCount == 0)
        return afKnots;
    if (nCount == 1)
        return {0.0f};
    const size_t nSamples = 100;
    const std::vector<double> adLengths = m_poImpl->adChordLengths(nSamples);
    const double dTotal = adLengths.back();
    afKnots.reserve(nCount);
    size_t j = 0;
    for (size_t i = 0; i < nCount; ++i)
    {
        const double dTarget = dTotal * double(i) / double(nCount - 1);
        // Targets only grow with i, so j never has to step back. The bound keeps j + 1 within the
        // samples.
        while (j + 2 < nSamples && adLengths[j + 1] < dTarget)
            ++j;
        const double dSegment = adLengths[j + 1] - adLengths[j];
        const double dFraction =
            dSegment > 0 ? std::clamp((dTarget - adLengths[j]) / dSegment, 0.0, 1.0) : 0.0;
        // Interpolates between two samples: with lengths 2 and 4 at samples 10 and 11, a target of
        // 3 gives 10.5 / 99, about 0.106.
        afKnots.push_back(float((double(j) + dFraction) / double(nSamples - 1)));
    }
    return afKnots;
}

} // namespace Kv
