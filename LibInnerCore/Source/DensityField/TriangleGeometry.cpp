#include "DensityField/TriangleGeometry.h"

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{

constexpr double dDegenerateDeterminant = 1e-12;

TY3Vector<double> vecDouble(const TY3Vector<float>& vec)
{
    return TY3Vector<double>(vec);
}

// Nearest point of segment [A, B] to P, in double precision.
TY3Vector<double> vecNearestOnSegment(const TY3Vector<double>& vecA, const TY3Vector<double>& vecB,
                                      const TY3Vector<double>& vecP)
{
    const TY3Vector<double> vecEdge = vecB - vecA;
    const double dLengthSqr = vecEdge.rDot(vecEdge);
    if (dLengthSqr <= 0)
        return vecA;
    const double dT = std::clamp((vecP - vecA).rDot(vecEdge) / dLengthSqr, 0.0, 1.0);
    return vecA + vecEdge * dT;
}

// Nearest point of the three edges of (A, B, C) to P; among equally near edges AB, then BC,
// then CA.
TY3Vector<float> vecNearestOnEdges(const TY3Vector<double>& vecA, const TY3Vector<double>& vecB,
                                   const TY3Vector<double>& vecC, const TY3Vector<double>& vecP)
{
    TY3Vector<double> vecBest = vecNearestOnSegment(vecA, vecB, vecP);
    for (const TY3Vector<double>& vec :
         {vecNearestOnSegment(vecB, vecC, vecP), vecNearestOnSegment(vecC, vecA, vecP)})
        if ((vec - vecP).rLengthSqr() < (vecBest - vecP).rLengthSqr())
            vecBest = vec;
    return TY3Vector<float>(vecBest);
}

} // namespace

void vecClosestPointOnTriangle(const TY3Vector<float>& vecA, const TY3Vector<float>& vecB,
                               const TY3Vector<float>& vecC, const TY3Vector<float>& vecP,
                               TY3Vector<float>* pvecOut)
{
    const TY3Vector<double> vecBase = vecDouble(vecA);
    const TY3Vector<double> vecE0 = vecDouble(vecB) - vecBase;
    const TY3Vector<double> vecE1 = vecDouble(vecC) - vecBase;
    const TY3Vector<double> vecDiff = vecBase - vecDouble(vecP);
    const double a = vecE0.rDot(vecE0);
    const double b = vecE0.rDot(vecE1);
    const double c = vecE1.rDot(vecE1);
    const double d = vecE0.rDot(vecDiff);
    const double e = vecE1.rDot(vecDiff);
    const double dDet = a * c - b * b;
    double s = b * e - c * d;
    double t = b * d - a * e;

    // Nearest parameter of the edge from the base along one edge vector, clamped to [0, 1]:
    // used where the minimum lies on edge AB (lengthSqr a, projection d) or AC (c, e).
    const auto dClampedEdge = [](double dProjection, double dLengthSqr)
    {
        if (dProjection >= 0)
            return 0.0;
        if (-dProjection >= dLengthSqr)
            return 1.0;
        return -dProjection / dLengthSqr;
    };

    if (s + t <= dDet)
    {
        if (s < 0)
        {
            if (t < 0)
            {
                // Beyond corner A: the minimum lies on AB or on AC.
                if (d < 0)
                {
                    t = 0;
                    s = dClampedEdge(d, a);
                }
                else
                {
                    s = 0;
                    t = dClampedEdge(e, c);
                }
            }
            else
            {
                s = 0;
                t = dClampedEdge(e, c);
            }
        }
        else if (t < 0)
        {
            t = 0;
            s = dClampedEdge(d, a);
        }
        else if (std::fabs(dDet) <= dDegenerateDeterminant)
        {
            // A degenerate triangle is the union of its edges: take the nearest of them,
            // so the corner A is returned only where it is nearest.
            *pvecOut = vecNearestOnEdges(vecDouble(vecA), vecDouble(vecB), vecDouble(vecC), vecDouble(vecP));
            return;
        }
        else
        {
            s /= dDet;
            t /= dDet;
        }
    }
    else
    {
        // Edge BC has parameter s on its way from C (s = 0) to B (s = 1), t = 1 - s.
        const double dEdgeBC = a - 2 * b + c;
        if (s < 0)
        {
            // Beyond corner C: the minimum lies on BC or on AC.
            const double dTmp0 = b + d;
            const double dTmp1 = c + e;
            if (dTmp1 > dTmp0)
            {
                const double dNumer = dTmp1 - dTmp0;
                s = dNumer >= dEdgeBC ? 1.0 : dNumer / dEdgeBC;
                t = 1 - s;
            }
            else
            {
                s = 0;
                t = dTmp1 <= 0 ? 1.0 : (e >= 0 ? 0.0 : -e / c);
            }
        }
        else if (t < 0)
        {
            // Beyond corner B: the minimum lies on BC or on AB.
            const double dTmp0 = b + e;
            const double dTmp1 = a + d;
            if (dTmp1 > dTmp0)
            {
                const double dNumer = dTmp1 - dTmp0;
                t = dNumer >= dEdgeBC ? 1.0 : dNumer / dEdgeBC;
                s = 1 - t;
            }
            else
            {
                t = 0;
                s = dTmp1 <= 0 ? 1.0 : (d >= 0 ? 0.0 : -d / a);
            }
        }
        else
        {
            const double dNumer = c + e - b - d;
            if (dNumer <= 0)
            {
                s = 0;
                t = 1;
            }
            else
            {
                s = dNumer >= dEdgeBC ? 1.0 : dNumer / dEdgeBC;
                t = 1 - s;
            }
        }
    }
    *pvecOut = TY3Vector<float>(vecBase + vecE0 * s + vecE1 * t);
}

bool bBarycentricCoordinates(const TY3Vector<float>& vecA, const TY3Vector<float>& vecB,
                             const TY3Vector<float>& vecC, const TY3Vector<float>& vecP,
                             TY3Vector<float>* pvecOut)
{
    const TY3Vector<double> vecBase = vecDouble(vecA);
    const TY3Vector<double> vecE0 = vecDouble(vecB) - vecBase;
    const TY3Vector<double> vecE1 = vecDouble(vecC) - vecBase;
    const TY3Vector<double> vecRel = vecDouble(vecP) - vecBase;
    const double d00 = vecE0.rDot(vecE0);
    const double d01 = vecE0.rDot(vecE1);
    const double d11 = vecE1.rDot(vecE1);
    const double d20 = vecRel.rDot(vecE0);
    const double d21 = vecRel.rDot(vecE1);
    const double dDet = d00 * d11 - d01 * d01;
    if (std::fabs(dDet) <= dDegenerateDeterminant)
        return false;
    const double dBeta = (d11 * d20 - d01 * d21) / dDet;
    const double dGamma = (d00 * d21 - d01 * d20) / dDet;
    *pvecOut = TY3Vector<float>(float(1 - dBeta - dGamma), float(dBeta), float(dGamma));
    return true;
}

} // namespace Kv
