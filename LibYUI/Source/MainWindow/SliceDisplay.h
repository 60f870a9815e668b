#pragma once

// A plain full-screen window on a chosen monitor that shows one slice image, and clears a
// timed image after its display time. At most one exists; the main window closes and
// deletes it when the program ends.
//
// All widget work runs on the GUI thread; poGet may be called from any thread and waits
// while the GUI thread places the window. The image fields are set by the caller, which
// then invokes MainThreadWork on the GUI thread.

#include <QImage>
#include <QWidget>

#include <climits>

namespace Kv
{

class CSliceDisplay : public QWidget
{
    Q_OBJECT
public:
    ~CSliceDisplay() override;

    // The instance; with bCreate it is first made (when needed) and placed on the monitor
    // on the GUI thread. Without bCreate it may be null.
    static CSliceDisplay* poGet(bool bCreate, int iScreen);
    // Makes the instance when needed and shows it full screen on the monitor: a negative
    // index or one past the monitors means the primary monitor. GUI thread only.
    static void ShowOnScreen(int iScreen);

    int m_iScreen = INT_MAX;
    QImage m_oImage;
    bool m_bTimed = false;
    int m_iTimeoutMs = 0;
    int m_iTimerId = INT_MAX;

public slots:
    // Repaints now and, for a timed image, starts the clear timer.
    void MainThreadWork();

protected:
    void paintEvent(QPaintEvent* poEvent) override;
    void timerEvent(QTimerEvent* poEvent) override;

private:
    CSliceDisplay();
};

} // namespace Kv
