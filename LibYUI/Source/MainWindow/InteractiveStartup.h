#pragma once

// The interactive run of the program: loads the app, checks that this build may run it,
// installs translations, prepares OpenGL, builds the main window, logs what the graphics
// driver offers and runs the event loop. The UI library installs it as UIDelegation's
// interactive run when it loads.

#include <QString>

#include <memory>

namespace Kv
{

class CArgumentManager;
class CNonInteractiveExecutor;
class IProjectView;

// Runs on the main thread inside the application object the caller built; the exit code:
// 100 when the app's assembly does not load, 0 after the "Update needed" dialog, else the
// event loop's result. The run's share of the non-interactive executor is released before
// the app loads.
int iRunInteractive(const std::shared_ptr<CArgumentManager>& poArguments,
                    std::shared_ptr<CNonInteractiveExecutor> poExecutor, IProjectView& oProjectView);

// The "Update needed" text for the running and the required version.
QString strUpdateNeededText(const QString& strCurrent, const QString& strRequired);

// Logs the OpenGL vendor, renderer, version, video memory (when the driver tells),
// maximum 3D texture size and the extensions the display uses, from the current context.
void LogGraphicsFacts();

} // namespace Kv
