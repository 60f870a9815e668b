// The app's UI XML into the root element, and its menu bar into the window.

#include "MainWindow/MainWindow.h"

#include "RootElement.h"
#include "Runtime/LogFile.h"

namespace Kv
{

void CMainWindow::LoadUI(int iMode)
{
    // The UI XML loader is not part of this build yet: the window stays empty.
    YLogFile::poGlobal()->Log("Warning", "No UI XML loader in this build: UI.xml not loaded (mode %d)", iMode);
}

void CMainWindow::InstallMenuBar()
{
}

} // namespace Kv
