/*
 * Compares the float matrix, which chooses shorter arithmetic by the flags in iKind, with plain
 * 4x4 arithmetic in double that knows no flags. Matrices for the 32 flag combinations come from a
 * seeded engine; they are multiplied, moved, turned, inverted and optimized, and the results are
 * held against reference arrays. The flags have to cover what the elements need, because a missing
 * one would let a shortcut skip elements that matter. Fixed examples add quarter turns, singular
 * input and Orient.
 */
#include "Math/Matrix44.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

using Mat = TY44Matrix<float>;
using Vec3 = TY3Vector<float>;
using Ref = std::array<double, 16>; // column-major, like the matrix

namespace
{

Ref refOf(const Mat& mat)
{
    Ref a;
    for (int i = 0; i < 16; ++i)
        a[i] = mat.m[i];
    return a;
}

// Element (row, col) sits at 4 * col + row, so the sum runs along a row of a and down a column of
// b. The result starts at zero because the loop adds into it.
Ref refProduct(const Ref& a, const Ref& b)
{
    Ref c{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                c[4 * col + row] += a[4 * k + row] * b[4 * col + k];
    return c;
}

Ref refIdentity()
{
    Ref a{};
    a[0] = a[5] = a[10] = a[15] = 1;
    return a;
}

// Right-handed rotation by an angle in degrees about an axis, built independently.
Ref refRotation(double dDegrees, Vec3 vecAxis)
{
    // The formula needs a unit axis, while the tests pass ones such as (3, 0, 0).
    TY3Vector<double> a(vecAxis);
    a = a / a.rLength();
    const double t = dDegrees * M_PI / 180, c = std::cos(t), s = std::sin(t);
    // Rows of R = cI + (1 - c) a a^T + s [a]x.
    const double aRows[3][3] = {
        {c + a.x * a.x * (1 - c), a.x * a.y * (1 - c) - a.z * s, a.x * a.z * (1 - c) + a.y * s},
        {a.y * a.x * (1 - c) + a.z * s, c + a.y * a.y * (1 - c), a.y * a.z * (1 - c) - a.x * s},
        {a.z * a.x * (1 - c) - a.y * s, a.z * a.y * (1 - c) + a.x * s, c + a.z * a.z * (1 - c)}};
    Ref r = refIdentity();
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r[4 * col + row] = aRows[row][col];
    return r;
}

Vec3 refTransform(const Ref& a, const Vec3& p)
{
    double aOut[4];
    for (int row = 0; row < 4; ++row)
        aOut[row] = a[row] * p.x + a[4 + row] * p.y + a[8 + row] * p.z + a[12 + row];
    // Divides by w only when it differs from 1 by at least 1e-6: with w = 2 the point (2, 4, 6)
    // becomes (1, 2, 3).
    if (std::fabs(1 - aOut[3]) >= 1e-6)
        return Vec3(float(aOut[0] / aOut[3]), float(aOut[1] / aOut[3]), float(aOut[2] / aOut[3]));
    return Vec3(float(aOut[0]), float(aOut[1]), float(aOut[2]));
}

// Which kind flags the elements themselves call for.
int iTrueKind(const Mat& mat)
{
    const float* m = mat.m;
    int iKind = 0;
    if (m[12] != 0 || m[13] != 0 || m[14] != 0)
        iKind |= 1;
    // Flag 4 stands for x and y mixing, as in a turn about z; flag 8 below for z mixing with
    // either of them.
    if (m[1] != 0 || m[4] != 0)
        iKind |= 4;
    if (m[2] != 0 || m[6] != 0 || m[8] != 0 || m[9] != 0)
        iKind |= 8;
    if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1)
        iKind |= 16;
    // A pure rotation has orthonormal columns and determinant 1 (to float accuracy).
    Ref a = refOf(mat);
    bool bRotation = true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            // Dot product of columns i and j: 1 for a column with itself and 0 for two different
            // ones. A scale of 2 in x gives 4 for i = j = 0 and so fails.
            double d = a[4 * i] * a[4 * j] + a[4 * i + 1] * a[4 * j + 1] + a[4 * i + 2] * a[4 * j + 2];
            bRotation = bRotation && std::fabs(d - (i == j ? 1 : 0)) < 1e-5;
        }
    // Orthonormal columns also fit a mirror, such as the diagonal (1, -1, 1); its determinant of
    // -1 tells it from a rotation and calls for flag 2.
    double dDet = a[0] * (a[5] * a[10] - a[9] * a[6]) - a[4] * (a[1] * a[10] - a[9] * a[2]) +
                  a[8] * (a[1] * a[6] - a[5] * a[2]);
    if (!bRotation || dDet < 0)
        iKind |= 2;
    return iKind;
}

