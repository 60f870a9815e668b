#include "MainWindow/MyRootElement.h"

#include "Concurrency/InstalledHook.h"
#include "Concurrency/MainThreadExecutor.h"
#include "MainWindow/MainWindow.h"

#include <QFileDialog>
#include <QMessageBox>

namespace Kv
{

namespace
{

// Shared by all root elements of the process; while it is empty, Qt's dialogs are shown.
TInstalledHook<CMyRootElement::FDialogStandIn> s_oStandIn;

} // namespace

CMyRootElement::CMyRootElement(std::shared_ptr<YRootElement>* ppxShared, QWidget* poParent,
                               IYCommandExecutor* poCommandExecutor)
    : YRootElement(ppxShared, poParent, poCommandExecutor)
{
}

CMyRootElement::~CMyRootElement() = default;

void CMyRootElement::SetDialogStandIn(FDialogStandIn fnStandIn)
{
    s_oStandIn.Set(std::move(fnStandIn));
}

QStringList CMyRootElement::astrRunDialog(EDialog eDialog, const QString& strCaption, const QString& strStartFolder,
                                          const QString& strFilter)
{
    const FDialogStandIn fnStandIn = s_oStandIn.fnGet();
    if (fnStandIn)
        return fnStandIn(eDialog, strCaption, strStartFolder, strFilter);
    // Null without a main window; Qt then shows the dialog as a window of its own.
    QWidget* poParent = CMainWindow::poGetInstance();
    switch (eDialog)
    {
    case EDialog::eOpenFiles:
        return QFileDialog::getOpenFileNames(poParent, strCaption, strStartFolder, strFilter, nullptr, {});
    case EDialog::eOpenFile:
    {
        const QString strPath =
            QFileDialog::getOpenFileName(poParent, strCaption, strStartFolder, strFilter, nullptr, {});
        // Qt returns an empty path on cancel. It becomes an empty list rather than a list with one
        // empty entry, so a cancel looks the same for every kind of dialog.
        return strPath.isEmpty() ? QStringList() : QStringList{strPath};
    }
    case EDialog::eSaveFile:
    {
        const QString strPath =
            QFileDialog::getSaveFileName(poParent, strCaption, strStartFolder, strFilter, nullptr, {});
        return strPath.isEmpty() ? QStringList() : QStringList{strPath};
    }
    case EDialog::eOpenFolder:
    {
        // The filter plays no part in choosing a folder.
        const QString strPath = QFileDialog::getExistingDirectory(
            poParent, strCaption, strStartFolder, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        return strPath.isEmpty() ? QStringList() : QStringList{strPath};
    }
    }
    return {};
}

QString CMyRootElement::strOpenFileDialog(const QString& strCaption, const QString& strFilter, bool bMultiple)
{
    QString strResult;
    // The result is captured by reference, so the call has to block (the final true) until the
    // lambda is done; otherwise it would write into a variable that no longer exists.
    CMainThreadExecutor::ExecuteInMainThread(
        [&strResult, strCaption, strFilter, bMultiple]
        {
            // Apps split a multiple choice on ','.
            strResult = astrRunDialog(bMultiple ? EDialog::eOpenFiles : EDialog::eOpenFile, strCaption,
                                      CMainWindow::strDefaultPath(), strFilter)
                            .join(QLatin1Char(','));
            // After a cancel the text is empty and the default folder stays as it was.
            CMainWindow::SetDefaultPathFromSelection(strResult);
        },
        true);
    return strResult;
}

QString CMyRootElement::strSaveFileDialog(const QString& strCaption, const QString& strFilter)
{
    QString strResult;
    CMainThreadExecutor::ExecuteInMainThread(
        [&strResult, strCaption, strFilter]
        {
            const QStringList astrChosen =
                astrRunDialog(EDialog::eSaveFile, strCaption, CMainWindow::strDefaultPath(), strFilter);
            // value(0) gives an empty string for an empty list, where indexing would read past its
            // end.
            strResult = astrChosen.value(0);
            CMainWindow::SetDefaultPathFromSelection(strResult);
        },
        true);
    return strResult;
}

// The start folder is the caller's choice, and an empty result means that nothing was chosen.
QString CMyRootElement::strOpenFolderDialog(const QString& strCaption, const QString& strStartFolder)
{
    QString strResult;
    CMainThreadExecutor::ExecuteInMainThread(
        [&strResult, strCaption, strStartFolder]
        { strResult = astrRunDialog(EDialog::eOpenFolder, strCaption, strStartFolder, QString()).value(0); },
        true);
    return strResult;
}

bool CMyRootElement::bAskQuestion(const QString& strText, const QString& strInformativeText)
{
    bool bYes = false;
    CMainThreadExecutor::ExecuteInMainThread(
        [&bYes, strText, strInformativeText]
        {
            CMainWindow* poWindow = CMainWindow::poGetInstance();
            if (!poWindow)
            {
                // Without a main window no box appears and the answer is yes, so the caller
                // proceeds as if the user had agreed.
                bYes = true;
                return;
            }
            QMessageBox oBox(poWindow);
            oBox.setText(strText);
            oBox.setInformativeText(strInformativeText);
            oBox.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            oBox.setDefaultButton(QMessageBox::Yes);
            oBox.adjustSize();
            // Only the Yes button, which Enter also presses by default, gives true; closing the
            // box counts as no.
            bYes = oBox.exec() == QMessageBox::Yes;
        },
        true);
    return bYes;
}

} // namespace Kv
