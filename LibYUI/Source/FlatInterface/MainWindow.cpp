#include "FlatInterface/MainWindow.h"

#include "AssetManager.h"
#include "FlatInterface/UIHandle.h"
#include "MainWindow/MainWindow.h"

using namespace Kv::FlatInterface;

void MainWindow_SetWindowTitle(const char* szTitle)
{
    Call("MainWindow_SetWindowTitle",
         [&]
         {
             const QString strTitle = strFromApi(szTitle);
             OnMainThread(
                 [&]
                 {
                     Kv::CMainWindow* poWindow = Kv::CMainWindow::poGetInstance();
                     if (!poWindow)
                         return;
                     const bool bDeveloperMode = !YAssetManager::oGetInstance().bArchiveOpen();
                     poWindow->setWindowTitle(bDeveloperMode ? strTitle + QStringLiteral(" (Developer Mode)")
                                                             : strTitle);
                 });
         });
}

void MainWindow_SetAllowDragAndDrop(bool bAllow)
{
    Call("MainWindow_SetAllowDragAndDrop",
         [&]
         {
             OnMainThread(
                 [&]
                 {
                     if (Kv::CMainWindow* poWindow = Kv::CMainWindow::poGetInstance())
                         poWindow->SetAllowDragAndDrop(bAllow);
                 });
         });
}

bool MainWindow_bAllowDragAndDrop()
{
    return tCall("MainWindow_bAllowDragAndDrop", false,
                 []
                 {
                     return tOnMainThread(false,
                                          []
                                          {
                                              Kv::CMainWindow* poWindow = Kv::CMainWindow::poGetInstance();
                                              return poWindow && poWindow->bAllowDragAndDrop();
                                          });
                 });
}
