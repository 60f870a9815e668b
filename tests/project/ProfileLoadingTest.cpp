// Printer profile files: loading with its fallbacks and messages, and the written family
// read back.

#include "Project/PrinterProfile.h"

#include "Runtime/AssetProvider.h"

#include "support/ErrorRecorder.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Kv;

namespace
{

// The macro must expand to a string literal, since it is joined to the path by literal
// concatenation.
QString strProfiles(const char* szCase)
{
    return QStringLiteral(PLEXA_TEST_DATA_DIR "/profiles/") + szCase;
}

// Loads the profiles of one fixture folder; the log lines under "XML Profiles".
std::vector<std::string> aLoad(const QString& strFolder)
{
    EXPECT_TRUE(bYSetAssetFolder(strFolder, false)) << strFolder.toStdString();
    // The capture starts after the folder is set, so it holds only what loading the profiles
    // writes.
    TestSupport::CLogCapture oLog;
    LoadPrinterProfiles();
    return oLog.aTexts("XML Profiles");
}

// Names come in list order, so comparing them also checks the order of the families.
QStringList astrFamilies()
{
    QStringList astr;
    for (const auto& po : aGetPrinterFamilies())
        astr << po->m_strFamily;
    return astr;
}

// Takes the given level only. Materials inside a group appear just when the caller passes a list
// that contains them.
QStringList astrNames(const CMaterial::TList& apx)
{
    QStringList astr;
    for (const auto& po : apx)
        astr << po->m_strName;
    return astr;
}

// Compares whole lines including the "Error: " or "Warning: " prefix, so a message with additional
// text does not match.
bool bLogged(const std::vector<std::string>& aLines, const std::string& str)
{
    return std::find(aLines.begin(), aLines.end(), str) != aLines.end();
}

} // namespace

TEST(ProfileLoading, FallbackWithoutProfileFiles)
{
    QTemporaryDir oDir;
    const std::vector<std::string> aLog = aLoad(oDir.path());
    // Comparing the complete vector fixes the order too: the printer is created first, and only
    // then is its missing material noticed. It also rules out further messages.
    EXPECT_EQ(aLog, (std::vector<std::string>{"Error: No printers loaded, creating fallback generic printer",
                                              "Warning: Printer Generic FDM Printer has no default material, "
                                              "creating fallback empty material"}));
    const TPrinterFamilyList apx = aGetPrinterFamilies();
    ASSERT_EQ(apx.size(), 1u);
    EXPECT_EQ(apx[0]->m_strFamily, "Generic FDM Printers");
    EXPECT_EQ(apx[0]->m_strManufacturer, "Plexa");
    ASSERT_EQ(apx[0]->m_apxPrinters.size(), 1u);
    const CPrinter& oPrinter = *apx[0]->m_apxPrinters[0];
    EXPECT_EQ(oPrinter.m_strModel, "Generic FDM Printer");
    EXPECT_EQ(oPrinter.m_vecPrintVolume, TY3Vector<float>(200, 200, 200));
    EXPECT_EQ(oPrinter.m_oVoxelSize.m_fVoxelsPerUnit, 10.0f);
    ASSERT_TRUE(oPrinter.m_pxDefaultMaterial);
    EXPECT_TRUE(oPrinter.m_pxDefaultMaterial->m_oProperties.empty());
    EXPECT_EQ(oPrinter.m_pxDefaultMaterial->m_strDefaultProfile, "Default");
    EXPECT_EQ(oPrinter.m_strDefaultProfile, "Default");
    EXPECT_EQ(oPrinter.m_apxLeafMaterials.size(), 1u);
    EXPECT_EQ(poFindPrinterFamily("generic fdm printers"), apx[0]);
    EXPECT_EQ(poFindPrinterFamily("none"), nullptr);
}

