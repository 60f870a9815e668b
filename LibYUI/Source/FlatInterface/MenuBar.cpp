/*
 * Changes the menu bar by name through the root element of the main window. Each function converts
 * its strings and hands a small lambda to OnMenuBar, which moves to the main thread, finds the
 * root and runs the lambda only if there is one. A process-wide flag keeps the report of a missing
 * window to a single log line.
 */
#include "FlatInterface/MenuBar.h"

#include "FlatInterface/UIHandle.h"
#include "MainWindow/MainWindow.h"
#include "RootElement.h"
#include "Runtime/LogFile.h"

#include <atomic>

using namespace Kv::FlatInterface;

namespace MenuBarBodies
{
namespace
{

// One report for the process, whichever function finds no window.
std::atomic<bool> s_bNoWindowLogged{false};

// Runs the body with the main window's root element on the main thread.
template <class FBody> void OnMenuBar(const char* szExport, FBody&& fnBody)
{
    Call(szExport,
         [&]
         {
             OnMainThread(
                 [&]
                 {
                     Kv::CMainWindow* poWindow = Kv::CMainWindow::poGetInstance();
                     // The root is taken from the window, so a missing window and a window without
                     // a root end in the same branch.
                     YRootElement* poRoot = poWindow ? poWindow->poRoot() : nullptr;
                     if (!poRoot)
                     {
                         // exchange returns the old value while setting the new one: the first
                         // caller gets false and logs, later ones get true and stay silent. A
                         // separate test and store would let two threads both log. The flag is not
                         // reset here, even if a window appears and goes again.
                         if (!s_bNoWindowLogged.exchange(true))
                             YLogFile::poGlobal()->LogText("Warning",
                                                           QStringLiteral("MenuBar: no main window"));
                         return;
                     }
                     fnBody(*poRoot);
                 });
         });
}

void RenameAction(const char* szExport, const char* szAction, const char* szText)
{
    Call(szExport,
         [&]
         {
             // Both strings are converted before OnMenuBar, which has its own Call inside; the
             // outer one is there so that the conversion runs under the export's name too.
             const QString strAction = strFromApi(szAction), strText = strFromApi(szText);
             OnMenuBar(szExport, [&](YRootElement& o) { o.RenameMenuAction(strAction, strText); });
         });
}

void RenameItem(const char* szExport, const char* szMenu, const char* szText)
{
    Call(szExport,
         [&]
         {
             const QString strMenu = strFromApi(szMenu), strText = strFromApi(szText);
             OnMenuBar(szExport, [&](YRootElement& o) { o.RenameMenuItem(strMenu, strText); });
         });
}

void SetActionVisible(const char* szExport, const char* szAction, bool bVisible)
{
    Call(szExport,
         [&]
         {
             const QString strAction = strFromApi(szAction);
             OnMenuBar(szExport, [&](YRootElement& o) { o.SetMenuActionVisible(strAction, bVisible); });
         });
}

void SetItemVisible(const char* szExport, const char* szMenu, bool bVisible)
{
    Call(szExport,
         [&]
         {
             const QString strMenu = strFromApi(szMenu);
             OnMenuBar(szExport, [&](YRootElement& o) { o.SetMenuItemVisible(strMenu, bVisible); });
         });
}

void Toggle(const char* szExport, bool bEnabled)
{
    // There is no text to convert, so the Call within OnMenuBar is enough.
    OnMenuBar(szExport, [&](YRootElement& o) { o.EnableMenuBar(bEnabled); });
}

} // namespace
} // namespace MenuBarBodies

#define KV_FLAT_LIST "FlatInterface/MenuBarExports.inc"
#define KV_FLAT_BODIES MenuBarBodies
#include "Utilities/FlatDefine.inc"
