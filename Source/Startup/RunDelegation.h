#pragma once

// The run of the process: interactive with the main window (whose start-up the user
// interface installs), or without a window through the non-interactive executor.

#include <QString>

#include <functional>
#include <memory>

namespace Kv
{
class CArgumentManager;
class CNonInteractiveExecutor;
class IProjectView;
} // namespace Kv

namespace UIDelegation
{

// The interactive run (the main window's start-up), installed by the user interface; it
// runs inside the application object already built, receives the arguments, the run's
// share of the non-interactive executor (which it releases: an interactive run has no use
// for it) and the project the window shows, and returns the exit code.
using FInteractiveRun = std::function<int(const std::shared_ptr<Kv::CArgumentManager>& poArguments,
                                          std::shared_ptr<Kv::CNonInteractiveExecutor> poExecutor,
                                          Kv::IProjectView& oProjectView)>;
void SetInteractiveRun(FInteractiveRun fnRun);

// Moves the log file, keeping its name, into the folder (made when missing), where it then
// says "Log file moved to: ...". Runs with a "logpath" folder do so before the app loads.
void MoveLogToFolder(const QString& strFolder);

// Chooses the mode from the arguments and runs it to its end; the exit code. Interactive
// when there is an app and either "withoutui" is absent or the input is a voxel file.
// Without a window, an app runs through the C# host (its log moved first to the "logpath"
// folder when one is given), and otherwise only a script input runs (any other input ends
// as a run without a script); the log then moves to the "logpath" folder when one is given,
// else beside the script once it opened. Hand the executor over (std::move): the run holds
// the last share of it.
int delegateRunUI(int argc, char* argv[], std::shared_ptr<Kv::CArgumentManager> poArguments,
                  std::shared_ptr<Kv::CNonInteractiveExecutor> poExecutor);

// Whether the run is interactive (also for a missing window).
bool bIsInteractiveRun(const Kv::CArgumentManager& oArguments);

} // namespace UIDelegation
