/*
 * Passes the window title and the drag and drop flag to the one main window. No handle is
 * involved: each body fetches the window instance on the main thread at the time of the call and
 * does without it when there is none, so nothing is remembered for a window created later.
 */
#include "FlatInterface/MainWindow.h"

#include "AssetManager.h"
#include "FlatInterface/UIHandle.h"
#include "MainWindow/MainWindow.h"

using namespace Kv::FlatInterface;

namespace MainWindowBodies
{
namespace
{

void SetWindowTitle(const char* szExport, const char* szTitle)
{
    Call(szExport,
         [&]
         {
             const QString strTitle = strFromApi(szTitle);
             OnMainThread(
                 [&]
                 {
                     Kv::CMainWindow* poWindow = Kv::CMainWindow::poGetInstance();
                     if (!poWindow)
                         return;
                     // With no asset archive open the title gets a suffix: "Demo" becomes "Demo
                     // (Developer Mode)". It is built from the caller's text and not from the
                     // present title, so repeated calls do not pile up suffixes. The archive is
                     // checked at each call, and opening one later leaves the title alone until it
                     // is set again.
                     const bool bDeveloperMode = !YAssetManager::oGetInstance().bArchiveOpen();
                     poWindow->setWindowTitle(bDeveloperMode ? strTitle + QStringLiteral(" (Developer Mode)")
                                                             : strTitle);
                 });
         });
}

void SetAllowDragAndDrop(const char* szExport, bool bAllow)
{
    Call(szExport,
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

bool bAllowDragAndDrop(const char* szExport)
{
    return tCall(szExport, false,
                 []
                 {
                     return tOnMainThread(false,
                                          []
                                          {
                                              Kv::CMainWindow* poWindow = Kv::CMainWindow::poGetInstance();
                                              // The null test must come first, as it keeps the
                                              // method from being called without a window. False
                                              // therefore means either "not allowed" or "no
                                              // window".
                                              return poWindow && poWindow->bAllowDragAndDrop();
                                          });
                 });
}

} // namespace
} // namespace MainWindowBodies

#define KV_FLAT_LIST "FlatInterface/MainWindowExports.inc"
#define KV_FLAT_BODIES MainWindowBodies
#include "Utilities/FlatDefine.inc"
