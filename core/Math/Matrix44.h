#pragma once

// 4x4 transformation matrix that remembers which kind of transform it holds, so that the
// common cases (identity, translation, diagonal scale, turns in the xy plane, rigid
// motions) skip the work of the general case.
//
// Elements are stored by column: row r, column c is m[4c + r]; the translation is in
// m[12..14] and the projective row in m[3], m[7], m[11], m[15]. Points are columns.
// Every composing operation multiplies on the right, so the factor added last is the
// first one applied to a point.
//
// The kind flags are a superset of what is non-trivial; Optimize recomputes them:
//   1  translation not zero
//   2  the upper 3x3 part scales or shears (is not a pure rotation)
//   4  x and y are coupled (m1 or m4 not zero)
//   8  z is coupled with x or y (m2, m6, m8 or m9 not zero)
//   16 the bottom row is not (0, 0, 0, 1)

#include "Math/Axis.h"
#include "Math/Vector3.h"

template <typename T> class TY44Matrix
{
public:
    enum : int
    {
        nKindTranslation = 1,
        nKindScale = 2,
        nKindXYCoupled = 4,
        nKindZCoupled = 8,
        nKindProjective = 16,
        nKindGeneral = 31
    };

    T m[16];
    int iKind = 0;

    // The identity.
    TY44Matrix();

    // this x other: the other is applied to a point first.
    TY44Matrix operator*(const TY44Matrix& matOther) const;
    TY44Matrix& operator*=(const TY44Matrix& matOther);
    // Transforms a point, dividing by w when a projective matrix leaves w away from 1.
    TY3Vector<T> operator*(const TY3Vector<T>& vecPoint) const;

    // Recomputes the kind flags and snaps nearly trivial elements to their exact values.
    void Optimize();

    // Counter-clockwise about the axis, angle in degrees: this becomes this x R.
    void Rotate(T tAngleDegrees, const TY3Vector<T>& vecAxis);
    // this becomes this x T(offset).
    void Translate(const TY3Vector<T>& vecOffset);
    // this becomes this x F, F having the three vectors as its rows: F maps a point to its
    // coordinates in that frame.
    void Orient(const TY3Vector<T>& vecX, const TY3Vector<T>& vecY, const TY3Vector<T>& vecZ);
    // this becomes this x a rotation that takes the named axis onto the direction.
    void Orient(const TY3Vector<T>& vecDirection, EYAxis eAxis);

    // The inverse; a singular matrix gives the identity and a false flag.
    TY44Matrix matInverted(bool* pbOk = nullptr) const;

    // Kind 0, or every element within the tolerance of the identity's.
    bool bIsIdentity() const;
    // Lengths of the images of the three unit axes.
    TY3Vector<T> vecAxisScales() const;

    bool operator==(const TY44Matrix& o) const;

protected:
    // Determinant of the 3x3 submatrix on the given columns and rows, in double.
    double dDeterminant3(int c0, int c1, int c2, int r0, int r1, int r2) const;

private:
    void SetIdentity();
};
