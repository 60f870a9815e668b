/*
 * Copies the path out of each file-open event, then passes every event, that one included, to
 * QApplication's own handling.
 */
#include "Startup/InteractiveApplication.h"

#include <QFileOpenEvent>

namespace Kv
{

CInteractiveApplication::CInteractiveApplication(int& argc, char* argv[]) : QApplication(argc, argv) {}

bool CInteractiveApplication::event(QEvent* poEvent)
{
    if (poEvent->type() == QEvent::FileOpen)
        m_strOpenedFile = static_cast<QFileOpenEvent*>(poEvent)->file();
    return QApplication::event(poEvent);
}

} // namespace Kv
