#pragma once

// A run without a window talks to a terminal, not to a window's log view: every error and
// warning line of the log also goes to standard error, and the lines an app logs go to
// standard output, each as the log writes it.

class QString;

namespace Kv::TerminalEcho
{

// Installs the echo on the process log, for the rest of the process.
void Install();

// Whether a log line ("hh:mm:ss [category    ] message") reports an error or a warning: its
// category names one ("Error", "Fatal Error", "Warning", "Request Error", ...), or its
// message begins with "Error" or "Warning" ("[XML Profiles] Error: ...").
bool bIsErrorOrWarning(const QString& strLine);

} // namespace Kv::TerminalEcho
