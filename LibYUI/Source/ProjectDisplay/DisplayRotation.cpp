/*
 * Combines a gizmo turn with an object's present rotation in one matrix and reduces that to three
 * angles again. oComposeRotation builds the product and passes it to vecEulerDegrees, keeping the
 * turn alone aside to move the centre. The result is only returned; applying it is left to the
 * caller.
 */
#include "ProjectDisplay/DisplayRotation.h"

#include "GeometryInstance/GeometryInstance.h"

#include <cmath>

namespace Kv
{

TY3Vector<double> vecEulerDegrees(const TY44Matrix<double>& M)
{
    constexpr double dDegrees = 180.0 / M_PI;
    const double* m = M.m;
    double x = 0, y = 0, z = 0;
    // Near a pole cos(y) goes to zero and f below would blow up. The branch also catches an |m[2]|
    // rounded just above 1, for which asin gives NaN.
    if (std::fabs(1 - std::fabs(m[2])) < 1e-12)
    {
        if (std::fabs(m[2] + 1) >= 1e-12)
        {
            x = std::atan2(-m[4], -m[8]);
            y = -M_PI / 2;
        }
        else
        {
            x = std::atan2(m[4], m[8]);
            y = M_PI / 2;
        }
    }
    else
    {
        y = -std::asin(m[2]);
        const double f = 1 / std::cos(y);
        x = std::atan2(f * m[6], f * m[10]);
        z = std::atan2(f * m[1], f * m[0]);
    }
    return {x * dDegrees, y * dDegrees, z * dDegrees};
}

SComposedRotation oComposeRotation(CGeometryInstance& X, int iAxis, double dTurn, double dPostZ)
{
    TY3Vector<double> a(iAxis == 0 ? 1 : 0, iAxis == 1 ? 1 : 0, iAxis == 2 ? 1 : 0);
    if (iAxis != 2 && std::fabs(dPostZ) > 1e-6)
    {
        // With dPostZ = 90 the X axis becomes (0, -1, 0). Z is left out because a turn about Z
        // does not move it.
        const double r = -dPostZ * M_PI / 180, c = std::cos(r), s = std::sin(r);
        a = {a.x * c - a.y * s, a.y * c + a.x * s, 0};
    }
    TY44Matrix<double> M;
    M.Rotate(dTurn, a);
    const TY44Matrix<double> Q = M;
    const TY3Vector<float> vecRotation = X.vecRotation();
    M.Rotate(double(vecRotation.z), {0, 0, 1});
    M.Rotate(double(vecRotation.y), {0, 1, 0});
    M.Rotate(double(vecRotation.x), {1, 0, 0});
    const TY3Vector<double> e = vecEulerDegrees(M);
    SComposedRotation o;
    for (int k = 0; k < 3; ++k)
    {
        double r = std::fmod(e[k], 360.0);
        // fmod keeps the sign: -450 gives -90, which becomes 270.
        if (r < 0)
            r += 360.0;
        // (+0 turns a negative zero into zero.)
        o.vecRotation[k] = float(r) + 0.0f;
    }
    o.vecCentre = X.oFinalBBox().vecCenter() - X.vecPosition();
    o.vecTurnedCentre = TY3Vector<float>(Q * TY3Vector<double>(o.vecCentre));
    return o;
}

} // namespace Kv
