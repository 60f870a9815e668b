#pragma once

// What the transform, post-transformation and orientation shapers share: their messages
// ("<Name>: <message>"), the binding of a result's kind to the input's, and the turns of a
// vector by Euler angles in degrees.

#include "Framework/Shaper.h"
#include "Math/Vector3.h"

#include <QString>

#include <cmath>
#include <initializer_list>

namespace Kv
{

// Reports "<strShaper>: <strMessage>" through YSetError.
void ReportShaperError(const QString& strShaper, const QString& strMessage);

// The first return's kind follows the first parameter's, so that an assembly in gives an
// assembly out, a lattice a lattice.
void BindReturnToInput(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns);
// The first parameter accepts only the listed kinds, in that order; the return follows it.
void RestrictInputKinds(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns,
                        std::initializer_list<const char*> aszKinds);

// The vector turned about X, then Y, then Z by the angles in degrees (single-precision pi);
// an angle of at most 1e-6 in magnitude is skipped.
TY3Vector<float> vecTurnedByEuler(const TY3Vector<float>& vec, const TY3Vector<float>& vecDegrees);

// Euler angles in degrees (about X, then Y, then Z, so that M = Rz Ry Rx) of the rotation
// matrix m (m[r][c], acting on column vectors), as both axis shapers read them back: within
// the tolerance of |m20| = 1 the Z angle is 0 and the X angle takes the rest.
template <typename T> TY3Vector<T> vecEulerDegrees(const T m[3][3], T tTolerance)
{
    const T tPi = T(3.14159265358979323846);
    T rx, ry, rz;
    if (std::fabs(T(1) - std::fabs(m[2][0])) < tTolerance)
    {
        rz = 0;
        if (std::fabs(T(-1) - m[2][0]) < tTolerance)
        {
            ry = tPi / 2;
            rx = std::atan2(m[0][1], m[0][2]);
        }
        else
        {
            ry = -tPi / 2;
            rx = std::atan2(-m[0][1], -m[0][2]);
        }
    }
    else
    {
        ry = -std::asin(m[2][0]);
        const T c = std::cos(ry);
        rx = std::atan2(m[2][1] / c, m[2][2] / c);
        rz = std::atan2(m[1][0] / c, m[0][0] / c);
    }
    return TY3Vector<T>(rx * T(180) / tPi, ry * T(180) / tPi, rz * T(180) / tPi);
}

} // namespace Kv
