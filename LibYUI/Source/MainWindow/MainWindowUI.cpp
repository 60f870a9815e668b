// The app's UI XML into the root element, and its menu bar into the window.

#include "MainWindow/MainWindow.h"

#include "RootElement.h"

#include <QMenuBar>

namespace Kv
{

void CMainWindow::LoadUI(int iMode)
{
    m_pxRoot->LoadUIFile(QStringLiteral("UI.xml"), iMode);
}

void CMainWindow::InstallMenuBar()
{
    // The window owns the bar from here on (and deletes the one it replaces).
    if (QMenuBar* poBar = m_pxRoot->poMenuBar())
        setMenuBar(poBar);
}

} // namespace Kv
