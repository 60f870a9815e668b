/*
 * These shapers change the placement or a property of one object and return a new instance,
 * leaving the input as it was. Most duplicate the input, set one value on the duplicate and hand
 * it to bAssign. Densities are the exception in how they move: Translate and Center shift the
 * voxel data itself instead of a position. The two rotation shapers also have a local mode, which
 * corrects the position after the turn so that the centre of the old box stays in place.
 */
#include "Transform/TransformShapers.h"

#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "Framework/VectorParameters.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Math/Matrix44.h"
#include "Runtime/Translation.h"
#include "Transform/TransformFamily.h"

#include <cmath>

namespace Kv
{

namespace
{

KV_REGISTER_SHAPER(CTranslate, "Translate", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CRotate, "Rotate", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CRotateAroundAxis, "RotateAroundAxis", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CSetScale, "SetScale", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CSetPosition, "SetPosition", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CCenter, "Center", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CSetBias, "SetBias", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CSetRadius, "SetRadius", SHAPER_TYPE_FILTER);

// Gives the pivot for the local mode of both rotation shapers.
TY3Vector<float> vecBoxCentre(const TYAxisAlignedBox<float>& o)
{
    return TY3Vector<float>((o.vecMin.x + o.vecMax.x) * 0.5f, (o.vecMin.y + o.vecMax.y) * 0.5f,
                            (o.vecMin.z + o.vecMax.z) * 0.5f);
}

// The result, kept out of the operand cache: every transform returns a new duplicate.
bool bAssign(const CCall& oCall, std::shared_ptr<IOperand::IItem> poItem)
{
    oCall.bAssignReturn(0, std::move(poItem), false);
    return true;
}

} // namespace

// ---- Translate ----

TShaperParameterList CTranslate::aGetReturns()
{
    return {std::make_shared<COperandParameter>(QString(), false)};
}

void CTranslate::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns)
{
    RestrictInputKinds(apoParameters, apoReturns,
                       {"geometry", "assembly", "lattice", "pointcloud", "density"});
}

QString CTranslate::strDescription()
{
    return YTr(
        "Places the input operand `opInput` according to the offset vector `vecOffset` to the original "
        "location.\nThe offset will be rounded to whole voxels if the operand is a density.");
}

bool CTranslate::bRun(const CCall& oCall, IYActionProgress*)
{
    std::shared_ptr<CGeometryInstance> poCopy = oCall[m_poInput]->poDuplicate();
    const TY3Vector<float>& vecOffset = oCall[m_vecOffset];
    // A density carries its location in its voxels, so the data is moved; this can fail, and then
    // nothing is returned. The other kinds only get a new position, added to the one they have.
    if (auto poDensity = std::dynamic_pointer_cast<CDensityInstance>(poCopy))
    {
        if (!poDensity->bTranslateData(vecOffset))
            return false;
    }
    else
        poCopy->SetPosition(poCopy->vecPosition() + vecOffset, 0);
    return bAssign(oCall, poCopy);
}

// ---- Rotate ----

TShaperParameterList CRotate::aGetReturns()
{
    return {std::make_shared<CGeometryParameter>(QString())};
}

void CRotate::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns)
{
    BindReturnToInput(apoParameters, apoReturns);
}

QString CRotate::strDescription()
{
    return YTr("Rotates the input geometry `geoInput`.");
}

bool CRotate::bRun(const CCall& oCall, IYActionProgress*)
{
    const std::shared_ptr<CGeometryInstance>& poInput = oCall[m_poInput];
    const TY3Vector<float>& vecEuler = oCall[m_vecEuler];
    std::shared_ptr<CGeometryInstance> poCopy = poInput->poDuplicate();
    // The angles are added axis by axis: (0, 0, 30) plus (0, 0, 60) gives (0, 0, 90). This is not
    // the same as a further turn after the current orientation, which RotateAroundAxis computes.
    // Without local mode the position stays and the object turns about its own origin.
    poCopy->SetRotation(poInput->vecRotation() + vecEuler, 0);
    if (oCall[m_bLocal])
    {
        // The centre of the box stays where it was.
        const TY3Vector<float> c = vecBoxCentre(poInput->oFinalBBox()) - poInput->vecPosition();
        const TY3Vector<float> cTurned = vecTurnedByEuler(c, vecEuler);
        // Cancels the movement of the centre. For an unrotated input with c = (10, 0, 0) and a
        // turn of 90 degrees about Z, cTurned is (0, 10, 0) and the position changes by (10, -10,
        // 0).
        poCopy->SetPosition(poCopy->vecPosition() - cTurned + c, 0);
    }
    return bAssign(oCall, poCopy);
}

// ---- RotateAroundAxis ----

TShaperParameterList CRotateAroundAxis::aGetReturns()
{
    return {std::make_shared<CGeometryParameter>(QString())};
}

