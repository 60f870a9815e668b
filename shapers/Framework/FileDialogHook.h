#pragma once

// How shaper parameters ask the user for a file. The user interface sits above the shapers,
// so it installs the dialog here when it loads; without one, nothing is asked.

#include <QString>

namespace Kv
{

// Runs an open-file dialog (caption, name filter, several files) and returns the chosen
// path, the paths joined by "," when several were chosen, or the empty text on cancel.
using FOpenFileDialog = QString (*)(const QString& strCaption, const QString& strFilter, bool bMultiple);

// Installs the dialog (null removes it); any thread.
void SetOpenFileDialogHook(FOpenFileDialog pfnDialog);
// The installed dialog's answer; the empty text when none is installed.
QString strRunOpenFileDialog(const QString& strCaption, const QString& strFilter, bool bMultiple);

} // namespace Kv
