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

// The calling thread's last error and the suffix its reports get. An error reported after
// the thread's own objects were destroyed (an exit handler on the main thread) must not
// touch the freed texts: their destructor marks them gone, in a flag without destructor
// that stays readable to the end.
thread_local bool t_bThreadTextsGone = false;
struct SThreadTexts
{
    QString strError;
    QString strSuffix;
    ~SThreadTexts() { t_bThreadTextsGone = true; }
};
thread_local SThreadTexts t_oThreadTexts;

void SetThreadError(const QString& strError)
{
    if (!t_bThreadTextsGone)
        t_oThreadTexts.strError = strError;
}

QString strThreadSuffix()
{
    return t_bThreadTextsGone ? QString() : t_oThreadTexts.strSuffix;
}

void SetThreadSuffix(const QString& strSuffix)
{
    if (!t_bThreadTextsGone)
        t_oThreadTexts.strSuffix = strSuffix;
}

} // namespace

void YSetError(const QString& strReported)
{
    const QString strSuffix = strThreadSuffix();
    const QString strError = strSuffix.isEmpty() ? strReported : strReported + strSuffix;
    // A receiver of "Error" that reports an error itself would wait on the error mutex its
    // own thread holds: such a nested report only sets the last-error texts.
    thread_local bool t_bReporting = false;
    if (t_bReporting)
    {
        SetThreadError(strError);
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
    SetThreadError(strError);
    std::lock_guard oProcessLock(oProcessErrorMutex());
    strProcessError() = strError;
}

void YClearThreadError()
{
    SetThreadError(QString());
}

QString strYLastError(bool bThread)
{
    if (bThread)
        return t_bThreadTextsGone ? QString() : t_oThreadTexts.strError;
    std::lock_guard oLock(oProcessErrorMutex());
    return strProcessError();
}

YErrorSuffixScope::YErrorSuffixScope(const QString& strSuffix) : m_strOuter(strThreadSuffix())
{
    SetThreadSuffix(strSuffix);
}

YErrorSuffixScope::~YErrorSuffixScope()
{
    SetThreadSuffix(m_strOuter);
}

QString YErrorSuffixScope::strLineSuffix(int iLine)
{
    return iLine > 0 ? QStringLiteral(" (line %1)").arg(iLine) : QString();
}

QString YErrorSuffixScope::strCurrent()
{
    return strThreadSuffix();
}