TEST(ProfileLoading, WhichFilesAreLoaded)
{
    struct SCase
    {
        const char* szFolder;
        QStringList astrFamilies;
    };
    const SCase aCases[] = {
        // The default profile only stands in when it is alone.
        {"defaultbeside", {"Other Family"}},
        {"defaultalone", {"Default Family"}},
        // A family declared again (other letter case) is replaced in place.
        {"twice", {"ALPHA", "Beta"}},
        // Malformed, cut short, without PrinterFamily root or without printers: ignored.
        {"broken", {"Good"}},
    };
    for (const SCase& o : aCases)
    {
        const std::vector<std::string> aLog = aLoad(strProfiles(o.szFolder));
        EXPECT_EQ(astrFamilies(), o.astrFamilies) << o.szFolder;
        if (QLatin1String(o.szFolder) == QLatin1String("broken"))
        {
            // Three files end in this same message, while a wrong root element has a message of
            // its own.
            EXPECT_EQ(std::count(aLog.begin(), aLog.end(),
                                 "Error: Printer profile is empty, or has XML formatting errors"),
                      3);
            EXPECT_TRUE(bLogged(
                aLog,
                "Error: Printer profile doesn't contain a correctly formatted <PrinterFamily> root element"));
        }
    }
    // One more file joins the list; a file that yields nothing does not.
    aLoad(strProfiles("twice"));
    // This loads by path from outside the current asset folder and appends to the list that
    // "twice" has just filled. The failing call after it must leave that list alone.
    EXPECT_TRUE(bLoadPrinterProfile(strProfiles("defaultbeside") + "/Printers/Other.xml"));
    EXPECT_FALSE(bLoadPrinterProfile(strProfiles("broken") + "/Printers/Truncated.xml"));
    EXPECT_EQ(astrFamilies(), (QStringList{"ALPHA", "Beta", "Other Family"}));
}