// The flags may claim more than the elements need, never less. Once z is coupled every
// path is the general one, so the xy flag is implied there.
bool bFaithfulKind(const Mat& mat)
{
    int iTrue = iTrueKind(mat);
    // With iKind 8 and elements that need 12, the 4 is dropped and the check passes; elements that
    // need 9 would still fail for lack of 1.
    if (mat.iKind & 8)
        iTrue &= ~4;
    return (mat.iKind & iTrue) == iTrue;
}

// The tolerance is absolute near zero and relative for large elements: with dTol 1e-5, an expected
// 99 may be off by 1e-3.
void ExpectRefNear(const Mat& mat, const Ref& a, double dTol, const char* pszWhat)
{
    for (int i = 0; i < 16; ++i)
        ASSERT_NEAR(mat.m[i], a[i], dTol * (1 + std::fabs(a[i]))) << pszWhat << " element " << i;
}

void ExpectVecNear(const Vec3& vecGot, const Vec3& vecWant, float fTol)
{
    const float fScale = 1 + vecWant.rLength();
    EXPECT_NEAR(vecGot.x, vecWant.x, fTol * fScale);
    EXPECT_NEAR(vecGot.y, vecWant.y, fTol * fScale);
    EXPECT_NEAR(vecGot.z, vecWant.z, fTol * fScale);
}

// Matrices of every kind, built through the operations (and directly for scales and the
// projective row, which have no operation of their own).
std::vector<Mat> aMatricesOfEveryKind(std::mt19937& oEngine)
{
    std::uniform_real_distribution<float> oCoord(-5, 5), oScale(0.5f, 3), oAngle(-400, 400);
    auto vecRandom = [&]() { return Vec3(oCoord(oEngine), oCoord(oEngine), oCoord(oEngine)); };
    auto matScale = [&]()
    {
        Mat mat;
        mat.m[0] = oScale(oEngine);
        // The negative y scale makes the matrix a mirror as well. Writing elements directly leaves
        // iKind to be set by hand.
        mat.m[5] = -oScale(oEngine);
        mat.m[10] = oScale(oEngine);
        mat.iKind = 2;
        return mat;
    };
    std::vector<Mat> aMats;
    for (int iWant = 0; iWant < 32; ++iWant)
    {
        Mat mat;
        // The scale replaces the whole matrix, so it has to come before the steps that build on
        // it.
        if (iWant & 2)
            mat = matScale();
        if (iWant & 4)
            mat.Rotate(oAngle(oEngine), Vec3(0, 0, -2));
        if (iWant & 8)
            mat.Rotate(oAngle(oEngine), vecRandom());
        if (iWant & 16)
        {
            // Written before Translate, so that the translation also has to update m[15]: with
            // coordinates within 5 it moves by at most 0.25 + 0.15 + 0.1 = 0.5 and stays positive.
            mat.m[3] = 0.05f;
            mat.m[7] = -0.03f;
            mat.m[11] = 0.02f;
            mat.iKind |= 16;
        }
        if (iWant & 1)
            mat.Translate(vecRandom());
        EXPECT_EQ(mat.iKind, iWant);
        aMats.push_back(mat);
    }
    return aMats;
}

} // namespace

TEST(MathMatrix, FastPathsEqualFullArithmetic)
{
    std::mt19937 oEngine(11);
    std::uniform_real_distribution<float> oCoord(-5, 5), oAngle(-400, 400);
    for (int iRound = 0; iRound < 5; ++iRound)
    {
        const std::vector<Mat> aMats = aMatricesOfEveryKind(oEngine);
        for (const Mat& matA : aMats)
        {
            ASSERT_TRUE(bFaithfulKind(matA)) << matA.iKind;
            for (int i = 0; i < 4; ++i)
            {
                const Vec3 vecP(oCoord(oEngine), oCoord(oEngine), oCoord(oEngine));
                ExpectVecNear(matA * vecP, refTransform(refOf(matA), vecP), 1e-5f);
            }
            for (const Mat& matB : aMats)
            {
                const Mat matAB = matA * matB;
                ExpectRefNear(matAB, refProduct(refOf(matA), refOf(matB)), 1e-5, "product");
                // The product may need whatever either factor needs, so its flags are the union of
                // theirs: 1 and 4 give 5.
                EXPECT_EQ(matAB.iKind, matA.iKind | matB.iKind);
                Mat matC = matA;
                matC *= matB;
                EXPECT_EQ(matC, matAB);
            }

            const Vec3 vecT(oCoord(oEngine), oCoord(oEngine), oCoord(oEngine));
            Mat matT = matA;
            matT.Translate(vecT);
            // Translate is expected to multiply from the right, so the shift acts on a point
            // before matA does.
            Ref refT = refIdentity();
            refT[12] = vecT.x, refT[13] = vecT.y, refT[14] = vecT.z;
            ExpectRefNear(matT, refProduct(refOf(matA), refT), 1e-5, "translate");
            EXPECT_TRUE(bFaithfulKind(matT));

            for (const Vec3& vecAxis : {Vec3(3, 0, 0), Vec3(0, -1, 0), Vec3(0, 0, 1), Vec3(1, 2, -2)})
            {
                const float fAngle = oAngle(oEngine);
                Mat matR = matA;
                matR.Rotate(fAngle, vecAxis);
                ExpectRefNear(matR, refProduct(refOf(matA), refRotation(fAngle, vecAxis)), 2e-5, "rotate");
                EXPECT_TRUE(bFaithfulKind(matR));
            }
        }
    }
}

