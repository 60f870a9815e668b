// The project's printing setup, its derived settings, properties and modified state.

#include "Project/Project.h"

#include "Runtime/AssetProvider.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include "support/ErrorRecorder.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Kv;

namespace
{

// No profile files (only the fallback printer) and no layer thickness chosen by the user,
// whatever the cases run before left in the process's one project (Reset keeps that choice).
void UseNoProfiles(const QTemporaryDir& oEmpty)
{
    ASSERT_TRUE(bYSetAssetFolder(oEmpty.path(), false));
    {
        const TestSupport::CLogCapture oQuiet;
        LoadPrinterProfiles();
    }
    CProject::SPrintingSetup o = CProject::oGlobal().oPrintingSetup();
    o.dLayerThickness = 0;
    CProject::oGlobal().SetPrintingSetup(o);
}

void UseProfiles(const char* szCase)
{
    ASSERT_TRUE(bYSetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR "/profiles/") + szCase, false));
    const TestSupport::CLogCapture oQuiet;
    CProject::oGlobal().ProfilesChanged();
}

class CChangeCounter : public IYReceiver
{
public:
    CChangeCounter() { CProject::oGlobal().AddReceiver(this); }
    ~CChangeCounter() override { DisconnectAll(); }
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster*) override
    {
        if (eMessage == CProject::eProjectChanged)
            ++nChanges;
    }
    std::atomic<int> nChanges{0};
};

} // namespace

TEST(ProjectSetup, ResetOnTheFallbackPrinter)
{
    const QTemporaryDir oDir;
    UseNoProfiles(oDir);
    CProject& oProject = CProject::oGlobal();
    oProject.SetProperty("Kept", "1");
    oProject.Reset();
    const CProject::SPrintingSetup o = oProject.oPrintingSetup();
    EXPECT_EQ(o.poPrinter->m_strModel, "Generic FDM Printer");
    EXPECT_EQ(o.poMaterial, o.poPrinter->m_pxDefaultMaterial);
    EXPECT_EQ(o.strPrintingProfile, "Default");
    EXPECT_EQ(oProject.strGetProperty("voxelsPerUnit", ""), "10");
    EXPECT_EQ(oProject.strGetProperty("kept", ""), "1");
    EXPECT_EQ(oProject.oVoxelSize().m_fVoxelsPerUnit, 10.0f);
    const CCamera oCamera = oProject.oCamera();
    EXPECT_EQ(oCamera.m_oGoal.target, TY3Vector<float>(0, 0, 100));
    EXPECT_FLOAT_EQ(oCamera.m_oGoal.distance, std::sqrt(2.0f * 3 * 200 * 200));
    EXPECT_EQ(oCamera.vecSavedDefaultTarget(), TY3Vector<float>(0, 0, 100));
    EXPECT_FLOAT_EQ(oCamera.fSavedDefaultDistance(), oCamera.m_oGoal.distance);
    // A new project without steps is unmodified.
    EXPECT_FALSE(oProject.bWasModified());
    EXPECT_EQ(oProject.dLayerThickness(), 0.1);
    EXPECT_EQ(oProject.eAlignmentHeuristic(), eAlignNone);
}