TEST(ProfileLoading, FamilyPrintersAndMaterialTrees)
{
    // Set up before loading, so that it sees the errors reported during the load.
    TestSupport::CErrorRecorder oErrors;
    const std::vector<std::string> aLog = aLoad(strProfiles("main"));
    ASSERT_EQ(astrFamilies(), QStringList{"Acme Resin"});
    const std::shared_ptr<CPrinterFamily> poFamily = aGetPrinterFamilies()[0];
    EXPECT_EQ(poFamily->m_strManufacturer, "Acme");
    EXPECT_FALSE(poFamily->m_bShellAndInfill);
    EXPECT_EQ(poFamily->m_strPrinterList, "Small,Large");
    EXPECT_EQ(poFamily->m_strFolder, "Printers/");
    EXPECT_EQ(poFamily->strGetProperty("VENDORCODE", ""), "AR-1");

    // Messages: unknown elements, a missing include, and the includes that would recurse.
    const QString strMaterials = "Printers/Materials/";
    // The first element is spelled as std::string because the braced list needs one common type.
    // The others already are strings through operator+.
    for (const std::string& str :
         {std::string("Warning: Unknown/unsupported <Gantry> element in printer profile"),
          "Error: Material profile " + (strMaterials + "Missing.xml").toStdString() + " not found",
          "Error: Material profile " + (strMaterials + "Self.xml").toStdString() + " includes itself",
          "Error: Material profile " + (strMaterials + "PingA.xml").toStdString() + " includes itself"})
        EXPECT_TRUE(bLogged(aLog, str)) << str;
    // At least three lines above are logged as errors, yet only one error is to reach the
    // recorder.
    EXPECT_EQ(oErrors.astrErrors.size(), 1) << oErrors.astrErrors.join('\n').toStdString();

    const std::shared_ptr<CPrinter> poSmall = poFamily->poFindPrinter("SMALL");
    ASSERT_TRUE(poSmall);
    // Family-level values serve every printer that has none of its own.
    EXPECT_EQ(poSmall->m_vecPrintVolume, TY3Vector<float>(100, 100, 50));
    EXPECT_EQ(poSmall->m_oVoxelSize.m_fVoxelsPerUnit, 10.0f); // 0 is refused
    EXPECT_EQ(poSmall->m_anOpticalResolution[0], 0);          // one part only
    EXPECT_EQ(poSmall->m_anOpticalResolution[1], 0);
    EXPECT_EQ(poSmall->m_eAlignment, 2);
    // The value has passed through a float, and 0.1f widened to double is not equal to 0.1, so the
    // expected value is widened the same way.
    EXPECT_EQ(poSmall->m_adLayerThickness[1], double(0.1f));
    // The look-up reaches the family without copying the value into the printer, as the next line
    // confirms. The map is asked with the lower-case key under which properties are stored.
    EXPECT_EQ(poSmall->strGetProperty("openMeshPolicy", ""), "Fuzzy"); // from the family
    EXPECT_EQ(poSmall->m_oProperties.count("openmeshpolicy"), 0u);     // not its own
    ASSERT_EQ(poFamily->m_astrIncludedPaths.size(), 3);                // Shared, Self, PingA
    EXPECT_TRUE(poFamily->m_astrIncludedTexts[0].contains("<Material name=\"Shared\">"));

    // The first list has the top level only, the second the ends of all branches in order. Tough
    // gives way to Red and Yellow, Shared to Sub, and PingA's branch ends in Pong. Grey and Self
    // have no members and so are leaves themselves.
    EXPECT_EQ(astrNames(poSmall->m_apxMaterials), (QStringList{"Grey", "Tough", "Shared", "Self", "PingA"}));
    EXPECT_EQ(astrNames(poSmall->m_apxLeafMaterials),
              (QStringList{"Grey", "Red", "Yellow", "Sub", "Self", "Pong"}));
    // The third leaf says default="TRUE".
    EXPECT_EQ(poSmall->m_pxDefaultMaterial->m_strName, "Yellow");
    EXPECT_EQ(poSmall->m_strDefaultProfile, "Default");
    // The text found here is not the leaf's m_strName, which is "Red", and its letter case does
    // not matter.
    EXPECT_EQ(poSmall->poFindMaterial(QString("tough red"))->m_strName, "Red");
    EXPECT_EQ(poSmall->poFindMaterial(QUuid("{6f1c2b0e-4c1d-4a57-9a31-0c1f2e3d4b5a}"))->m_strName, "Grey");
    EXPECT_EQ(poSmall->poFindMaterial(QString("Tough")), nullptr); // groups are no leaves

    // An include followed by profiles: both belong to the including material, sorted.
    const std::shared_ptr<CMaterial> poShared = poSmall->m_apxMaterials[2];
    EXPECT_EQ(astrNames(poShared->m_apxSubMaterials), QStringList{"Sub"});
    // The link up must lead to the material that holds the include, since settings are inherited
    // along it.
    EXPECT_EQ(poShared->m_apxSubMaterials[0]->m_poParent, poShared.get());
    EXPECT_EQ(poShared->strPrintingProfiles(), "Best,Draft");
    // Without a choice of its own a material takes the first profile in sorted order, here Best
    // before Draft.
    EXPECT_EQ(poShared->m_strDefaultProfile, "Best");
    // The self-including file loads without its include, its profile after it kept.
    EXPECT_EQ(poSmall->m_apxMaterials[3]->strPrintingProfiles(), "After");
    EXPECT_EQ(astrNames(poSmall->m_apxMaterials[4]->m_apxSubMaterials), QStringList{"PingB"});
    // A material without profiles gets "Default".
    EXPECT_EQ(poSmall->m_apxMaterials[0]->strPrintingProfiles(), "Default");

    // Other-case element and attribute names; sorted profiles and thickness options.
    const std::shared_ptr<CPrinter> poLarge = poFamily->poFindPrinter("large");
    ASSERT_TRUE(poLarge);
    EXPECT_EQ(poLarge->m_vecPrintVolume, TY3Vector<float>(300, 200, 100));
    // Loading sets the default volume together with the current one, so a later reset returns to
    // the value from the file.
    EXPECT_EQ(poLarge->m_vecDefaultPrintVolume, TY3Vector<float>(300, 200, 100));
    EXPECT_EQ(poLarge->m_oVoxelSize.m_fVoxelsPerUnit, 10.0f); // no number
    EXPECT_EQ(poLarge->m_anOpticalResolution[0], 2560);
    EXPECT_EQ(poLarge->m_anImagePadding[1], 6);
    // The default material's own default is Coarse, as checked below, so "fine" cannot have come
    // from there.
    EXPECT_EQ(poLarge->m_strDefaultProfile, "fine"); // its own attribute wins
    const std::shared_ptr<CMaterial> poClear = poLarge->m_pxDefaultMaterial;
    EXPECT_EQ(poClear->m_strName, "Clear");
    EXPECT_EQ(poClear->m_strFullName, "Clear");
    EXPECT_EQ(poClear->strPrintingProfiles(), "Coarse,fine");
    EXPECT_EQ(poClear->strLayerThicknesses(), "0.05,0.1,0.2");
    EXPECT_EQ(poClear->m_strDefaultProfile, "Coarse");
}

