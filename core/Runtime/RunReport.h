#pragma once

// What a run tells its user: the warnings and notes raised by the library code it calls.
// Library code reports into the report of the run it works for (YRunReport::oCurrent()),
// never into a global. A report passes each entry on at once into the variable of its
// level ("Warning", "Info") of the environment it was given, where the log, the window and
// the run's scripts pick it up, and keeps the entries for the run's owner to read.

#include <QString>

#include <mutex>
#include <vector>

class YEnvironment;

class YRunReport
{
public:
    struct SEntry
    {
        QString strLevel; // the variable it went to: "Warning" or "Info"
        QString strText;
    };

    // bKeep false: passes entries on only (the process's report, which lives as long as it).
    explicit YRunReport(YEnvironment& oVariables, bool bKeep = true)
        : m_oVariables(oVariables), m_bKeep(bKeep)
    {
    }
    YRunReport(const YRunReport&) = delete;
    YRunReport& operator=(const YRunReport&) = delete;

    void Warn(const QString& strText) { Report(QStringLiteral("Warning"), strText); }
    void Inform(const QString& strText) { Report(QStringLiteral("Info"), strText); }
    void Report(const QString& strLevel, const QString& strText);

    // The environment the entries land in, whose variables the run's scripts read and set.
    YEnvironment& oVariables() const { return m_oVariables; }
    std::vector<SEntry> aoEntries() const;

    // The report of the run on this thread (see YRunReportScope); outside any run, the
    // process's own report, which writes into the global environment.
    static YRunReport& oCurrent();

private:
    YEnvironment& m_oVariables;
    const bool m_bKeep;
    mutable std::mutex m_oMutex;
    std::vector<SEntry> m_aoEntries;
};

// Makes a report the current one of this thread for the scope's life (scopes nest).
class YRunReportScope
{
public:
    explicit YRunReportScope(YRunReport& oReport);
    ~YRunReportScope();
    YRunReportScope(const YRunReportScope&) = delete;
    YRunReportScope& operator=(const YRunReportScope&) = delete;

private:
    YRunReport* m_poOuter;
};

// Shorthands for library code: into the current run's report.
inline void YReportWarning(const QString& strText)
{
    YRunReport::oCurrent().Warn(strText);
}
inline void YReportInfo(const QString& strText)
{
    YRunReport::oCurrent().Inform(strText);
}
