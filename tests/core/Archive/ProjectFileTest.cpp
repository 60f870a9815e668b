/*
 * Tests that a project written through CProjectFileWriter comes back through CProjectFileReader,
 * and how both behave when opened again, closed twice or given bad input. The project's XML
 * travels as the entry manifest.xml beside the data entries. Objects shared between items pass
 * through an object store on each side, so the order of elements in the manifest matters. Finished
 * archives are also judged by unzip and Python, independently of the project's own reader.
 */
#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "Archive/ZipWriter.h"
#include "DensityField/DensityField.h"
#include "Runtime/Error.h"

#include "support/ErrorRecorder.h"
#include "support/FileBytes.h"
#include "support/ZipCheck.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

using namespace Kv;

namespace
{

// The manifest expected from a writer that was closed without writing an element, compared byte
// for byte.
const QByteArray s_abDeclarationOnly = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The archive passes unzip's test and Python's zipfile; the entry names in archive order.
QStringList astrCheckedEntries(const QString& strPath)
{
    // The option t tests the entries without extracting them, and q keeps the output short; the
    // exit code 0 means that no error was found.
    const TestSupport::SRun oUnzip =
        TestSupport::RunProgram(QStringLiteral("unzip"), {QStringLiteral("-tq"), strPath});
    EXPECT_EQ(0, oUnzip.iExit) << oUnzip.strOutput.toStdString();
    const TestSupport::SRun oPython = TestSupport::PythonZipList(strPath);
    EXPECT_EQ(0, oPython.iExit) << oPython.strOutput.toStdString();
    QStringList astrNames;
    // Each line starts with the entry name, and the text up to the first blank is taken, so this
    // works for names without blanks.
    for (const QString& strLine : oPython.strOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        astrNames << strLine.section(QLatin1Char(' '), 0, 0);
    return astrNames;
}

// Each test gets a fixture of its own, and with it a fresh folder that QTemporaryDir removes at
// the end.
class ProjectFile : public ::testing::Test
{
protected:
    QTemporaryDir m_oDir;
    QString Path(const char* psz) const { return m_oDir.filePath(QString::fromLatin1(psz)); }

    // An archive made by hand with the given entries.
    QString strArchive(const char* pszName, const std::vector<std::pair<QString, QByteArray>>& aEntries)
    {
        YZipWriter oZip;
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns a string.
        EXPECT_TRUE(oZip.bOpen(Path(pszName)));
        for (const auto& [strEntry, ab] : aEntries)
            EXPECT_TRUE(oZip.bAddFile(strEntry, ab.constData(), ab.size()));
        EXPECT_TRUE(oZip.bClose());
        return Path(pszName);
    }
};

// Two items refer to one field: the writer's store gives it one id and it is saved once;
// the reader's store resolves both references to one loaded field.
void WriteTwoItemsOfOneField(CProjectFileWriter& oWriter, const std::shared_ptr<CDensityField>& poField)
{
    QXmlStreamWriter& oXml = oWriter.oXml();
    oXml.writeStartElement(QStringLiteral("Project"));
    for (const char* pszItem : {"first", "second"})
    {
        bool bStored = true;
        // On the first turn the store does not know the field yet and clears bStored, so the field
        // is saved. On the second turn it returns the same id with bStored true, and only the
        // reference is written.
        const QUuid oId = oWriter.oObjectStore().oStoreObject(poField, nullptr, &bStored);
        if (!bStored)
        {
            EXPECT_TRUE(poField->bSaveToProjectFile(oWriter, oId));
        }
        // The item follows the field it refers to. The reader resolves references as it meets
        // them, so the field has to be loaded by then.
        oXml.writeEmptyElement(QStringLiteral("Item"));
        oXml.writeAttribute(QStringLiteral("name"), QString::fromLatin1(pszItem));
        oXml.writeAttribute(QStringLiteral("field"), oId.toString());
    }
    // The root stays open: closing ends it.
}

std::vector<std::shared_ptr<CDensityField>> apoReadItems(CProjectFileReader& oReader)
{
    std::vector<std::shared_ptr<CDensityField>> apoItems;
    QXmlStreamReader& oXml = oReader.oXml();
    EXPECT_TRUE(oXml.readNextStartElement());
    EXPECT_EQ(QLatin1String("Project"), oXml.name());
    while (oXml.readNextStartElement())
    {
        if (oXml.name() == QLatin1String("DensityField"))
        {
            // Reads through the element's end.
            QUuid oId;
            auto poField = CDensityField::poLoadFromProjectFile(oReader, &oId);
            EXPECT_TRUE(poField);
            // The field is stored under the id read from the file, which is the id the items
            // carry; a newly made one would leave their lookups without a match.
            oReader.oObjectStore().oStoreObject(poField, &oId);
            // The load has already consumed the field's end tag. Falling through to
            // skipCurrentElement would skip the rest of Project, items included.
            continue;
        }
        if (oXml.name() == QLatin1String("Item"))
            apoItems.push_back(oReader.oObjectStore().poGetObject<CDensityField>(
                QUuid(oXml.attributes().value(QLatin1String("field")).toString())));
        // Moves past the end of this element. Without it the next readNextStartElement would meet
        // that end tag, return false and stop the loop after one item.
        oXml.skipCurrentElement();
    }
    EXPECT_FALSE(oXml.hasError()) << oXml.errorString().toStdString();
    return apoItems;
}

} // namespace

// Saves one field behind two items and reads it back from the file and from the same archive held
// in memory.
TEST_F(ProjectFile, SharedFieldRoundTripThroughFileAndBytes)
{
    auto poField =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {40, 20, 20}), CVoxelSize(2.0f));
    poField->Clear(0);
    // Writes along a diagonal that stays in the 40 x 20 x 20 box: y runs from 0 to 19 and z from
    // 19 to 0. The values reach 39007, above the signed 16-bit range, so a mix-up of signed and
    // unsigned would show.
    for (int i = 0; i < 40; ++i)
        poField->bSetValue(TY3IntVector<int>(i, i / 2, 19 - i / 2), (unsigned short)(1000 * i + 7));
    {
        CProjectFileWriter oWriter;
        ASSERT_TRUE(oWriter.bOpen(Path("shared.kvproject")));
        WriteTwoItemsOfOneField(oWriter, poField);
        ASSERT_TRUE(oWriter.bClose());
    }
    const QStringList astrEntries = astrCheckedEntries(Path("shared.kvproject"));
    EXPECT_EQ(1, astrEntries.count(QStringLiteral("manifest.xml")));

    const QByteArray abArchive = TestSupport::abReadFile(Path("shared.kvproject"));
    for (bool bFromBytes : {false, true})
    {
        CProjectFileReader oReader;
        ASSERT_TRUE(bFromBytes ? oReader.bOpen(abArchive) : oReader.bOpen(Path("shared.kvproject")));
        // The field appears once in the manifest although two items use it.
        EXPECT_EQ(1, oReader.baManifest().count("<DensityField "));
        const auto apoItems = apoReadItems(oReader);
        ASSERT_EQ(2u, apoItems.size());
        ASSERT_TRUE(apoItems[0]);
        // Compares the pointers: both items must share one object, not hold equal copies.
        EXPECT_EQ(apoItems[0], apoItems[1]);
        for (int i = 0; i < 40; ++i)
        {
            const TY3IntVector<int> p(i, i / 2, 19 - i / 2);
            EXPECT_EQ(poField->tGetValue(p), apoItems[0]->tGetValue(p)) << i;
        }
        // The diagonal has (1, 0, 19) at x = 1, so this voxel was never set and must still hold
        // the cleared value.
        EXPECT_EQ(0, apoItems[0]->tGetValue(TY3IntVector<int>(1, 2, 3)));
    }
}

