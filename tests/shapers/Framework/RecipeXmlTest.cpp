// The recipe element of project files, written and read back, and read as others may write
// it.

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeStep.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/ItemStorage.h"
#include "GeometryInstance/OperandCache.h"
#include "Runtime/Command.h"

#include "support/QtPrinters.h"
#include "support/ShaperFactory.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Kv;

namespace
{

// Gives the recipes a shaper that can be looked up by name. Its work is never needed: the tests
// read and write steps without running them.
class CXmlTestFilter : public IFilter
{
public:
    TShaperParameterList aGetParameters() override
    {
        return {std::make_shared<CFloatEditBoxParameter>("fValue", "Value", 0.0f, 1, "")};
    }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};
const TestSupport::CShaperFactory<CXmlTestFilter> s_oXmlFilter(SHAPER_TYPE_FILTER, "XmlRecipeTestFilter");

// Writes the recipe as the project file writer's last element.
QString strWrite(const CRecipe& oRecipe, const QString& strPath)
{
    // The Project element is opened here but never ended, and the manifest still closes it, so
    // bClose has to finish the document. The result is read back from the file, which checks what
    // was stored and not what was meant to be.
    CProjectFileWriter oWriter;
    EXPECT_TRUE(oWriter.bOpen(strPath));
    oWriter.oXml().writeStartElement("Project");
    EXPECT_TRUE(oRecipe.bWriteXml(oWriter));
    EXPECT_TRUE(oWriter.bClose());
    CProjectFileReader oReader;
    EXPECT_TRUE(oReader.bOpen(strPath));
    return QString::fromUtf8(oReader.baManifest());
}

// Reads the recipe element under the manifest's root.
std::shared_ptr<CRecipe> poRead(CProjectFileReader& oReader, float fVoxelsPerUnit = 10)
{
    // The first call enters the root element and the second its first child. poReadXml expects the
    // reader to stand on the start of the recipe element.
    EXPECT_TRUE(oReader.oXml().readNextStartElement());
    EXPECT_TRUE(oReader.oXml().readNextStartElement());
    return CRecipe::poReadXml(oReader, fVoxelsPerUnit);
}

// Steps are compared by the text of their commands, which covers result names, library, shaper,
// arguments and item list in one string.
QStringList astrSteps(const CRecipe& oRecipe)
{
    QStringList astr;
    for (const auto& poStep : oRecipe.m_oSteps)
        astr << poStep->oCommand().strToString();
    return astr;
}

} // namespace

TEST(RecipeXml, EmptyRecipeIsNameNestedRecipeAndCache)
{
    QTemporaryDir oDir;
    const QString strManifest = strWrite(CRecipe("Part", 10), oDir.filePath("a.zip"));
    // Line breaks and the indentation around them are taken out, so the check does not depend on
    // layout. endsWith leaves aside whatever comes before the root element.
    QString strCompact = strManifest;
    strCompact.remove(QRegularExpression("\\s*\\n\\s*"));
    EXPECT_TRUE(strCompact.endsWith("<Project><Recipe name=\"Part\"><Recipe/><Cache/></Recipe></Project>"))
        << strManifest.toStdString();

    CProjectFileReader oReader;
    ASSERT_TRUE(oReader.bOpen(oDir.filePath("a.zip")));
    // The recipe was written with 10 voxels per unit and is read with 2.5. The voxel size checked
    // below follows the argument, as the element does not carry it.
    const std::shared_ptr<CRecipe> po = poRead(oReader, 2.5f);
    ASSERT_TRUE(po);
    EXPECT_EQ(po->m_strName, "Part");
    EXPECT_TRUE(po->m_oSteps.empty());
    EXPECT_TRUE(po->m_oCustomData.isEmpty());
    EXPECT_EQ(po->m_oVoxelSize.m_fVoxelsPerUnit, 2.5f);
}

