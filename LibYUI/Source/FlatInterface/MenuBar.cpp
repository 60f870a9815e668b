#include "FlatInterface/MenuBar.h"

#include "FlatInterface/UIHandle.h"
#include "MainWindow/MainWindow.h"
#include "RootElement.h"
#include "Runtime/LogFile.h"

#include <atomic>

using namespace Kv::FlatInterface;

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
                     YRootElement* poRoot = poWindow ? poWindow->poRoot() : nullptr;
                     if (!poRoot)
                     {
                         if (!s_bNoWindowLogged.exchange(true))
                             YLogFile::poGlobal()->LogText("Warning",
                                                           QStringLiteral("MenuBar: no main window"));
                         return;
                     }
                     fnBody(*poRoot);
                 });
         });
}

} // namespace

void MenuBar_RenameAction(const char* szAction, const char* szText)
{
    Call("MenuBar_RenameAction",
         [&]
         {
             const QString strAction = strFromApi(szAction), strText = strFromApi(szText);
             OnMenuBar("MenuBar_RenameAction",
                       [&](YRootElement& o) { o.RenameMenuAction(strAction, strText); });
         });
}

void MenuBar_RenameItem(const char* szMenu, const char* szText)
{
    Call("MenuBar_RenameItem",
         [&]
         {
             const QString strMenu = strFromApi(szMenu), strText = strFromApi(szText);
             OnMenuBar("MenuBar_RenameItem", [&](YRootElement& o) { o.RenameMenuItem(strMenu, strText); });
         });
}

void MenuBar_SetActionVisible(const char* szAction, bool bVisible)
{
    Call("MenuBar_SetActionVisible",
         [&]
         {
             const QString strAction = strFromApi(szAction);
             OnMenuBar("MenuBar_SetActionVisible",
                       [&](YRootElement& o) { o.SetMenuActionVisible(strAction, bVisible); });
         });
}

void MenuBar_SetItemVisible(const char* szMenu, bool bVisible)
{
    Call("MenuBar_SetItemVisible",
         [&]
         {
             const QString strMenu = strFromApi(szMenu);
             OnMenuBar("MenuBar_SetItemVisible",
                       [&](YRootElement& o) { o.SetMenuItemVisible(strMenu, bVisible); });
         });
}

void MenuBar_Toggle(bool bEnabled)
{
    OnMenuBar("MenuBar_Toggle", [&](YRootElement& o) { o.EnableMenuBar(bEnabled); });
}
