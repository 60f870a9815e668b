// Project files: what a save writes (read by unzip, Python's zipfile and xml.etree), what an
// open reads back, how hostile files are refused, and that a failed save keeps the user's
// file.

#include "Project/Project.h"

#include "Archive/ZipWriter.h"
#include "Framework/RecipeStep.h"
#include "Runtime/AssetProvider.h"
#include "Runtime/BuildNumber.h"
#include "Runtime/Command.h"

#include "support/ErrorRecorder.h"
#include "support/FileBytes.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ShaperFactory.h"
#include "support/ZipCheck.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Kv;

namespace
{

class CProjectFileTestFilter : public IFilter
{
public:
    QString strSignature() override { return QStringLiteral("float fValue = 1, string strName = a"); }
    QString strReturnTypes() override { return QStringLiteral("operand"); }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};
const TestSupport::CShaperFactory<CProjectFileTestFilter> s_oProjectFileTestFilter(SHAPER_TYPE_FILTER,
                                                                                    "ProjectFileTestFilter");

// A step whose element cannot be written, as a failing recipe writer.
class CProjectFileUnwritableStep : public CRecipeStep
{
public:
    CProjectFileUnwritableStep() : CRecipeStep(YCommand("Project", "ProjectFileTestFilter")) {}
    bool bWriteXml(CProjectFileWriter&) const override { return false; }
};

// Answers fixed names with fixed bytes, as an open project file would.
class CProjectFileTestProvider : public IYAssetProvider
{
public:
    explicit CProjectFileTestProvider(std::map<QString, QByteArray> map) : m_map(std::move(map)) {}
    QByteArray oLoad(const QString& strName) override
    {
        const auto it = m_map.find(strName);
        return it == m_map.end() ? QByteArray() : it->second;
    }

private:
    std::map<QString, QByteArray> m_map;
};

// A zip archive with one "manifest.xml" entry of the text.
void WriteManifestArchive(const QString& strPath, const QByteArray& abManifest)
{
    YZipWriter oZip;
    ASSERT_TRUE(oZip.bOpen(strPath));
    ASSERT_TRUE(oZip.bAddFile("manifest.xml", abManifest.constData(), abManifest.size()));
    ASSERT_TRUE(oZip.bClose());
}

// A new project on the "main" fixture profiles: small printer, no properties but its voxels
// per unit, no counted assets, no providers, an empty recipe.
class ProjectFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bYSetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR "/profiles/main"), false));
        {
            const TestSupport::CLogCapture oQuiet;
            LoadPrinterProfiles();
        }
        ClearCounts();
        YRemoveAssetProviders();
        CProject& oProject = CProject::oGlobal();
        oProject.WaitUntilIdle();
        oProject.SetProperties({});
        oProject.SetProjectFile(QString());
        oProject.Reset();
        CProject::SPrintingSetup o = oProject.oPrintingSetup();
        o.dLayerThickness = 0;
        oProject.SetPrintingSetup(o);
        {
            YReadWriteMutex::CWriteLock oWrite(oProject.oRecipe().m_oRecipeMutex, __FILE__, __LINE__);
            std::lock_guard oGuard(oWrite);
            oProject.oRecipe().m_strName.clear();
            oProject.oRecipe().m_oCustomData.clear();
            const std::map<QString, QString> mapOverrides = oProject.oRecipe().oMaterialOverrides();
            for (const auto& [strKey, strValue] : mapOverrides)
                oProject.oRecipe().ClearOverriddenProperty(strKey);
        }
    }
    void TearDown() override
    {
        ClearCounts();
        YRemoveAssetProviders();
        CProject::oGlobal().SetProjectFile(QString());
    }
    static void ClearCounts()
    {
        for (const auto& [strName, nCount] : oYGetAssetRefCounts())
            YSetAssetRefCount(strName, 0);
    }
    // Runs a project command and waits for its action; the errors it reported.
    static QStringList astrRun(const QString& strStatement)
    {
        TestSupport::CErrorRecorder oErrors;
        CProject::oGlobal().ExecuteCommand(*YCommand::poParse(strStatement, "Project"), nullptr);
        CProject::oGlobal().WaitUntilIdle();
        return oErrors.astrErrors;
    }
    static QString strSave(const QString& strPath) { return "SaveProjectFile(" + strPath + ", SYNC)"; }

    QTemporaryDir m_oDir;
};

} // namespace

