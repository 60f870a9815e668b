// The project example: sets printer and a property, saves the project and opens it again.

#include "ExampleRunner.h"

#include "support/ZipCheck.h"

#include <gtest/gtest.h>

TEST(ProjectExample, SavesAndOpensTheProjectFile)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("Project", "save-and-open.kvscript");
    EXPECT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();
    const QString strFile = o.strOut("example.kvproject");
    const TestSupport::SRun oUnzip = TestSupport::RunProgram("unzip", {"-t", strFile});
    EXPECT_EQ(oUnzip.iExit, 0) << oUnzip.strOutput.toStdString();
    // The manifest holds the property and the printer, read by an independent reader.
    const TestSupport::SRun oXml = TestSupport::RunProgram(
        "python3", {"-c",
                    "import sys, zipfile, xml.etree.ElementTree as E\n"
                    "r = E.fromstring(zipfile.ZipFile(sys.argv[1]).read('manifest.xml'))\n"
                    "print(r.get('customer'), '|', r.find('PrinterSettings').get('model'))",
                    strFile});
    EXPECT_EQ(oXml.iExit, 0) << oXml.strOutput.toStdString();
    EXPECT_EQ(oXml.strOutput.trimmed(), "Example Works | Generic FDM Printer");
}
