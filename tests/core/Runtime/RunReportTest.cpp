// Library code reports into the report of the run it works for: the report installed on the
// calling thread, else the process's report, which writes into the global environment.

#include "Runtime/RunReport.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

std::vector<std::pair<QString, QString>> aEntriesOf(const YRunReport& o)
{
    std::vector<std::pair<QString, QString>> a;
    for (const YRunReport::SEntry& oEntry : o.aoEntries())
        a.emplace_back(oEntry.strLevel, oEntry.strText);
    return a;
}

} // namespace

TEST(RunReport, ScopesNestPerThreadAndEntriesLandInTheirEnvironment)
{
    YEnvironment oOuterVariables, oInnerVariables;
    YRunReport oOuter(oOuterVariables), oInner(oInnerVariables);
    const std::shared_ptr<YVariable> poGlobalWarning = YEnvironment::oGlobal().poVariable("Warning", true);
    poGlobalWarning->SetValue(QStringLiteral("before"));
    {
        const YRunReportScope oOuterScope(oOuter);
        YReportWarning(QStringLiteral("outer 1"));
        {
            const YRunReportScope oInnerScope(oInner);
            YReportInfo(QStringLiteral("inner"));
            YReportWarning(QStringLiteral("inner warning"));
            // Another thread is in no run of ours: it reports into the process's report.
            std::thread([] { YReportWarning(QStringLiteral("other thread")); }).join();
        }
        YRunReport::oCurrent().Report(QStringLiteral("Warning"), QStringLiteral("outer 2"));
    }
    using TEntries = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(aEntriesOf(oOuter), (TEntries{{"Warning", "outer 1"}, {"Warning", "outer 2"}}));
    EXPECT_EQ(aEntriesOf(oInner), (TEntries{{"Info", "inner"}, {"Warning", "inner warning"}}));
    EXPECT_EQ(oOuterVariables.strGetVariable("Warning", {}), "outer 2");
    EXPECT_EQ(oInnerVariables.strGetVariable("Warning", {}), "inner warning");
    EXPECT_EQ(oInnerVariables.strGetVariable("Info", {}), "inner");
    EXPECT_EQ(poGlobalWarning->strValue(0), "other thread");
    // Out of every scope, the process's report again.
    EXPECT_EQ(&YRunReport::oCurrent().oVariables(), &YEnvironment::oGlobal());
    YReportWarning(QStringLiteral("after"));
    EXPECT_EQ(poGlobalWarning->strValue(0), "after");
}
