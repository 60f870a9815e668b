// The image plane's state and geometry: attributes, orientation, facing, hover zones and the
// drags of its handles, ring and area. Drawing and the texture are in ImageWidgetDraw.cpp.

#include "ProjectDisplay/ImageWidget.h"

#include "ColorSet.h"
#include "Math/VectorFromString.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/CoordinateSystem.h"
#include "ProjectDisplay/RayHitsTriangle.h"
#include "RootElement.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/LogFile.h"
#include "Viewport/Camera.h"

#include <QMetaObject>
#include <QXmlStreamAttributes>

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{

using TLock = std::lock_guard<std::recursive_mutex>;
// World up, the reference from which NormalizeOrientation and SetWidgetOrientation derive the up
// vector.
const TY3Vector<float> vecZ{0, 0, 1};

// Expects a unit vector: the dot product with Z is then ±1 for a normal along either direction of
// Z. N = (0, 0, -1) gives |-1| = 1 and counts as vertical.
bool bVertical(const TY3Vector<float>& N)
{
    return std::fabs(1 - std::fabs(N.rDot(vecZ))) < 1e-6f;
}

// acos of the normalised dot product; 0 when either has no length.
float fRadiansBetween(const TY3Vector<float>& a, const TY3Vector<float>& b)
{
    if (a.rLengthSqr() == 0 || b.rLengthSqr() == 0)
        return 0;
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN;
    // the clamp keeps it in range.
    return std::acos(std::clamp(a.vecNormalized().rDot(b.vecNormalized()), -1.0f, 1.0f));
}

// A text that does not read as a number is logged and yields 0, since toFloat returns 0 on
// failure; the caller stores that 0.
float fReadFloat(const QString& strName, const QString& strValue)
{
    bool bOk = false;
    const float f = strValue.toFloat(&bOk);
    if (!bOk)
        YLogFile::poGlobal()->Log("Error", "Error reading %s", qUtf8Printable(strName));
    return f;
}

void ReadVector(const QString& strName, const QString& strValue, TY3Vector<float>* pvec)
{
    if (!bYVectorFromString(strValue, pvec))
        YLogFile::poGlobal()->Log("Error", "Error reading %s", qUtf8Printable(strName));
}

} // namespace

const TYColor<float>& CImageWidget::clrDefaultWidgetColor()
{
    static const TYColor<float> clr(64 / 255.0f, 105 / 255.0f, 1.0f, 1.0f);
    return clr;
}

// The current values are copied from the defaults, which works because the class declares the
// m_...Default... members before them. m_vecRight stays zero until an orientation is set, so
// NormalizeOrientation, SetWidgetOrientation or ResetTransforms has to run before the geometry
// means anything.
CImageWidget::CImageWidget()
    : m_strDefaultImage(YAppEnvironment::oGlobal().strFilesFolder() + QStringLiteral("/Icon.png")),
      m_clrWidget(clrDefaultWidgetColor()), m_vecNormal(m_vecDefaultNormal), m_vecOrigin(m_vecDefaultOrigin),
      m_vecUp(m_vecDefaultUp), m_fWidth(m_fDefaultWidth), m_fHeight(m_fDefaultHeight),
      m_strImage(m_strDefaultImage)
{
}

