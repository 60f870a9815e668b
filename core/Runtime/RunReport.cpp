#include "Runtime/RunReport.h"

#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

namespace
{

thread_local YRunReport* t_poCurrentReport = nullptr;

} // namespace

void YRunReport::Report(const QString& strLevel, const QString& strText)
{
    if (m_bKeep)
    {
        std::lock_guard oLock(m_oMutex);
        m_aoEntries.push_back({strLevel, strText});
    }
    // Outside the lock: setting the variable runs its receivers (the log among them).
    m_oVariables.poVariable(strLevel, true)->SetValue(strText);
}

std::vector<YRunReport::SEntry> YRunReport::aoEntries() const
{
    std::lock_guard oLock(m_oMutex);
    return m_aoEntries;
}

YRunReport& YRunReport::oCurrent()
{
    if (t_poCurrentReport)
        return *t_poCurrentReport;
    // Never destroyed, so that reports made while the process ends still land.
    static YRunReport* s_poProcessReport = new YRunReport(YEnvironment::oGlobal(), false);
    return *s_poProcessReport;
}

YRunReportScope::YRunReportScope(YRunReport& oReport) : m_poOuter(t_poCurrentReport)
{
    t_poCurrentReport = &oReport;
}

YRunReportScope::~YRunReportScope()
{
    t_poCurrentReport = m_poOuter;
}
