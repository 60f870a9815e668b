#pragma once

// The application's command executor: commands for the app's managed code are queued for
// its C# worker thread, "Application.OpenURL" is served on the spot (a link that is not a
// web page or mail address only after the user agreed), and every other
// command goes to the main window's executor (dropped while there is none, as in runs
// without a window).

#include "Executors/CSharpExecutor.h"
#include "Project/UIDelegation.h"
#include "Runtime/CommandExecutor.h"

#include <atomic>

namespace Kv
{

class CMainExecutor : public CSharpExecutor, public IYCommandExecutor
{
public:
    // The process-wide instance, made on first use (also by concurrent first callers, once)
    // and never deleted.
    static CMainExecutor* poGlobal();

    void ExecuteCommand(const YCommand& oCommand, const YEnvironment* poEnvironment) override;

    // A network request of the app's managed code, handed to the main window's request
    // service (UIDelegation::DelegateCSharpNetworkRequest), which answers through fnReply.
    static void CSharpNetworkRequest(const QString& strAddress, QJsonObject& oBody,
                                     UIDelegation::FNetworkReply fnReply, bool bFlag);

    // Set once by the interactive start-up, after the main window exists.
    void SetWindowExecutor(IYCommandExecutor* poExecutor) { m_poWindowExecutor = poExecutor; }
    IYCommandExecutor* poWindowExecutor() const { return m_poWindowExecutor; }

private:
    std::atomic<IYCommandExecutor*> m_poWindowExecutor{nullptr};
};

} // namespace Kv