// Size, origin, normal, up and image go both to the current value and to the default, so
// ResetTransforms and DefaultImage return to what the element declared. Names that match no branch
// are skipped without a log line.
void CImageWidget::ReadAttributes(const QXmlStreamAttributes& oAttributes)
{
    // The mutex is recursive, so SetWidgetColor, SetAllowedTransforms and NormalizeOrientation can
    // take it again below.
    const TLock oLock(m_oMutex);
    for (const QXmlStreamAttribute& o : oAttributes)
    {
        const QString strName = o.name().toString();
        const QString strValue = o.value().toString();
        if (strName == QLatin1String("imageWidgetWidth"))
            m_fDefaultWidth = m_fWidth = fReadFloat(strName, strValue);
        else if (strName == QLatin1String("imageWidgetHeight"))
            m_fDefaultHeight = m_fHeight = fReadFloat(strName, strValue);
        else if (strName == QLatin1String("imageWidgetOrigin"))
        {
            ReadVector(strName, strValue, &m_vecDefaultOrigin);
            m_vecOrigin = m_vecDefaultOrigin;
        }
        else if (strName == QLatin1String("imageWidgetNormal"))
        {
            ReadVector(strName, strValue, &m_vecDefaultNormal);
            m_vecNormal = m_vecDefaultNormal;
        }
        else if (strName == QLatin1String("imageWidgetUp"))
        {
            ReadVector(strName, strValue, &m_vecDefaultUp);
            m_vecUp = m_vecDefaultUp;
        }
        else if (strName == QLatin1String("imageWidgetInnerCircleFraction"))
            m_fInnerCircleFraction = fReadFloat(strName, strValue);
        else if (strName == QLatin1String("imageWidgetOuterCircleFraction"))
            m_fOuterCircleFraction = fReadFloat(strName, strValue);
        else if (strName == QLatin1String("imageWidgetHoverSaturate"))
            m_fHoverSaturate = fReadFloat(strName, strValue);
        else if (strName == QLatin1String("imageWidgetVisAngle"))
            m_fVisAngle = fReadFloat(strName, strValue);
        else if (strName == QLatin1String("imageWidgetMinBorder"))
            m_fMinBorder = fReadFloat(strName, strValue);
        else if (strName == QLatin1String("imageWidgetImageAlpha"))
            m_fImageAlpha = fReadFloat(strName, strValue);
        else if (strName == QLatin1String("imageWidgetColor"))
            SetWidgetColor(strValue);
        else if (strName == QLatin1String("imageWidgetDefaultImage"))
            m_strDefaultImage = m_strImage = strValue;
        else if (strName == QLatin1String("imageWidgetTransforms"))
            SetAllowedTransforms(strValue);
        else if (strName == QLatin1String("imageWidgetClickToPlace"))
            m_bClickToPlace = strValue.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        else if (strName == QLatin1String("imageWidgetMirrorHorizontally"))
            m_bMirrorHorizontally = strValue.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
        else if (strName == QLatin1String("imageWidgetMirrorVertically"))
            m_bMirrorVertically = strValue.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    }
    // Runs after the loop because the normal may come at any place among the attributes. It
    // derives up from the normal, so an up vector read above stays in effect through
    // m_vecDefaultUp.
    NormalizeOrientation();
}

void CImageWidget::NormalizeOrientation()
{
    const TLock oLock(m_oMutex);
    const TY3Vector<float> N = m_vecNormal.vecNormalized();
    m_vecNormal = N;
    // Z has no part across a vertical normal, so the projection below would have zero length and
    // no direction; fixed axes stand in.
    if (bVertical(N))
    {
        m_vecUp = {0, 1, 0};
        m_vecRight = {1, 0, 0};
        return;
    }
    // Removing from Z its part along N leaves the steepest direction within the plane. N = (0, -1,
    // 0) gives up (0, 0, 1) and right = up x N = (1, 0, 0).
    m_vecUp = (vecZ - N * vecZ.rDot(N)).vecNormalized();
    m_vecRight = m_vecUp.vecCross(N);
}

// Both pointers are borrowed: the widget never deletes them, so they must outlive their use here.
// A null camera makes hovering, facing, dragging and drawing do nothing.
void CImageWidget::SetCamera(const CCamera* poCamera, YElement* poCoordinateSystem)
{
    const TLock oLock(m_oMutex);
    m_poCamera = poCamera;
    m_poCoordinateSystem = poCoordinateSystem;
}

