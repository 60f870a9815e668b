/*
 * Keeps the placement of a piece of geometry and what is derived from it: matrices, bounding
 * boxes, footprints and hashes. There is a target transform, which the setters change, and a
 * display transform, which bAdvanceTransition moves towards it. Setters drop or adjust the caches
 * that depend on the changed value, and getters rebuild them on demand, calling CalculateBBox and
 * CalculateFootprint of the derived class. m_oLock guards transforms and matrices, while boxes,
 * footprints and the cached content hash have mutexes of their own. Where they are nested, the
 * order is box mutex, m_oLock, footprint mutex, and new code has to keep to it.
 */
#include "GeometryInstance/GeometryInstance.h"

#include "Hashing/SHA1.h"
#include "Math/ConvexPolygon.h"
#include "Math/Easing.h"
#include "Math/VectorFromString.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Kv
{

namespace
{

// Stands for the rate while no transition runs, so that the std::min in StartTransition then picks
// the new rate.
constexpr float fLargestFloat = std::numeric_limits<float>::max();
constexpr unsigned int nEaseInOutCubic = 9;

using CRead = YReadWriteMutex::CReadLock;
using CWrite = YReadWriteMutex::CWriteLock;

// The limit is on the squared length, so changes shorter than 0.001 are ignored: 0.0005 gives
// 2.5e-7, 0.002 gives 4e-6. An ignored change leaves the stored value alone, so small steps add up
// against it until they count.
bool bMoved(const TY3Vector<float>& vecOld, const TY3Vector<float>& vecNew)
{
    return (vecNew - vecOld).rLengthSqr() >= 1e-6f;
}

bool bAnyAbove(const TY3Vector<float>& vec, float fThreshold)
{
    return std::fabs(vec.x) > fThreshold || std::fabs(vec.y) > fThreshold || std::fabs(vec.z) > fThreshold;
}

bool bIsUnit(const TY3Vector<float>& vec)
{
    return (vec - TY3Vector<float>::vecOne()).rLengthSqr() < 1e-6f;
}

// The boxes divide by the shrinkage compensation: a zero component is refused.
bool bShrinkageUsable(const TY3Vector<float>& vec, const char* szCaller)
{
    if (vec.x != 0 && vec.y != 0 && vec.z != 0)
        return true;
    YSetError(QLatin1String(szCaller) + YTr(": a shrinkage compensation component is zero"));
    return false;
}

// The scale, rotation and translation steps shared by the object and display matrices.
void ComposePlacement(TY44Matrix<float>& mat, const CGeometryInstance::STransform& oTransform)
{
    if (bAnyAbove(oTransform.vecRotation, 1e-6f))
    {
        mat.Rotate(oTransform.vecRotation.z, TY3Vector<float>::vecZAxis());
        mat.Rotate(oTransform.vecRotation.y, TY3Vector<float>::vecYAxis());
        mat.Rotate(oTransform.vecRotation.x, TY3Vector<float>::vecXAxis());
    }
    // Scale and shrinkage compensation act as one factor per axis, for example 2 * 1.01 = 2.02.
    const TY3Vector<float> s = oTransform.vecScale.vecScaled(oTransform.vecShrinkageComp);
    if (!bIsUnit(s))
    {
        TY44Matrix<float> matScale;
        matScale.m[0] = s.x;
        matScale.m[5] = s.y;
        matScale.m[10] = s.z;
        // The elements are written directly, so the kind of the matrix has to be set by hand to
        // match them.
        matScale.iKind = TY44Matrix<float>::nKindScale;
        // Multiplied on the right, so the scale acts on a point before the rotation and
        // translation already in mat. It therefore works along the object's own axes.
        mat = mat * matScale;
    }
}

QString strVectorText(const TY3Vector<float>& vec, const char* szFormat)
{
    return QString::asprintf(szFormat, double(vec.x), double(vec.y), double(vec.z));
}

// Hash texts keep six significant digits; files keep nine, so that a reloaded placement is
// the float that was saved.
QString strHashVector(const TY3Vector<float>& vec)
{
    // With six digits, 123.4561 and 123.4562 give the same text, so tiny differences in a
    // placement do not change a hash.
    return strVectorText(vec, "%g,%g,%g");
}

QString strHashNumber(float f)
{
    return QString::number(double(f), 'g', 6);
}

void AddText(YSHA1& oHash, const QString& strText)
{
    const QByteArray baText = strText.toUtf8();
    oHash.AddData(baText.constData(), int(baText.size()));
}

// Quarter turn counter-clockwise about world Z.
TYAxisAlignedBox<float> oQuarterTurn(const TYAxisAlignedBox<float>& o)
{
    TYAxisAlignedBox<float> oTurned = o;
    // A point (x, y) goes to (-y, x), which swaps the roles of minimum and maximum in x: a box
    // from (1, 2) to (3, 5) becomes one from (-5, 1) to (-2, 3).
    oTurned.vecMin.x = -o.vecMax.y;
    oTurned.vecMax.x = -o.vecMin.y;
    oTurned.vecMin.y = o.vecMin.x;
    oTurned.vecMax.y = o.vecMax.x;
    return oTurned;
}

} // namespace

// Density and point cloud are translated by name; other types keep their number. A new type
// therefore needs the same value in both enumerations or a case here and in eTypeFromOperandType.
IOperand::EOperandType CGeometryInstance::eOperandTypeFromType(EType eType)
{
    switch (eType)
    {
    case TYPE_DENSITY:
        return IOperand::OPERAND_TYPE_DENSITY;
    case TYPE_POINTCLOUD:
        return IOperand::OPERAND_TYPE_POINTCLOUD;
    default:
        return IOperand::EOperandType(eType);
    }
}

CGeometryInstance::EType CGeometryInstance::eTypeFromOperandType(IOperand::EOperandType eOperandType)
{
    switch (eOperandType)
    {
    case IOperand::OPERAND_TYPE_DENSITY:
        return TYPE_DENSITY;
    case IOperand::OPERAND_TYPE_POINTCLOUD:
        return TYPE_POINTCLOUD;
    default:
        return EType(eOperandType);
    }
}

CGeometryInstance::CGeometryInstance() : m_oGuid(QUuid::createUuid()) {}

// The copy gets a GUID of its own. It takes over the target placement, and whatever caches are
// filled at that moment, so it need not compute them again.
CGeometryInstance::CGeometryInstance(const CGeometryInstance& oSource)
    : IOperand::IItem(oSource), m_bSelectable(oSource.m_bSelectable), m_bSelected(oSource.m_bSelected),
      m_strColor(oSource.m_strColor), m_oGuid(QUuid::createUuid())
{
    // The mutexes are locked on a source that is const; its data is left as it is. The box mutex
    // comes before m_oLock, as elsewhere.
    auto& oSrc = const_cast<CGeometryInstance&>(oSource);
    std::lock_guard oBoxes(oSrc.m_oBoxMutex);
    CRead oRead(oSrc.m_oLock, __FILE__, __LINE__);
    std::lock_guard oReadGuard(oRead);
    // Display and transition start jump to the target, so a copy made during a transition does not
    // go on animating.
    m_oTransform = m_oTransitionStart = m_oDisplayTransform = oSource.m_oTransform;
    m_matCustomMatrix = oSource.m_matCustomMatrix;
    m_fBias = oSource.m_fBias;
    {
        std::lock_guard oHash(oSource.m_oHashMutex);
        m_strContentHashCache = oSource.m_strContentHashCache;
    }
    if (oSource.m_bBoxesValid)
    {
        m_oUnbiasedBBox = oSource.m_oUnbiasedBBox;
        m_oBiasedBBox = oSource.m_oBiasedBBox;
        m_oFinalBBox = oSource.m_oFinalBBox;
        m_oPostUnbiasedBBox = oSource.m_oPostUnbiasedBBox;
        m_oPostBiasedBBox = oSource.m_oPostBiasedBBox;
        m_oPostFinalBBox = oSource.m_oPostFinalBBox;
        m_bBoxesValid = true;
    }
    std::lock_guard oFootprints(oSrc.m_oFootprintMutex);
    if (oSource.m_poFootprint)
    {
        // The polygons are cloned, so the two instances do not share them. The biased one is
        // derived from the plain one and is copied just when that exists.
        m_poFootprint = std::make_shared<CConvexPolygon>(*oSource.m_poFootprint);
        if (oSource.m_poBiasedFootprint)
            m_poBiasedFootprint = std::make_shared<CConvexPolygon>(*oSource.m_poBiasedFootprint);
    }
}

CGeometryInstance::~CGeometryInstance() = default;

std::shared_ptr<IOperand::IItem> CGeometryInstance::pxDuplicate() const
{
    return poDuplicate();
}

// The pattern of the setters: lock, return early if the value has hardly changed, so that no
// transition restarts and no cache is lost, then store it and invalidate. A new scale can change
// box and footprint alike, so both are dropped.
void CGeometryInstance::SetScale(const TY3Vector<float>& vecScale, float fDuration)
{
    CChangeLock oChange(*this, __LINE__);
    if (!bMoved(m_oTransform.vecScale, vecScale))
        return;
    m_oTransform.vecScale = vecScale;
    TransformChangedLocked(fDuration, true, true);
}

QString CGeometryInstance::strFileName() const
{
    return {};
}

void CGeometryInstance::CreateGLObjects() {}

void CGeometryInstance::DestroyGLObjects() {}

void CGeometryInstance::RefreshGLObjects() {}

void CGeometryInstance::Draw(const CCamera&, QOpenGLShaderProgram*, CGeometryStreamer*,
                             const TYIntegerBox<int>&, bool)
{
}

void CGeometryInstance::DrawErrors(const CCamera&, QOpenGLShaderProgram*) {}

QString CGeometryInstance::strVoxelizationHash() const
{
    return {};
}

// Without a preference of the derived class, SetRotationFromData turns X and Y back to zero and
// keeps Z.
TY3Vector<float> CGeometryInstance::vecDataRotation(const TY3Vector<float>&) const
{
    return TY3Vector<float>::vecZero();
}

void CGeometryInstance::DoInvalidate() {}

void CGeometryInstance::SetPosition(const TY3Vector<float>& vecPosition, float fDuration)
{
    CChangeLock oChange(*this, __LINE__);
    if (!bMoved(m_oTransform.vecPosition, vecPosition))
        return;
    if (m_bBoxesValid)
    {
        // A move keeps the boxes: they move along.
        const TY3Vector<float> vecDelta = vecPosition - m_oTransform.vecPosition;
        m_oUnbiasedBBox.vecMin += vecDelta;
        m_oUnbiasedBBox.vecMax += vecDelta;
        m_oTransform.vecPosition = vecPosition;
        UpdateDerivedBBoxes();
    }
    m_oTransform.vecPosition = vecPosition;
    // The boxes were shifted above, so they are not marked invalid here, although DoInvalidate of
    // a derived class may still drop them, as CAssemblyInstance does. Matrices and footprint
    // depend on the position and go in any case.
    TransformChangedLocked(fDuration, false, true);
}

void CGeometryInstance::SetRotation(const TY3Vector<float>& vecRotation, float fDuration)
{
    CChangeLock oChange(*this, __LINE__);
    if (!bMoved(m_oTransform.vecRotation, vecRotation))
        return;
    m_oTransform.vecRotation = vecRotation;
    TransformChangedLocked(fDuration, true, true);
}

void CGeometryInstance::SetShrinkageComp(const TY3Vector<float>& vecShrinkageComp, float fDuration)
{
    if (!bShrinkageUsable(vecShrinkageComp, "SetShrinkageComp"))
        return;
    CChangeLock oChange(*this, __LINE__);
    if (!bMoved(m_oTransform.vecShrinkageComp, vecShrinkageComp))
        return;
    if (m_bBoxesValid)
    {
        // The box scales about the position.
        const TY3Vector<float>& p = m_oTransform.vecPosition;
        const TY3Vector<float>& vecOld = m_oTransform.vecShrinkageComp;
        for (int i = 0; i < 3; ++i)
        {
            m_oUnbiasedBBox.vecMin[i] =
                (m_oUnbiasedBBox.vecMin[i] - p[i]) * vecShrinkageComp[i] / vecOld[i] + p[i];
            m_oUnbiasedBBox.vecMax[i] =
                (m_oUnbiasedBBox.vecMax[i] - p[i]) * vecShrinkageComp[i] / vecOld[i] + p[i];
        }
        m_oTransform.vecShrinkageComp = vecShrinkageComp;
        UpdateDerivedBBoxes();
    }
    m_oTransform.vecShrinkageComp = vecShrinkageComp;
    TransformChangedLocked(fDuration, false, true);
}

// The object matrix ignores the post transform, so matrices and footprint stay valid; the display
// matrix and the post boxes are the parts that change.
void CGeometryInstance::SetPostOffset(const TY3Vector<float>& vecPostOffset, float fDuration)
{
    CChangeLock oChange(*this, __LINE__);
    if (!bMoved(m_oTransform.vecPostOffset, vecPostOffset))
        return;
    m_oTransform.vecPostOffset = vecPostOffset;
    StartTransition(fDuration);
    m_bDisplayMatrixValid = false;
    UpdateDerivedBBoxes();
}

void CGeometryInstance::SetPostZRotation(float fDegrees, float fDuration)
{
    CChangeLock oChange(*this, __LINE__);
    // An exact comparison without tolerance, unlike the vector setters: even a tiny turn is
    // stored.
    if (fDegrees == m_oTransform.fPostZRotation)
        return;
    m_oTransform.fPostZRotation = fDegrees;
    StartTransition(fDuration);
    m_bDisplayMatrixValid = false;
    UpdateDerivedBBoxes();
}

// Does not test for a change, so setting an equal transform still starts a transition and drops
// the caches. A transform with a zero shrinkage component is refused as a whole.
void CGeometryInstance::SetTransform(const STransform& oTransform, float fDuration)
{
    if (!bShrinkageUsable(oTransform.vecShrinkageComp, "SetTransform"))
        return;
    CChangeLock oChange(*this, __LINE__);
    m_oTransform = oTransform;
    TransformChangedLocked(fDuration, true, true);
}

void CGeometryInstance::SetRotationFromData(float fDuration)
{
    const TY3Vector<float> vecCurrent = vecRotation();
    const TY3Vector<float> vecData = vecDataRotation(vecCurrent);
    SetRotation({vecData.x, vecData.y, vecCurrent.z}, fDuration);
}

// The bias enters neither the matrices nor the unbiased box, so it is enough to derive the biased
// footprint and the dependent boxes again; no transition starts.
void CGeometryInstance::SetBias(float fBias)
{
    CChangeLock oChange(*this, __LINE__);
    if (std::fabs(fBias - m_fBias) < 1e-6f)
        return;
    m_fBias = fBias;
    UpdateBiasedFootprint();
    if (m_bBoxesValid)
        UpdateDerivedBBoxes();
}

// A matrix other than the identity replaces the whole placement in both UpdateMatrices and
// UpdateDisplayMatrix; setting the identity hands control back to the transforms.
void CGeometryInstance::SetCustomMatrix(const TY44Matrix<float>& mat)
{
    CChangeLock oChange(*this, __LINE__);
    m_matCustomMatrix = mat;
    TransformChangedLocked(1.0f, true, true);
}

// For callers that do not hold the change lock; the setters here already do and call
// TransformChangedLocked directly.
void CGeometryInstance::TransformChanged(float fDuration, bool bBoxes, bool bShape)
{
    CChangeLock oChange(*this, __LINE__);
    TransformChangedLocked(fDuration, bBoxes, bShape);
}

void CGeometryInstance::StartTransition(float fDuration)
{
    if (fDuration <= 1e-6f)
    {
        // A duration of practically zero ends any transition and shows the target at once.
        m_oDisplayTransform = m_oTransitionStart = m_oTransform;
        m_fTransitionProgress = 1;
        m_fTransitionRate = fLargestFloat;
    }
    else
    {
        // Starts from what is displayed now, not from the old target, so a change in
        // mid-transition does not make the object jump.
        m_oTransitionStart = m_oDisplayTransform;
        m_fTransitionProgress = 0;
        // A change during a slower transition keeps the slower rate.
        m_fTransitionRate = std::min(m_fTransitionRate, 1.0f / fDuration);
    }
}

// Needs the change lock. bBoxes drops the boxes, bShape whatever depends on the object matrix;
// callers that have already adjusted the boxes themselves pass false for bBoxes.
void CGeometryInstance::TransformChangedLocked(float fDuration, bool bBoxes, bool bShape)
{
    StartTransition(fDuration);
    m_bDisplayMatrixValid = false;
    if (bBoxes)
        m_bBoxesValid = false;
    if (bShape)
    {
        m_bMatricesValid = false;
        {
            std::lock_guard oFootprints(m_oFootprintMutex);
            // Raised under the footprint mutex together with the reset, so that a hull still being
            // computed for the former shape is recognized and rejected in StoreFootprint.
            ++m_nShapeGeneration;
            m_poFootprint.reset();
            m_poBiasedFootprint.reset();
        }
        DoInvalidate();
    }
}

// Moves the displayed object, as during a drag; target, object matrix and boxes stay as they are.
void CGeometryInstance::SetDisplayPosition(const TY3Vector<float>& vecPosition, bool bKeepAbovePlate)
{
    std::lock_guard oBoxes(m_oBoxMutex);
    if (bKeepAbovePlate)
        EnsureBoxesLocked();
    CWrite oWrite(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oWrite);
    TY3Vector<float> vec = vecPosition;
    // The subtraction gives the height at which the biased box touches z = 0. With the target at z
    // = 10 and the box starting at 4, the lowest height allowed is 6, so a request for 3 becomes
    // 6.
    if (bKeepAbovePlate)
        vec.z = std::max(vec.z, m_oTransform.vecPosition.z - m_oBiasedBBox.vecMin.z);
    m_oDisplayTransform.vecPosition = vec;
    m_bDisplayMatrixValid = false;
}

void CGeometryInstance::SetDisplayPostOffset(const TY3Vector<float>& vecPostOffset, bool bKeepAbovePlate)
{
    std::lock_guard oBoxes(m_oBoxMutex);
    if (bKeepAbovePlate)
        EnsureBoxesLocked();
    CWrite oWrite(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oWrite);
    TY3Vector<float> vec = vecPostOffset;
    // The same limit as in SetDisplayPosition, taken from the post offset and the post box, which
    // already includes that offset.
    if (bKeepAbovePlate)
        vec.z = std::max(vec.z, m_oTransform.vecPostOffset.z - m_oPostBiasedBBox.vecMin.z);
    m_oDisplayTransform.vecPostOffset = vec;
    m_bDisplayMatrixValid = false;
}

// Changes the display alone. If a transition is running, its next step in bAdvanceTransition
// overwrites the value.
void CGeometryInstance::SetDisplayRotation(const TY3Vector<float>& vecRotation)
{
    CWrite oWrite(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oWrite);
    m_oDisplayTransform.vecRotation = vecRotation;
    m_bDisplayMatrixValid = false;
}

void CGeometryInstance::SetDisplayScale(const TY3Vector<float>& vecScale)
{
    CWrite oWrite(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oWrite);
    m_oDisplayTransform.vecScale = vecScale;
    m_bDisplayMatrixValid = false;
}

// The matrix getters call this while they hold the read lock, so m_oLock must let a thread that is
// reading go on to take the write lock.
void CGeometryInstance::UpdateMatrices() const
{
    if (m_bMatricesValid)
        return;
    CWrite oWrite(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oWrite);
    // Another thread may have built the matrices while this one waited for the lock.
    if (m_bMatricesValid)
        return;
    TY44Matrix<float> mat;
    if (m_matCustomMatrix.bIsIdentity())
    {
        if (bAnyAbove(m_oTransform.vecPosition, 1e-6f))
        {
            // Elements 12 to 14 hold the translation. They are written directly into a fresh
            // identity, so the kind is set along with them.
            mat.m[12] = m_oTransform.vecPosition.x;
            mat.m[13] = m_oTransform.vecPosition.y;
            mat.m[14] = m_oTransform.vecPosition.z;
            mat.iKind = TY44Matrix<float>::nKindTranslation;
        }
        ComposePlacement(mat, m_oTransform);
    }
    else
    {
        mat = m_matCustomMatrix;
    }
    m_matObjectToWorld = mat;
    m_matWorldToObject = mat.matInverted();
    // Set after both matrices are stored, because the first test above reads the flag before this
    // method takes its lock.
    m_bMatricesValid = true;
}

// A point is scaled and rotated, moved to the position, turned about world Z and finally shifted
// by the post offset. With position (10, 0, 0), a post rotation of 90 degrees and post offset (0,
// 0, 5), the object's origin shows at (0, 10, 5).
void CGeometryInstance::UpdateDisplayMatrix() const
{
    if (m_bDisplayMatrixValid)
        return;
    CWrite oWrite(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oWrite);
    if (m_bDisplayMatrixValid)
        return;
    TY44Matrix<float> mat;
    if (m_matCustomMatrix.bIsIdentity())
    {
        const STransform& o = m_oDisplayTransform;
        if (bAnyAbove(o.vecPostOffset, 1e-6f))
        {
            mat.m[12] = o.vecPostOffset.x;
            mat.m[13] = o.vecPostOffset.y;
            mat.m[14] = o.vecPostOffset.z;
            mat.iKind = TY44Matrix<float>::nKindTranslation;
        }
        if (std::fabs(o.fPostZRotation) > 1e-6f)
            mat.Rotate(o.fPostZRotation, TY3Vector<float>::vecZAxis());
        if (bAnyAbove(o.vecPosition, 1e-6f))
            mat.Translate(o.vecPosition);
        ComposePlacement(mat, o);
    }
    else
    {
        mat = m_matCustomMatrix;
    }
    m_matDisplay = mat;
    m_matDisplayInverse = mat.matInverted();
    m_bDisplayMatrixValid = true;
}

TY44Matrix<float> CGeometryInstance::matObjectToWorld() const
{
    CRead oRead(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    UpdateMatrices();
    return m_matObjectToWorld;
}

TY44Matrix<float> CGeometryInstance::matWorldToObject() const
{
    CRead oRead(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    UpdateMatrices();
    return m_matWorldToObject;
}

TY44Matrix<float> CGeometryInstance::matDisplayObjectToWorld() const
{
    CRead oRead(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    UpdateDisplayMatrix();
    return m_matDisplay;
}

TY44Matrix<float> CGeometryInstance::matCustomMatrix() const
{
    CRead oRead(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    return m_matCustomMatrix;
}

// Derives five boxes from the unbiased one: biased, then final, then the post version of the
// three. On one axis, 2 to 9.5 with bias 0.5 becomes 1.5 to 10, and with shrinkage compensation
// 1.25 the final box runs from 1.2 to 8. An invalid box is passed on without arithmetic.
void CGeometryInstance::UpdateDerivedBBoxes()
{
    CRead oRead(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    m_oBiasedBBox = m_oUnbiasedBBox;
    if (std::fabs(m_fBias) > 1e-6f && m_oUnbiasedBBox.bIsValid())
    {
        const TY3Vector<float> vecBias(m_fBias, m_fBias, m_fBias);
        m_oBiasedBBox.vecMin -= vecBias;
        m_oBiasedBBox.vecMax += vecBias;
    }
    m_oFinalBBox = m_oBiasedBBox;
    const TY3Vector<float>& c = m_oTransform.vecShrinkageComp;
    if (!bIsUnit(c) && m_oBiasedBBox.bIsValid())
    {
        for (int i = 0; i < 3; ++i)
        {
            m_oFinalBBox.vecMin[i] = m_oBiasedBBox.vecMin[i] / c[i];
            m_oFinalBBox.vecMax[i] = m_oBiasedBBox.vecMax[i] / c[i];
        }
    }
    m_oPostUnbiasedBBox = m_oUnbiasedBBox;
    m_oPostBiasedBBox = m_oBiasedBBox;
    m_oPostFinalBBox = m_oFinalBBox;
    // Rounds the turn to whole quarters, which keep a box aligned to the axes: 100 degrees counts
    // as one quarter, 44 as none. The mask brings negative turns into 0 to 3, so -90 degrees gives
    // -1 and then 3.
    const int nTurns = int(std::floor(m_oTransform.fPostZRotation / 90.0f + 0.5f)) & 3;
    for (TYAxisAlignedBox<float>* poBox : {&m_oPostUnbiasedBBox, &m_oPostBiasedBBox, &m_oPostFinalBBox})
    {
        if (!poBox->bIsValid())
            continue;
        // Turn first, offset after, in the order of the display matrix.
        for (int i = 0; i < nTurns; ++i)
            *poBox = oQuarterTurn(*poBox);
        poBox->vecMin += m_oTransform.vecPostOffset;
        poBox->vecMax += m_oTransform.vecPostOffset;
    }
}

// The caller must hold m_oBoxMutex. CalculateBBox has to fill m_oUnbiasedBBox, from which the rest
// follows; the flag is set once the set is complete.
void CGeometryInstance::EnsureBoxesLocked()
{
    if (m_bBoxesValid)
        return;
    CalculateBBox();
    UpdateDerivedBBoxes();
    m_bBoxesValid = true;
}

// The pointer to member lets the box getters share one locked path. The box is returned by value,
// so it stays intact after the mutex is released.
TYAxisAlignedBox<float> CGeometryInstance::oBox(const TYAxisAlignedBox<float> CGeometryInstance::*pBox)
{
    std::lock_guard oBoxes(m_oBoxMutex);
    EnsureBoxesLocked();
    return this->*pBox;
}

TYAxisAlignedBox<float> CGeometryInstance::oUnbiasedBBox()
{
    return oBox(&CGeometryInstance::m_oUnbiasedBBox);
}

TYAxisAlignedBox<float> CGeometryInstance::oBiasedBBox()
{
    return oBox(&CGeometryInstance::m_oBiasedBBox);
}

TYAxisAlignedBox<float> CGeometryInstance::oFinalBBox()
{
    return oBox(&CGeometryInstance::m_oFinalBBox);
}

TYAxisAlignedBox<float> CGeometryInstance::oPostUnbiasedBBox()
{
    return oBox(&CGeometryInstance::m_oPostUnbiasedBBox);
}

TYAxisAlignedBox<float> CGeometryInstance::oPostBiasedBBox()
{
    return oBox(&CGeometryInstance::m_oPostBiasedBBox);
}

TYAxisAlignedBox<float> CGeometryInstance::oPostFinalBBox()
{
    return oBox(&CGeometryInstance::m_oPostFinalBBox);
}

void CGeometryInstance::UpdateBiasedFootprint()
{
    std::lock_guard oFootprints(m_oFootprintMutex);
    // Without a plain footprint or without a noticeable bias there is no biased one, and
    // poBiasedFootprint then returns null.
    if (!m_poFootprint || std::fabs(m_fBias) <= 1e-6f)
    {
        m_poBiasedFootprint.reset();
        return;
    }
    // Offsets a fresh copy: poFootprint hands out the shared polygon, so changing it in place
    // would alter it under its holders.
    m_poBiasedFootprint = std::make_shared<CConvexPolygon>(*m_poFootprint);
    m_poBiasedFootprint->Offset(m_fBias);
}

// Takes the hull a derived class has computed, together with the shape generation read before the
// work began. The bias is applied before the mutex is taken, so other threads do not wait for the
// offsetting.
void CGeometryInstance::StoreFootprint(std::shared_ptr<CConvexPolygon> poFootprint, uint64_t nGeneration)
{
    const float fBiasNow = fBias();
    std::shared_ptr<CConvexPolygon> poBiased;
    if (poFootprint && std::fabs(fBiasNow) > 1e-6f)
    {
        poBiased = std::make_shared<CConvexPolygon>(*poFootprint);
        poBiased->Offset(fBiasNow);
    }
    std::lock_guard oFootprints(m_oFootprintMutex);
    // The shape has changed since the computation started; the result is dropped, and a later
    // request computes it anew.
    if (nGeneration != m_nShapeGeneration)
        return;
    m_poFootprint = std::move(poFootprint);
    m_poBiasedFootprint = std::move(poBiased);
}

// The mutex is released during the calculation, because StoreFootprint takes it again. Two threads
// may therefore compute the same hull, and the result can be null if the shape changed in the
// meantime.
std::shared_ptr<CConvexPolygon> CGeometryInstance::poFootprint()
{
    {
        std::lock_guard oFootprints(m_oFootprintMutex);
        if (m_poFootprint)
            return m_poFootprint;
    }
    CalculateFootprint();
    std::lock_guard oFootprints(m_oFootprintMutex);
    return m_poFootprint;
}

std::shared_ptr<CConvexPolygon> CGeometryInstance::poBiasedFootprint()
{
    // Called for its effect: it fills both footprints if they are missing.
    poFootprint();
    std::lock_guard oFootprints(m_oFootprintMutex);
    return m_poBiasedFootprint;
}

// Returns a copy made under one lock, so its fields belong together. The getters for single values
// below lock anew at each call; code that needs several matching values should take this one.
CGeometryInstance::STransform CGeometryInstance::oTransform() const
{
    CRead oRead(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    return m_oTransform;
}

CGeometryInstance::STransform CGeometryInstance::oDisplayTransform() const
{
    CRead oRead(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    return m_oDisplayTransform;
}

TY3Vector<float> CGeometryInstance::vecPosition() const
{
    return oTransform().vecPosition;
}

TY3Vector<float> CGeometryInstance::vecRotation() const
{
    return oTransform().vecRotation;
}

TY3Vector<float> CGeometryInstance::vecScale() const
{
    return oTransform().vecScale;
}

TY3Vector<float> CGeometryInstance::vecShrinkageComp() const
{
    return oTransform().vecShrinkageComp;
}

TY3Vector<float> CGeometryInstance::vecPostOffset() const
{
    return oTransform().vecPostOffset;
}

float CGeometryInstance::fPostZRotation() const
{
    return oTransform().fPostZRotation;
}

float CGeometryInstance::fBias() const
{
    CRead oRead(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    return m_fBias;
}

QUuid CGeometryInstance::oGuid() const
{
    CRead oRead(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    return m_oGuid;
}

// Returns false when nothing was running. The step that reaches the target still returns true, so
// the caller gets to show the final state.
bool CGeometryInstance::bAdvanceTransition(float fDt)
{
    CWrite oWrite(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oWrite);
    if (m_fTransitionProgress >= 1)
        return false;
    // At rate 2, which belongs to a duration of 0.5, a step of 0.1 adds 0.2.
    m_fTransitionProgress += fDt * m_fTransitionRate;
    if (m_fTransitionProgress >= 1)
    {
        m_fTransitionProgress = 1;
        m_oDisplayTransform = m_oTransitionStart = m_oTransform;
        // Back to the idle value; otherwise the old rate would slow down the next transition
        // through the std::min in StartTransition.
        m_fTransitionRate = fLargestFloat;
    }
    else
    {
        // Blends from the fixed start and not from the last displayed state, so rounding errors do
        // not build up from step to step.
        const float e = fnYEasing(nEaseInOutCubic)(m_fTransitionProgress);
        const STransform& a = m_oTransitionStart;
        const STransform& b = m_oTransform;
        STransform& d = m_oDisplayTransform;
        auto vecBlend = [e](const TY3Vector<float>& vecA, const TY3Vector<float>& vecB)
        { return vecA + (vecB - vecA) * e; };
        d.vecPosition = vecBlend(a.vecPosition, b.vecPosition);
        d.vecScale = vecBlend(a.vecScale, b.vecScale);
        d.vecShrinkageComp = vecBlend(a.vecShrinkageComp, b.vecShrinkageComp);
        d.vecPostOffset = vecBlend(a.vecPostOffset, b.vecPostOffset);
        for (int i = 0; i < 3; ++i)
            d.vecRotation[i] = fInterpolateAngle(a.vecRotation[i], b.vecRotation[i], e);
        d.fPostZRotation = fInterpolateAngle(a.fPostZRotation, b.fPostZRotation, e);
    }
    m_bDisplayMatrixValid = false;
    return true;
}

// The caller must have just opened an element, since the values are added to it as attributes. The
// target transform is saved, so a file written during a transition holds the final placement.
void CGeometryInstance::WriteXml(QXmlStreamWriter& oWriter) const
{
    CRead oRead(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    const STransform& o = m_oTransform;
    oWriter.writeAttribute(QStringLiteral("guid"), m_oGuid.toString());
    oWriter.writeAttribute(QStringLiteral("position"), strVectorText(o.vecPosition, "%.9g,%.9g,%.9g"));
    oWriter.writeAttribute(QStringLiteral("rotation"), strVectorText(o.vecRotation, "%.9g,%.9g,%.9g"));
    oWriter.writeAttribute(QStringLiteral("scale"), strVectorText(o.vecScale, "%.9g,%.9g,%.9g"));
    oWriter.writeAttribute(QStringLiteral("shrinkageComp"),
                           strVectorText(o.vecShrinkageComp, "%.9g,%.9g,%.9g"));
    oWriter.writeAttribute(QStringLiteral("postOffset"), strVectorText(o.vecPostOffset, "%.9g,%.9g,%.9g"));
    oWriter.writeAttribute(QStringLiteral("postZRotation"),
                           QString::number(double(o.fPostZRotation), 'g', 9));
    oWriter.writeAttribute(QStringLiteral("bias"), QString::number(double(m_fBias), 'g', 9));
}

// Attributes that are absent leave their values as they are, and unknown ones are skipped. On a
// vector that cannot be read it returns false at once, with the attributes read so far already
// stored.
bool CGeometryInstance::bReadXml(QXmlStreamReader& oReader)
{
    CWrite oWrite(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oWrite);
    STransform& o = m_oTransform;
    const std::pair<const char*, TY3Vector<float>*> aVectors[] = {{"position", &o.vecPosition},
                                                                  {"rotation", &o.vecRotation},
                                                                  {"scale", &o.vecScale},
                                                                  {"shrinkageComp", &o.vecShrinkageComp},
                                                                  {"postOffset", &o.vecPostOffset}};
    for (const QXmlStreamAttribute& oAttribute : oReader.attributes())
    {
        const QString strName = oAttribute.name().toString();
        auto bIs = [&strName](const char* sz)
        { return strName.compare(QLatin1String(sz), Qt::CaseInsensitive) == 0; };
        if (bIs("guid"))
        {
            const QUuid oGuid(oAttribute.value().toString());
            // A missing or malformed GUID keeps the one created in the constructor, so the
            // instance has an identity in any case.
            if (!oGuid.isNull())
                m_oGuid = oGuid;
            continue;
        }
        if (bIs("postZRotation"))
        {
            o.fPostZRotation = oAttribute.value().toFloat();
            continue;
        }
        if (bIs("bias"))
        {
            m_fBias = oAttribute.value().toFloat();
            continue;
        }
        for (const auto& [szName, pvec] : aVectors)
        {
            if (!bIs(szName))
                continue;
            if (!bYVectorFromString(oAttribute.value().toString(), pvec))
                return false;
            break;
        }
    }
    if (!bShrinkageUsable(o.vecShrinkageComp, "ReadXml"))
    {
        // Puts back a usable value before reporting failure, because the box code divides by these
        // components.
        o.vecShrinkageComp = TY3Vector<float>::vecOne();
        return false;
    }
    // A loaded instance appears at its place without a transition.
    m_oDisplayTransform = m_oTransitionStart = m_oTransform;
    return true;
}

QString CGeometryInstance::strPlacementHash() const
{
    // Fetched before m_oLock is taken, so that hashing a large mesh does not hold up threads that
    // want to change the placement.
    const QString strContent = strContentHash();
    CRead oRead(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    const STransform& o = m_oTransform;
    YSHA1 oHash;
    AddText(oHash, strContent);
    AddText(oHash, strHashNumber(m_fBias));
    for (const TY3Vector<float>* pvec :
         {&o.vecPosition, &o.vecRotation, &o.vecScale, &o.vecShrinkageComp, &o.vecPostOffset})
        AddText(oHash, strHashVector(*pvec));
    AddText(oHash, strHashNumber(o.fPostZRotation));
    // A custom matrix replaces the placement, so it must tell instances apart as well.
    if (!m_matCustomMatrix.bIsIdentity())
        for (float f : m_matCustomMatrix.m)
            AddText(oHash, strHashNumber(f) + QLatin1Char(','));
    return QString::fromLatin1(oHash.oResult().toHex());
}

// Like strPlacementHash but without post offset and post Z rotation, so instances that differ in
// these two alone get the same hash.
QString CGeometryInstance::strPlacementVoxelizationHash() const
{
    const QString strContent = strContentHash();
    CRead oRead(m_oLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    const STransform& o = m_oTransform;
    YSHA1 oHash;
    AddText(oHash, strContent);
    AddText(oHash, strHashNumber(m_fBias));
    for (const TY3Vector<float>* pvec : {&o.vecPosition, &o.vecRotation, &o.vecScale, &o.vecShrinkageComp})
        AddText(oHash, strHashVector(*pvec));
    if (!m_matCustomMatrix.bIsIdentity())
        for (float f : m_matCustomMatrix.m)
            AddText(oHash, strHashNumber(f) + QLatin1Char(','));
    return QString::fromLatin1(oHash.oResult().toHex());
}

void CGeometryInstance::ForgetContentHash()
{
    std::lock_guard oGuard(m_oHashMutex);
    m_strContentHashCache.clear();
}

// Blends two angles in degrees along the shorter way round, with fT limited to 0 to 1. Going from
// 350 to 10 with fT = 0.25, the ends are swapped and t becomes 0.75; (350 - 360 - 10) * 0.75 + 10
// is -5, which wraps to 355.
float fInterpolateAngle(float fFrom, float fTo, float fT)
{
    auto fWrap = [](float f)
    {
        // fmod keeps the sign of its argument, so negative angles are lifted by a full turn
        // afterwards.
        f = std::fmod(f, 360.0f);
        return f < 0 ? f + 360.0f : f;
    };
    const float a = fWrap(fFrom), b = fWrap(fTo);
    if (std::fabs(b - a) < 1e-6f)
        return b;
    float t = std::clamp(fT, 0.0f, 1.0f);
    float fLow = a, fHigh = b;
    if (a > b)
    {
        std::swap(fLow, fHigh);
        t = 1 - t;
    }
    // More than half a turn apart, the way through zero is shorter, so the upper angle is taken
    // one turn lower. At exactly 180 degrees the direct way is used.
    if (fHigh - fLow > 180.0f)
        return fWrap((fHigh - 360.0f - fLow) * t + fLow);
    return (fHigh - fLow) * t + fLow;
}

std::array<double, 3> to_array(const TY3Vector<double>& vec)
{
    return {vec.x, vec.y, vec.z};
}

} // namespace Kv
