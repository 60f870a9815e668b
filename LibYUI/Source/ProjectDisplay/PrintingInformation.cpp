// What the display tells the app for its printing-information panel: whether the project has
// recipe steps, and the size and volume of the main result's first field.

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "GeometryInstance/OperandQueries.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/DisplayCallbacks.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "Runtime/Environment.h"
#include "Runtime/LogFile.h"
#include "Runtime/Variable.h"

#include <cmath>

namespace Kv
{

namespace
{

void SetVariable(const char* szName, const QString& strValue)
{
    if (const std::shared_ptr<YVariable> po = YEnvironment::oGlobal().poVariable(QString::fromLatin1(szName), true))
        po->SetValue(strValue, true);
}

} // namespace

bool CProjectDisplay::bHasContent() const
{
    IProjectView& oProject = oProjectView();
    return !oProject.oRecipe().aCopySteps().empty() || oProject.bHasPreviewedDensity();
}

void CProjectDisplay::UpdatePrintingInformation()
{
    IProjectView& oProject = oProjectView();
    const bool bEmpty = oProject.oRecipe().aCopySteps().empty();
    if (bEmpty != m_bProjectEmpty)
    {
        DisplayCallbacks::Send(QStringLiteral("OnProjectEmpty"),
                               {bEmpty ? QStringLiteral("true") : QStringLiteral("false")});
        m_bProjectEmpty = bEmpty;
    }
    std::shared_ptr<CDensityField> poField;
    {
        const std::shared_ptr<const IProjectView::IMainResult> poAccess = oProject.poAccessMainResult();
        if (poAccess && poAccess->poMainResult())
            poField = poNthDensityField(*poAccess->poMainResult(), 0);
    }
    if (!poField)
    {
        DisplayCallbacks::Send(QStringLiteral("HidePrintingInformation"));
        return;
    }
    const TYIntegerBox<int> oBox = poField->oIsoBoundingBox();
    const float v = poField->oVoxelSize().m_fVoxelSize;
    // The box's max is exclusive: the last voxel is max - 1, and a run of n voxels measures
    // (n - 1 + 0.5) voxel lengths, rounded.
    const auto iSize = [&](int a)
    { return int(std::floor((float(oBox.vecMax[a] - 1 - oBox.vecMin[a]) + 0.5f) * v + 0.5f)); };
    SetVariable("Project.PrintingInformation.BBox",
                QStringLiteral("%1x%2x%3mm").arg(iSize(0)).arg(iSize(1)).arg(iSize(2)));
    SetVariable("Project.PrintingInformation.Time", QStringLiteral("0h 0m"));
    const float fVoxelVolume = v * v * v;
    const float fVolume = float(double(fVoxelVolume) * double(poField->lnAboveHalfDensityVoxels())) * 0.001f;
    const QString strVolume = QString::number(double(fVolume), 'g', 6);
    SetVariable("Project.PrintingInformation.Volume", strVolume);
    YLogFile::poGlobal()->LogText("Info", QStringLiteral("Printing volume: ") + strVolume);
    DisplayCallbacks::Send(QStringLiteral("ShowPrintingInformation"));
}

} // namespace Kv
