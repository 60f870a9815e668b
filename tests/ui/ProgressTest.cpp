// The progress bar (the clamped progress from commands and its variable, the split of the
// filled and empty parts, images cut rather than squeezed, the moving gradient of spinner
// mode) and the busy spinner (its frames and angles over the phase, the animation tick,
// full opacity while fading).

#include "UIHarness.h"

#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "Style/ImageSet.h"
#include "Widgets/BusySpinner.h"
#include "Widgets/ProgressBar.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>

#include <cmath>
#include <thread>

using namespace UITest;

namespace
{

class Progress : public CRootTest
{
protected:
    // An image set of one image file (written from the image) with the image attributes.
    std::shared_ptr<YImageSet> poRegisterImage(const QImage& oImage, const char* szName, const char* szImageAttributes)
    {
        const QString strPath = m_oDir.filePath(QLatin1String(szName) + QLatin1String(".png"));
        EXPECT_TRUE(oImage.save(strPath, "PNG"));
        QXmlStreamReader oReader(QStringLiteral("<ImageSet name='%1'><Default file='%2' %3/></ImageSet>")
                                     .arg(QLatin1String(szName), strPath, QLatin1String(szImageAttributes)));
        oReader.readNextStartElement();
        YImageSet::TColorSets mapColorSets;
        auto po = YImageSet::poFromXml(oReader, mapColorSets);
        EXPECT_TRUE(po);
        if (po)
            m_pxRoot->RegisterImageSet(po);
        return po;
    }
    QTemporaryDir m_oDir;
};

QColor clrSpinnerFrame(int i)
{
    return QColor::fromHsv(i * 45, 255, 255).toRgb();
}

} // namespace

// "SetProgress" and the bound variable clamp to 0..1; text that is no number, or another
// count of arguments, changes nothing; the bar never writes the variable.
TEST_F(Progress, ProgressFromCommandsAndVariable)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    std::shared_ptr<YVariable> poVariable =
        YEnvironment::oGlobal().poVariable(QStringLiteral("uiTestProgress"), true);
    poVariable->SetValue(QStringLiteral("0.75"));
    QXmlStreamAttributes o = oBoxAt("10", "10", "100", "10");
    o.append(QStringLiteral("variable"), QStringLiteral("uiTestProgress"));
    auto poBar = YProgressBar::poCreate(&oRoot, o);
    EXPECT_DOUBLE_EQ(poBar->dProgress(), 0.75);
    struct SCase
    {
        QStringList astrArguments;
        double dAfter;
    };
    const SCase aCases[] = {{{"1.5"}, 1.0}, {{"-2"}, 0.0},        {{"0.25"}, 0.25}, {{"half"}, 0.25},
                            {{""}, 0.25},   {{"0.5", "1"}, 0.25}, {{}, 0.25},       {{" 0.5 "}, 0.5}};
    for (const SCase& c : aCases)
    {
        poBar->ExecuteClassCommand(YCommand(QStringLiteral("Bar"), QStringLiteral("setPROGRESS"), c.astrArguments));
        EXPECT_DOUBLE_EQ(poBar->dProgress(), c.dAfter) << c.astrArguments.join(QLatin1Char('|')).toStdString();
    }
    poBar->ExecuteClassCommand(YCommand(QStringLiteral("Bar"), QStringLiteral("Other"), {QStringLiteral("1")}));
    EXPECT_DOUBLE_EQ(poBar->dProgress(), 0.5);
    poBar->AttachVariable(QStringLiteral("uiTestProgress"));
    poVariable->SetValue(QStringLiteral("7"));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(poBar->dProgress(), 1.0);
    poVariable->SetValue(QStringLiteral("none"));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(poBar->dProgress(), 1.0);
    EXPECT_EQ(poVariable->strValue(0), QStringLiteral("none"));
    // A change on another thread reaches the bar on the GUI thread.
    std::thread oWorker([&] { poVariable->SetValue(QStringLiteral("0.125")); });
    oWorker.join();
    EXPECT_DOUBLE_EQ(poBar->dProgress(), 1.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::fabs(poBar->dProgress() - 0.125) < 1e-12; }, 2000));
    poBar->AttachVariable(QString());
}

