// The full-screen slice window: which monitor, what it paints, and the clear timer.

#include "MainWindow/SliceDisplay.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimerEvent>

#include <gtest/gtest.h>

TEST(SliceDisplay, PlacesPaintsAndClears)
{
    ASSERT_EQ(Kv::CSliceDisplay::poGet(false, 0), nullptr);
    Kv::CSliceDisplay* poDisplay = Kv::CSliceDisplay::poGet(true, -3);
    ASSERT_NE(poDisplay, nullptr);
    const QRect oPrimary = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(poDisplay->m_iScreen, -1);
    EXPECT_EQ(poDisplay->geometry(), oPrimary);
    EXPECT_TRUE(poDisplay->isFullScreen());
    // An index past the monitors is the primary one too; the same index again does nothing.
    EXPECT_EQ(Kv::CSliceDisplay::poGet(true, 7), poDisplay);
    EXPECT_EQ(poDisplay->m_iScreen, 7);
    EXPECT_EQ(poDisplay->geometry(), oPrimary);
    poDisplay->setGeometry(0, 0, 300, 200);
    Kv::CSliceDisplay::poGet(true, 7);
    EXPECT_EQ(poDisplay->geometry().size(), QSize(300, 200));
    // From another thread the GUI thread places it, and the caller waits.
    std::atomic<Kv::CSliceDisplay*> poFromWorker{nullptr};
    std::thread oWorker([&] { poFromWorker = Kv::CSliceDisplay::poGet(true, 0); });
    while (!poFromWorker)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    oWorker.join();
    EXPECT_EQ(poFromWorker, poDisplay);
    EXPECT_EQ(poDisplay->m_iScreen, 0);

    // A small image sits at the top left on black; an image of the whole area fills it.
    const QSize oSize = poDisplay->size();
    QImage oSmall(40, 30, QImage::Format_RGB32);
    oSmall.fill(QColor(250, 10, 10));
    poDisplay->m_oImage = oSmall;
    QImage oShown = poDisplay->grab().toImage();
    EXPECT_EQ(oShown.pixelColor(5, 5), QColor(250, 10, 10));
    EXPECT_EQ(oShown.pixelColor(39, 29), QColor(250, 10, 10));
    EXPECT_EQ(oShown.pixelColor(40, 29), QColor(0, 0, 0));
    EXPECT_EQ(oShown.pixelColor(oSize.width() - 1, oSize.height() - 1), QColor(0, 0, 0));
    QImage oWhole(oSize, QImage::Format_RGB32);
    oWhole.fill(QColor(10, 200, 10));
    poDisplay->m_oImage = oWhole;
    oShown = poDisplay->grab().toImage();
    EXPECT_EQ(oShown.pixelColor(oSize.width() - 1, oSize.height() - 1), QColor(10, 200, 10));

    // A timed image goes after its time; a foreign timer does not clear it.
    poDisplay->m_bTimed = true;
    poDisplay->m_iTimeoutMs = 50;
    QMetaObject::invokeMethod(poDisplay, "MainThreadWork", Qt::QueuedConnection);
    QTimerEvent oForeign(poDisplay->m_iTimerId == INT_MAX ? 12345 : poDisplay->m_iTimerId + 1000);
    QCoreApplication::sendEvent(poDisplay, &oForeign);
    EXPECT_FALSE(poDisplay->m_oImage.isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return poDisplay->m_oImage.isNull(); }, 5000));
    EXPECT_FALSE(poDisplay->m_bTimed);
    EXPECT_EQ(poDisplay->m_iTimerId, INT_MAX);

    delete poDisplay;
    EXPECT_EQ(Kv::CSliceDisplay::poGet(false, 0), nullptr);
}