TEST_F(ProjectFile, NewProjectSavedAtOnce)
{
    const QString strPath = m_oDir.filePath("new.kvproject");
    EXPECT_EQ(astrRun(strSave(strPath)), QStringList());
    EXPECT_FALSE(QFile::exists(strPath + ".tmp"));
    EXPECT_EQ(CProject::oGlobal().strProjectFile(), strPath);

    const TestSupport::SRun oUnzip = TestSupport::RunProgram("unzip", {"-t", strPath});
    EXPECT_EQ(oUnzip.iExit, 0) << oUnzip.strOutput.toStdString();
    const TestSupport::SRun oZip = TestSupport::PythonZipList(strPath);
    EXPECT_EQ(oZip.iExit, 0) << oZip.strOutput.toStdString();
    EXPECT_TRUE(oZip.strOutput.startsWith("manifest.xml ")) << oZip.strOutput.toStdString();

    // The manifest's elements and attributes in their order, by an independent reader.
    const TestSupport::SRun oXml = TestSupport::RunProgram(
        "python3", {"-c",
                    "import sys, zipfile, xml.etree.ElementTree as E\n"
                    "r = E.fromstring(zipfile.ZipFile(sys.argv[1]).read('manifest.xml'))\n"
                    "print(r.tag, list(r.attrib.items()))\n"
                    "for c in r: print(c.tag, list(c.attrib.keys()))",
                    strPath});
    ASSERT_EQ(oXml.iExit, 0) << oXml.strOutput.toStdString();
    const QStringList astrLines = oXml.strOutput.trimmed().split('\n');
    ASSERT_EQ(astrLines.size(), 5) << oXml.strOutput.toStdString();
    EXPECT_EQ(astrLines[0], QString("Project [('version', '1.0'), ('creator', 'Plexa Core %1'), "
                                    "('voxelsperunit', '10')]")
                                .arg(BUILD_NUMBER));
    EXPECT_TRUE(astrLines[1].startsWith("PrinterFamily ")) << astrLines[1].toStdString();
    EXPECT_EQ(astrLines[2], "PrinterSettings ['model', 'material', 'profile', 'layerThickness']");
    EXPECT_EQ(astrLines[3], "Camera ['target', 'rotationX', 'rotationZ', 'distance']");
    EXPECT_EQ(astrLines[4], "Recipe ['name']");
    EXPECT_FALSE(CProject::oGlobal().bWasModified());
}