// Without a camera the last m_bFacing stays as it was.
void CImageWidget::UpdateFacing()
{
    const TLock oLock(m_oMutex);
    if (!m_poCamera)
        return;
    // Must come before m_vecEye is read on the next line, so that the eye matches the view shown.
    m_poCamera->UpdateEyeFrame();
    // Points from the target back to the eye, the same way as the normal of a plane seen from its
    // front. With the default limit of 30 degrees, an angle of 20 counts as facing and 45 does
    // not; exactly the limit still does.
    const TY3Vector<float> B = (m_poCamera->m_vecEye - m_poCamera->m_oShown.target).vecNormalized();
    m_bFacing = !(fRadiansBetween(B, m_vecNormal) > m_fVisAngle * 3.1415927f / 180);
}

bool CImageWidget::bFacing() const
{
    const TLock oLock(m_oMutex);
    return m_bFacing;
}

// For the default 60 x 30 plane m is 30: the border is sqrt(6) + 1.5 = 3.95, the ring runs from 9
// to 12.95 and the falloff radius is 15. The outer radius follows from the inner one plus the
// border, so ring and frame are equally thick.
CImageWidget::SDerived CImageWidget::oDerived() const
{
    const TLock oLock(m_oMutex);
    const float m = std::min(m_fWidth, m_fHeight);
    SDerived o;
    o.fBorder = float(std::sqrt(0.2 * double(m))) + m_fMinBorder;
    o.fRingInner = m * m_fInnerCircleFraction;
    o.fRingOuter = o.fRingInner + o.fBorder;
    o.fFalloff = m * m_fFalloffFraction;
    return o;
}

// Keeps the sizes that UpdateHoverZone and Draw share, so the zones tested match the shapes drawn.
// The falloff is not stored; Draw asks oDerived for it.
void CImageWidget::UpdateDerivedSizes()
{
    const TLock oLock(m_oMutex);
    const SDerived o = oDerived();
    m_fBorderWidth = o.fBorder;
    m_fRingInnerRadius = o.fRingInner;
    m_fRingOuterRadius = o.fRingOuter;
}

// Takes no lock itself: DragZone and Draw call it while holding theirs. *pvecHit is written only
// when the result is true.
bool CImageWidget::bPlaneHit(int iX, int iY, TY3Vector<float>* pvecHit) const
{
    if (!m_poCamera)
        return false;
    const TYRay<float> oRay = m_poCamera->oScreenRay(float(iX), float(iY));
    const float fDen = oRay.vecDirection.vecNormalized().rDot(m_vecNormal);
    // The direction is normalised for this test, so the threshold depends on the angle to the
    // plane and not on the length of the ray vector.
    if (std::fabs(fDen) < 1e-6f)
        return false;
    // The plain direction is used here and in the hit point, so t counts in lengths of
    // vecDirection and the two cancel out.
    const float t = (m_vecOrigin - oRay.vecOrigin).rDot(m_vecNormal) / oRay.vecDirection.rDot(m_vecNormal);
    *pvecHit = oRay.vecOrigin + oRay.vecDirection * t;
    return true;
}