void CRotateAroundAxis::ApplyTypeRestrictions(TShaperParameterList& apoParameters,
                                              TShaperParameterList& apoReturns)
{
    BindReturnToInput(apoParameters, apoReturns);
}

QString CRotateAroundAxis::strDescription()
{
    return YTr("Rotates the input geometry `geoInput` around the specified axis.");
}

bool CRotateAroundAxis::bRun(const CCall& oCall, IYActionProgress*)
{
    const std::shared_ptr<CGeometryInstance>& poInput = oCall[m_poInput];
    const TY3Vector<float>& vecAxis = oCall[m_vecAxis];
    const float fAngle = oCall[m_fAngle];
    // A zero axis would make the matrix a scaling by the angle's cosine, not a rotation.
    const TY3Vector<double> vecAxisD(vecAxis.x, vecAxis.y, vecAxis.z);
    // The test is on the squared length, so axes up to about 1e-6 long are refused. Written as a
    // negated "greater than", it also refuses an axis with a NaN component, for which every
    // comparison is false.
    if (!(vecAxisD.x * vecAxisD.x + vecAxisD.y * vecAxisD.y + vecAxisD.z * vecAxisD.z > 1e-12))
    {
        ReportShaperError(oCall.strShaper(),
                          QStringLiteral("The rotation axis must not be the zero vector."));
        return false;
    }
    std::shared_ptr<CGeometryInstance> poCopy = poInput->poDuplicate();
    const TY3Vector<float> vecRotation = poCopy->vecRotation();
    // M = A Rz Ry Rx: the axis turn after the current orientation.
    TY44Matrix<double> matA;
    matA.Rotate(double(fAngle), vecAxisD);
    // The product is built in a copy because local mode needs the axis turn alone later on.
    TY44Matrix<double> matM = matA;
    // Each call multiplies on the right, so the turns are appended in the order Z, Y, X, although
    // X acts first on a vector. This matches the order that vecEulerDegrees assumes; another order
    // would give wrong angles.
    matM.Rotate(double(vecRotation.z), TY3Vector<double>(0, 0, 1));
    matM.Rotate(double(vecRotation.y), TY3Vector<double>(0, 1, 0));
    matM.Rotate(double(vecRotation.x), TY3Vector<double>(1, 0, 0));
    double m[3][3];
    // The matrix is stored column by column, while vecEulerDegrees reads m[row][column].
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = matM.m[4 * c + r];
    // Double precision allows the tight tolerance around a Y angle of 90 degrees, where X and Z
    // turn about the same line. In the plain case, a rotation of (0, 0, 30) turned by 60 degrees
    // about +Z comes back as (0, 0, 90).
    const TY3Vector<double> vecAngles = vecEulerDegrees(m, 1e-12);
    poCopy->SetRotation(TY3Vector<float>(float(vecAngles.x), float(vecAngles.y), float(vecAngles.z)), 0);
    if (oCall[m_bLocal])
    {
        // The input's box already includes the old rotation, so only the axis turn has to be
        // applied to its centre, not the full matrix M. What stays fixed is that point; the box of
        // the turned object may have its centre elsewhere.
        const TY3Vector<float> c = vecBoxCentre(poInput->oFinalBBox()) - poInput->vecPosition();
        const double* a = matA.m;
        // The indices step by 4 because a row of the column-wise matrix is spread over its
        // columns: a[0], a[4] and a[8] form the first row.
        const TY3Vector<float> cTurned(float(a[0] * c.x + a[4] * c.y + a[8] * c.z),
                                       float(a[1] * c.x + a[5] * c.y + a[9] * c.z),
                                       float(a[2] * c.x + a[6] * c.y + a[10] * c.z));
        poCopy->SetPosition(poCopy->vecPosition() - cTurned + c, 0);
    }
    return bAssign(oCall, poCopy);
}

// ---- SetScale ----

TShaperParameterList CSetScale::aGetReturns()
{
    return {std::make_shared<CGeometryParameter>(QString())};
}

void CSetScale::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns)
{
    BindReturnToInput(apoParameters, apoReturns);
}

QString CSetScale::strDescription()
{
    return YTr("Sets the scale of the specified input geometry. This replaces any prior scaling.") +
           strParameterLines();
}

bool CSetScale::bRun(const CCall& oCall, IYActionProgress*)
{
    const TY3Vector<float>& vecScale = oCall[m_vecScale];
    // The scale is refused when all three factors are within 1e-6 of zero; a single zero factor,
    // as in (1, 1, 0), passes this test.
    if (std::fabs(vecScale.x) <= 1e-6f && std::fabs(vecScale.y) <= 1e-6f && std::fabs(vecScale.z) <= 1e-6f)
    {
        ReportShaperError(oCall.strShaper(),
                          QStringLiteral("Setting the scale to zero vector is not supported."));
        return false;
    }
    std::shared_ptr<CGeometryInstance> poCopy = oCall[m_poInput]->poDuplicate();
    // The factors are absolute: an object at scale 2 that is set to 3 ends at 3, not 6.
    poCopy->SetScale(vecScale, 0);
    return bAssign(oCall, poCopy);
}