// The split lies at left + floor(p x W + 0.5); colours fill the parts; images are drawn over
// the whole bar and cut at the split; without an empty look nothing is drawn.
TEST_F(Progress, SplitColoursAndImages)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    EXPECT_EQ(poAdd<YProgressBar>(oRoot, oBoxAt("0", "0", "1", "1"))->iNaturalHeight(oRoot.oRect()), 1);
    QXmlStreamAttributes o = oBoxAt("10", "10", "101", "10");
    o.append(QStringLiteral("full"), QStringLiteral("#00ff00"));
    o.append(QStringLiteral("empty"), QStringLiteral("#0000ff"));
    auto poBar = poAdd<YProgressBar>(oRoot, o);
    for (const auto& [dProgress, iSplit] : {std::pair{0.5, 51}, std::pair{0.0, 0}, std::pair{1.0, 101},
                                            std::pair{0.2, 20}, std::pair{0.995, 100}, std::pair{0.996, 101}})
    {
        poBar->m_dProgress = dProgress;
        const QImage oImage = oFrame(QStringLiteral("progress-split"));
        EXPECT_EQ(TestSupport::nCountPixels(oImage, QRect(10, 10, iSplit, 10), Qt::green), iSplit * 10) << dProgress;
        EXPECT_EQ(TestSupport::nCountPixels(oImage, QRect(10 + iSplit, 10, 101 - iSplit, 10), Qt::blue),
                  (101 - iSplit) * 10)
            << dProgress;
    }

    // A full image half red, half yellow, stretched over the bar: at a quarter only red shows.
    QImage oHalves(20, 4, QImage::Format_ARGB32);
    oHalves.fill(Qt::yellow);
    QPainter(&oHalves).fillRect(0, 0, 10, 4, Qt::red);
    poRegisterImage(oHalves, "halves", "fillMode='stretch'");
    poBar->ParseClassAttributes(oAttributes({{"full", "halves"}}));
    poBar->m_dProgress = 0.25;
    QImage oImage = oFrame(QStringLiteral("progress-image-cut"));
    EXPECT_EQ(TestSupport::nCountPixels(oImage, QRect(10, 10, 25, 10), Qt::red), 250);
    EXPECT_EQ(TestSupport::nCountPixels(oImage, Qt::yellow), 0);
    poBar->m_dProgress = 0.75;
    oImage = oFrame(QStringLiteral("progress-image-cut"));
    // The image's halves meet at 60.5, filtered over a pixel or so.
    EXPECT_EQ(TestSupport::nCountPixels(oImage, QRect(10, 10, 48, 10), Qt::red), 480);
    EXPECT_EQ(TestSupport::nCountPixels(oImage, QRect(63, 10, 23, 10), Qt::yellow), 230);
    EXPECT_EQ(TestSupport::nCountPixels(oImage, QRect(86, 10, 25, 10), Qt::blue), 250);

    auto poNoEmpty = poAdd<YProgressBar>(oRoot, oAttributes({{"left", "10"}, {"top", "50"}, {"width", "100"},
                                                            {"height", "10"}, {"full", "#ff00ff"}}));
    poNoEmpty->m_dProgress = 0.5;
    EXPECT_EQ(TestSupport::nCountPixels(oFrame(QStringLiteral("progress-no-empty")), Qt::magenta), 0);
}

// Spinner mode: the gradient runs from the empty colour at the bar's left to the full colour
// at its right at progress 0 and the other way at 0.5; speed 0.5 repeats every 2 seconds;
// without colours nothing is drawn, images notwithstanding.
TEST_F(Progress, SpinnerModeGradient)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    auto poBar = poAdd<YProgressBar>(oRoot, oAttributes({{"left", "0"}, {"top", "0"}, {"width", "100"},
                                                        {"height", "10"}, {"spinner", "True"},
                                                        {"spinnerSpeed", "0.5"}, {"full", "#ffffff"},
                                                        {"empty", "#000000"}}));
    auto fnGrey = [](const QImage& o, int x) { return qGray(o.pixel(x, 5)); };
    QImage o = oFrame(QStringLiteral("progress-spinner-0"));
    EXPECT_LT(fnGrey(o, 0), 8);
    EXPECT_GT(fnGrey(o, 99), 247);
    EXPECT_NEAR(fnGrey(o, 50), 128, 6);
    poBar->Tick(1.0f);
    EXPECT_NEAR(poBar->dProgress(), 0.5, 1e-9);
    o = oFrame(QStringLiteral("progress-spinner-half"));
    EXPECT_GT(fnGrey(o, 0), 247);
    EXPECT_LT(fnGrey(o, 99), 8);
    poBar->Tick(1.0f);
    EXPECT_NEAR(poBar->dProgress(), 0.0, 1e-6);
    poBar->Tick(0.5f);
    EXPECT_NEAR(poBar->dProgress(), 0.25, 1e-6);
    // Outside spinner mode ticks change nothing.
    poBar->m_bSpinner = false;
    poBar->Tick(0.5f);
    EXPECT_NEAR(poBar->dProgress(), 0.25, 1e-6);

    auto poImages = poAdd<YProgressBar>(oRoot, oAttributes({{"left", "0"}, {"top", "50"}, {"width", "100"},
                                                           {"height", "10"}, {"spinner", "true"}}));
    QImage oRed(4, 4, QImage::Format_ARGB32);
    oRed.fill(Qt::red);
    poRegisterImage(oRed, "red", "fillMode='stretch'");
    poImages->ParseClassAttributes(oAttributes({{"full", "red"}, {"empty", "red"}}));
    EXPECT_EQ(TestSupport::nCountPixels(oFrame(QStringLiteral("progress-spinner-images")), Qt::red), 0);
}

