/*
 * Composes, applies, classifies and inverts 4x4 transforms, picking the cheapest arithmetic that
 * iKind allows. Rotate, Translate and Orient multiply onto the right of the matrix and raise flags
 * as they go, while a product merges the flags of both factors. On an existing matrix only
 * Optimize, which tests the elements, takes flags away again. The fast paths skip elements that
 * the kind declares trivial, so code that writes m directly must set iKind to match or call
 * Optimize afterwards.
 */
#include "Math/Matrix44.h"

#include <cmath>

namespace
{

template <typename T> constexpr T tPi();
template <> constexpr float tPi<float>()
{
    return fYPi;
}
template <> constexpr double tPi<double>()
{
    return dYPi;
}

template <typename T> bool bZero(T t)
{
    return std::fabs(t) <= TYTolerance<T>::rZero;
}

template <typename T> bool bOne(T t)
{
    return std::fabs(T(1) - t) < TYTolerance<T>::rZero;
}

// Determinants are judged in double at the double tolerance whatever the element type.
constexpr double dDetTolerance = 1e-12;

// Cosine and sine of an angle in degrees already reduced into (-360, 360); right angles
// are exact so that quarter turns leave exact zeros behind.
template <typename T> void CosSin(T tAngle, T* ptCos, T* ptSin)
{
    auto bAt = [tAngle](T tWhere) { return std::fabs(tAngle - tWhere) <= TYTolerance<T>::rZero; };
    if (bAt(T(90)) || bAt(T(-270)))
    {
        *ptCos = 0;
        *ptSin = 1;
    }
    else if (bAt(T(-90)) || bAt(T(270)))
    {
        *ptCos = 0;
        *ptSin = -1;
    }
    else if (bAt(T(180)) || bAt(T(-180)))
    {
        *ptCos = -1;
        *ptSin = 0;
    }
    else
    {
        const T tRad = tAngle * tPi<T>() / T(180);
        *ptCos = std::cos(tRad);
        *ptSin = std::sin(tRad);
    }
}

} // namespace

template <typename T> TY44Matrix<T>::TY44Matrix()
{
    SetIdentity();
}

template <typename T> void TY44Matrix<T>::SetIdentity()
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? T(1) : T(0);
    iKind = 0;
}

template <typename T> TY44Matrix<T> TY44Matrix<T>::operator*(const TY44Matrix& o) const
{
    TY44Matrix matResult = *this;
    matResult *= o;
    return matResult;
}

template <typename T> TY44Matrix<T>& TY44Matrix<T>::operator*=(const TY44Matrix& o)
{
    // Merging with OR can only overstate the result: a translation times its opposite keeps flag 1
    // although the offsets cancel. An overstated flag costs time, whereas a missing one would make
    // a fast path ignore real elements.
    const int iCombined = iKind | o.iKind;
    if (iCombined < nKindXYCoupled)
    {
        // Both are at most a diagonal scale with translation.
        m[12] = m[0] * o.m[12] + m[12];
        m[13] = m[5] * o.m[13] + m[13];
        m[14] = m[10] * o.m[14] + m[14];
        // The scales are multiplied last because the translation lines above need this matrix's
        // old diagonal. Scale 2 with offset 1, times scale 3 with offset 5, gives offset 2 * 5 + 1
        // = 11 and scale 6.
        m[0] *= o.m[0];
        m[5] *= o.m[5];
        m[10] *= o.m[10];
    }
    else
    {
        // The product is gathered in a separate array because each element needs a whole row of
        // the old m; this also lets o be the same object as this.
        T aResult[16];
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                aResult[4 * c + r] = m[r] * o.m[4 * c] + m[4 + r] * o.m[4 * c + 1] +
                                     m[8 + r] * o.m[4 * c + 2] + m[12 + r] * o.m[4 * c + 3];
        for (int i = 0; i < 16; ++i)
            m[i] = aResult[i];
    }
    iKind = iCombined;
    return *this;
}

template <typename T> TY3Vector<T> TY44Matrix<T>::operator*(const TY3Vector<T>& v) const
{
    if (iKind == 0)
        return v;
    if (iKind < nKindXYCoupled)
        return {m[0] * v.x + m[12], m[5] * v.y + m[13], m[10] * v.z + m[14]};
    if (iKind < nKindZCoupled)
        return {m[0] * v.x + m[4] * v.y + m[12], m[1] * v.x + m[5] * v.y + m[13], m[10] * v.z + m[14]};
    TY3Vector<T> vecResult(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12],
                           m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
                           m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]);
    const T tW = m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15];
    if (!bOne(tW))
        vecResult /= tW;
    return vecResult;
}