TEST(ProjectSetup, ProfilesChangedKeepsWhatItCan)
{
    CProject& oProject = CProject::oGlobal();
    {
        const QTemporaryDir oEmpty;
        UseNoProfiles(oEmpty);
        oProject.Reset();
    }
    UseProfiles("main");
    // The fallback printer's model is not among them: the first printer, its default.
    CProject::SPrintingSetup o = oProject.oPrintingSetup();
    EXPECT_EQ(o.poPrinter->m_strModel, "Small");
    EXPECT_EQ(o.poMaterial->m_strName, "Yellow");

    struct SCase
    {
        const char* szPrinter;
        std::function<std::shared_ptr<CMaterial>(const CPrinter&)> fnMaterial;
        const char* szPrinterAfter;
        const char* szMaterialAfter;
    };
    const SCase aCases[] = {
        // By id, although the name changed since.
        {"Small",
         [](const CPrinter& p)
         {
             auto po = std::make_shared<CMaterial>(*p.poFindMaterial(QString("Grey")));
             po->m_strFullName = "Renamed";
             return po;
         },
         "Small", "Grey"},
        // By full name (any case) when no id matches.
        {"Small",
         [](const CPrinter&)
         {
             auto po = std::make_shared<CMaterial>();
             po->m_strFullName = "TOUGH RED";
             return po;
         },
         "Small", "Red"},
        // Else the printer's default.
        {"Small",
         [](const CPrinter&)
         {
             auto po = std::make_shared<CMaterial>();
             po->m_strFullName = "Gone";
             return po;
         },
         "Small", "Yellow"},
        {"Large", [](const CPrinter& p) { return p.poDefaultMaterial(); }, "Large", "Clear"},
    };
    for (const SCase& c : aCases)
    {
        const std::shared_ptr<CPrinter> poPrinter = aGetPrinterFamilies()[0]->poFindPrinter(c.szPrinter);
        oProject.SetPrintingSetup({poPrinter, c.fnMaterial(*poPrinter), "Draft", 0.2});
        CChangeCounter oChanges;
        UseProfiles("main");
        o = oProject.oPrintingSetup();
        EXPECT_NE(o.poPrinter, poPrinter); // the reloaded objects
        EXPECT_EQ(o.poPrinter->m_strModel, c.szPrinterAfter);
        EXPECT_EQ(o.poMaterial->m_strName, c.szMaterialAfter);
        EXPECT_EQ(o.strPrintingProfile, "Draft");
        EXPECT_EQ(o.dLayerThickness, 0.2);
        EXPECT_EQ(oChanges.nChanges, 1);
    }
}

TEST(ProjectSetup, DerivedSettings)
{
    CProject& oProject = CProject::oGlobal();
    UseProfiles("main");
    oProject.Reset();
    CProject::SPrintingSetup o = oProject.oPrintingSetup();
    ASSERT_EQ(o.poPrinter->m_strModel, "Small");
    // Reset keeps a chosen thickness an earlier case may have left.
    o.dLayerThickness = 0;
    oProject.SetPrintingSetup(o);

    // Layer thickness: chosen, else the material's (single precision), else the printer's.
    EXPECT_EQ(oProject.dLayerThickness(), double(0.1f));
    o.poMaterial->SetProperty("layerThickness", "0.3", "", 0);
    EXPECT_EQ(oProject.dLayerThickness(), double(0.3f));
    oProject.SetPrintingSetup({o.poPrinter, o.poMaterial, o.strPrintingProfile, 0.05});
    EXPECT_EQ(oProject.dLayerThickness(), 0.05);

    // Alignment: the material's, else the printer's (Stability).
    EXPECT_EQ(oProject.eAlignmentHeuristic(), eAlignStability);
    o.poMaterial->SetProperty("alignment", "MAXZ", "", 0);
    EXPECT_EQ(oProject.eAlignmentHeuristic(), eAlignMaxZ);

    // Print volume 100 x 100 x 50 less the material's margins.
    EXPECT_EQ(oProject.oAdjustedPrintVolume(), TYAxisAlignedBox<float>({0, 0, 0}, {100, 100, 50}));
    o.poMaterial->SetProperty("minimalDistanceToWall", "5", "", 0);
    EXPECT_EQ(oProject.oAdjustedPrintVolume(), TYAxisAlignedBox<float>({5, 5, 0}, {95, 95, 50}));
    o.poMaterial->SetProperty("minimalElevation", "2.5", "", 0);
    EXPECT_EQ(oProject.oAdjustedPrintVolume(), TYAxisAlignedBox<float>({5, 5, 2.5f}, {95, 95, 50}));

    // Mesh policies from the printer (the family says "Fuzzy").
    struct SPolicy
    {
        const char* szOpen;
        CAssembly::EOpenMeshPolicy eOpen;
        const char* szNonManifold;
        CAssembly::ENonManifoldMeshPolicy eNonManifold;
        QStringList astrErrors;
    };
    const SPolicy aCases[] = {
        {"", CAssembly::eOpenMeshClose, "", CAssembly::eNonManifoldFuzzy, {}},
        {"Fuzzy", CAssembly::eOpenMeshFuzzy, "KEEP", CAssembly::eNonManifoldKeep, {}},
        {"closeFuzzy", CAssembly::eOpenMeshCloseFuzzy, "reject", CAssembly::eNonManifoldReject, {}},
        {"strict", CAssembly::eOpenMeshStrict, "fuzzy", CAssembly::eNonManifoldFuzzy, {}},
        {"bogus",
         CAssembly::eOpenMeshClose,
         "nope",
         CAssembly::eNonManifoldFuzzy,
         {"Unknown open mesh policy in printer profile: bogus",
          "Unknown non-manifold mesh policy in printer profile: nope"}},
    };
    for (const SPolicy& c : aCases)
    {
        o.poPrinter->SetProperty("openMeshPolicy", c.szOpen);
        o.poPrinter->SetProperty("nonManifoldMeshPolicy", c.szNonManifold);
        TestSupport::CErrorRecorder oErrors;
        EXPECT_EQ(oProject.eDefaultOpenMeshPolicy(), c.eOpen) << c.szOpen;
        EXPECT_EQ(oProject.eDefaultNonManifoldMeshPolicy(), c.eNonManifold) << c.szNonManifold;
        EXPECT_EQ(oErrors.astrErrors, c.astrErrors);
    }
}

