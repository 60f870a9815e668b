/*
 * Keeps one process-wide handler for questions to the user and links the lower-level file dialog
 * hook to it. Construction registers a handler, destruction withdraws it, and the hook looks the
 * current one up at each call. The base methods are fallbacks for handlers that do not override
 * them.
 */
#include "UserInteractable.h"

#include "Framework/FileDialogHook.h"

#include <atomic>

namespace
{

std::atomic<IYUserInteractable*> s_poInstance{nullptr};

// File parameters of shapers sit below the user interface; they reach the handler through
// the hook installed here while the engine library loads.
QString strOpenFileDialogHook(const QString& strCaption, const QString& strFilter, bool bMultiple)
{
    IYUserInteractable* poHandler = IYUserInteractable::poGetInstance();
    // Without a handler the caller gets the same empty string as from a cancelled dialog.
    return poHandler ? poHandler->strOpenFileDialog(strCaption, strFilter, bMultiple) : QString();
}

struct SHookInstaller
{
    // Runs during static initialization, before any handler need exist; that works because the
    // hook looks the handler up only when called.
    SHookInstaller() { Kv::SetOpenFileDialogHook(&strOpenFileDialogHook); }
} s_oHookInstaller;

} // namespace

IYUserInteractable::IYUserInteractable()
{
    s_poInstance = this;
}

IYUserInteractable::~IYUserInteractable()
{
    IYUserInteractable* poThis = this;
    // Clears the pointer only if it still names this object: when A is built, then B, destroying A
    // leaves B registered.
    s_poInstance.compare_exchange_strong(poThis, nullptr);
}

IYUserInteractable* IYUserInteractable::poGetInstance()
{
    return s_poInstance.load();
}

QString IYUserInteractable::strOpenFileDialog(const QString& strCaption, const QString& strFilter,
                                              bool bMultiple)
{
    (void)strCaption;
    (void)strFilter;
    (void)bMultiple;
    return {};
}

QString IYUserInteractable::strSaveFileDialog(const QString& strCaption, const QString& strFilter)
{
    (void)strCaption;
    (void)strFilter;
    return {};
}

QString IYUserInteractable::strOpenFolderDialog(const QString& strCaption, const QString& strStartFolder)
{
    (void)strCaption;
    (void)strStartFolder;
    return {};
}

bool IYUserInteractable::bAskQuestion(const QString& strText, const QString& strInformativeText)
{
    (void)strText;
    (void)strInformativeText;
    return false;
}