void CImageWidget::UpdateHoverZone(int iX, int iY)
{
    const TLock oLock(m_oMutex);
    // Cleared first, so each early return below leaves "none" rather than the zone of an earlier
    // pointer position.
    m_nHoverZone = -1;
    if (!m_poCamera)
        return;
    // The border and ring of the plane's size now, which a press may test before a paint.
    UpdateDerivedSizes();
    const TYRay<float> oRay = m_poCamera->oScreenRay(float(iX), float(iY));
    const TY3Vector<float>&o = oRay.vecOrigin, &d = oRay.vecDirection;
    const TY3Vector<float>&O = m_vecOrigin, &R = m_vecRight, &U = m_vecUp;
    // w and h are half sizes here, while Draw uses the same letters for the full ones.
    const float w = m_fWidth / 2, h = m_fHeight / 2, b = m_fBorderWidth;
    // A rectangle in plane coordinates (along R from r0 to r1, along U from u0 to u1) as two
    // triangles; *pfT the distance of the hit.
    const auto bHits = [&](float r0, float r1, float u0, float u1, float* pfT)
    {
        const TY3Vector<float> A = O + R * r0 + U * u0, B = O + R * r1 + U * u0, C = O + R * r1 + U * u1,
                               D = O + R * r0 + U * u1;
        return bRayHitsTriangle(o, d, A, B, C, pfT) || bRayHitsTriangle(o, d, A, C, D, pfT);
    };
    float t = 0;
    // The plane with its border all round: a miss ends the search early, and a hit gives the t
    // from which the distance to the centre is taken below.
    if (!bHits(-w - b, w + b, -h - b, h + b, &t))
        return;
    // With scaling off, the border strip is no handle and falls through to the ring and area
    // tests.
    if (m_bAllowScaling)
    {
        // The order of the rows is the zone number: the loop index is stored as the zone and Draw
        // and DragZone rely on the same numbering. Reordering the rows would make a press drag
        // another handle than the one lit.
        const float aBoxes[8][4] = {
            {-w - b, -w, h, h + b}, {-w, w, h, h + b},   {w, w + b, h, h + b},     {w, w + b, -h, h},
            {w, w + b, -h - b, -h}, {-w, w, -h - b, -h}, {-w - b, -w, -h - b, -h}, {-w - b, -w, -h, h},
        };
        for (int k = 0; k < 8; ++k)
        {
            float tZone = 0;
            if (bHits(aBoxes[k][0], aBoxes[k][1], aBoxes[k][2], aBoxes[k][3], &tZone))
            {
                m_nHoverZone = k;
                return;
            }
        }
    }
    const float fDistance = (o + d * t - O).rLength();
    // The ring is tested before the area because it lies on top of it. For a 60 x 30 plane a hit
    // 10 from the centre is in the ring (9 to 12.95), one at 5 is in the area. With rotation off
    // the ring counts as area.
    if (m_bAllowRotation && m_fRingInnerRadius < fDistance && fDistance < m_fRingOuterRadius)
        m_nHoverZone = 8;
    else if (m_bAllowTranslation)
        m_nHoverZone = 9;
}

// fSide is +1 for the edge on the positive side of the axis and -1 for the opposite one, which
// turns an outward move into growth on either side. A width of 60 whose right edge moves by 10
// becomes 70 with the centre 5 further along; the left edge moved by -10 also gives 70, with the
// centre at -5.
void CImageWidget::DragEdge(const TY3Vector<float>& vecAxis, float& fSize, float fMinimum,
                            const TY3Vector<float>& vecDelta, float fSide)
{
    // The opposite edge stays: the centre follows half the move. Shrinking below the
    // minimum is refused, growing always taken.
    const float e = vecAxis.rDot(vecDelta);
    const float f = fSize + fSide * e;
    // The second test lets a size that is already below the minimum grow step by step, even while
    // it has not reached the minimum yet.
    if (f >= fMinimum || f > fSize)
    {
        fSize = f;
        m_vecOrigin += vecAxis * (e / 2);
    }
}

void CImageWidget::DragHeightEdge(const TY3Vector<float>& vecDelta, float fSide)
{
    const TLock oLock(m_oMutex);
    DragEdge(m_vecUp, m_fHeight, m_fMinHeight, vecDelta, fSide);
}

void CImageWidget::DragWidthEdge(const TY3Vector<float>& vecDelta, float fSide)
{
    const TLock oLock(m_oMutex);
    DragEdge(m_vecRight, m_fWidth, m_fMinWidth, vecDelta, fSide);
}

