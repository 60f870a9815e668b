// The least of the camera and selection side that the commands and messages call: the field
// shown in the voxel view, the projection fit, and no selection summary or selection edits
// yet.

#include "DensityField/DensityField.h"
#include "Project/PrinterProfile.h"
#include "Project/Project.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "Runtime/Variable.h"

#include <algorithm>
#include <cmath>

namespace Kv
{

void CProjectDisplay::UpdateSelectionSummary() {}

bool CProjectDisplay::bReceiveSelectionEdit(YBroadcaster::EMessage, YVariable&)
{
    return false;
}

void CProjectDisplay::FitProjection()
{
    const std::shared_ptr<CPrinter> poPrinter = CProject::oGlobal().poPrinter();
    const TY3Vector<float> V = poPrinter ? poPrinter->m_vecPrintVolume : TY3Vector<float>(0, 0, 0);
    const float d = std::sqrt(2.0f * (V.x * V.x + V.y * V.y + V.z * V.z));
    const TYElementRect& r = oRect();
    CCamera oCamera = CProject::oGlobal().oCamera();
    oCamera.SetViewport(unsigned(std::max(2, r.vecMax.x - r.vecMin.x)), unsigned(std::max(2, r.vecMax.y - r.vecMin.y)),
                        45.0f, -d, d);
    CProject::oGlobal().SetCamera(oCamera);
}

void CProjectDisplay::ShowDensityField(const std::shared_ptr<CDensityField>& poField)
{
    const TYIntegerBox<int> oNew = poField ? poField->oBoundingBox() : TYIntegerBox<int>();
    if (poField && !oNew.bIsEmpty())
    {
        if (!m_oFieldBox.bIsEmpty())
        {
            // Faces of the visible box the user did not move follow the new field.
            for (int a = 0; a < 3; ++a)
            {
                if (m_oVisibleBox.vecMin[a] == m_oFieldBox.vecMin[a])
                    m_oVisibleBox.vecMin[a] = oNew.vecMin[a];
                if (m_oVisibleBox.vecMax[a] == m_oFieldBox.vecMax[a])
                    m_oVisibleBox.vecMax[a] = oNew.vecMax[a];
            }
        }
        else
            m_oVisibleBox = oNew;
        m_oFieldBox = oNew;
    }
    else
    {
        m_oFieldBox = TYIntegerBox<int>();
        m_oVisibleBox = TYIntegerBox<int>();
    }
    ReleaseVolumes();
    UpdateSelectionSummary();
    UpdatePrintingInformation();
}

} // namespace Kv
