/*
 * Keeps the state and geometry of a gizmo with three axis rings whose sizes are given in pixels.
 * MoveTo and SetVisible decide where the centre goes, and bTick advances that move along with the
 * hover and ring weight fades. UpdateWorldSizes turns the pixel sizes into world units and has to
 * run before iHitTest, which reads them. The horizon and the ring factor decide which ring parts
 * show, and hidden parts cannot be picked. fAngleAt inverts vecRingPoint, and fUnwrap keeps the
 * resulting angle continuous through a drag.
 */
#include "ProjectDisplay/RotationWidget.h"

#include "ColorSet.h"
#include "Element.h"
#include "Math/Easing.h"
#include "Viewport/Camera.h"

#include <QXmlStreamAttributes>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Kv
{

namespace
{

bool bNearZero(float f)
{
    return std::fabs(f) < 1e-6f;
}

float fClamp01(float f)
{
    return std::clamp(f, 0.0f, 1.0f);
}

} // namespace

void CRotationWidget::ParseAttributes(YElement& oElement, const QXmlStreamAttributes& oAttributes)
{
    const auto bIs = [](const QXmlStreamAttribute& o, const char* sz)
    { return o.name().compare(QLatin1String(sz), Qt::CaseInsensitive) == 0; };
    const auto clrParsed = [](const QXmlStreamAttribute& o)
    {
        return YColorSet::clrParse(YColorSet::oGlobalPalette(), o.value().toString(),
                                   TYColor<float>(0, 0, 0, 1));
    };
    for (const QXmlStreamAttribute& o : oAttributes)
    {
        if (bIs(o, "widgetRadius"))
            m_fRadius = o.value().toFloat();
        else if (bIs(o, "widgetRingWidth"))
            m_fRingWidth = o.value().toFloat();
        else if (bIs(o, "widgetHoverExpand"))
            m_fHoverExpand = o.value().toFloat();
        else if (bIs(o, "widgetInteractionWidth"))
            m_fInteractionWidth = o.value().toFloat();
        else if (bIs(o, "widgetRingColor"))
            m_poRingColors = oElement.poColorSet(o.value().toString());
        else if (bIs(o, "widgetBackgroundColor"))
            m_clrBackground = clrParsed(o);
        else if (bIs(o, "widgetPieSlice"))
            m_clrPieSlice = clrParsed(o);
    }
}

TY3Vector<float> CRotationWidget::vecCentre() const
{
    if (bNearZero(m_fMoveDuration))
        return m_vecStart;
    const float e = fnYEasing(31)(m_fMoveElapsed / m_fMoveDuration);
    if (e <= 0)
        return m_vecStart;
    if (e >= 1)
        return m_vecTarget;
    return m_vecStart + (m_vecTarget - m_vecStart) * e;
}

void CRotationWidget::MoveTo(const TY3Vector<float>& vecPosition, float fDuration, float fDelay)
{
    // A move under way continues from the point it is shown at, so the widget does not jump.
    if (!bNearZero(m_fMoveElapsed))
        m_vecStart = vecCentre();
    m_vecTarget = vecPosition;
    m_fMoveDelay = fDelay;
    m_fMoveElapsed = 0;
    m_fMoveDuration = fDuration;
    // With no duration vecCentre returns the start, so the start itself has to be set for an
    // immediate placement.
    if (bNearZero(fDuration) && bNearZero(fDelay))
        m_vecStart = vecPosition;
}

void CRotationWidget::SetVisible(bool bVisible)
{
    // Showing a widget that is already visible must not cut a move under way.
    if (bVisible == m_bVisible)
        return;
    m_bVisible = bVisible;
    if (!bVisible)
        return;
    m_vecStart = m_vecTarget;
    m_fMoveElapsed = 0;
    m_fMoveDuration = 0;
}

bool CRotationWidget::bTick(float fSeconds)
{
    // The share of a full fade covered by this tick: 0.05 s of a 0.2 s fade gives 0.25, so four
    // such ticks complete it.
    const float c = fSeconds / m_fHoverFadeTime;
    bool bRepaint = false;
    for (int k = 0; k < 3; ++k)
    {
        const float fHover = fClamp01(m_afHover[size_t(k)] + (k == m_iHoverAxis ? c : -c));
        // Without a drag all three weights rise to 1; during one, the rings other than the dragged
        // one fall to 0.
        const float fWeight =
            fClamp01(m_afWeight[size_t(k)] + (m_iDragAxis == -1 || k == m_iDragAxis ? c : -c));
        bRepaint = bRepaint || std::fabs(fHover - m_afHover[size_t(k)]) >= 1e-6f ||
                   std::fabs(fWeight - m_afWeight[size_t(k)]) >= 1e-6f;
        m_afHover[size_t(k)] = fHover;
        m_afWeight[size_t(k)] = fWeight;
    }
    // A drag holds the move, its remaining delay included, so the centre stays put while the angle
    // is measured.
    if (m_iDragAxis != -1)
        return bRepaint;
    if (fSeconds < m_fMoveDelay)
    {
        m_fMoveDelay -= fSeconds;
        return bRepaint;
    }
    m_fMoveDelay = 0;
    if (bNearZero(m_fMoveDuration))
        return bRepaint;
    m_fMoveElapsed += fSeconds;
    if (m_fMoveElapsed >= m_fMoveDuration)
    {
        // The start takes over the target before the duration is cleared, because vecCentre falls
        // back to the start from then on.
        m_vecStart = m_vecTarget;
        m_fMoveDuration = 0;
        m_fMoveElapsed = 0;
    }
    return true;
}

void CRotationWidget::UpdateWorldSizes(const CCamera& oCamera)
{
    const TY3Vector<float> P = vecCentre();
    oCamera.UpdateEyeFrame();
    const float D = (oCamera.m_vecEye - P).rLength();
    const TY3Vector<float> vecOffset = P - oCamera.m_oShown.target;
    // The radius is measured again only when the eye distance or the centre's offset from the
    // camera target has changed noticeably.
    if (std::fabs(m_fCameraDistance - D) >= 0.001f || (vecOffset - m_vecFocusOffset).rLengthSqr() > 1e-6f)
    {
        const TY3Vector<float> s = oCamera.vecWorldToScreen(P);
        const TYRay<float> oRay = oCamera.oScreenRay(s.x + m_fRadius, s.y);
        const TY3Vector<float> d = oRay.vecDirection.vecNormalized();
        const TY3Vector<float> w = P - oRay.vecOrigin;
        // Removing the part of w along the ray leaves the perpendicular from the centre to the ray
        // through a pixel m_fRadius to the right. Its length is the world radius.
        m_fWorldRadius = d.rLengthSqr() > 0 ? (w - d * w.rDot(d)).rLength() : w.rLength();
        m_fCameraDistance = D;
        m_vecFocusOffset = vecOffset;
    }
    // World units per pixel. With 100 pixels spanning 2 units it is 0.02, so a ring 3 pixels wide
    // becomes 0.06 units.
    const float J = m_fRadius != 0 ? m_fWorldRadius / m_fRadius : 0;
    m_fWorldRingWidth = m_fRingWidth * J;
    m_fWorldPickMargin = (m_fInteractionWidth - m_fRingWidth) * 0.5f * J;
}

float CRotationWidget::SHorizon::fFront(const TY3Vector<float>& u) const
{
    if (!(fSpan > 0))
        return u.rDot(v) >= h ? 1.0f : 0.0f;
    return fClamp01((u.rDot(v) - h) / fSpan);
}

CRotationWidget::SHorizon CRotationWidget::oHorizon(const CCamera& oCamera, const TY3Vector<float>& P) const
{
    oCamera.UpdateEyeFrame();
    SHorizon o;
    const TY3Vector<float> vecToEye = oCamera.m_vecEye - P;
    const float D = vecToEye.rLength();
    o.v = vecToEye.vecNormalized();
    const float R = m_fWorldRadius;
    if (!(R > 0) || !(D > 0))
        return o;
    const float fInner = R - m_fWorldRingWidth;
    // The second angle reaches the sphere's horizon; the first goes on to where the line of sight
    // grazes the inner radius. For R = 1, ring width 0.03 and D = 10, h is about -0.145, so
    // opacity falls from full at a cosine of 0.1 to zero there. The clamps keep acos defined when
    // the eye is inside the sphere.
    o.h =
        std::cos(std::acos(std::clamp(fInner / R, -1.0f, 1.0f)) + std::acos(std::clamp(R / D, -1.0f, 1.0f)));
    o.fSpan = R / D - o.h;
    return o;
}

float CRotationWidget::fRingFactor(const SHorizon& o, int iAxis) const
{
    // v[iAxis] is the cosine between the view direction and the ring's normal. A ring is hidden up
    // to 0.25, full from 0.375, and at 0.3 shows 0.4 of its weight.
    return fClamp01(std::fabs(o.v[iAxis]) * 8 - 2) * m_afWeight[size_t(iAxis)];
}

int CRotationWidget::iHitTest(const CCamera& oCamera, int iX, int iY) const
{
    const TY3Vector<float> P = m_vecStart;
    const SHorizon o = oHorizon(oCamera, P);
    const float fPick = m_fInteractionWidth / 2;
    // Distances are compared squared, so a width of 12 starts the search at 36 and a point exactly
    // 6 pixels away misses. On a tie the lower axis stays.
    float fBest = fPick * fPick;
    int iResult = -1;
    for (int k = 0; k < 3; ++k)
    {
        const float fRing = fRingFactor(o, k);
        for (int j = 0; j <= 360; ++j)
        {
            const TY3Vector<float> u = vecRingPoint(k, float(j), 1.0f);
            if (fRing * o.fFront(u) < 0.001f)
                continue;
            const TY3Vector<float> s =
                oCamera.vecWorldToScreen(P + u * (m_fWorldRadius - m_fWorldRingWidth / 2));
            const float dx = s.x - float(iX), dy = s.y - float(iY);
            const float fDistance = dx * dx + dy * dy;
            if (fDistance < fBest)
            {
                fBest = fDistance;
                iResult = k;
            }
        }
    }
    return iResult;
}

float CRotationWidget::fAngleAt(const CCamera& oCamera, int iX, int iY, int iAxis) const
{
    const TYRay<float> oRay = oCamera.oScreenRay(float(iX), float(iY));
    const TY3Vector<float>& o = oRay.vecOrigin;
    const TY3Vector<float>& d = oRay.vecDirection;
    if (std::fabs(d[iAxis]) < 1e-6f)
        return 0;
    const TY3Vector<float>& c = m_vecStart;
    // Meets the ray with the ring's plane, where the coordinate along the axis equals the
    // centre's.
    const float t = (c[iAxis] - o[iAxis]) / d[iAxis];
    const TY3Vector<float> q = (o + d * t - c).vecNormalized();
    float fRadians = 0;
    // The argument order mirrors vecRingPoint, sine component first, so both must change together
    // or the pie slice leaves the pointer.
    switch (iAxis)
    {
    case 0:
        fRadians = std::atan2(q.y, q.z);
        break;
    case 1:
        fRadians = std::atan2(q.z, q.x);
        break;
    default:
        fRadians = std::atan2(q.x, q.y);
        break;
    }
    return fRadians * 180 / std::numbers::pi_v<float>;
}

// Corrects by one turn at most: after 170, a raw -175 becomes 185. If that would lie a full turn
// or more from the start, the raw angle is used: with start 0 and last 350, a raw 5 stays 5
// instead of 365.
float CRotationWidget::fUnwrap(float fAngle, float fLastAngle, float fStartAngle)
{
    float C = fAngle;
    if (fAngle - fLastAngle > 180)
        C = fAngle - 360;
    else if (fAngle - fLastAngle < -180)
        C = fAngle + 360;
    if (std::fabs(C - fStartAngle) >= 360)
        C = fAngle;
    return C;
}

std::array<int, 3> CRotationWidget::aiRingOrder(const std::array<float, 3>& l)
{
    if (l[1] < l[2] && l[2] < l[0])
        return {1, 2, 0};
    if (l[2] > l[1] && l[2] >= l[0])
        return l[1] > l[0] ? std::array<int, 3>{0, 1, 2} : std::array<int, 3>{1, 0, 2};
    if (l[2] <= l[1] && l[2] < l[0])
        return l[1] > l[0] ? std::array<int, 3>{2, 0, 1} : std::array<int, 3>{2, 1, 0};
    // Reached when ring 1 is highest with ring 2 between, and also when all levels are equal.
    return {0, 2, 1};
}

TY3Vector<float> CRotationWidget::vecRingPoint(int iAxis, float fDegrees, float fRadius)
{
    const float a = fDegrees * std::numbers::pi_v<float> / 180;
    const float s = fRadius * std::sin(a), c = fRadius * std::cos(a);
    // Angle 0 lies on +Z, +X and +Y for axes 0, 1 and 2, and 90 degrees on +Y, +Z and +X.
    switch (iAxis)
    {
    case 0:
        return {0, s, c};
    case 1:
        return {c, 0, s};
    default:
        return {s, c, 0};
    }
}

} // namespace Kv
