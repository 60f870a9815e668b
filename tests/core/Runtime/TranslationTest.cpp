/*
 * Checks that YTr translates only while YSetTranslator has been given an object, and that YLogFile
 * records a warning when no viewer can be started. Both tests change process-wide state, the
 * installed translator and PATH, and put it back.
 */
#include "Runtime/Translation.h"
#include "Runtime/LogFile.h"

#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

class CGermanTranslator : public QTranslator
{
public:
    QString translate(const char*, const char* szSource, const char*, int) const override
    {
        // The null string for other texts tells Qt that there is no translation, so the source
        // text is used.
        return QByteArray(szSource) == "Yes" ? QStringLiteral("Ja") : QString();
    }
    // Without a loaded catalogue the base class would report itself empty.
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(Translation, OnlyOnceATranslatorIsSet)
{
    int iArgc = 1;
    char szName[] = "test";
    char* apszArgv[] = {szName, nullptr};
    QCoreApplication oApp(iArgc, apszArgv);
    CGermanTranslator oGerman;
    QCoreApplication::installTranslator(&oGerman);
    EXPECT_EQ(YTr("Yes"), "Yes");
    EXPECT_EQ(YTr("\xE9t\xE9"), QString::fromUtf8("\xC3\xA9t\xC3\xA9")); // read as Latin-1
    QObject oWindow;
    YSetTranslator(&oWindow);
    EXPECT_EQ(YTr("Yes"), "Ja");
    EXPECT_EQ(YTr("No"), "No");
    YSetTranslator(nullptr);
    EXPECT_EQ(YTr("Yes"), "Yes");
    QCoreApplication::removeTranslator(&oGerman);
}

TEST(LogFile, NoViewerGivesAWarning)
{
    QTemporaryDir oDir;
    YLogFile oLog(oDir.filePath("view.log"));
    const QByteArray abPath = qgetenv("PATH");
    qputenv("PATH", oDir.path().toLocal8Bit()); // no desktop opener to be found
    oLog.OpenInViewer();
    // Put back before the checks, as a failed ASSERT leaves the test at once.
    qputenv("PATH", abPath);
    oLog.Close();
    QFile oFile(oDir.filePath("view.log"));
    ASSERT_TRUE(oFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString::fromUtf8(oFile.readAll())
            .contains("[Warning     ] No viewer could open the log file: " + oDir.filePath("view.log")));
}
