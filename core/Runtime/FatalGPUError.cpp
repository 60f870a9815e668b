#include "Runtime/FatalGPUError.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace
{

// Called from inside a paint: the static objects' destructors would run under live widgets
// and a current GL context and crash. The log writes each line through, so only the C
// streams need flushing.
[[noreturn]] void QuitNow()
{
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace

void YFatalGPUError()
{
    const char* const szText = "Fatal Error: Your GPU driver doesn't support some functions required to run "
                               "this application. Please update or upgrade.";
    // Without a widget application there is nobody to show a box to.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    {
        std::fprintf(stderr, "%s\n", szText);
        QuitNow();
    }
    QMessageBox oBox(QMessageBox::Critical, QString(), QString::fromLatin1(szText), QMessageBox::Ok);
    oBox.exec();
    QuitNow();
}