TEST(MathMatrix, InverseOfEveryKind)
{
    std::mt19937 oEngine(12);
    for (int iRound = 0; iRound < 5; ++iRound)
        for (const Mat& mat : aMatricesOfEveryKind(oEngine))
        {
            bool bOk = false;
            const Mat matInv = mat.matInverted(&bOk);
            ASSERT_TRUE(bOk) << mat.iKind;
            EXPECT_EQ(matInv.iKind, mat.iKind);
            // Both orders are checked, with the identity as the matrix under test and the product
            // as the reference.
            ExpectRefNear(Mat(), refProduct(refOf(mat), refOf(matInv)), 1e-5, "M * inverse(M)");
            ExpectRefNear(Mat(), refProduct(refOf(matInv), refOf(mat)), 1e-5, "inverse(M) * M");
        }
}

TEST(MathMatrix, OptimizeKeepsTheTransformAndAFaithfulKind)
{
    std::mt19937 oEngine(13);
    std::uniform_real_distribution<float> oCoord(-5, 5);
    for (Mat mat : aMatricesOfEveryKind(oEngine))
    {
        // Taken first, because Optimize may alter elements as well as flags.
        const Ref refBefore = refOf(mat);
        mat.Optimize();
        EXPECT_TRUE(bFaithfulKind(mat));
        const Vec3 vecP(oCoord(oEngine), oCoord(oEngine), oCoord(oEngine));
        ExpectVecNear(mat * vecP, refTransform(refBefore, vecP), 1e-5f);
    }
}

TEST(MathMatrix, WorkedExamples)
{
    Mat mat;
    mat.Translate(Vec3(1, 0, 0));
    mat.Rotate(90, Vec3::vecZAxis());
    // The later call acts first on a point: the turn takes (1, 0, 0) to (0, 1, 0), then the shift
    // gives (1, 1, 0).
    EXPECT_EQ(mat * Vec3(1, 0, 0), Vec3(1, 1, 0));

    Mat matZ;
    matZ.Rotate(90, Vec3::vecZAxis());
    EXPECT_EQ(matZ.m[0], 0.0f);
    EXPECT_EQ(matZ.m[1], 1.0f);
    EXPECT_EQ(matZ.m[4], -1.0f);
    EXPECT_EQ(matZ.m[5], 0.0f);
    EXPECT_EQ(matZ.iKind, 4);
    matZ.Optimize();
    EXPECT_EQ(matZ.iKind, 4);

    Mat matTiny;
    matTiny.Rotate(0.0000005f, Vec3(1, 2, 3));
    EXPECT_EQ(matTiny, Mat());

    Mat mat450;
    mat450.Rotate(450, Vec3::vecZAxis());
    Mat mat90;
    mat90.Rotate(90, Vec3::vecZAxis());
    EXPECT_EQ(mat450, mat90);

    Mat matShift;
    matShift.m[13] = 4;
    matShift.Optimize();
    EXPECT_EQ(matShift.iKind, 1);
    Mat matW;
    matW.m[15] = 2;
    matW.Optimize();
    // An m[15] other than 1 gets the flags of the general case, 31, and not just the 16 it needs.
    EXPECT_EQ(matW.iKind, 31);
    Mat matNearIdentity;
    matNearIdentity.m[0] = 1.0000001f;
    matNearIdentity.m[4] = 1e-7f;
    matNearIdentity.Optimize();
    EXPECT_EQ(matNearIdentity, Mat()); // snapped to the exact identity

    Mat matFlat;
    matFlat.m[0] = 2;
    matFlat.m[5] = 0;
    matFlat.iKind = 2;
    // Starts as true, so that the false below must have been written by matInverted.
    bool bOk = true;
    EXPECT_EQ(matFlat.matInverted(&bOk), Mat());
    EXPECT_FALSE(bOk);
    EXPECT_EQ(matFlat.matInverted(nullptr), Mat());

    Mat matRigid;
    matRigid.Translate(Vec3(1, 2, 3));
    matRigid.Rotate(90, Vec3::vecZAxis());
    const Mat matInv = matRigid.matInverted(&bOk);
    EXPECT_TRUE(bOk);
    // The turn takes the point to (5, 4, 6) and the shift to (6, 6, 9); the inverse has to undo
    // both.
    EXPECT_EQ(matInv * (matRigid * Vec3(4, -5, 6)), Vec3(4, -5, 6)); // exact: only 0 and +-1
    EXPECT_EQ((matRigid * matInv).m[12], 0.0f);

    Mat matSingular;
    // Two equal axes make the determinant zero, so there is no inverse.
    matSingular.Orient(Vec3(1, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1));
    EXPECT_EQ(matSingular.matInverted(&bOk), Mat());
    EXPECT_FALSE(bOk);
}