TEST(ProfileLoading, DeeplyNestedMaterialGroupsAreCutAtTheDepthLimit)
{
    // A printer whose material tree is n groups deep, a material at the bottom; 50 and the
    // limit load whole, 100,000 loads down to the limit with one line about the rest.
    QTemporaryDir oDir;
    struct SCase
    {
        int nGroups;
        bool bWhole;
    };
    // The material at the bottom counts as a level too, so nMaxDepth - 1 groups are the most that
    // still load whole.
    for (const SCase& c : {SCase{50, true}, SCase{CMaterial::nMaxDepth - 1, true}, SCase{100000, false}})
    {
        SCOPED_TRACE(c.nGroups);
        // Each group starts on a line of its own. Group i is on line i + 2, after the line with
        // the family and printer, which makes the line number in the message predictable.
        QByteArray ab = "<PrinterFamily family=\"Deep\"><Printer model=\"P\">\n";
        for (int i = 0; i < c.nGroups; ++i)
            ab += "<MaterialGroup name=\"G" + QByteArray::number(i) + "\">\n";
        ab += "<Material name=\"Bottom\"/>\n";
        for (int i = 0; i < c.nGroups; ++i)
            ab += "</MaterialGroup>\n";
        ab += "</Printer></PrinterFamily>\n";
        const QString strPath = oDir.filePath(QStringLiteral("deep%1.xml").arg(c.nGroups));
        QFile oFile(strPath);
        // Comparing the written size catches a short write, which would otherwise look like a
        // malformed profile.
        ASSERT_TRUE(oFile.open(QIODevice::WriteOnly) && oFile.write(ab) == ab.size());
        oFile.close();
        TestSupport::CLogCapture oLog;
        const std::shared_ptr<CPrinterFamily> poFamily = CPrinterFamily::poLoadFile(strPath);
        ASSERT_TRUE(poFamily);
        const std::shared_ptr<CPrinter> poPrinter = poFamily->poFindPrinter("P");
        ASSERT_TRUE(poPrinter);
        // Down the one branch to its end.
        int nDepth = 0;
        // The walk starts at the outermost group with depth 0, so reaching the material below n
        // groups takes n steps. It is a loop and not a recursion, so the depth costs no stack.
        std::shared_ptr<CMaterial> po = poPrinter->m_apxMaterials.at(0);
        while (!po->m_apxSubMaterials.empty())
        {
            po = po->m_apxSubMaterials.front();
            ++nDepth;
        }
        const std::vector<std::string> aLines = oLog.aTexts("XML Profiles");
        if (c.bWhole)
        {
            EXPECT_EQ(nDepth, c.nGroups);
            EXPECT_EQ(po->m_strName, "Bottom");
            EXPECT_TRUE(aLines.empty()) << aLines.front();
        }
        else
        {
            // 255 steps from the first node reach the 256th level, the last one kept.
            EXPECT_EQ(nDepth, CMaterial::nMaxDepth - 1);
            EXPECT_EQ(aLines, std::vector<std::string>{
                                  "Error: Material profile elements nested deeper than 256 levels at line " +
                                  std::to_string(CMaterial::nMaxDepth + 2) + " are skipped"});
        }
        // The tree writes out whole, as a project file carries it.
        QByteArray abWritten;
        QXmlStreamWriter oWriter(&abWritten);
        poFamily->WriteToXml(oWriter);
        // Closing tags begin with "</" and are not counted. In the cut tree 256 nodes remain, but
        // the deepest has lost its members and is not written as a group, which leaves 255.
        EXPECT_EQ(abWritten.count("<MaterialGroup"), std::min(c.nGroups, CMaterial::nMaxDepth - 1));
    }
}

