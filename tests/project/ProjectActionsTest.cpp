// Undo and redo of the project's printing setup and recipe changes.

#include "Project/Project.h"

#include "Runtime/AssetProvider.h"
#include "Runtime/Command.h"

#include "support/ErrorRecorder.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Kv;

// Both tests work on the one global project, so each loads the test profiles and calls Reset
// before anything else. Changes then go in as an action object or as command text, WaitUntilIdle
// lets the queued work finish, and oPrintingSetup() gives the state to compare. The first test
// follows one change through undo and redo. The second runs a table of commands whose rows build
// on each other.
TEST(ProjectActions, PrintingSetupChangeUndoesWithTheSavedProperties)
{
    CProject& oProject = CProject::oGlobal();
    ASSERT_TRUE(bYSetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR "/profiles/main"), false));
    {
        const TestSupport::CLogCapture oQuiet;
        LoadPrinterProfiles();
    }
    oProject.Reset();
    // Set before the action is made and run, so it belongs to the state that the undo has to bring
    // back.
    oProject.SetProperty("Before", "1");
    const CProject::SPrintingSetup oBefore = oProject.oPrintingSetup();
    // The next statement dereferences this pointer, so the first family in the test profiles must
    // hold a printer named Large.
    const std::shared_ptr<CPrinter> poLarge = aGetPrinterFamilies()[0]->poFindPrinter("Large");
    auto poAction = std::make_shared<CProject::CChangePrintingSetupAction>(
        poLarge, poLarge->poDefaultMaterial(), "fine", 0.05);
    EXPECT_EQ(poAction->lnApproxRAMUsage(), 136u);
    oProject.DoAction(poAction, 200, false);
    // The action may still be running when DoAction returns, so the setup is read only after the
    // project is idle.
    oProject.WaitUntilIdle();
    CProject::SPrintingSetup o = oProject.oPrintingSetup();
    EXPECT_EQ(o.poPrinter, poLarge);
    EXPECT_EQ(o.poMaterial->m_strName, "Clear");
    EXPECT_EQ(o.strPrintingProfile, "fine");
    EXPECT_EQ(oProject.dLayerThickness(), 0.05);

    // A property set after the change is lost by the undo.
    oProject.SetProperty("After", "2");
    // Undo goes back to the whole property set as it was before the action, which drops "After"
    // although no action set it.
    oProject.Undo(1000);
    oProject.WaitUntilIdle();
    o = oProject.oPrintingSetup();
    EXPECT_EQ(o.poPrinter, oBefore.poPrinter);
    EXPECT_EQ(o.poMaterial, oBefore.poMaterial);
    EXPECT_EQ(o.strPrintingProfile, oBefore.strPrintingProfile);
    EXPECT_EQ(o.dLayerThickness, oBefore.dLayerThickness);
    EXPECT_EQ(oProject.strGetProperty("after", "gone"), "gone");
    // Set as "Before" and read as "before": property names are found whatever their case.
    EXPECT_EQ(oProject.strGetProperty("before", ""), "1");

    oProject.Redo(1000);
    oProject.WaitUntilIdle();
    EXPECT_EQ(oProject.oPrintingSetup().poPrinter, poLarge);
}

TEST(ProjectActions, PrintingSetupCommands)
{
    CProject& oProject = CProject::oGlobal();
    ASSERT_TRUE(bYSetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR "/profiles/main"), false));
    {
        const TestSupport::CLogCapture oQuiet;
        LoadPrinterProfiles();
    }
    oProject.Reset(); // Small, Yellow, "Default"
    // Runs one command and returns the errors it raised. The recorder is new for each call, so
    // errors don't carry over to the next row, and the wait comes before the list is read because
    // part of the work can end after ExecuteCommand returns.
    const auto fnExecute = [&](const char* sz)
    {
        TestSupport::CErrorRecorder oErrors;
        oProject.ExecuteCommand(*YCommand::poParse(sz, "Project"), nullptr);
        oProject.WaitUntilIdle();
        return oErrors.astrErrors;
    };
    // One command, the errors it must raise, and the full setup expected afterwards. A row whose
    // command fails repeats the setup of the row above, which shows that a refused command changes
    // nothing.
    struct SCase
    {
        const char* szCommand;
        QStringList astrErrors;
        const char* szPrinter;
        const char* szMaterial;
        const char* szProfile;
        double dThickness;
    };
    // Order matters, as no Reset happens between rows. Row one picks 0.07, the move to Large turns
    // that into 0.05, and choosing "fine" sets it to 0, where it stays for the remaining rows.
    const SCase aCases[] = {
        {"SetLayerThickness(0.07)", {}, "Small", "Yellow", "Default", 0.07},
        // Lower case; a family no one has: the current family. The chosen thickness moves
        // to the new material's nearest option; the profile to its default.
        {"setprinter(large, Nobody)", {}, "Large", "Clear", "Coarse", 0.05},
        {"SetPrintingProfile(fine)", {}, "Large", "Clear", "fine", 0},
        {"SetPrintingProfile(Absent)", {}, "Large", "Clear", "Coarse", 0},
        {"SetPrinter(Small, ACME RESIN)", {}, "Small", "Yellow", "Default", 0},
        {"SetMaterial(tough red)", {}, "Small", "Red", "Default", 0},
        {"SetPrinter()", {"SetPrinter: missing argument."}, "Small", "Red", "Default", 0},
        {"SetPrinter(Huge)",
         {"SetPrinter: The specified printer (Huge) was not found"},
         "Small",
         "Red",
         "Default",
         0},
        {"SetMaterial(Gold)",
         {"SetMaterial: The specified material (Gold) was not found"},
         "Small",
         "Red",
         "Default",
         0},
        {"SetMaterial()", {"SetMaterial: missing argument."}, "Small", "Red", "Default", 0},
        {"SetPrintingProfile()", {"SetPrintingProfile: missing argument."}, "Small", "Red", "Default", 0},
        {"SetLayerThickness()", {"SetLayerThickness: missing argument."}, "Small", "Red", "Default", 0},
        {"SetLayerThickness(thin)",
         {"SetLayerThickness: expected a floating point value for layer thickness."},
         "Small",
         "Red",
         "Default",
         0},
        {"LoadPrinterProfile(Printers/Nowhere.xml)",
         {"oLoadAsset: Asset Printers/Nowhere.xml not found",
          "LoadPrinterProfile: error loading printer profile Printers/Nowhere.xml"},
         "Small",
         "Red",
         "Default",
         0},
    };
    for (const SCase& c : aCases)
    {
        const TestSupport::CLogCapture oQuiet;
        EXPECT_EQ(fnExecute(c.szCommand), c.astrErrors) << c.szCommand;
        const CProject::SPrintingSetup o = oProject.oPrintingSetup();
        EXPECT_EQ(o.poPrinter->m_strModel, c.szPrinter) << c.szCommand;
        EXPECT_EQ(o.poMaterial->m_strName, c.szMaterial) << c.szCommand;
        EXPECT_EQ(o.strPrintingProfile, c.szProfile) << c.szCommand;
        EXPECT_EQ(o.dLayerThickness, c.dThickness) << c.szCommand;
    }
    // Each change is one undo step.
    oProject.Undo(1000);
    oProject.WaitUntilIdle();
    // The last command that succeeded was SetMaterial(tough red), which replaced Yellow. The
    // refused commands after it left no undo step, or a single Undo would still show Red here.
    EXPECT_EQ(oProject.oPrintingSetup().poMaterial->m_strName, "Yellow");
}
