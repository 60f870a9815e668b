/*
 * Makes a change of the project's printing setup undoable. The constructor only stores the new
 * setup; Perform saves the project's current setup and properties before applying it, and Restore
 * puts both back, so Perform must have run first.
 */
#include "Project/Project.h"

namespace Kv
{

CProject::CChangePrintingSetupAction::CChangePrintingSetupAction(std::shared_ptr<CPrinter> poPrinter,
                                                                 std::shared_ptr<CMaterial> poMaterial,
                                                                 const QString& strPrintingProfile,
                                                                 double dLayerThickness)
    : YAction("Changing printing setup"), m_oNew{std::move(poPrinter), std::move(poMaterial),
                                                 strPrintingProfile, dLayerThickness}
{
}

void CProject::CChangePrintingSetupAction::Perform(IYActionProgress*)
{
    CProject& oProject = CProject::oGlobal();
    // A redo saves the then current values anew.
    m_oOld = oProject.oPrintingSetup();
    m_mapSavedProperties = oProject.mapProperties();
    oProject.SetPrintingSetup(m_oNew);
    oProject.BroadcastChanged();
}

void CProject::CChangePrintingSetupAction::Restore(IYActionProgress*)
{
    CProject& oProject = CProject::oGlobal();
    oProject.SetPrintingSetup(m_oOld);
    // Comes after the setup, so the saved properties have the last word whatever SetPrintingSetup
    // does to them.
    oProject.SetProperties(m_mapSavedProperties);
    oProject.BroadcastChanged();
}

} // namespace Kv