TEST(MathMatrix, OrientTakesTheAxisOntoTheDirection)
{
    std::mt19937 oEngine(14);
    for (int i = 0; i < 100; ++i)
    {
        Vec3 vecDir;
        vecDir.SetToRandomNormal(oEngine);
        for (EYAxis eAxis : {eYAxisX, eYAxisY, eYAxisZ})
        {
            Mat mat;
            mat.Orient(vecDir * 2.0f, eAxis);
            Vec3 vecAxis;
            vecAxis[eAxis] = 1;
            ExpectVecNear(mat * vecAxis, vecDir, 1e-5f);
            EXPECT_NEAR(mat.vecAxisScales().x, 1, 1e-5);
        }
    }
    // Exactly along and against the axis.
    for (EYAxis eAxis : {eYAxisX, eYAxisY, eYAxisZ})
    {
        Vec3 vecAxis;
        vecAxis[eAxis] = 1;
        Mat matAlong;
        matAlong.Orient(vecAxis, eAxis);
        EXPECT_EQ(matAlong, Mat());
        Mat matAgainst;
        // Opposite vectors have a zero cross product, so it gives no axis for the half turn.
        matAgainst.Orient(-vecAxis, eAxis);
        EXPECT_EQ(matAgainst * vecAxis, -vecAxis);
        EXPECT_FLOAT_EQ(matAgainst.vecAxisScales().y, 1);
    }
    // The frame form maps a point to its coordinates in the frame.
    Mat matFrame;
    matFrame.Orient(Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(1, 0, 0));
    EXPECT_EQ(matFrame.iKind, 31);
    // Each result is a dot product with one frame axis: (3, 4, 5) against (0, 1, 0) gives 4, then
    // 5 and 3.
    EXPECT_EQ(matFrame * Vec3(3, 4, 5), Vec3(4, 5, 3));
}

TEST(MathMatrix, DoubleRotationsCompose)
{
    TY44Matrix<double> mat;
    mat.Rotate(30.0, TY3Vector<double>(1, 1, 0));
    mat.Rotate(-30.0, TY3Vector<double>(1, 1, 0));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(mat.m[i], (i % 5 == 0) ? 1.0 : 0.0, 1e-14);
    TY44Matrix<double> matQuarter;
    matQuarter.Rotate(-270.0, TY3Vector<double>(0, 0, 1));
    TY44Matrix<double> matOther;
    matOther.Rotate(90.0, TY3Vector<double>(0, 0, 1));
    EXPECT_EQ(matQuarter, matOther);
    matQuarter *= matOther;
    EXPECT_EQ(matQuarter * TY3Vector<double>(1, 0, 0), TY3Vector<double>(-1, 0, 0));
}

TEST(MathMatrix, IdentityTest)
{
    Mat mat;
    EXPECT_TRUE(mat.bIsIdentity());
    mat.m[12] = 5e-7f;
    // Even with flag 1 set, a shift of 5e-7 still passes for none, while 1e-3 does not.
    mat.iKind = 1;
    EXPECT_TRUE(mat.bIsIdentity());
    mat.m[12] = 1e-3f;
    EXPECT_FALSE(mat.bIsIdentity());
}
