// A warning raised deep in library code while a recipe runs lands in that run's report, and
// from there, with the same text, where the caller's report writes: the global "Warning"
// variable and so the log, or a run's own environment.

#include "Framework/Recipe.h"
#include "Framework/RecipeStep.h"
#include "Framework/Shaper.h"
#include "LatticeInstance/Lattice.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/RunReport.h"
#include "Runtime/Variable.h"

#include "support/LogCapture.h"
#include "support/ShaperFactory.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Kv;

namespace
{

// Reads a lattice file whose one beam names a node that does not exist: the reader warns.
class CReportingOutput : public IOutputShaper
{
public:
    TShaperParameterList aGetParameters() override { return {}; }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override
    {
        return CLattice::poReadLatticeXML(s_strPath) != nullptr;
    }
    static inline QString s_strPath;
};

const TestSupport::CShaperFactory<CReportingOutput> s_oReportingOutput(SHAPER_TYPE_OUTPUT,
                                                                       "TestReportingOutput");

} // namespace

TEST(RunReportRecipe, AWarningOfARunReachesItsReportAndTheLogWithTheSameText)
{
    QTemporaryDir oDir;
    ASSERT_TRUE(oDir.isValid());
    CReportingOutput::s_strPath = oDir.filePath("one.ltcx");
    QFile oFile(CReportingOutput::s_strPath);
    ASSERT_TRUE(oFile.open(QIODevice::WriteOnly));
    oFile.write(
        "<lattice>\n<node x=\"0\" y=\"0\" z=\"0\" rad=\"1\"/>\n<beam n1=\"0\" n2=\"7\"/>\n</lattice>\n");
    oFile.close();
    const QString strExpected = CReportingOutput::s_strPath +
                                ": the beam at line 3 (n1=\"0\", n2=\"7\") names no node among the 1 read "
                                "before it, and is left out";

    CRecipe oRecipe(QString(), 1.0f);
    EXPECT_EQ(oRecipe.poLastRunReport(), nullptr);
    const auto poStep = std::make_shared<CRecipeStep>(*YCommand::poParse("TestReportingOutput()", "Project"));
    ASSERT_TRUE(poStep->bBind());
    oRecipe.m_oSteps.push_back(poStep);
    const std::shared_ptr<YVariable> poGlobalWarning = YEnvironment::oGlobal().poVariable("Warning", true);

    // Run by the process: into the global environment, which the log listens to.
    {
        TestSupport::CLogCapture oLog;
        oRecipe.Run(nullptr);
        ASSERT_NE(oRecipe.poLastRunReport(), nullptr);
        const std::vector<YRunReport::SEntry> aoEntries = oRecipe.poLastRunReport()->aoEntries();
        ASSERT_EQ(aoEntries.size(), 1u);
        EXPECT_EQ(aoEntries[0].strLevel, "Warning");
        EXPECT_EQ(aoEntries[0].strText, strExpected);
        EXPECT_EQ(poGlobalWarning->strValue(0), strExpected);
        EXPECT_EQ(oLog.aTexts("Warning"), std::vector<std::string>{strExpected.toStdString()});
    }

    // Run inside a caller's report over an environment of its own: the warning goes there,
    // into a fresh report of the run, and neither into the global variable nor the log.
    poGlobalWarning->SetValue(QStringLiteral("untouched"));
    YEnvironment oCallerVariables;
    YRunReport oCaller(oCallerVariables);
    const std::shared_ptr<const YRunReport> poFirstRun = oRecipe.poLastRunReport();
    {
        TestSupport::CLogCapture oLog;
        const YRunReportScope oScope(oCaller);
        oRecipe.Run(nullptr);
        EXPECT_TRUE(oLog.aTexts("Warning").empty());
    }
    ASSERT_NE(oRecipe.poLastRunReport(), poFirstRun);
    ASSERT_EQ(oRecipe.poLastRunReport()->aoEntries().size(), 1u);
    EXPECT_EQ(oRecipe.poLastRunReport()->aoEntries()[0].strText, strExpected);
    EXPECT_TRUE(oCaller.aoEntries().empty());
    EXPECT_EQ(oCallerVariables.strGetVariable("Warning", {}), strExpected);
    EXPECT_EQ(poGlobalWarning->strValue(0), "untouched");
}