template <typename T> void TY44Matrix<T>::Optimize()
{
    // Starts from the widest kind and strips flags as tests succeed, so each early return leaves a
    // kind that still covers the elements.
    iKind = nKindGeneral;
    if (!bZero(m[3]) || !bZero(m[7]) || !bZero(m[11]) || !bOne(m[15]))
        return;
    m[3] = m[7] = m[11] = 0;
    m[15] = 1;
    iKind = 15;
    if (bZero(m[12]) && bZero(m[13]) && bZero(m[14]))
    {
        m[12] = m[13] = m[14] = 0;
        iKind = 14;
    }
    if (!bZero(m[2]) || !bZero(m[6]) || !bZero(m[8]) || !bZero(m[9]))
    {
        // Columns of unit length with determinant 1 must also be perpendicular, so no dot products
        // between them are needed. A rotation that rounding pushes beyond the tolerance keeps the
        // scale flag, and inversion then takes the determinant route instead of the transpose.
        const bool bRotation = std::fabs(dDeterminant3(0, 1, 2, 0, 1, 2) - 1.0) <= dDetTolerance &&
                               bOne(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]) &&
                               bOne(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]) &&
                               bOne(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
        if (bRotation)
            iKind &= ~nKindScale;
        return;
    }
    m[2] = m[6] = m[8] = m[9] = 0;
    iKind &= ~nKindZCoupled;
    if (bZero(m[1]) && bZero(m[4]))
    {
        m[1] = m[4] = 0;
        iKind &= ~nKindXYCoupled;
        // Without coupling, a cleared scale flag tells Translate and matInverted to ignore the
        // diagonal. The half turn about z, with diagonal (-1, -1, 1), is a rotation but must
        // therefore keep flag 2 here.
        if (bOne(m[0]) && bOne(m[5]) && bOne(m[10]))
        {
            m[0] = m[5] = m[10] = 1;
            iKind &= ~nKindScale;
        }
        return;
    }
    // The same rotation test within the plane. A quarter turn has m0 = 0, m1 = 1, m4 = -1, m5 = 0,
    // so the determinant is 0 - (-1 * 1) = 1 and kind 6 becomes 4.
    const double dDet2 = double(m[0]) * m[5] - double(m[4]) * m[1];
    if (std::fabs(dDet2 - 1.0) <= dDetTolerance && bOne(m[0] * m[0] + m[1] * m[1]) &&
        bOne(m[4] * m[4] + m[5] * m[5]) && bOne(m[10]))
        iKind &= ~nKindScale;
}

template <typename T> void TY44Matrix<T>::Rotate(T tAngle, const TY3Vector<T>& vecAxis)
{
    if (bZero(tAngle))
        return;
    tAngle = std::fmod(tAngle, T(360));
    T c, s;
    CosSin(tAngle, &c, &s);

    const bool bX = !bZero(vecAxis.x), bY = !bZero(vecAxis.y), bZ = !bZero(vecAxis.z);
    // With a single non-zero component only its sign counts, so the axis needs no normalizing: (0,
    // 0, -2) at 90 degrees simply flips the sine. Only two columns change, which avoids a full
    // product.
    if (int(bX) + int(bY) + int(bZ) == 1)
    {
        const T tComponent = bX ? vecAxis.x : (bY ? vecAxis.y : vecAxis.z);
        if (tComponent < 0)
            s = -s;
        // Columns a and b turn into a*c + b*s and b*c - a*s.
        auto fnTurn = [this, c, s](int a, int b)
        {
            for (int r = 0; r < 4; ++r)
            {
                // Both old values are read before either is written, since each new column mixes
                // the two. All four rows are turned, so a projective row is carried along.
                const T tA = m[4 * a + r], tB = m[4 * b + r];
                m[4 * a + r] = tA * c + tB * s;
                m[4 * b + r] = tB * c - tA * s;
            }
        };
        if (bX)
        {
            fnTurn(1, 2);
            iKind |= nKindZCoupled;
        }
        else if (bY)
        {
            fnTurn(2, 0);
            iKind |= nKindZCoupled;
        }
        else
        {
            fnTurn(0, 1);
            iKind |= nKindXYCoupled;
        }
        return;
    }

    TY3Vector<T> a = vecAxis;
    const T tLenSqr = a.rLengthSqr();
    if (!(std::fabs(tLenSqr - T(1)) <= TYTolerance<T>::rZero) && !(tLenSqr <= T(dDetTolerance)))
        a /= std::sqrt(tLenSqr);
    const T t = T(1) - c;
    TY44Matrix matR;
    matR.m[0] = c + a.x * a.x * t;
    matR.m[1] = a.x * a.y * t + a.z * s;
    matR.m[2] = a.x * a.z * t - a.y * s;
    matR.m[4] = a.x * a.y * t - a.z * s;
    matR.m[5] = c + a.y * a.y * t;
    matR.m[6] = a.y * a.z * t + a.x * s;
    matR.m[8] = a.x * a.z * t + a.y * s;
    matR.m[9] = a.y * a.z * t - a.x * s;
    matR.m[10] = c + a.z * a.z * t;
    // The scale flag stays clear, so a rigid matrix remains rigid in kind after the product and
    // can still be inverted by transposing.
    matR.iKind = nKindZCoupled;
    *this *= matR;
}

