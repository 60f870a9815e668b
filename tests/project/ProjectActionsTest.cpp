// Undo and redo of the project's printing setup and recipe changes.

#include "Project/Project.h"

#include "Runtime/AssetProvider.h"

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Kv;

TEST(ProjectActions, PrintingSetupChangeUndoesWithTheSavedProperties)
{
    CProject& oProject = CProject::oGlobal();
    ASSERT_TRUE(bYSetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR "/profiles/main"), false));
    {
        const TestSupport::CLogCapture oQuiet;
        LoadPrinterProfiles();
    }
    oProject.Reset();
    oProject.SetProperty("Before", "1");
    const CProject::SPrintingSetup oBefore = oProject.oPrintingSetup();
    const std::shared_ptr<CPrinter> poLarge = aGetPrinterFamilies()[0]->poFindPrinter("Large");
    auto poAction = std::make_shared<CProject::CChangePrintingSetupAction>(
        poLarge, poLarge->m_pxDefaultMaterial, "fine", 0.05);
    EXPECT_EQ(poAction->lnApproxRAMUsage(), 136u);
    oProject.DoAction(poAction, 200, false);
    oProject.WaitUntilIdle();
    CProject::SPrintingSetup o = oProject.oPrintingSetup();
    EXPECT_EQ(o.poPrinter, poLarge);
    EXPECT_EQ(o.poMaterial->m_strName, "Clear");
    EXPECT_EQ(o.strPrintingProfile, "fine");
    EXPECT_EQ(oProject.dLayerThickness(), 0.05);

    // A property set after the change is lost by the undo.
    oProject.SetProperty("After", "2");
    oProject.Undo(1000);
    oProject.WaitUntilIdle();
    o = oProject.oPrintingSetup();
    EXPECT_EQ(o.poPrinter, oBefore.poPrinter);
    EXPECT_EQ(o.poMaterial, oBefore.poMaterial);
    EXPECT_EQ(o.strPrintingProfile, oBefore.strPrintingProfile);
    EXPECT_EQ(o.dLayerThickness, oBefore.dLayerThickness);
    EXPECT_EQ(oProject.strGetProperty("after", "gone"), "gone");
    EXPECT_EQ(oProject.strGetProperty("before", ""), "1");

    oProject.Redo(1000);
    oProject.WaitUntilIdle();
    EXPECT_EQ(oProject.oPrintingSetup().poPrinter, poLarge);
}
