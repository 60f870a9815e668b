#include "ProjectDisplay/Tools/ImageWidgetTool.h"

#include "DensityField/DensityField.h"
#include "DensityField/SurfacePoint.h"
#include "GeometryInstance/OperandQueries.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/DisplayCallbacks.h"
#include "ProjectDisplay/ImageWidget.h"
#include "ProjectDisplay/ProjectDisplay.h"

namespace Kv
{

namespace
{

CImageWidget* poActiveWidget(const CProjectDisplay& o)
{
    return o.m_pxImageWidget && o.m_pxImageWidget->bActive() ? o.m_pxImageWidget.get() : nullptr;
}

// The surface of the main result's first density field under the pixel, searched up to half
// density; null without a field. The point reads the field it is given: keep it with it.
struct SSurfaceUnderPointer
{
    std::shared_ptr<CDensityField> poField;
    std::shared_ptr<CDensityField::CSurfacePoint> poPoint;
};

SSurfaceUnderPointer oSurfacePointUnderPointer(IProjectView& oProject, const TYElementPoint& p)
{
    SSurfaceUnderPointer o;
    {
        const auto poResult = oProject.poAccessMainResult();
        if (poResult->poMainResult())
            o.poField = poNthDensityField(*poResult->poMainResult(), 0);
    }
    if (!o.poField)
        return o;
    o.poPoint = std::make_shared<CDensityField::CSurfacePoint>(
        o.poField.get(), oProject.oCamera().oScreenRay(float(p.x), float(p.y)), 0x7fff);
    return o;
}

} // namespace

bool CImageWidgetTool::bPress(CProjectDisplay& oDisplay, const SYPointerEvent& p)
{
    CImageWidget* poWidget = poActiveWidget(oDisplay);
    if (!poWidget)
        return false;
    if (p.bAlt() && poWidget->m_bClickToPlace)
        return bPlace(oDisplay, p);
    // The zone under the press itself: the highlight of the last paint may be of a place the
    // pointer has left, when the press comes before the frame that follows its move.
    poWidget->UpdateFacing();
    poWidget->UpdateHoverZone(p.vecPoint.x, p.vecPoint.y);
    m_nDragZone = poWidget->m_nHoverZone;
    if (m_nDragZone >= 0)
    {
        if (poWidget->bFacing())
        {
            m_anLastPointer = {p.vecPoint.x, p.vecPoint.y};
            return true;
        }
    }
    // A zone of a widget turned away is not taken.
    m_nDragZone = -1;
    return false;
}

bool CImageWidgetTool::bPlace(CProjectDisplay& oDisplay, const SYPointerEvent& p)
{
    CImageWidget& oWidget = *oDisplay.m_pxImageWidget;
    if (oWidget.m_nClickToPlaceMode == 0)
    {
        TY3Vector<float> vecPoint, vecDisplayPoint, vecNormal;
        float fDistance = 0;
        if (oDisplay.oPickObject(p.vecPoint, &vecPoint, &vecDisplayPoint, &vecNormal, &fDistance))
        {
            oWidget.SetWidgetOrigin(vecPoint);
            oWidget.SetWidgetOrientation(vecNormal, {0, 0, 0});
            oWidget.RotateToFaceWidget();
            oDisplay.RequestRepaint();
        }
        return true;
    }
    // Without a field under the pointer the press goes on to the objects.
    const SSurfaceUnderPointer oSurface = oSurfacePointUnderPointer(oDisplay.oProjectView(), p.vecPoint);
    if (!oSurface.poPoint)
        return false;
    const TY3Vector<float>* pvecLocation = oSurface.poPoint->vecPreciseLocation();
    const TY3Vector<float>* pvecNormal = pvecLocation ? oSurface.poPoint->vecGradientNormal() : nullptr;
    if (pvecLocation && pvecNormal)
    {
        oWidget.SetWidgetOrigin(*pvecLocation);
        oWidget.SetWidgetOrientation(*pvecNormal, {0, 0, 0});
        oWidget.RotateToFaceWidget();
        oDisplay.RequestRepaint();
    }
    return true;
}

bool CImageWidgetTool::bMove(CProjectDisplay& oDisplay, const SYPointerEvent& p)
{
    if (m_nDragZone < 0 || !oDisplay.m_pxImageWidget)
        return false;
    oDisplay.m_pxImageWidget->DragZone(m_anLastPointer[0], m_anLastPointer[1], p.vecPoint.x, p.vecPoint.y,
                                       m_nDragZone);
    m_anLastPointer = {p.vecPoint.x, p.vecPoint.y};
    oDisplay.RequestRepaint();
    return true;
}

void CImageWidgetTool::Release(CProjectDisplay&, const SYPointerEvent&)
{
    if (m_nDragZone >= 0)
        DisplayCallbacks::Send(QStringLiteral("OnImageWidgetChanged"));
    m_nDragZone = -1;
}

void CImageWidgetTool::Hover(CProjectDisplay& oDisplay)
{
    // The zone under the pointer is found and highlighted at the next paint.
    if (poActiveWidget(oDisplay))
        oDisplay.RequestRepaint();
}

void CImageWidgetTool::PaintOverlay(CProjectDisplay& oDisplay, const TYElementPoint& p)
{
    CImageWidget* poWidget = poActiveWidget(oDisplay);
    if (!poWidget)
        return;
    poWidget->UpdateFacing();
    if (poWidget->bFacing())
    {
        poWidget->UpdateHoverZone(p.x, p.y);
        poWidget->Draw(oDisplay.m_poImageWidgetProgram, oDisplay.m_poWidgetProgram, p.x, p.y);
    }
}

} // namespace Kv