// The width leads and the height follows in proportion, so only the part of the move along the
// right vector counts. Dragging zone 2 of a 60 x 30 plane by 10 gives width 70 and height 30 / 60
// * 70 = 35, with the centre 5 to the right and 2.5 up; the opposite corner stays.
void CImageWidget::DragCorner(const TY3Vector<float>& vecDelta, int iZone)
{
    const TLock oLock(m_oMutex);
    // Saved before DragWidthEdge changes m_fWidth, since the old ratio and the old height are
    // needed afterwards.
    const float h0 = m_fHeight, w0 = m_fWidth;
    DragWidthEdge(vecDelta, iZone == 2 || iZone == 4 ? 1.0f : -1.0f);
    // A zero width has no ratio to keep and would divide by zero; the width has already taken its
    // drag.
    if (w0 == 0)
        return;
    const float h = h0 / w0 * m_fWidth;
    if (h >= m_fMinHeight || h > m_fHeight)
    {
        // DragEdge has moved the centre along the right vector already; this adds the half step
        // along up, upwards for the top corners 0 and 2 and downwards for 4 and 6.
        m_vecOrigin += m_vecUp * ((h - h0) / 2 * (iZone == 0 || iZone == 2 ? 1.0f : -1.0f));
        m_fHeight = h;
    }
}

// Works in pixels around the centre's screen position, not on the plane, so it needs no plane hit.
void CImageWidget::RotateByPointer(int iAx, int iAy, int iCx, int iCy)
{
    const TLock oLock(m_oMutex);
    if (!m_poCamera)
        return;
    const TY3Vector<float> s = m_poCamera->vecWorldToScreen(m_vecOrigin);
    const auto fAngle = [&](int x, int y)
    {
        TY3Vector<float> v(float(x) - s.x, float(y) - s.y, 0);
        v.rNormalize();
        return std::atan2(v.y, v.x);
    };
    const float fDelta = fAngle(iCx, iCy) - fAngle(iAx, iAy);
    constexpr float fTwoPi = 2 * 3.1415927f;
    // The difference of two atan2 results lies between -2 pi and 2 pi, so one correction brings an
    // angle from 0..2 pi back into it. It also absorbs the jump at ±pi: from 3.1 to -3.1 the delta
    // is -6.2, and an angle of 1 goes to -5.2 and then to 1.083, the small turn really made.
    m_fRotationAngle += fDelta;
    if (m_fRotationAngle > fTwoPi)
        m_fRotationAngle -= fTwoPi;
    else if (m_fRotationAngle < 0)
        m_fRotationAngle += fTwoPi;
    // Rodrigues' rotation of U about N by -delta.
    const TY3Vector<float> N = m_vecNormal.vecNormalized(), U = m_vecUp;
    // Pixels count y downwards, so a positive delta is clockwise on screen, while a positive turn
    // about N is counterclockwise for a viewer in front of the plane; hence the minus.
    const float c = std::cos(-fDelta), si = std::sin(-fDelta);
    // Normalised on each step, so that rounding does not build up over the many small moves of a
    // drag.
    m_vecUp = (U * c + N.vecCross(U) * si + N * (N.rDot(U) * (1 - c))).vecNormalized();
    m_vecRight = m_vecUp.vecCross(N).vecNormalized();
}

// The change is applied to the current state, so a drag reported in steps has to pass the previous
// point as A, not the press point. The allowed transforms are not tested here; UpdateHoverZone
// applies them when it picks the zone.
void CImageWidget::DragZone(int iAx, int iAy, int iCx, int iCy, int iZone)
{
    const TLock oLock(m_oMutex);
    TY3Vector<float> vecDelta{0, 0, 0}, vecA, vecC;
    // Both points are taken on the plane before anything moves. If either ray misses, the delta
    // stays zero and edges, corners and area keep their place.
    if (bPlaneHit(iAx, iAy, &vecA) && bPlaneHit(iCx, iCy, &vecC))
        vecDelta = vecC - vecA;
    switch (iZone)
    {
    case 1:
        DragHeightEdge(vecDelta, 1);
        break;
    case 5:
        DragHeightEdge(vecDelta, -1);
        break;
    case 3:
        DragWidthEdge(vecDelta, 1);
        break;
    case 7:
        DragWidthEdge(vecDelta, -1);
        break;
    case 0:
    case 2:
    case 4:
    case 6:
        DragCorner(vecDelta, iZone);
        break;
    case 8:
        RotateByPointer(iAx, iAy, iCx, iCy);
        break;
    case 9:
        // The delta joins two points of the plane, so the centre slides within it.
        m_vecOrigin += vecDelta;
        break;
    default:
        break;
    }
}