TEST(ProfileLoading, WrittenFamilyReadsBackTheSame)
{
    aLoad(strProfiles("main"));
    const std::shared_ptr<CPrinterFamily> poFamily = aGetPrinterFamilies().at(0);
    QByteArray abXml;
    {
        QXmlStreamWriter oWriter(&abXml);
        oWriter.writeStartDocument();
        poFamily->WriteToXml(oWriter);
        oWriter.writeEndDocument();
    }
    QXmlStreamReader oReader(abXml);
    // Moves the reader onto the root element, which is where poFromXml starts reading.
    ASSERT_TRUE(oReader.readNextStartElement());
    const std::shared_ptr<CPrinterFamily> poRead = CPrinterFamily::poFromXml(oReader, QString());
    ASSERT_TRUE(poRead);
    EXPECT_EQ(poRead->m_oProperties, poFamily->m_oProperties);
    EXPECT_EQ(poRead->m_strPrinterList, poFamily->m_strPrinterList);

    // Every node alike: kind, names, properties, children, defaults.
    const std::function<void(const CMaterial&, const CMaterial&, const QString&)> fnSame =
        [&](const CMaterial& a, const CMaterial& b, const QString& strWhere)
    {
        // The traces nest with the recursion, so a failure shows the path of the node that
        // differs.
        SCOPED_TRACE(strWhere.toStdString());
        EXPECT_EQ(a.m_strName, b.m_strName);
        EXPECT_EQ(a.m_strFullName, b.m_strFullName);
        EXPECT_EQ(a.m_oGuid, b.m_oGuid);
        EXPECT_EQ(a.m_oProperties, b.m_oProperties);
        EXPECT_EQ(a.m_strDefaultProfile, b.m_strDefaultProfile);
        // The sizes are asserted because the loops below index both sides. A failed ASSERT leaves
        // only this call of the lambda, and the comparison goes on with the next sibling.
        ASSERT_EQ(a.m_apxSubMaterials.size(), b.m_apxSubMaterials.size());
        ASSERT_EQ(a.m_apxProfiles.size(), b.m_apxProfiles.size());
        ASSERT_EQ(a.m_apxThicknessOptions.size(), b.m_apxThicknessOptions.size());
        for (std::size_t i = 0; i < a.m_apxSubMaterials.size(); ++i)
            fnSame(*a.m_apxSubMaterials[i], *b.m_apxSubMaterials[i],
                   strWhere + "/" + a.m_apxSubMaterials[i]->m_strName);
        for (std::size_t i = 0; i < a.m_apxProfiles.size(); ++i)
            fnSame(*a.m_apxProfiles[i], *b.m_apxProfiles[i],
                   strWhere + "/profile " + a.m_apxProfiles[i]->m_strName);
        for (std::size_t i = 0; i < a.m_apxThicknessOptions.size(); ++i)
            fnSame(*a.m_apxThicknessOptions[i], *b.m_apxThicknessOptions[i],
                   strWhere + "/option " + a.m_apxThicknessOptions[i]->m_strName);
    };
    ASSERT_EQ(poRead->m_apxPrinters.size(), poFamily->m_apxPrinters.size());
    for (std::size_t i = 0; i < poFamily->m_apxPrinters.size(); ++i)
    {
        const CPrinter& a = *poFamily->m_apxPrinters[i];
        const CPrinter& b = *poRead->m_apxPrinters[i];
        EXPECT_EQ(a.m_strModel, b.m_strModel);
        EXPECT_EQ(a.m_oProperties, b.m_oProperties);
        EXPECT_EQ(a.m_vecPrintVolume, b.m_vecPrintVolume);
        EXPECT_EQ(a.m_anOpticalResolution[0], b.m_anOpticalResolution[0]);
        EXPECT_EQ(a.m_strDefaultProfile, b.m_strDefaultProfile);
        // Leaves and the default material are derived from the tree, so they are compared
        // separately from the nodes.
        EXPECT_EQ(astrNames(a.m_apxLeafMaterials), astrNames(b.m_apxLeafMaterials));
        EXPECT_EQ(a.m_pxDefaultMaterial->m_strName, b.m_pxDefaultMaterial->m_strName);
        ASSERT_EQ(a.m_apxMaterials.size(), b.m_apxMaterials.size());
        for (std::size_t j = 0; j < a.m_apxMaterials.size(); ++j)
            fnSame(*a.m_apxMaterials[j], *b.m_apxMaterials[j],
                   a.m_strModel + "/" + a.m_apxMaterials[j]->m_strName);
    }

    // An independent reader finds the element tree.
    QTemporaryDir oDir;
    const QString strFile = oDir.filePath("family.xml");
    QFile oFile(strFile);
    ASSERT_TRUE(oFile.open(QIODevice::WriteOnly));
    oFile.write(abXml);
    // Closing flushes the buffered data before the other process opens the file.
    oFile.close();
    QProcess oPython;
    oPython.start("python3", {"-c",
                              "import sys, xml.etree.ElementTree as E\n"
                              "r = E.parse(sys.argv[1]).getroot()\n"
                              "print(r.tag, r.get('family'), len(r.findall('Printer')),"
                              " len(r.findall('.//Profile')), r.find('Printer').get('model'))",
                              strFile});
    ASSERT_TRUE(oPython.waitForFinished(60000));
    EXPECT_EQ(oPython.exitCode(), 0) << oPython.readAllStandardError().toStdString();
    // The numbers are two printers directly below the root and six profiles at any depth. "Small"
    // is the model of the first printer, so the order of the printers is kept as well.
    EXPECT_EQ(oPython.readAllStandardOutput().trimmed(), "PrinterFamily Acme Resin 2 6 Small");
}

