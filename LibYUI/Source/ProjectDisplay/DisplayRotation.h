#pragma once

// The rotation the gizmo applies to one object: a turn about a world axis (turned with the
// selection's post rotation about Z) composed with the object's own rotation, read back as
// Euler angles, and the matching turn of the object's centre about its position.

#include "Math/Matrix44.h"
#include "Math/Vector3.h"

namespace Kv
{

class CGeometryInstance;

struct SComposedRotation
{
    // The new rotation about X, Y and Z, each in [0, 360).
    TY3Vector<float> vecRotation;
    // The centre of the final box less the position, and it turned.
    TY3Vector<float> vecCentre;
    TY3Vector<float> vecTurnedCentre;
};

// Angles x, y, z in degrees with M = Rz(z) Ry(y) Rx(x) for the upper 3x3 part. At the poles
// (|m2| = 1) z is 0 and x takes the whole turn about the vertical.
TY3Vector<double> vecEulerDegrees(const TY44Matrix<double>& M);

// Axis 0, 1 or 2 (X, Y, Z); dTurn degrees; dPostZ the post rotation that turns the X and Y
// axes about Z.
SComposedRotation oComposeRotation(CGeometryInstance& X, int iAxis, double dTurn, double dPostZ);

} // namespace Kv