void CImageWidget::RotateToFaceWidget()
{
    const TLock oLock(m_oMutex);
    // The project of the display the widget is drawn in.
    IProjectView& oProject =
        m_poCoordinateSystem ? m_poCoordinateSystem->oProjectView() : IProjectView::oProcess();
    // A copy is turned and handed back with SetCamera below.
    CCamera oCamera = oProject.oCamera();
    const TY3Vector<float>& N = m_vecNormal;
    // The tilt is 0 for a normal along +Z, -90 for a horizontal normal and -180 for one along -Z.
    const float x = -fRadiansBetween(N, vecZ) * 180 / 3.1415927f;
    const float fCurrentZ = oCamera.m_oGoal.rotationZ;
    float z = 0;
    // Within 5 degrees of vertical the normal's horizontal part gives no useful heading, so the
    // view snaps to the quarter turn nearest the current one: 130 becomes 90, 140 becomes 180.
    if (std::fabs(x) < 5 || std::fabs(x + 180) < 5)
        z = std::round(fCurrentZ / 90) * 90;
    else
    {
        // The heading is measured from -Y, and the angle alone does not tell left from right. N =
        // (-1, 0, 0) gives 90, while N = (1, 0, 0) gives 90 as well and is turned into 270 below.
        z = fRadiansBetween({N.x, N.y, 0}, {0, -1, 0}) * 180 / 3.1415927f;
        if (N.x > 0)
            z = 360 - z;
        // Keeps the sign of the current rotation: with a negative current value, 270 becomes -90.
        if (fCurrentZ < 0)
            z -= 360;
    }
    oCamera.SetRotation(x, z, false);
    oProject.SetCamera(oCamera);
    // The cast gives null for a null element or one of another type, and the overlay is then left
    // alone.
    if (auto* po = dynamic_cast<CCoordinateSystem*>(m_poCoordinateSystem))
        po->SetRotation(x, z);
}

void CImageWidget::SetActive(bool b)
{
    const TLock oLock(m_oMutex);
    m_bActive = b;
}

bool CImageWidget::bActive() const
{
    const TLock oLock(m_oMutex);
    return m_bActive;
}

// All three flags are rewritten, so a word left out switches its transform off: "rotation,scaling"
// forbids translation.
void CImageWidget::SetAllowedTransforms(const QString& strText)
{
    const TLock oLock(m_oMutex);
    const bool bAll = strText.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0;
    m_bAllowRotation = bAll || strText.contains(QLatin1String("rotation"));
    m_bAllowTranslation = bAll || strText.contains(QLatin1String("translation"));
    m_bAllowScaling = bAll || strText.contains(QLatin1String("scaling"));
}

void CImageWidget::QueueRepaint()
{
    // The queued call is posted to the root element's own thread, so the caller neither waits nor
    // touches the GUI. Before a root exists there is nothing to repaint.
    if (YRootElement::m_poRoot)
        QMetaObject::invokeMethod(YRootElement::m_poRoot, "update", Qt::QueuedConnection);
}

void CImageWidget::SetImage(const QString& strPath, bool bKeepAspect)
{
    {
        // Path, aspect flag and stale mark change under one lock, so a draw sees them together.
        // The inner block releases it before the repaint is queued.
        const TLock oLock(m_oMutex);
        m_bTextureStale = true;
        m_strImage = strPath;
        m_bKeepAspect = bKeepAspect;
    }
    QueueRepaint();
}

// When the default image is already set, nothing happens at all, and bReset is not looked at
// either. Otherwise the texture follows at the next draw; no repaint is queued here.
void CImageWidget::DefaultImage(bool bReset)
{
    const TLock oLock(m_oMutex);
    if (m_strImage == m_strDefaultImage)
        return;
    m_bTextureStale = true;
    m_strImage = m_strDefaultImage;
    if (bReset)
        ResetTransforms();
}

