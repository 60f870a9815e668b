/*
 * Keeps the one slice window behind an atomic pointer, so that threads can look it up while the
 * GUI thread creates and places it. A caller gets the window from poGet, fills in its image fields
 * and has MainThreadWork paint them. For a timed image the timer event later drops the image and
 * paints black.
 */
#include "MainWindow/SliceDisplay.h"

#include "Concurrency/MainThreadExecutor.h"
#include "Concurrency/ThreadPool.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QTimerEvent>

#include <atomic>

namespace Kv
{

namespace
{
std::atomic<CSliceDisplay*> s_poSliceDisplay{nullptr};
}

CSliceDisplay::CSliceDisplay() : QWidget(nullptr)
{
    setAutoFillBackground(false);
}

CSliceDisplay::~CSliceDisplay()
{
    CSliceDisplay* poThis = this;
    // Clears the shared pointer only if it still names this window.
    s_poSliceDisplay.compare_exchange_strong(poThis, nullptr);
}

CSliceDisplay* CSliceDisplay::poGet(bool bCreate, int iScreen)
{
    if (!bCreate)
        return s_poSliceDisplay.load();
    // The GUI thread places the window directly, because waiting for work queued to itself would
    // never end.
    if (YThreadPool::iCurrentThreadIndex() == YThreadPool::nMainThreadMark)
        ShowOnScreen(iScreen);
    else
        CMainThreadExecutor::ExecuteInMainThread([iScreen] { ShowOnScreen(iScreen); }, true);
    return s_poSliceDisplay.load();
}

void CSliceDisplay::ShowOnScreen(int iScreen)
{
    CSliceDisplay* poDisplay = s_poSliceDisplay.load();
    if (!poDisplay)
    {
        poDisplay = new CSliceDisplay;
        s_poSliceDisplay = poDisplay;
    }
    // All negative indexes become -1 and so count as one target. A new window holds INT_MAX, which
    // matches no real monitor, so its first call places it.
    const int iTarget = iScreen < 0 ? -1 : iScreen;
    if (iTarget == poDisplay->m_iScreen)
        return;
    const QList<QScreen*> apoScreens = QGuiApplication::screens();
    QScreen* poScreen = iTarget >= 0 && iTarget < apoScreens.size() ? apoScreens[iTarget]
                                                                    : QGuiApplication::primaryScreen();
    if (poScreen)
        poDisplay->setGeometry(poScreen->geometry());
    poDisplay->showFullScreen();
    // Stores the index asked for, not the monitor found: with two monitors, 5 shows on the primary
    // one, and asking for 5 again returns early.
    poDisplay->m_iScreen = iTarget;
}

void CSliceDisplay::MainThreadWork()
{
    repaint();
    if (!m_bTimed)
        return;
    // A clear timer still running belongs to the image this one replaced.
    if (m_iTimerId != INT_MAX)
        killTimer(m_iTimerId);
    m_iTimerId = startTimer(m_iTimeoutMs, Qt::PreciseTimer);
}

void CSliceDisplay::paintEvent(QPaintEvent* poEvent)
{
    QPainter oPainter(this);
    // Black goes under an image whose size differs from the repainted area, so a smaller image
    // leaves no old pixels around it.
    if (m_oImage.isNull() || poEvent->rect().size() != m_oImage.size())
        oPainter.fillRect(poEvent->rect(), QColor(0, 0, 0, 255));
    if (!m_oImage.isNull())
        oPainter.drawImage(QPoint(0, 0), m_oImage);
}

void CSliceDisplay::timerEvent(QTimerEvent* poEvent)
{
    if (poEvent->timerId() != m_iTimerId)
        return;
    // Qt's timers repeat, so the first tick ends this one; INT_MAX marks that none is running.
    killTimer(m_iTimerId);
    m_iTimerId = INT_MAX;
    m_oImage = QImage();
    repaint();
    m_bTimed = false;
}

} // namespace Kv
