// The progress of the project's actions, shown by the app: the action stack reports to the
// project, which calls the app's "CallbacksInternal" receiver.

#include "Project/Project.h"

#include "Concurrency/MainThreadExecutor.h"
#include "Project/AppCalls.h"
#include "Runtime/Command.h"

#include <cmath>

namespace Kv
{

namespace
{

// Static calls and the progress methods below share this one receiver name, so a caller gives just
// the method and its arguments as text.
void CallApp(const QString& strMethod, const QStringList& astrArguments = {})
{
    AppCalls::bCall(YCommand(QStringLiteral("CallbacksInternal"), strMethod, astrArguments));
}

// Formats with up to six significant digits and drops trailing zeros, so 0.5 is sent as "0.5" and
// 1 as "1".
QString strFraction(float fProgress)
{
    return QString::asprintf("%g", double(fProgress));
}

} // namespace

void CProject::DisplayProgress(const QString& strText, float fProgress, std::atomic<bool>* pbAbort)
{
    const QString strShown = strText + QStringLiteral("...");
    // An empty m_strProgressText means that no progress is on show. The opening call clears the
    // abort state, so a request made during an earlier action can't stop this one, and it returns
    // before the abort button is considered.
    if (m_strProgressText.isEmpty())
    {
        m_strProgressText = strText;
        m_bAbortButtonShown = false;
        m_bAbortRequested = false;
        CallApp(QStringLiteral("BeginProgress"), {strShown, strFraction(fProgress)});
        return;
    }
    if (strText != m_strProgressText)
        CallApp(QStringLiteral("SetProgressText"), {strShown});
    // The difference is taken from the last stored value, so small steps add up: after 0.50, 0.505
    // is held back and 0.52 is sent.
    if (std::fabs(fProgress - m_fProgress) > 0.01f)
    {
        m_fProgress = fProgress;
        CallApp(QStringLiteral("SetProgress"), {strFraction(fProgress)});
    }
    const bool bAbortable = pbAbort != nullptr;
    if (bAbortable != m_bAbortButtonShown)
    {
        CallApp(bAbortable ? QStringLiteral("ShowAbortButton") : QStringLiteral("HideAbortButton"));
        m_bAbortButtonShown = bAbortable;
    }
    // The caller's flag is overwritten with the current request, false included; it learns of an
    // abort by reporting progress again.
    if (pbAbort)
        *pbAbort = m_bAbortRequested.load();
}

void CProject::HideProgress()
{
    // Makes repeated calls harmless: EndProgress is sent once for each progress that was begun.
    if (m_strProgressText.isEmpty())
        return;
    m_strProgressText.clear();
    m_fProgress = 0;
    CMainThreadExecutor::ExecuteInMainThread([] { CallApp(QStringLiteral("EndProgress")); }, false);
}

} // namespace Kv
