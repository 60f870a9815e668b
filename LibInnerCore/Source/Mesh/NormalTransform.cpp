/*
 * Builds the matrix that carries normals along with a transformed mesh: the inverse transpose of
 * the upper 3x3 part, without translation. The kind bits choose the route: reciprocals of a
 * diagonal, cross products for a general matrix, or a plain copy for a rotation. A matrix too flat
 * to invert yields the default-constructed result. Under scale the transformed normals do not keep
 * their length.
 */
#include "Mesh/NormalTransform.h"

#include <cmath>

namespace Kv
{

TY44Matrix<float> matNormalTransform(const TY44Matrix<float>& mat)
{
    using M = TY44Matrix<float>;
    TY44Matrix<float> matNormal;
    const int iKind = mat.iKind;
    if (iKind == 0 || iKind == M::nKindTranslation)
        return matNormal;

    if ((iKind & ~M::nKindTranslation) == M::nKindScale)
    {
        for (int i : {0, 5, 10})
        {
            if (std::fabs(mat.m[i]) <= 1e-6f)
                return matNormal;
        }
        // A scale of 2 along x becomes 0.5, which keeps the normal perpendicular to the stretched
        // surface.
        for (int i : {0, 5, 10})
            matNormal.m[i] = 1.0f / mat.m[i];
    }
    else if (iKind & (M::nKindScale | M::nKindProjective))
    {
        // Columns of the inverse transpose are the cross products of the other two columns
        // over the determinant.
        const TY3Vector<double> c0(mat.m[0], mat.m[1], mat.m[2]);
        const TY3Vector<double> c1(mat.m[4], mat.m[5], mat.m[6]);
        const TY3Vector<double> c2(mat.m[8], mat.m[9], mat.m[10]);
        const TY3Vector<double> n0 = c1.vecCross(c2);
        const double dDet = c0.rDot(n0);
        if (std::fabs(dDet) <= 1e-12)
            return matNormal;
        const TY3Vector<double> avecColumns[3] = {n0 / dDet, c2.vecCross(c0) / dDet, c0.vecCross(c1) / dDet};
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                matNormal.m[4 * c + r] = float(avecColumns[c][r]);
    }
    else
    {
        // Rotations keep normals as they keep directions.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                matNormal.m[4 * c + r] = mat.m[4 * c + r];
    }
    matNormal.iKind = iKind & ~M::nKindTranslation;
    return matNormal;
}

} // namespace Kv