// Runs in a process of its own (see the CMakeLists.txt): the project variables it makes stay in
// the global environment, and every later save would store them.
TEST(ProjectSetup, PropertiesAndVariables)
{
    CProject& oProject = CProject::oGlobal();
    oProject.SetProperty("Project.Colour", "red");
    oProject.UpdateVariablesFromProperties();
    EXPECT_EQ(YEnvironment::oGlobal().strGetVariable("project.colour", ""), "red");

    YEnvironment::oGlobal().poVariable("Project.Size", true)->SetValue("12");
    YEnvironment::oGlobal().poVariable("Other", true)->SetValue("x");
    oProject.UpdatePropertiesFromVariables();
    EXPECT_EQ(oProject.strGetProperty("PROJECT.SIZE", ""), "12");
    EXPECT_EQ(oProject.strGetProperty("other", "none"), "none");
    EXPECT_EQ(oProject.dGetProperty("project.size", 0), 12.0);
}

TEST(ProjectSetup, ModifiedState)
{
    CProject& oProject = CProject::oGlobal();
    oProject.Reset();
    EXPECT_FALSE(oProject.bWasModified());
    // Without a saved digest a step makes the project modified; with one, only a run with
    // another result does.
    const bool bNoRunYet = oProject.poAccessMainResult()->strResultHash().isEmpty();
    oProject.SetRecipe("ProjectTestFilter(1);", QByteArray(), false);
    oProject.WaitUntilIdle();
    EXPECT_EQ(oProject.bWasModified(), bNoRunYet);
    oProject.Reset();
    EXPECT_FALSE(oProject.bWasModified());
}

// Readers of the printing setup, properties and families on several threads while the setup,
// properties and profiles change: each read sees whole values (run under the thread
// sanitizer).
TEST(ProjectSetup, ConcurrentReadersSeeWholeValues)
{
    CProject& oProject = CProject::oGlobal();
    UseProfiles("main");
    std::atomic<bool> bStop{false};
    std::vector<std::thread> aReaders;
    for (int i = 0; i < 3; ++i)
        aReaders.emplace_back(
            [&]
            {
                while (!bStop)
                {
                    const CProject::SPrintingSetup o = oProject.oPrintingSetup();
                    EXPECT_TRUE(o.poPrinter);
                    EXPECT_FALSE(o.poPrinter->m_strModel.isEmpty());
                    (void)oProject.strGetProperty("speed", "");
                    (void)oProject.dLayerThickness();
                    (void)oProject.mapProperties();
                    for (const auto& poFamily : aGetPrinterFamilies())
                        EXPECT_FALSE(poFamily->m_apxPrinters.empty());
                    (void)poFindPrinterFamily("Acme Resin");
                }
            });
    for (int i = 0; i < 20; ++i)
    {
        oProject.SetProperty("speed", QString::number(i));
        const TestSupport::CLogCapture oQuiet;
        oProject.ProfilesChanged();
        const auto apx = aGetPrinterFamilies();
        const auto poPrinter = apx[0]->poPrinter(i % 2);
        oProject.SetPrintingSetup({poPrinter, poPrinter->poDefaultMaterial(), "Default", 0});
    }
    bStop = true;
    for (std::thread& o : aReaders)
        o.join();
}