// Follows one writer through reopening, closing twice and failing to open.
TEST_F(ProjectFile, WriterOpenAndCloseCases)
{
    // Closing a writer never opened succeeds and makes nothing.
    {
        CProjectFileWriter oWriter;
        EXPECT_TRUE(oWriter.bClose());
        EXPECT_TRUE(QDir(m_oDir.path()).isEmpty());
    }
    // Opening again saves the first archive, manifest and all, under its own path.
    CProjectFileWriter oWriter;
    ASSERT_TRUE(oWriter.bOpen(Path("first.zip")));
    oWriter.oXml().writeStartElement(QStringLiteral("First"));
    ASSERT_TRUE(oWriter.oZip().bAddFile(QStringLiteral("data.bin"), "abc", 3));
    // The writer is opened again without a close, and the First element is still open at this
    // point.
    ASSERT_TRUE(oWriter.bOpen(Path("second.zip")));
    // The manifest comes after data.bin although its XML was begun first, so it enters the archive
    // when the writer finishes it.
    EXPECT_EQ((QStringList{QStringLiteral("data.bin"), QStringLiteral("manifest.xml")}),
              astrCheckedEntries(Path("first.zip")));
    {
        CProjectFileReader oReader;
        ASSERT_TRUE(oReader.bOpen(Path("first.zip")));
        EXPECT_TRUE(oReader.oXml().readNextStartElement());
        EXPECT_EQ(QLatin1String("First"), oReader.oXml().name());
    }
    // Nothing written: the manifest is the declaration alone. A second close changes nothing.
    ASSERT_TRUE(oWriter.bClose());
    const QByteArray abSecond = TestSupport::abReadFile(Path("second.zip"));
    EXPECT_EQ(QStringList{QStringLiteral("manifest.xml")}, astrCheckedEntries(Path("second.zip")));
    EXPECT_TRUE(oWriter.bClose());
    // Comparing the bytes shows that the second close did not write the archive again.
    EXPECT_EQ(abSecond, TestSupport::abReadFile(Path("second.zip")));
    CProjectFileReader oReader;
    ASSERT_TRUE(oReader.bOpen(Path("second.zip")));
    EXPECT_EQ(s_abDeclarationOnly, oReader.baManifest());

    // A writer that cannot start its archive stays closed.
    EXPECT_FALSE(oWriter.bOpen(Path("no/such/folder/x.zip")));
    EXPECT_FALSE(oWriter.bIsOpen());
    // The failed open left an error on this thread; it is cleared so that later checks do not find
    // it.
    YClearThreadError();
}

