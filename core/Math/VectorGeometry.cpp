/*
 * Computes a triangle's normal in double from float corners and narrows it to float only after
 * normalising.
 */
#include "Math/VectorGeometry.h"

TY3Vector<float> vecYPreciseNormal(const TY3Vector<float>& a, const TY3Vector<float>& b,
                                   const TY3Vector<float>& c)
{
    const TY3Vector<double> vecA(a);
    const TY3Vector<double> vecN = (TY3Vector<double>(b) - vecA).vecCross(TY3Vector<double>(c) - vecA);
    return TY3Vector<float>(vecN.vecNormalized());
}