TEST(ProfileLoading, HeldPrinterAndMaterialKeepTheirFamilyUntilReleased)
{
    aLoad(strProfiles("main"));
    // A weak pointer observes the family without keeping it alive, so expired() tells when the
    // last holder has let go.
    std::weak_ptr<CPrinterFamily> poWeakFamily = aGetPrinterFamilies()[0];
    std::shared_ptr<CPrinter> poSmall = aGetPrinterFamilies()[0]->poFindPrinter("Small");
    std::shared_ptr<CMaterial> poRed = poSmall->poFindMaterial(QString("Tough Red"));
    ASSERT_TRUE(poRed);
    EXPECT_EQ(poSmall->poFamily(), poWeakFamily.lock());

    // A reload replaces the family in the list; the held printer and material still read
    // through the old family and material tree.
    aLoad(strProfiles("main"));
    // The old family is still alive here, so this compares two existing objects and not one with
    // null.
    EXPECT_NE(aGetPrinterFamilies()[0], poWeakFamily.lock());
    // From here on the material alone keeps the family, together with the group from which it
    // takes its settings.
    poSmall.reset();
    ASSERT_FALSE(poWeakFamily.expired());
    EXPECT_EQ(poRed->vecThickening(QString(), 0), TY3Vector<float>(1, 2, 3)); // from its group
    // The temporary lock ends with this statement, after which poPrinter holds the family in its
    // own right.
    std::shared_ptr<CPrinter> poPrinter = poWeakFamily.lock()->poPrinter(0);
    EXPECT_EQ(poPrinter->strGetProperty("openMeshPolicy", ""), "Fuzzy");
    EXPECT_EQ(poPrinter->poDefaultMaterial()->m_strName, "Yellow");

    // Once nothing holds them the old family, its printers and materials are freed: the links
    // back up do not keep them.
    poRed.reset();
    poPrinter.reset();
    EXPECT_TRUE(poWeakFamily.expired());
    // The same for a family that only the list holds: no handle is kept outside, so the next load
    // frees it at once.
    std::weak_ptr<CPrinterFamily> poWeakCurrent = aGetPrinterFamilies()[0];
    aLoad(strProfiles("twice"));
    EXPECT_TRUE(poWeakCurrent.expired());
}