// The file at the path stays as it was until the new archive is complete.
TEST_F(ProjectFile, ExistingFileStaysUntilClose)
{
    const QByteArray abEarlier = "the user's earlier project";
    ASSERT_TRUE(TestSupport::bWriteFile(Path("kept.kvproject"), abEarlier));
    CProjectFileWriter oWriter;
    ASSERT_TRUE(oWriter.bOpen(Path("kept.kvproject")));
    oWriter.oXml().writeEmptyElement(QStringLiteral("Project"));
    // The writer is open and has content, yet the path must still give the earlier bytes.
    EXPECT_EQ(abEarlier, TestSupport::abReadFile(Path("kept.kvproject")));
    ASSERT_TRUE(oWriter.bClose());
    EXPECT_EQ(QStringList{QStringLiteral("manifest.xml")}, astrCheckedEntries(Path("kept.kvproject")));
}

// Runs five kinds of unusable input, from paths and from bytes, through the same checks.
TEST_F(ProjectFile, ReaderRefusesArchivesWithoutManifest)
{
    const QString strNoManifest = strArchive("nomanifest.zip", {{QStringLiteral("data.bin"), "x"}});
    ASSERT_TRUE(TestSupport::bWriteFile(Path("notazip.zip"), QByteArray(300, 'z')));
    struct SCase
    {
        // The lambda hides whether a case opens a path or a byte array, so one loop covers both
        // overloads.
        const char* pszWhat;
        std::function<bool(CProjectFileReader&)> fnOpen;
    };
    const SCase aCases[] = {
        {"zip without manifest", [&](CProjectFileReader& o) { return o.bOpen(strNoManifest); }},
        {"zip bytes without manifest",
         [&](CProjectFileReader& o) { return o.bOpen(TestSupport::abReadFile(strNoManifest)); }},
        {"no zip", [&](CProjectFileReader& o) { return o.bOpen(Path("notazip.zip")); }},
        {"bytes of no zip", [&](CProjectFileReader& o) { return o.bOpen(QByteArray(300, 'z')); }},
        {"no file", [&](CProjectFileReader& o) { return o.bOpen(Path("absent.zip")); }},
    };
    // This archive does hold data.bin. An empty result after the failed open therefore shows that
    // the reader let go of it, not that the entry was missing.
    const QString strGood = strArchive(
        "good.zip", {{QStringLiteral("manifest.xml"), "<Project/>"}, {QStringLiteral("data.bin"), "x"}});
    for (const SCase& o : aCases)
    {
        // A reader that held an archive is left closed.
        CProjectFileReader oReader;
        ASSERT_TRUE(oReader.bOpen(strGood));
        EXPECT_FALSE(o.fnOpen(oReader)) << o.pszWhat;
        EXPECT_TRUE(oReader.baManifest().isEmpty()) << o.pszWhat;
        EXPECT_TRUE(oReader.oLoad(QStringLiteral("data.bin")).isEmpty()) << o.pszWhat;
        YClearThreadError();
    }
}

TEST_F(ProjectFile, AssetNamesAreComparedExactly)
{
    const QString strPath = strArchive("assets.zip", {{QStringLiteral("manifest.xml"), "<Project/>"},
                                                      {QStringLiteral("Assets/Logo.png"), "logo bytes"},
                                                      {QStringLiteral("Assets/Empty.txt"), QByteArray()}});
    CProjectFileReader oReader;
    // A reader that has not opened an archive answers with empty bytes.
    EXPECT_TRUE(oReader.oLoad(QStringLiteral("Assets/Logo.png")).isEmpty());
    ASSERT_TRUE(oReader.bOpen(strPath));

    // Created after the load on the closed reader, so it records only what the lookups below
    // report.
    TestSupport::CErrorRecorder oErrors;
    EXPECT_EQ(QByteArray("logo bytes"), oReader.oLoad(QStringLiteral("Assets/Logo.png")));
    // The names vary case, a trailing blank, the folder and a leading slash. The last one exists
    // but has no content, so an empty result does not tell an empty asset from a missing one.
    for (const char* psz :
         {"assets/logo.png", "Assets/Logo.png ", "Logo.png", "/Assets/Logo.png", "", "Assets/Empty.txt"})
        EXPECT_TRUE(oReader.oLoad(QString::fromLatin1(psz)).isEmpty()) << psz;
    // The asset manager asks every provider for every asset: a miss is no error.
    EXPECT_TRUE(oErrors.astrErrors.isEmpty()) << oErrors.astrErrors.join(QLatin1Char('|')).toStdString();
}
