#include "Runtime/Error.h"

#include "Runtime/Environment.h"

#include <mutex>

namespace
{

// Serialises YSetError, receivers of "Error" included.
std::mutex& oErrorMutex()
{
    static std::mutex* s_po = new std::mutex;
    return *s_po;
}

// Guards the process's last error alone, so it can be read while an error is reported.
std::mutex& oProcessErrorMutex()
{
    static std::mutex* s_po = new std::mutex;
    return *s_po;
}

QString& strProcessError()
{
    static QString* s_po = new QString;
    return *s_po;
}

thread_local QString t_strThreadError;
thread_local QString t_strErrorSuffix;

} // namespace

void YSetError(const QString& strReported)
{
    const QString strError = t_strErrorSuffix.isEmpty() ? strReported : strReported + t_strErrorSuffix;
    // A receiver of "Error" that reports an error itself would wait on the error mutex its
    // own thread holds: such a nested report only sets the last-error texts.
    thread_local bool t_bReporting = false;
    if (t_bReporting)
    {
        t_strThreadError = strError;
        std::lock_guard oProcessLock(oProcessErrorMutex());
        strProcessError() = strError;
        return;
    }
    std::lock_guard oLock(oErrorMutex());
    t_bReporting = true;
    struct SReset
    {
        ~SReset() { t_bReporting = false; }
    } oReset;
    std::shared_ptr<YVariable> poError = YEnvironment::oGlobal().poVariable(QStringLiteral("Error"), true);
    if (poError->nValueCount() == 0)
        poError->SetValues(QStringList{strError}, true);
    else
        poError->SetValue(strError, true, 0);
    t_strThreadError = strError;
    std::lock_guard oProcessLock(oProcessErrorMutex());
    strProcessError() = strError;
}

void YClearThreadError()
{
    t_strThreadError.clear();
}

QString strYLastError(bool bThread)
{
    if (bThread)
        return t_strThreadError;
    std::lock_guard oLock(oProcessErrorMutex());
    return strProcessError();
}

YErrorSuffixScope::YErrorSuffixScope(const QString& strSuffix) : m_strOuter(t_strErrorSuffix)
{
    t_strErrorSuffix = strSuffix;
}

YErrorSuffixScope::~YErrorSuffixScope()
{
    t_strErrorSuffix = m_strOuter;
}

QString YErrorSuffixScope::strLineSuffix(int iLine)
{
    return iLine > 0 ? QStringLiteral(" (line %1)").arg(iLine) : QString();
}

QString YErrorSuffixScope::strCurrent()
{
    return t_strErrorSuffix;
}