template <typename T> void TY44Matrix<T>::Translate(const TY3Vector<T>& v)
{
    // Only the last column changes, by this matrix times the offset. Kinds 0 and 2 have a zero
    // translation and can assign; the others add to what is there. A pure scale of 2 moved by 1
    // gets offset 2.
    if (iKind == 0)
    {
        m[12] = v.x;
        m[13] = v.y;
        m[14] = v.z;
    }
    else if (iKind == 1)
    {
        m[12] += v.x;
        m[13] += v.y;
        m[14] += v.z;
    }
    else if (iKind == 2)
    {
        m[12] = m[0] * v.x;
        m[13] = m[5] * v.y;
        m[14] = m[10] * v.z;
    }
    else if (iKind == 3)
    {
        m[12] += m[0] * v.x;
        m[13] += m[5] * v.y;
        m[14] += m[10] * v.z;
    }
    else if (iKind < nKindZCoupled)
    {
        m[12] += m[0] * v.x + m[4] * v.y;
        m[13] += m[1] * v.x + m[5] * v.y;
        m[14] += m[10] * v.z;
    }
    else
    {
        m[12] += m[0] * v.x + m[4] * v.y + m[8] * v.z;
        m[13] += m[1] * v.x + m[5] * v.y + m[9] * v.z;
        m[14] += m[2] * v.x + m[6] * v.y + m[10] * v.z;
        m[15] += m[3] * v.x + m[7] * v.y + m[11] * v.z;
    }
    iKind |= nKindTranslation;
}

template <typename T>
void TY44Matrix<T>::Orient(const TY3Vector<T>& vecX, const TY3Vector<T>& vecY, const TY3Vector<T>& vecZ)
{
    TY44Matrix matF;
    for (int c = 0; c < 3; ++c)
    {
        matF.m[4 * c + 0] = vecX[c];
        matF.m[4 * c + 1] = vecY[c];
        matF.m[4 * c + 2] = vecZ[c];
    }
    // The three vectors are not checked for being orthonormal, so no flag can be left out; a later
    // Optimize can narrow the kind.
    matF.iKind = nKindGeneral;
    *this *= matF;
}

template <typename T> void TY44Matrix<T>::Orient(const TY3Vector<T>& vecDirection, EYAxis eAxis)
{
    const TY3Vector<T> d = vecDirection.vecNormalized();
    const TY3Vector<T>& u = eAxis == eYAxisX   ? TY3Vector<T>::vecXAxis()
                            : eAxis == eYAxisY ? TY3Vector<T>::vecYAxis()
                                               : TY3Vector<T>::vecZAxis();
    const T tCos = d.rDot(u);
    // Close to parallel, the cross product used below nearly vanishes and gives no usable axis.
    if (std::fabs(tCos) > T(dYParallelCos))
    {
        // Along the axis there is nothing to do; against it a half turn about an axis
        // perpendicular to the named one.
        if (tCos > 0)
            return;
        if (eAxis == eYAxisZ)
            Orient(TY3Vector<T>::vecXAxis(), -TY3Vector<T>::vecYAxis(), -TY3Vector<T>::vecZAxis());
        else
            Orient(-TY3Vector<T>::vecXAxis(), -TY3Vector<T>::vecYAxis(), TY3Vector<T>::vecZAxis());
        return;
    }
    // A negative turn about d x u is a positive one about u x d, which carries u onto d. For u = x
    // and d = y the cross product is -z, and -90 degrees about -z is +90 about z.
    Rotate(-std::acos(tCos) * T(180) / tPi<T>(), d.vecCross(u).vecNormalized());
}

template <typename T>
double TY44Matrix<T>::dDeterminant3(int c0, int c1, int c2, int r0, int r1, int r2) const
{
    auto a = [this](int r, int c) { return double(m[4 * c + r]); };
    return a(r0, c0) * (a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1)) -
           a(r0, c1) * (a(r1, c0) * a(r2, c2) - a(r1, c2) * a(r2, c0)) +
           a(r0, c2) * (a(r1, c0) * a(r2, c1) - a(r1, c1) * a(r2, c0));
}

