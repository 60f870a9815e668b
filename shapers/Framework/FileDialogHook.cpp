/*
 * Keeps one process-wide pointer to the file dialog function and calls it on request.
 */
#include "Framework/FileDialogHook.h"

#include <atomic>

namespace Kv
{

namespace
{
std::atomic<FOpenFileDialog> s_pfnOpenFileDialog{nullptr};
}

void SetOpenFileDialogHook(FOpenFileDialog pfnDialog)
{
    s_pfnOpenFileDialog = pfnDialog;
}

QString strRunOpenFileDialog(const QString& strCaption, const QString& strFilter, bool bMultiple)
{
    // Loaded once, so that another thread removing the hook between the test and the call cannot
    // make this a call through null.
    const FOpenFileDialog pfnDialog = s_pfnOpenFileDialog.load();
    return pfnDialog ? pfnDialog(strCaption, strFilter, bMultiple) : QString();
}

} // namespace Kv
