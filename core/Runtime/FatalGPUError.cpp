#include "Runtime/FatalGPUError.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

void YFatalGPUError()
{
    const char* const szText = "Fatal Error: Your GPU driver doesn't support some functions required to run "
                               "this application. Please update or upgrade.";
    // Without a widget application there is nobody to show a box to.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    {
        std::fprintf(stderr, "%s\n", szText);
        std::exit(1);
    }
    QMessageBox oBox(QMessageBox::Critical, QString(), QString::fromLatin1(szText), QMessageBox::Ok);
    oBox.exec();
    std::exit(1);
}