TEST(RecipeXml, StepsOverridesAndCustomDataRoundTrip)
{
    CRecipe oRecipe("Bracket", 10);
    // Three kinds of step: two result names without a library, a library with an item list, and a
    // shaper nobody registered with a quoted argument. The last must survive a round trip too, or
    // opening and saving a project would lose steps.
    for (const char* sz : {"a, b = XmlRecipeTestFilter(1.5)", "Project.XmlRecipeTestFilter(2)[0,3]",
                           "NoSuchShaper(x, \"y z\")"})
        oRecipe.m_oSteps.push_back(std::make_shared<CRecipeStep>(*YCommand::poParse(sz, "Project")));
    // Property names are written in lower case, and colour comes before density although it was
    // set second.
    oRecipe.OverrideMaterialProperty("Density", "7.8");
    oRecipe.OverrideMaterialProperty("colour", "red");
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once. Zero bytes, bytes that are not UTF-8 and markup characters could not stand
    // in XML as they are, hence the base64 text checked below.
    QByteArray abCustom("\0\x01\xff\xfe<&>\x80 custom", 15);
    oRecipe.m_oCustomData = abCustom;

    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("b.zip");
    const QString strManifest = strWrite(oRecipe, strPath);
    EXPECT_TRUE(strManifest.contains("<MaterialOverrides colour=\"red\" density=\"7.8\"/>"))
        << strManifest.toStdString();
    EXPECT_TRUE(
        strManifest.contains("<CustomData>" + QString::fromLatin1(abCustom.toBase64()) + "</CustomData>"));

    CProjectFileReader oReader;
    ASSERT_TRUE(oReader.bOpen(strPath));
    const std::shared_ptr<CRecipe> po = poRead(oReader);
    ASSERT_TRUE(po);
    EXPECT_EQ(astrSteps(*po), astrSteps(oRecipe));
    ASSERT_EQ(po->m_oSteps.size(), 3u);
    EXPECT_EQ(po->m_oSteps[0]->eShaperType(), SHAPER_TYPE_FILTER);
    EXPECT_EQ(po->m_oSteps[2]->eShaperType(), EShaperType(0)); // kept, unknown
    EXPECT_TRUE(po->m_oSteps[0]->strSignature().isEmpty());
    EXPECT_TRUE(po->m_oSteps[0]->bHashVoxelSize());
    EXPECT_EQ(po->m_oCustomData, abCustom);
    EXPECT_EQ(po->oMaterialOverrides(), oRecipe.oMaterialOverrides());
    // The lookup ignores letter case as well: set as "Density", written as "density", found as
    // "DENSITY".
    EXPECT_EQ(po->strOverriddenProperty("DENSITY", ""), "7.8");

    // An independent reader finds the elements.
    QFile oManifest(oDir.filePath("manifest.xml"));
    // The manifest is written out as plain XML, since the Python program below parses a file and
    // knows nothing of the project archive.
    ASSERT_TRUE(oManifest.open(QIODevice::WriteOnly));
    oManifest.write(strManifest.toUtf8());
    oManifest.close();
    QProcess oPython;
    // Prints the name, the commands joined by |, the decoded custom data in hex, and True if there
    // is a Cache element. This catches mistakes that the writer and the reader of this program
    // share and that a round trip would hide.
    oPython.start("python3",
                  {"-c",
                   "import sys, base64, xml.etree.ElementTree as E\n"
                   "r = E.parse(sys.argv[1]).getroot().find('Recipe')\n"
                   "print(r.get('name'), '|'.join(s.get('command') for s in r.find('Recipe')),"
                   " base64.b64decode(r.find('CustomData').text).hex(), r.find('Cache') is not None)",
                   oManifest.fileName()});
    // Needs python3 on the machine: if it cannot be started, or takes more than 60 seconds, the
    // test fails here rather than being passed over.
    ASSERT_TRUE(oPython.waitForFinished(60000));
    EXPECT_EQ(oPython.readAllStandardOutput().trimmed().toStdString(),
              "Bracket " + astrSteps(oRecipe).join('|').toStdString() + " " + abCustom.toHex().toStdString() +
                  " True")
        << oPython.readAllStandardError().toStdString();
}