// Frames and angles over the phase for 8 frames, against the closed form.
TEST(BusySpinnerPhase, FramesAndAngles)
{
    const float fPi = 3.1415927f;
    const struct
    {
        float fPhase;
        int iFrame;
        float fAngle;
    } aCases[] = {{0.0f, 0, 0.0f},   {0.3f, 3, 0.375f * fPi / 2}, {0.79f, 7, 0.9875f * fPi / 2}, {0.8f, 7, fPi / 2},
                  {0.9f, 7, 0.0f},   {0.99f, 7, 0.0f},   {1.01f, 7, 0.0125f * fPi / 2}, {1.3f, 4, 0.375f * fPi / 2},
                  {1.85f, 0, 0.0f},  {1.99f, 0, 0.0f}};
    for (const auto& c : aCases)
    {
        int iFrame = -1;
        float fAngle = -1;
        YBusySpinner::FrameAt(c.fPhase, 8, iFrame, fAngle);
        EXPECT_EQ(iFrame, c.iFrame) << c.fPhase;
        EXPECT_NEAR(fAngle, c.fAngle, 1e-4) << c.fPhase;
    }
}

// On a 20 ms animation tick the spinner steps through its frames (each frame a colour of its
// own on screen), stays fully opaque at half opacity, and has its animation's height as its
// natural size.
TEST_F(Progress, BusySpinnerOnTheAnimationTick)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    QImage oSheet(8 * 16, 16, QImage::Format_ARGB32);
    {
        QPainter oPainter(&oSheet);
        for (int i = 0; i < 8; ++i)
            oPainter.fillRect(i * 16, 0, 16, 16, clrSpinnerFrame(i));
    }
    poRegisterImage(oSheet, "sheet", "framesAcross='8'");
    auto poSpinner = poAdd<YBusySpinner>(oRoot, oAttributes({{"left", "20"}, {"top", "20"}, {"animation", "sheet"},
                                                            {"speed", "1"}, {"opacity", "0.5"}}));
    EXPECT_EQ(poSpinner->iNaturalWidth(), 16);
    EXPECT_EQ(poSpinner->iNaturalHeight(oRoot.oRect()), 16);
    QImage o = oFrame(QStringLiteral("spinner-frame-0"));
    EXPECT_EQ(poSpinner->oRect(), oYRect(20, 20, 36, 36));
    // Fully opaque whatever its opacity.
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(20, 20, 16, 16), clrSpinnerFrame(0)), 256);

    // Ten ticks of 20 ms: phase 0.2, frame floor(7 x 0.25 + 0.5) = 2.
    QTimer oTick;
    int nTicks = 0;
    QObject::connect(&oTick, &QTimer::timeout,
                     [&]
                     {
                         if (nTicks < 10)
                         {
                             oRoot.UpdateAnimations(0.02f);
                             ++nTicks;
                         }
                     });
    oTick.start(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return nTicks == 10; }, 5000));
    oTick.stop();
    EXPECT_NEAR(poSpinner->m_fPhase, 0.2f, 1e-5);
    o = oFrame(QStringLiteral("spinner-frame-2"));
    EXPECT_EQ(o.pixelColor(28, 28).rgb(), clrSpinnerFrame(2).rgb());
    EXPECT_EQ(TestSupport::nCountPixels(o, clrSpinnerFrame(0)), 0);
    // The last fifth holds the last frame unturned.
    poSpinner->Tick(0.7f);
    o = oFrame(QStringLiteral("spinner-frame-7"));
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(20, 20, 16, 16), clrSpinnerFrame(7)), 256);
    EXPECT_EQ(poAdd<YBusySpinner>(oRoot, oAttributes({}))->iNaturalWidth(), 0);
}
