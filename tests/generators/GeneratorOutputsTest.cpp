// The registry's texts as recorded: a change to how shapers declare or register their
// parameters must leave every signature, and the three generated files, as they were. A
// deliberate change records the new text (the differing output is written beside the build,
// under test-artifacts/generators) and says why in its commit.

#include "Framework/Shaper.h"
#include "Startup/EntryPoint.h"

#include "Simd/CPUInfo.h"

#include "support/ErrorRecorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Kv;

namespace
{

QByteArray oReadFile(const QString& strPath)
{
    QFile oFile(strPath);
    return oFile.open(QIODevice::ReadOnly) ? oFile.readAll() : QByteArray();
}

// Empty when equal; else where the texts part, with the actual text kept for a diff.
std::string strDifference(const QByteArray& oExpected, const QByteArray& oActual, const QString& strName)
{
    if (oExpected == oActual)
        return {};
    QDir().mkpath(PLEXA_ARTIFACT_DIR);
    QFile oOut(QStringLiteral(PLEXA_ARTIFACT_DIR "/") + strName);
    if (oOut.open(QIODevice::WriteOnly))
        oOut.write(oActual);
    int i = 0;
    while (i < oExpected.size() && i < oActual.size() && oExpected[i] == oActual[i])
        ++i;
    const int nLine = oExpected.left(i).count('\n') + 1;
    return strName.toStdString() + " differs from line " + std::to_string(nLine) + " on (expected " +
           std::to_string(oExpected.size()) + " bytes, got " + std::to_string(oActual.size()) +
           "); the output is in " PLEXA_ARTIFACT_DIR;
}

QString strRecorded(const char* szName)
{
    return QStringLiteral(PLEXA_TEST_DATA_DIR "/generators/") + QLatin1String(szName);
}

// The program's start-up with a generator flag, in this process, as the program runs it.
int iRunGenerator(const QString& strArguments)
{
    const QString strCommandLine = QStringLiteral("prog ") + strArguments;
    EntryPoint::SStartup oStartup;
    oStartup.poCPU = &YCPUInfo::oGlobal();
    oStartup.szBuildMode = "Desktop";
    oStartup.pstrCommandLine = &strCommandLine;
    char szProgram[] = "/opt/plexa/PlexaCore";
    char* argv[] = {szProgram, nullptr};
    return EntryPoint::iExecute(1, argv, oStartup);
}

} // namespace

// One line per registered shaper, sorted by name: kind, name, return types, signature.
TEST(RecordedTexts, EveryShapersSignature)
{
    QByteArray oActual;
    int nShapers = 0;
    for (IShaper::CFactory* poFactory : IShaper::CFactory::oRegistry().apoSortedRegistrations())
    {
        const std::shared_ptr<IShaper> poShaper = poFactory->pxCreateShaper();
        ASSERT_TRUE(poShaper) << poFactory->strName().toStdString();
        oActual += (QString::number(int(poFactory->eType())) + '\t' + poFactory->strName() + '\t' +
                    poShaper->strReturnTypes() + '\t' + poShaper->strSignature() + '\n')
                       .toUtf8();
        ++nShapers;
    }
    EXPECT_EQ(nShapers, 119);
    const std::string strDiff =
        strDifference(oReadFile(strRecorded("Signatures.txt")), oActual, "Signatures.txt");
    EXPECT_TRUE(strDiff.empty()) << strDiff;
}

TEST(RecordedTexts, GeneratedFilesByteForByte)
{
    QTemporaryDir oDir;
    ASSERT_TRUE(oDir.isValid());
    struct SCase
    {
        const char* szFlag;
        const char* szFile;
    };
    const SCase aCases[] = {
        {"-makedoc", "Shapers.md"},
        {"-makeshaperdatabase", "ShaperDatabase.json"},
        {"-makeshaperapi", "Shapers.cs"},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.szFlag);
        const QString strOut = oDir.filePath(QLatin1String(o.szFile));
        TestSupport::CErrorRecorder oErrors; // makedoc reports its templates falling back to defaults
        ASSERT_EQ(iRunGenerator(QLatin1String(o.szFlag) + ' ' + strOut), 0);
        const std::string strDiff =
            strDifference(oReadFile(strRecorded(o.szFile)), oReadFile(strOut), QLatin1String(o.szFile));
        EXPECT_TRUE(strDiff.empty()) << strDiff;
    }
}
