#pragma once

// The main window's root element: the UI's root, and the process-wide handler that asks the
// user (file, save and folder dialogs, yes/no questions). Each question runs on the GUI
// thread, with the main window as parent; a caller on another thread waits for the answer.
// File dialogs start in the main window's default folder and move it to the chosen file's.

#include "RootElement.h"
#include "UserInteractable.h"

#include <functional>

namespace Kv
{

class CMyRootElement : public YRootElement, public IYUserInteractable
{
    Q_OBJECT
public:
    CMyRootElement(std::shared_ptr<YRootElement>* ppxShared, QWidget* poParent,
                   IYCommandExecutor* poCommandExecutor);
    ~CMyRootElement() override;

    QString strOpenFileDialog(const QString& strCaption, const QString& strFilter, bool bMultiple) override;
    QString strSaveFileDialog(const QString& strCaption, const QString& strFilter) override;
    QString strOpenFolderDialog(const QString& strCaption, const QString& strStartFolder) override;
    bool bAskQuestion(const QString& strText, const QString& strInformativeText) override;

    // What a dialog asks, for the stand-in that answers in place of the user.
    enum class EDialog
    {
        eOpenFile,
        eOpenFiles,
        eSaveFile,
        eOpenFolder,
    };
    // Answers the file and folder dialogs instead of Qt's dialogs (tests): called on the GUI
    // thread with the dialog's kind, caption, start folder and filter; returns the chosen
    // paths (none: cancelled). Null restores the dialogs.
    using FDialogStandIn =
        std::function<QStringList(EDialog eDialog, const QString& strCaption, const QString& strStartFolder,
                                  const QString& strFilter)>;
    static void SetDialogStandIn(FDialogStandIn fnStandIn);

private:
    static QStringList astrRunDialog(EDialog eDialog, const QString& strCaption, const QString& strStartFolder,
                                     const QString& strFilter);
};

} // namespace Kv