// Quoted arguments are written as they were given and read back whole: commas, blanks,
// parentheses and escaped quotes inside them do not cut them.
TEST(RecipeXml, QuotedArgumentsReadBackWhole)
{
    // Joined by bare commas, so the parser has to find the cuts itself. The quotes and backslashes
    // belong to the arguments, and the last one is an empty quoted text, which must still count as
    // an argument.
    const QStringList astrArguments = {R"x("a, b")x", R"x("f(x, \"y\")  ")x", "vector(1, 2,3)", R"x("")x"};
    CRecipe oRecipe("Quotes", 10);
    oRecipe.m_oSteps.push_back(std::make_shared<CRecipeStep>(
        *YCommand::poParse("r = NoSuchShaper(" + astrArguments.join(",") + ")", "Project")));
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("q.zip");
    strWrite(oRecipe, strPath);
    CProjectFileReader oReader;
    ASSERT_TRUE(oReader.bOpen(strPath));
    const std::shared_ptr<CRecipe> po = poRead(oReader);
    ASSERT_TRUE(po);
    ASSERT_EQ(po->m_oSteps.size(), 1u);
    // Quoted arguments come back character for character, the two blanks before the closing quote
    // included. The unquoted vector is put into a standard form: "vector(1, 2,3)" becomes
    // "vector(1, 2, 3)".
    EXPECT_EQ(po->m_oSteps[0]->oCommand().astrArguments(),
              (QStringList{R"x("a, b")x", R"x("f(x, \"y\")  ")x", "vector(1, 2, 3)", R"x("")x"}));
    EXPECT_EQ(astrSteps(*po), astrSteps(oRecipe));
}

TEST(RecipeXml, LenientReading)
{
    // Other letter case, a step without command and one that does not parse, custom data
    // followed by more elements, overrides, and an operand cache item.
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("c.zip");
    const auto poField =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {16, 16, 16}), CVoxelSize(10.0f));
    // One voxel gets a value of its own, so the content hash compared at the end depends on the
    // voxel data having been read back.
    ASSERT_TRUE(poField->bSetValue({2, 2, 2}, 1234));
    const QString strKey = QString(40, 'e');
    {
        CProjectFileWriter oWriter;
        ASSERT_TRUE(oWriter.bOpen(strPath));
        // Writing to the device goes past the XML writer, which makes it possible to use element
        // names, attributes and nesting that the writer would not produce.
        QIODevice* poDevice = oWriter.oXml().device();
        // The filter values tell the steps apart: 1 and 3 must be read, while 9 inside Note and 7
        // inside Unknown must be skipped along with the elements around them. The unknown Child
        // must not harm step 3, and the elements after customdata must still be reached.
        poDevice->write(R"xml(<Project><RECIPE name="Odd" extra="1">
              <materialoverrides Density="7.8" DENSITY="8.1" Colour="blue"/>
              <recipe>
                <step command="Project.XmlRecipeTestFilter(1)"/>
                <Step/>
                <Note>skipped whole<Step command="Project.XmlRecipeTestFilter(9)"/></Note>
                <Step command="this is ( no statement"/>
                <STEP command="x = Project.XmlRecipeTestFilter(3)"><Child/></STEP>
              </recipe>
              <customdata>AAEC/w</customdata>
              <Unknown><Recipe><Step command="Project.XmlRecipeTestFilter(7)"/></Recipe></Unknown>
              <CACHE><Other/>)xml");
        // The cache item is written by the real function into the open CACHE element, so its data
        // file and its element fit together. This has to happen before the closing tags go out
        // below.
        ASSERT_TRUE(
            bWriteItemToProjectFile(std::make_shared<CDensityInstance>(poField, nullptr), oWriter, strKey));
        poDevice->write("</CACHE></RECIPE></Project>");
        ASSERT_TRUE(oWriter.bClose());
    }
    CProjectFileReader oReader;
    ASSERT_TRUE(oReader.bOpen(strPath));
    const std::shared_ptr<CRecipe> po = poRead(oReader);
    ASSERT_TRUE(po);
    // The empty step and the one that does not parse are left out without failing the recipe. The
    // brackets at the end are the empty item list, which the command text shows even when none was
    // given.
    EXPECT_EQ(astrSteps(*po),
              (QStringList{"Project.XmlRecipeTestFilter(1)[]", "x = Project.XmlRecipeTestFilter(3)[]"}));
    // AAEC gives the bytes 00 01 02, and the two characters /w give ff, where full base64 would
    // have == at the end.
    EXPECT_EQ(po->m_oCustomData, QByteArray("\x00\x01\x02\xff", 4)); // no padding: decoded all the same
    // Density and DENSITY are different attributes to XML but one property here, and the later
    // one, 8.1, wins.
    EXPECT_EQ(po->strOverriddenProperty("density", ""), "8.1");
    EXPECT_EQ(po->strOverriddenProperty("colour", ""), "blue");
    // Reading the recipe puts its cache items into the process-wide cache under their stored keys;
    // the recipe itself is not asked for them.
    const auto poCached = std::dynamic_pointer_cast<CDensityInstance>(COperandCache::oGlobal().pxGet(strKey));
    ASSERT_TRUE(poCached);
    // The field was built anew from the file, so the contents are compared by hash and not by
    // pointer.
    EXPECT_EQ(poCached->poField()->strContentHash(), poField->strContentHash());
    EXPECT_FALSE(oReader.oXml().hasError());

    // Without a name there is no recipe.
    CProjectFileWriter oWriter;
    const QString strNoName = oDir.filePath("d.zip");
    ASSERT_TRUE(oWriter.bOpen(strNoName));
    // The outer Recipe is well formed and has its nested element; the name attribute is all it
    // lacks, and that alone makes poReadXml return null.
    oWriter.oXml().device()->write("<Project><Recipe><Recipe/></Recipe></Project>");
    ASSERT_TRUE(oWriter.bClose());
    CProjectFileReader oNoName;
    ASSERT_TRUE(oNoName.bOpen(strNoName));
    EXPECT_EQ(poRead(oNoName), nullptr);
}