template <typename T> TY44Matrix<T> TY44Matrix<T>::matInverted(bool* pbOk) const
{
    TY44Matrix matInv;
    auto fnSingular = [&matInv, pbOk]()
    {
        matInv.SetIdentity();
        if (pbOk)
            *pbOk = false;
        return matInv;
    };
    if (pbOk)
        *pbOk = true;

    switch (iKind)
    {
    case 0:
        return matInv;
    case 1:
        matInv.m[12] = -m[12];
        matInv.m[13] = -m[13];
        matInv.m[14] = -m[14];
        matInv.iKind = 1;
        return matInv;
    case 2:
    case 3:
        if (bZero(m[0]) || bZero(m[5]) || bZero(m[10]))
            return fnSingular();
        matInv.m[0] = T(1) / m[0];
        matInv.m[5] = T(1) / m[5];
        matInv.m[10] = T(1) / m[10];
        // The offset is divided by the scale as well as negated: x' = 2x + 6 inverts to x = x'/2 -
        // 3.
        matInv.m[12] = -m[12] / m[0];
        matInv.m[13] = -m[13] / m[5];
        matInv.m[14] = -m[14] / m[10];
        matInv.iKind = iKind;
        return matInv;
    case 4:
    case 5:
    case 8:
    case 9:
    case 12:
    case 13:
        // Rigid: the inverse is the transpose with the translation turned back.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                matInv.m[4 * c + r] = m[4 * r + c];
        for (int r = 0; r < 3; ++r)
            matInv.m[12 + r] = -(m[4 * r] * m[12] + m[4 * r + 1] * m[13] + m[4 * r + 2] * m[14]);
        matInv.iKind = iKind;
        return matInv;
    default:
        break;
    }

    if (iKind < nKindProjective)
    {
        const double dDet = dDeterminant3(0, 1, 2, 0, 1, 2);
        if (std::fabs(dDet) <= dDetTolerance)
            return fnSingular();
        auto a = [this](int r, int c) { return double(m[4 * c + r]); };
        double aInv[3][3]; // [row][column]
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                // inverse(r, c) = cofactor(c, r) / det
                const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                // Cyclic indices already carry the sign of the cofactor: for r = 0, c = 1 the rows
                // are 2, 0 and the columns 1, 2, which gives a21 * a02 - a22 * a01.
                aInv[r][c] = (a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1)) / dDet;
            }
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
                matInv.m[4 * c + r] = T(aInv[r][c]);
            matInv.m[12 + r] = T(-(aInv[r][0] * m[12] + aInv[r][1] * m[13] + aInv[r][2] * m[14]));
        }
        matInv.iKind = iKind;
        return matInv;
    }

    // General: adjugate over determinant, the minors from the 3x3 determinants.
    auto dCofactor = [this](int r, int c)
    {
        int aRows[3], aCols[3];
        for (int i = 0, k = 0; i < 4; ++i)
            if (i != r)
                aRows[k++] = i;
        for (int i = 0, k = 0; i < 4; ++i)
            if (i != c)
                aCols[k++] = i;
        const double dMinor = dDeterminant3(aCols[0], aCols[1], aCols[2], aRows[0], aRows[1], aRows[2]);
        return ((r + c) & 1) ? -dMinor : dMinor;
    };
    double dDet = 0;
    for (int c = 0; c < 4; ++c)
        dDet += double(m[4 * c]) * dCofactor(0, c);
    if (std::fabs(dDet) <= dDetTolerance)
        return fnSingular();
    // The cofactor indices are swapped because the inverse takes the cofactors transposed.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matInv.m[4 * c + r] = T(dCofactor(c, r) / dDet);
    matInv.iKind = iKind;
    return matInv;
}

template <typename T> bool TY44Matrix<T>::bIsIdentity() const
{
    if (iKind == 0)
        return true;
    // Flags may overstate, so a matrix of another kind can still be the identity. The negated
    // comparison makes a NaN element answer false.
    for (int i = 0; i < 16; ++i)
    {
        const T tWant = (i % 5 == 0) ? T(1) : T(0);
        if (!(std::fabs(m[i] - tWant) < TYTolerance<T>::rZero))
            return false;
    }
    return true;
}

template <typename T> TY3Vector<T> TY44Matrix<T>::vecAxisScales() const
{
    return {TY3Vector<T>(m[0], m[1], m[2]).rLength(), TY3Vector<T>(m[4], m[5], m[6]).rLength(),
            TY3Vector<T>(m[8], m[9], m[10]).rLength()};
}

template <typename T> bool TY44Matrix<T>::operator==(const TY44Matrix& o) const
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != o.m[i])
            return false;
    // Equal elements are not enough: a matrix turned by 90 degrees about z and back has the
    // identity's elements but kind 4, and so differs from a fresh one.
    return iKind == o.iKind;
}

// The member templates are defined in this source file, so another element type needs its own line
// here to link.
template class TY44Matrix<float>;
template class TY44Matrix<double>;