TEST_F(ProjectFile, EverythingWrittenReadsBack)
{
    CProject& oProject = CProject::oGlobal();
    const std::shared_ptr<CPrinter> poSmall = aGetPrinterFamilies()[0]->poFindPrinter("Small");
    const std::shared_ptr<CMaterial> poGrey = poSmall->poFindMaterial(QString("Grey"));
    ASSERT_TRUE(poGrey && !poGrey->m_oGuid.isNull());
    oProject.SetPrintingSetup({poSmall, poGrey, "Stored only", 0.05});
    oProject.SetProperty("Colour", "blue");
    oProject.SetProperty("$x", "kept as written");
    CCamera oCamera;
    oCamera.SetTarget({1.5f, -2, 3}, true);
    oCamera.SetRotation(-30, 60, true);
    oCamera.SetDistance(250, true);
    oProject.SetCamera(oCamera);
    {
        YReadWriteMutex::CWriteLock oWrite(oProject.oRecipe().m_oRecipeMutex, __FILE__, __LINE__);
        std::lock_guard oGuard(oWrite);
        oProject.oRecipe().m_strName = "Bracket";
        oProject.oRecipe().OverrideMaterialProperty("Density", "7.8");
    }
    oProject.SetRecipe("ProjectFileTestFilter(2, b); ProjectFileTestFilter(3);", QByteArray("\0\xff", 2), false);
    oProject.WaitUntilIdle();
    oProject.SetVoxelsPerUnit(20);
    const std::map<QString, QString> mapSaved = oProject.mapProperties();
    const auto poProvider = std::make_shared<CProjectFileTestProvider>(std::map<QString, QByteArray>{
        {"data/tex.png", "first"}, {"abs/tex.png", "second"}, {"tex.png", "third"}});
    ASSERT_TRUE(bYAddAssetProvider(poProvider));
    for (const char* sz : {"C:/data/tex.png", "/abs/tex.png", "tex.png"})
        YSetAssetRefCount(sz, 2);
    YSetAssetRefCount("/abs/tex.png", 7);

    const QString strPath = m_oDir.filePath("all.kvproject");
    ASSERT_EQ(astrRun(strSave(strPath)), QStringList());
    const TestSupport::SRun oZip = TestSupport::PythonZipList(strPath);
    ASSERT_EQ(oZip.iExit, 0) << oZip.strOutput.toStdString();
    QStringList astrEntries;
    for (const QString& strLine : oZip.strOutput.trimmed().split('\n'))
        astrEntries << strLine.section(' ', 0, 0);
    // In the order of the asset names.
    EXPECT_EQ(astrEntries, (QStringList{"abs/tex.png", "data/tex.png", "tex.png", "manifest.xml"}));

    // Everything changed, then the file opened.
    oProject.Reset();
    oProject.SetProperties({{"other", "1"}});
    ClearCounts();
    YRemoveAssetProviders();
    EXPECT_EQ(astrRun("OpenProjectFile(" + strPath + ")"), QStringList());

    const CProject::SPrintingSetup o = oProject.oPrintingSetup();
    EXPECT_EQ(o.poPrinter->m_strModel, "Small");
    EXPECT_EQ(o.poMaterial, poGrey);
    EXPECT_EQ(o.strPrintingProfile, "Stored only");
    EXPECT_EQ(o.dLayerThickness, 0.05);
    std::map<QString, QString> mapExpected = mapSaved;
    mapExpected["version"] = "1.0";
    mapExpected["creator"] = QString("Plexa Core ") + BUILD_NUMBER;
    EXPECT_EQ(oProject.mapProperties(), mapExpected);
    EXPECT_EQ(oProject.oCamera().m_oGoal.target, TY3Vector<float>(1.5f, -2, 3));
    EXPECT_EQ(oProject.oCamera().m_oGoal.rotationZ, 60.0f);
    EXPECT_EQ(oProject.oCamera().m_oGoal.distance, 250.0f);
    // Names an earlier case counted down to zero stay listed with no count; they are not assets.
    TYAssetRefCounts mapCounts = oYGetAssetRefCounts();
    std::erase_if(mapCounts, [](const auto& o) { return o.second == 0; });
    EXPECT_EQ(mapCounts, (TYAssetRefCounts{{"/abs/tex.png", 7}, {"C:/data/tex.png", 2}, {"tex.png", 2}}));
    // The assets are served by the opened file.
    EXPECT_EQ(oYLoadAsset("C:/data/tex.png"), "first");
    EXPECT_EQ(oYLoadAsset("/abs/tex.png"), "second");
    EXPECT_EQ(oYLoadAsset("tex.png"), "third");
    {
        CRecipe& oRecipe = oProject.oRecipe();
        YReadWriteMutex::CReadLock oRead(oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
        std::lock_guard oGuard(oRead);
        EXPECT_EQ(oRecipe.m_strName, "Bracket");
        ASSERT_EQ(oRecipe.m_oSteps.size(), 2u);
        EXPECT_EQ(oRecipe.m_oSteps[1]->oCommand().strToString(),
                  YCommand::poParse("ProjectFileTestFilter(3)", "Project")->strToString());
        EXPECT_EQ(oRecipe.m_oCustomData, QByteArray("\0\xff", 2));
        EXPECT_EQ(oRecipe.strOverriddenProperty("density", ""), "7.8");
        EXPECT_EQ(oRecipe.m_oVoxelSize.m_fVoxelsPerUnit, 20.0f);
    }

    // Saved again without a path: to the opened file, keeping its creator text.
    oProject.SetProperty("creator", "Someone else");
    EXPECT_EQ(astrRun("SaveProjectFile()"), QStringList());
    oProject.SetProperties({});
    EXPECT_EQ(astrRun("OpenProjectFile(" + strPath + ")"), QStringList());
    EXPECT_EQ(oProject.strGetProperty("creator", ""), "Someone else");
    EXPECT_EQ(oYLoadAsset("/abs/tex.png"), "second");
}

TEST_F(ProjectFile, FallbacksAndHostileFiles)
{
    CProject& oProject = CProject::oGlobal();
    const QString strPath = m_oDir.filePath("x.kvproject");
    struct SCase
    {
        const char* szName;
        QByteArray abManifest; // empty: the file's bytes come from abFile
        QByteArray abFile;
        QStringList astrErrors; // "%1" stands for the path
        bool bOpens;
    };
    const QByteArray abGood =
        R"(<Project voxelsperunit="5"><PrinterSettings model="Large"/><Recipe name="r"><Recipe/></Recipe></Project>)";
    QByteArray abValid;
    {
        WriteManifestArchive(strPath, abGood);
        abValid = TestSupport::abReadFile(strPath);
    }
    const std::vector<SCase> aCases = {
        {"unknown model opens on the first printer without a report",
         R"(<Project><PrinterSettings MODEL="Nowhere" Material="{00000000-0000-0000-0000-000000000001}"/></Project>)",
         {}, {}, true},
        {"no voxelsperunit", R"(<project><recipe name="r"><Recipe/></recipe></project>)", {}, {}, true},
        {"camera without distance",
         R"(<Project><Camera target="1,2,3" rotationX="1" rotationZ="2"/></Project>)", {},
         {"Error reading camera data from %1"}, true},
        {"recipe without name", R"(<Project voxelsperunit="4"><Recipe><Recipe/></Recipe></Project>)", {},
         {"Error reading shaper stack from %1"}, true},
        {"counts not a number and huge",
         R"(<Project><SavedAssets><Asset originalPath="a" refCount="x"/><Asset originalPath="b" refCount="99999999999"/><Asset originalPath="c"/><Asset refCount="3"/></SavedAssets></Project>)",
         {}, {}, true},
        {"not a zip", {}, "plain text, no archive", {"Error reading %1"}, false},
        {"truncated archive", {}, abValid.left(abValid.size() / 2), {"Error reading %1"}, false},
        {"malformed XML", "<Project><PrinterSettings model=\"Large\"><Recipe", {}, {"Error reading %1"}, false},
    };
    for (const SCase& c : aCases)
    {
        SetUp();
        CCamera oCamera;
        oCamera.SetDistance(123, true);
        oProject.SetCamera(oCamera);
        oProject.SetRecipe("ProjectFileTestFilter(1)", QByteArray("keep"), false);
        oProject.WaitUntilIdle();
        oProject.SetPrintingSetup({aGetPrinterFamilies()[0]->poFindPrinter("Large"), nullptr, "p", 0});
        oProject.SetPrintingSetup({oProject.poPrinter(), oProject.poPrinter()->poDefaultMaterial(), "p", 0});
        oProject.SetProperty("former", "1");
        YSetAssetRefCount("a", 5);
        YSetAssetRefCount("b", 5);
        if (c.abManifest.isEmpty())
            ASSERT_TRUE(TestSupport::bWriteFile(strPath, c.abFile));
        else
            WriteManifestArchive(strPath, c.abManifest);

        QStringList astrExpected;
        for (const QString& str : c.astrErrors)
            astrExpected << str.arg(strPath);
        // The project's reports; the archive reader may say why before them.
        EXPECT_EQ(astrRun("OpenProjectFile(" + strPath + ")").filter(QRegularExpression("^Error ")), astrExpected)
            << c.szName;
        EXPECT_EQ(oProject.strGetProperty("former", "gone"), c.bOpens ? "gone" : "1") << c.szName;
        const bool bCounts = QByteArray(c.szName).startsWith("counts");
        EXPECT_EQ(oYGetAssetRefCounts().at("a"), bCounts ? 0 : 5) << c.szName;
        EXPECT_EQ(oYGetAssetRefCounts().at("b"), bCounts ? 0 : 5) << c.szName;
        EXPECT_EQ(oYGetAssetRefCounts().count("c"), 0u) << c.szName;
        const CProject::SPrintingSetup o = oProject.oPrintingSetup();
        CRecipe& oRecipe = oProject.oRecipe();
        YReadWriteMutex::CReadLock oRead(oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
        std::lock_guard oGuard(oRead);
        if (!c.bOpens)
        {
            EXPECT_EQ(o.poPrinter->m_strModel, "Large") << c.szName;
            EXPECT_EQ(oRecipe.m_oCustomData, "keep") << c.szName;
            EXPECT_EQ(oProject.oCamera().m_oGoal.distance, 123.0f) << c.szName;
            continue;
        }
        // Nothing of the former project stays.
        EXPECT_EQ(o.poPrinter->m_strModel, "Small") << c.szName;
        EXPECT_EQ(o.poMaterial, o.poPrinter->poDefaultMaterial()) << c.szName;
        EXPECT_TRUE(oRecipe.m_oSteps.empty()) << c.szName;
        EXPECT_TRUE(oRecipe.m_oCustomData.isEmpty()) << c.szName;
        EXPECT_EQ(oProject.oCamera().m_oGoal.distance, CCamera().m_oGoal.distance) << c.szName;
        EXPECT_EQ(oRecipe.m_oVoxelSize.m_fVoxelsPerUnit, QByteArray(c.szName) == "recipe without name" ? 4.0f : 10.0f)
            << c.szName;
    }
    EXPECT_EQ(astrRun("OpenProjectFile()"), QStringList{"OpenProjectFile: missing argument."});
}

TEST_F(ProjectFile, KeysAndValuesAFileCannotCarryAreRefusedWhereTheyAreSet)
{
    CProject& oProject = CProject::oGlobal();
    const QString strKeyRule = "\" cannot be a key: a key begins with a letter or \"_\" and holds only "
                               "letters, digits, \".\", \"-\" and "
                               "\"_\"";
    const QString astrBadKeys[] = {"my key", "",          "a\"b", "1st",     "a:b",
                                   "xmlns",  "x=\"1\" y", "a<b",  "tab\tkey"};
    for (const QString& strKey : astrBadKeys)
    {
        SCOPED_TRACE(strKey.toStdString());
        TestSupport::CErrorRecorder oErrors;
        oProject.SetProperty(strKey, "1");
        {
            YReadWriteMutex::CWriteLock oWrite(oProject.oRecipe().m_oRecipeMutex, __FILE__, __LINE__);
            std::lock_guard oGuard(oWrite);
            oProject.oRecipe().OverrideMaterialProperty(strKey, "2");
        }
        EXPECT_EQ(oErrors.astrErrors, (QStringList{"SetProperty: \"" + strKey + strKeyRule,
                                                   "OverrideMaterialProperty: \"" + strKey + strKeyRule}));
    }
    // Control characters XML cannot hold, a surrogate without its pair and the two
    // non-characters: refused, never dropped on the way.
    const std::pair<QString, const char*> aBadValues[] = {{QString::fromUtf8("x\x01y\x0Bz"), "0001"},
                                                          {QString("a") + QChar(0xD800) + "b", "D800"},
                                                          {QString(QChar(0xFFFE)), "FFFE"},
                                                          {QString(QChar(0)), "0000"}};
    for (const auto& [strValue, szCode] : aBadValues)
    {
        SCOPED_TRACE(szCode);
        TestSupport::CErrorRecorder oErrors;
        oProject.SetProperty("a", strValue);
        EXPECT_EQ(oErrors.astrErrors,
                  QStringList{QStringLiteral("SetProperty: the value of \"a\" holds the character "
                                             "U+%1, which a project file cannot store")
                                  .arg(szCode)});
    }
    EXPECT_EQ(oProject.strGetProperty("a", "unset"), "unset");

    // What a file carries is kept, character for character, through a save and an open.
    const std::pair<QString, QString> aGood[] = {{"Name", "tab\tline\nreturn\r"},
                                                 {"_under", QString::fromUtf8("emoji \xF0\x9F\x98\x80")},
                                                 {"a.b-c_d", "<&>\"'"},
                                                 {QString::fromUtf8("\xC3\x84rger"), "  two  blanks  "}};
    for (const auto& [strKey, strValue] : aGood)
        oProject.SetProperty(strKey, strValue);
    {
        YReadWriteMutex::CWriteLock oWrite(oProject.oRecipe().m_oRecipeMutex, __FILE__, __LINE__);
        std::lock_guard oGuard(oWrite);
        oProject.oRecipe().OverrideMaterialProperty("_Thick", "tab\tline\n");
    }
    const QString strPath = m_oDir.filePath("keys.kvproject");
    ASSERT_EQ(astrRun(strSave(strPath)), QStringList());
    oProject.SetProperties({});
    ASSERT_EQ(astrRun("OpenProjectFile(" + strPath + ")"), QStringList());
    for (const auto& [strKey, strValue] : aGood)
        EXPECT_EQ(oProject.strGetProperty(strKey, "unset"), strValue) << strKey.toStdString();
    CRecipe& oRecipe = oProject.oRecipe();
    YReadWriteMutex::CReadLock oRead(oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    EXPECT_EQ(oRecipe.strOverriddenProperty("_thick", ""), "tab\tline\n");
}

TEST_F(ProjectFile, SavedAssetsTheFileDoesNotHoldAreLeftOutWhenItOpens)
{
    // One asset the file holds, one it lacks and one under a name its reader refuses.
    const QString strPath = m_oDir.filePath("assets.kvproject");
    {
        const QByteArray abManifest =
            R"(<Project><SavedAssets><Asset originalPath="held.png" refCount="2"/>)"
            R"(<Asset originalPath="missing.png" refCount="1"/>)"
            R"(<Asset originalPath="../../escape.png" refCount="1"/></SavedAssets></Project>)";
        YZipWriter oZip;
        ASSERT_TRUE(oZip.bOpen(strPath));
        ASSERT_TRUE(oZip.bAddFile("manifest.xml", abManifest.constData(), abManifest.size()));
        ASSERT_TRUE(oZip.bAddFile("held.png", "held", 4));
        ASSERT_TRUE(oZip.bAddFile("missing.png.not", "x", 1));
        oZip.bAddFile("../../escape.png", "escape", 6);
        ASSERT_TRUE(oZip.bClose());
    }
    TestSupport::CLogCapture oLog;
    ASSERT_EQ(astrRun("OpenProjectFile(" + strPath + ")"), QStringList());
    EXPECT_EQ(
        oLog.aTexts("Warning"),
        (std::vector<std::string>{
            (strPath + ": the saved asset \"missing.png\" is not in the file and is left out").toStdString(),
            (strPath + ": the saved asset \"../../escape.png\" is not in the file and is left out")
                .toStdString()}));
    TYAssetRefCounts mapCounts = oYGetAssetRefCounts();
    std::erase_if(mapCounts, [](const auto& o) { return o.second == 0; });
    EXPECT_EQ(mapCounts, (TYAssetRefCounts{{"held.png", 2}}));
    // Saves go on working, with the asset the file holds.
    const QString strSaved = m_oDir.filePath("saved.kvproject");
    EXPECT_EQ(astrRun(strSave(strSaved)), QStringList());
    EXPECT_EQ(astrRun(strSave(strSaved)), QStringList());
    const TestSupport::SRun oZip = TestSupport::PythonZipList(strSaved);
    ASSERT_EQ(oZip.iExit, 0) << oZip.strOutput.toStdString();
    QStringList astrEntries;
    for (const QString& strLine : oZip.strOutput.trimmed().split('\n'))
        astrEntries << strLine.section(' ', 0, 0);
    EXPECT_EQ(astrEntries, (QStringList{"held.png", "manifest.xml"}));
}

TEST_F(ProjectFile, FailedSavesKeepTheFormerFile)
{
    CProject& oProject = CProject::oGlobal();
    const QString strPath = m_oDir.filePath("kept.kvproject");
    const QString strTemporary = strPath + ".tmp";
    ASSERT_EQ(astrRun(strSave(strPath)), QStringList());
    const QByteArray abFormer = TestSupport::abReadFile(strPath);
    ASSERT_FALSE(abFormer.isEmpty());
    oProject.SetRecipe("ProjectFileTestFilter(1)", QByteArray("changed"), false);
    oProject.WaitUntilIdle();

    // An asset that cannot be loaded.
    YSetAssetRefCount("no/such/asset.png", 1);
    QStringList astrErrors = astrRun(strSave(strPath));
    ASSERT_FALSE(astrErrors.isEmpty());
    EXPECT_EQ(astrErrors.last(), "Error writing " + strTemporary);
    EXPECT_EQ(TestSupport::abReadFile(strPath), abFormer);
    EXPECT_FALSE(QFile::exists(strTemporary));
    ClearCounts();

    // A recipe step that cannot be written.
    {
        YReadWriteMutex::CWriteLock oWrite(oProject.oRecipe().m_oRecipeMutex, __FILE__, __LINE__);
        std::lock_guard oGuard(oWrite);
        oProject.oRecipe().m_oSteps.push_back(std::make_shared<CProjectFileUnwritableStep>());
    }
    EXPECT_EQ(astrRun(strSave(strPath)), QStringList{"Error writing " + strTemporary});
    EXPECT_EQ(TestSupport::abReadFile(strPath), abFormer);
    EXPECT_FALSE(QFile::exists(strTemporary));
    {
        YReadWriteMutex::CWriteLock oWrite(oProject.oRecipe().m_oRecipeMutex, __FILE__, __LINE__);
        std::lock_guard oGuard(oWrite);
        oProject.oRecipe().m_oSteps.pop_back();
    }

    // An archive that cannot be started: its place is taken by a folder.
    ASSERT_TRUE(QDir(m_oDir.path()).mkpath(strTemporary + "/inside"));
    astrErrors = astrRun(strSave(strPath));
    ASSERT_FALSE(astrErrors.isEmpty());
    EXPECT_EQ(astrErrors.last(), "Error opening " + strTemporary) << astrErrors.join('\n').toStdString();
    EXPECT_EQ(TestSupport::abReadFile(strPath), abFormer);
    ASSERT_TRUE(QDir(strTemporary).removeRecursively());

    // A save interrupted before its rename left its file beside: the former file is whole, and
    // the next save replaces both.
    ASSERT_TRUE(TestSupport::bWriteFile(strTemporary, "half an archive"));
    EXPECT_EQ(TestSupport::abReadFile(strPath), abFormer);
    EXPECT_EQ(astrRun(strSave(strPath)), QStringList());
    EXPECT_FALSE(QFile::exists(strTemporary));
    EXPECT_NE(TestSupport::abReadFile(strPath), abFormer);
    EXPECT_EQ(TestSupport::RunProgram("unzip", {"-t", strPath}).iExit, 0);

    // Without a path and never saved.
    oProject.SetProjectFile(QString());
    EXPECT_EQ(astrRun("SaveProjectFile()"),
              QStringList{"SaveProjectFile: file name not specified, and project was not saved previously."});
}