void CImageWidget::ResetTransforms()
{
    const TLock oLock(m_oMutex);
    m_vecOrigin = m_vecDefaultOrigin;
    m_vecUp = m_vecDefaultUp;
    m_vecRight = m_vecDefaultUp.vecCross(m_vecDefaultNormal);
    m_fWidth = m_fDefaultWidth;
    m_fRotationAngle = 0;
    // The aspect is height over width: 0.5 with a default width of 60 gives 30. After an image
    // change it is still the old image's until LoadTexture sets the height anew.
    m_fHeight = m_bKeepAspect ? m_fDefaultWidth * m_fAspect : m_fDefaultHeight;
}

void CImageWidget::SetWidgetColor(const QString& strExpression)
{
    const TLock oLock(m_oMutex);
    // Draw uses only red, green and blue of this colour and passes an alpha of 1.
    m_clrWidget = YColorSet::clrParse(YColorSet::oGlobalPalette(), strExpression, TYColor<float>(0, 0, 0, 1));
}

// A zero u asks for a default up vector, a perpendicular one is taken as it is, and another is
// projected into the plane: N = (0, 0, 1) with u = (0, 1, 1) gives up (0, 1, 0) and right (1, 0,
// 0).
void CImageWidget::SetWidgetOrientation(const TY3Vector<float>& n, const TY3Vector<float>& u)
{
    const TLock oLock(m_oMutex);
    const TY3Vector<float> N = n.vecNormalized();
    m_vecNormal = N;
    const bool bZero = std::fabs(u.x) < 1e-6f && std::fabs(u.y) < 1e-6f && std::fabs(u.z) < 1e-6f;
    if (bZero)
        m_vecUp = bVertical(N) ? TY3Vector<float>(1, 0, 0) : (vecZ - N * vecZ.rDot(N)).vecNormalized();
    else if (std::fabs(n.rDot(u)) < 1e-6f)
        m_vecUp = u.vecNormalized();
    else
        m_vecUp = (u - N * (u.rDot(N) / N.rLengthSqr())).vecNormalized();
    m_vecRight = m_vecUp.vecCross(N).vecNormalized();
    // The rotation is counted from the orientation just set.
    m_fRotationAngle = 0;
}

void CImageWidget::SetWidgetOrigin(const TY3Vector<float>& p)
{
    const TLock oLock(m_oMutex);
    m_vecOrigin = p;
}

// Sets the size about a fixed centre without applying the minimum or touching the height. With
// bAlsoDefault, ResetTransforms returns to this width too.
void CImageWidget::SetWidth(float f, bool bAlsoDefault)
{
    const TLock oLock(m_oMutex);
    m_fWidth = f;
    if (bAlsoDefault)
        m_fDefaultWidth = f;
}

void CImageWidget::SetHeight(float f, bool bAlsoDefault)
{
    const TLock oLock(m_oMutex);
    m_fHeight = f;
    if (bAlsoDefault)
        m_fDefaultHeight = f;
}

// Raises a smaller current width at once: 60 with a minimum of 80 becomes 80, with a minimum of 20
// it stays. The default width is not changed.
void CImageWidget::SetMinWidth(float f)
{
    const TLock oLock(m_oMutex);
    m_fMinWidth = f;
    m_fWidth = std::max(m_fWidth, f);
}

void CImageWidget::SetMinHeight(float f)
{
    const TLock oLock(m_oMutex);
    m_fMinHeight = f;
    m_fHeight = std::max(m_fHeight, f);
}

void CImageWidget::ResetAspectRatio()
{
    const TLock oLock(m_oMutex);
    // Uses the aspect of the last image that loaded, 1 before any; the width is kept.
    m_fHeight = m_fWidth * m_fAspect;
}

// Only DrawImage's texture coordinates depend on these flags, so the texture need not be loaded
// again.
void CImageWidget::SetMirror(bool bHorizontally, bool bVertically)
{
    const TLock oLock(m_oMutex);
    m_bMirrorHorizontally = bHorizontally;
    m_bMirrorVertically = bVertically;
}

} // namespace Kv