// ---- SetPosition ----

TShaperParameterList CSetPosition::aGetReturns()
{
    return {std::make_shared<CGeometryParameter>(QString())};
}

void CSetPosition::ApplyTypeRestrictions(TShaperParameterList& apoParameters,
                                         TShaperParameterList& apoReturns)
{
    BindReturnToInput(apoParameters, apoReturns);
}

QString CSetPosition::strDescription()
{
    return YTr("Places the center of the input geometry `geoInput` to the vector `vecPosition`.");
}

bool CSetPosition::bRun(const CCall& oCall, IYActionProgress*)
{
    std::shared_ptr<CGeometryInstance> poCopy = oCall[m_poInput]->poDuplicate();
    // Overwrites the position, where Translate adds to it, so repeating the call with the same
    // vector changes nothing.
    poCopy->SetPosition(oCall[m_vecPosition], 0);
    return bAssign(oCall, poCopy);
}

// ---- Center ----

TShaperParameterList CCenter::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

void CCenter::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns)
{
    IShaper::ApplyTypeRestrictions(apoParameters, apoReturns);
}

QString CCenter::strDescription()
{
    return YTr("Repositions the density `denInput` to the center of the build plane.");
}

bool CCenter::bRun(const CCall& oCall, IYActionProgress*)
{
    // The duplicate comes back as the general instance type; the cast is needed to reach
    // bTranslateData.
    auto poCopy = std::static_pointer_cast<CDensityInstance>(oCall[m_poInput]->poDuplicate());
    const TYAxisAlignedBox<float> o = poCopy->oFinalBBox();
    // A box whose minimum lies above its maximum on some axis is empty. There is nothing to centre
    // then, and the duplicate is returned unmoved instead of failing.
    if (o.vecMin.x <= o.vecMax.x && o.vecMin.y <= o.vecMax.y && o.vecMin.z <= o.vecMax.z)
    {
        // X and Y go to the middle, Z to the bottom: a box from (10, 0, 2) to (30, 20, 12) gives
        // the offset (-20, -10, -2).
        const TY3Vector<float> vecOffset(-(o.vecMin.x + o.vecMax.x) / 2, -(o.vecMin.y + o.vecMax.y) / 2,
                                         -o.vecMin.z);
        if (!poCopy->bTranslateData(vecOffset))
            return false;
    }
    return bAssign(oCall, poCopy);
}

// ---- SetBias ----

TShaperParameterList CSetBias::aGetReturns()
{
    return {std::make_shared<CAssemblyParameter>(QString(), false)};
}

void CSetBias::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns)
{
    IShaper::ApplyTypeRestrictions(apoParameters, apoReturns);
}

QString CSetBias::strDescription()
{
    return YTr("Sets the voxelization bias of an assembly.") + strParameterLines();
}

bool CSetBias::bRun(const CCall& oCall, IYActionProgress*)
{
    // Copied through the assembly type's own constructor, so the result has SetBias without a
    // cast.
    auto poCopy = std::make_shared<CAssemblyInstance>(*oCall[m_poInput]);
    poCopy->SetBias(oCall[m_fBias]);
    return bAssign(oCall, poCopy);
}

// ---- SetRadius ----

TShaperParameterList CSetRadius::aGetReturns()
{
    return {std::make_shared<CLatticeParameter>(QString())};
}

void CSetRadius::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns)
{
    IShaper::ApplyTypeRestrictions(apoParameters, apoReturns);
}

QString CSetRadius::strDescription()
{
    return YTr("Sets the radius of beams in the lattice latInput to a fixed value `float fRadius`.");
}

bool CSetRadius::bRun(const CCall& oCall, IYActionProgress*)
{
    const std::shared_ptr<CLatticeInstance>& poInput = oCall[m_poInput];
    const CGeometryInstance::STransform oTransform = poInput->oTransform();
    // The radius belongs to the lattice, not to the instance. The lattice itself is therefore
    // copied; changing the one behind the input would alter it for its other holders as well.
    auto poLattice = std::make_shared<CLattice>(*poInput->poLattice());
    auto poCopy = std::make_shared<CLatticeInstance>(poLattice);
    // The new instance is built from the lattice alone, so the input's transform has to be handed
    // over or the result would lose its placement.
    poCopy->SetTransform(oTransform, 0);
    // Acts on the private copy that poCopy was built with.
    poLattice->SetRadius(oCall[m_fRadius]);
    return bAssign(oCall, poCopy);
}

} // namespace Kv
