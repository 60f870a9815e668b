// Off-screen renders of the project display and what code below the user interface gets of
// them: images from worker threads, the framing of the content, screenshot files and archive
// entries read back by Python's PIL and zipfile, thumbnails in 16-bit records, and the
// coloured preview meshes of simulation results.

#include "DisplayAppHarness.h"

#include "Archive/ZipWriter.h"
#include "Mesh/MeshIOData.h"
#include "Project/UIDelegation.h"
#include "ProjectDisplay/DisplayDelegation.h"
#include "Simulation/ResultDelegationHooks.h"

#include "support/ErrorRecorder.h"
#include "support/ZipCheck.h"

#include <QPainter>
#include <QTemporaryDir>

#include <future>

using namespace DisplayAppTest;
using Kv::CProject;
using Kv::CProjectDisplay;

namespace
{

class DisplayCapture : public CDisplayAppTest
{
protected:
    void TearDown() override
    {
        Kv::DisplayDelegation::Uninstall();
        CDisplayAppTest::TearDown();
    }

    // Runs the function on a worker thread while the GUI thread paints; its result.
    template <class TFunction> auto oOnWorker(TFunction fn)
    {
        auto oFuture = std::async(std::launch::async, fn);
        while (oFuture.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            QCoreApplication::processEvents();
        return oFuture.get();
    }

    static void LookAt(const TY3Vector<float>& vecTarget, float fDistance, int w, int h)
    {
        Kv::CCamera oCamera;
        oCamera.SetViewport(unsigned(w), unsigned(h), 45, -200, 200);
        oCamera.SetTarget(vecTarget, true);
        oCamera.SetRotation(-60, -30, true);
        oCamera.SetDistance(fDistance, true);
        CProject::oGlobal().SetCamera(oCamera);
    }
};

// An image of the background colour with filled rectangles.
QImage oPicture(int w, int h, QColor clrBackground, const std::vector<std::pair<QRect, QColor>>& aRects)
{
    QImage o(w, h, QImage::Format_RGB888);
    o.fill(clrBackground);
    QPainter oPainter(&o);
    for (const auto& [rect, clr] : aRects)
        oPainter.fillRect(rect, clr);
    return o;
}

} // namespace

// The framing by itself, against crop rectangles worked out by hand.
TEST(DisplayCaptureFraming, ContentMarginScaleAndPadding)
{
    struct SCase
    {
        const char* szName;
        QImage oCapture;
        int w, h;
        // The crop of the capture that fills the result, and where it lands (x, y, width,
        // height of the scaled crop in the result).
        QRect oCrop;
        QRect oPlaced;
    };
    const QColor clrBack(10, 20, 30);
    const SCase aCases[] = {
        // 20 x 10 content: the margin makes the crop 200 high and 210 wide (95 each way).
        {"small", oPicture(400, 300, clrBack, {{QRect(190, 145, 20, 10), Qt::white}}), 105, 100,
         QRect(95, 50, 210, 200), QRect(0, 0, 105, 100)},
        // The same into a wide image: padded left and right with the background.
        {"wide", oPicture(400, 300, clrBack, {{QRect(190, 145, 20, 10), Qt::white}}), 210, 100,
         QRect(95, 50, 210, 200), QRect(53, 0, 105, 100)},
        // A large content: 10 % margin, clipped at the image's edges.
        {"large", oPicture(400, 300, clrBack, {{QRect(20, 10, 360, 280), Qt::red}}), 380, 300,
         QRect(0, 0, 400, 300), QRect(0, 8, 380, 285)},
        // Nothing but background: the centre pixel with the 200-pixel margin.
        {"empty", oPicture(300, 300, clrBack, {}), 100, 100, QRect(51, 51, 200, 200), QRect(0, 0, 100, 100)},
    };
    for (const SCase& c : aCases)
    {
        const QImage o = CProjectDisplay::oFrameCapture(c.oCapture, c.w, c.h);
        ASSERT_EQ(o.size(), QSize(c.w, c.h)) << c.szName;
        const QImage oExpected =
            c.oCapture.copy(c.oCrop).scaled(c.oPlaced.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int nDiffering = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                const QRgb p = o.pixel(x, y);
                const QRgb q = c.oPlaced.contains(x, y) ? oExpected.pixel(x - c.oPlaced.x(), y - c.oPlaced.y())
                                                        : clrBack.rgb();
                nDiffering += std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                              std::abs(qBlue(p) - qBlue(q)) > 8;
            }
        EXPECT_EQ(nDiffering, 0) << c.szName;
    }
    EXPECT_TRUE(CProjectDisplay::oFrameCapture(QImage(), 10, 10).isNull());
}

TEST_F(DisplayCapture, RenderToImageFromAWorkerMatchesTheFramebuffer)
{
    const int W = 160, H = 120;
    Show({poBox({-5, -5, 0}, {5, 5, 10})});
    LookAt({0, 0, 5}, 60, W, H);
    CProjectDisplay& o = oDisplay(W, H, QStringLiteral(R"(drawGrid="false" background="#203040")"));
    const QImage oImage = oOnWorker(
        [&]
        {
            QImage oResult;
            o.RenderToImage(oResult, 90, 60);
            return oResult;
        });
    ASSERT_FALSE(oImage.isNull());
    TestSupport::strSaveArtifact(oImage, QStringLiteral("ui"), QStringLiteral("display-render-to-image"));
    EXPECT_EQ(oImage.size(), QSize(90, 60));
    // The same view as the widget draws it, framed the same way.
    const QImage oGrab = oFrame(QStringLiteral("display-render-to-image-grab")).convertToFormat(QImage::Format_RGB888);
    const QImage oExpected = CProjectDisplay::oFrameCapture(oGrab, 90, 60).convertToFormat(QImage::Format_RGB888);
    int nDiffering = 0;
    const QImage oGot = oImage.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x)
        {
            const QRgb p = oGot.pixel(x, y), q = oExpected.pixel(x, y);
            nDiffering += std::abs(qRed(p) - qRed(q)) > 3 || std::abs(qGreen(p) - qGreen(q)) > 3 ||
                          std::abs(qBlue(p) - qBlue(q)) > 3;
        }
    EXPECT_EQ(nDiffering, 0);
    // The object shows: something else than the background near the middle.
    EXPECT_GT(90 * 60 - TestSupport::nCountPixels(oGot, QColor(0x20, 0x30, 0x40), 4), 100);
}

TEST_F(DisplayCapture, RenderToImageGivesUpWhereNoPaintCanCome)
{
    CProjectDisplay& o = oDisplay(80, 60, QString());
    TestSupport::CErrorRecorder oErrors;
    // On the GUI thread: at once, null.
    QImage oImage(4, 4, QImage::Format_RGB888);
    o.RenderToImage(oImage, 50, 50);
    EXPECT_TRUE(oImage.isNull());
    EXPECT_FALSE(o.bSaveScreenshot("/tmp/never-written.png", 50, 50));
    // A hidden window paints nothing: the worker gives up after the limit, and a later paint
    // does not write into the image it withdrew.
    o.m_iCaptureTimeoutMs = 300;
    m_pxRoot->hide();
    const QImage oHidden = oOnWorker(
        [&]
        {
            QImage oResult(4, 4, QImage::Format_RGB888);
            o.RenderToImage(oResult, 50, 50);
            return oResult;
        });
    EXPECT_TRUE(oHidden.isNull());
    EXPECT_EQ(o.m_poPendingCapture.load(), nullptr);
    // A size below one pixel.
    EXPECT_TRUE(oOnWorker(
                    [&]
                    {
                        QImage oResult;
                        o.RenderToImage(oResult, 0, 10);
                        return oResult;
                    })
                    .isNull());
    ASSERT_EQ(oErrors.astrErrors.size(), 4);
    EXPECT_TRUE(oErrors.astrErrors[0].contains(QStringLiteral("GUI thread")));
    EXPECT_TRUE(oErrors.astrErrors[2].contains(QStringLiteral("not painted within 0.3 s")));
    EXPECT_TRUE(oErrors.astrErrors[3].contains(QStringLiteral("invalid image size")));
}

TEST_F(DisplayCapture, ScreenshotFilesAndArchiveEntriesReadBackByPython)
{
    CProjectDisplay& o = oDisplay(120, 90, QStringLiteral(R"(background="#ffffff")"));
    Kv::DisplayDelegation::Install();
    QTemporaryDir oDir;
    const QString strPng = oDir.filePath(QStringLiteral("shot.png"));
    EXPECT_TRUE(oOnWorker([&] { return o.bSaveScreenshot(strPng.toUtf8().constData(), 64, 48); }));
    // No writer for the suffix: nothing written.
    EXPECT_FALSE(oOnWorker([&] { return o.bSaveScreenshot(oDir.filePath("shot.nothing").toUtf8().constData(), 64, 48); }));
    EXPECT_FALSE(QFile::exists(oDir.filePath("shot.nothing")));

    const QString strZip = oDir.filePath(QStringLiteral("shots.zip"));
    {
        YZipWriter oZip;
        ASSERT_TRUE(oZip.bOpen(strZip));
        std::mutex oLock;
        EXPECT_TRUE(oOnWorker([&] { return UIDelegation::bDelegateAddScreenshot("view.png", 40, 30, &oZip, &oLock); }));
        EXPECT_TRUE(oOnWorker([&] { return UIDelegation::bDelegateAddScreenshot("view.jpg", 30, 40, &oZip, &oLock); }));
        EXPECT_FALSE(oOnWorker([&] { return UIDelegation::bDelegateAddScreenshot("view", 30, 40, &oZip, &oLock); }));
        ASSERT_TRUE(oZip.bClose());
    }
    const char* const szReader = R"PY(
import io, sys, zipfile
from PIL import Image
im = Image.open(sys.argv[1])
out = ['%s %dx%d' % (im.format, im.size[0], im.size[1])]
z = zipfile.ZipFile(sys.argv[2])
assert z.testzip() is None
for n in z.namelist():
    e = Image.open(io.BytesIO(z.read(n)))
    out.append('%s %s %dx%d' % (n, e.format, e.size[0], e.size[1]))
print(' | '.join(out))
)PY";
    EXPECT_EQ(TestSupport::strPythonOutput(QString::fromUtf8(szReader), {strPng, strZip}),
              QStringLiteral("PNG 64x48 | view.png PNG 40x30 | view.jpg JPEG 30x40"));
}

TEST_F(DisplayCapture, ThumbnailRecords)
{
    Kv::DisplayDelegation::Install();
    QByteArray ab("stale bytes beyond the records, and more of them");
    // No project display: false, the bytes untouched.
    EXPECT_FALSE(oOnWorker([&] { return UIDelegation::bDelegateGenerateThumbnail(&ab, 4); }));
    EXPECT_TRUE(ab.startsWith("stale"));

    // A white view: sixteen records 0xFFDF, low byte first, nothing after them.
    oDisplay(80, 60, QStringLiteral(R"(drawGrid="false" background="#ffffff")"));
    ASSERT_TRUE(oOnWorker([&] { return UIDelegation::bDelegateGenerateThumbnail(&ab, 4); }));
    EXPECT_EQ(ab, QByteArray::fromHex("DFFF").repeated(16));

    // Every pixel of a coloured 5 x 5 picture, whatever its row length: the top row first,
    // each row from right to left.
    QImage oPicture(5, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            oPicture.setPixel(x, y, qRgb(x * 60 + 7, y * 50 + 9, (x * 5 + y) * 10));
    UIDelegation::SetRenderView(
        [&](QImage& o, int w, int h)
        {
            EXPECT_EQ(w, 5);
            EXPECT_EQ(h, 5);
            o = oPicture;
            return true;
        });
    ASSERT_TRUE(UIDelegation::bDelegateGenerateThumbnail(&ab, 5));
    ASSERT_EQ(ab.size(), 50);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
        {
            const int i = y * 5 + (4 - x);
            const unsigned w = uint8_t(ab[2 * i]) | (unsigned(uint8_t(ab[2 * i + 1])) << 8);
            const QRgb c = oPicture.pixel(x, y);
            EXPECT_EQ(w >> 11, unsigned(qRed(c)) >> 3) << x << "," << y;
            EXPECT_EQ((w >> 6) & 31u, unsigned(qGreen(c)) >> 3) << x << "," << y;
            EXPECT_EQ((w >> 5) & 1u, 0u);
            EXPECT_EQ(w & 31u, unsigned(qBlue(c)) >> 3) << x << "," << y;
        }
    // A failed render (a null image) is a failure, not an empty success.
    UIDelegation::SetRenderView([](QImage& o, int, int) { o = QImage(); return true; });
    EXPECT_FALSE(UIDelegation::bDelegateGenerateThumbnail(&ab, 5));
    EXPECT_EQ(ab.size(), 50);
}

TEST_F(DisplayCapture, ColouredPreviewMeshShowsInItsColour)
{
    Kv::DisplayDelegation::Install();
    // A box as mesh data, coloured pure red by a one-entry table.
    auto poMesh = std::make_shared<Kv::CMeshIOData>();
    for (int k = 0; k < 8; ++k)
        poMesh->aVertices.emplace_back(TY3Vector<float>((k & 1) ? 6.0f : -6.0f, (k & 2) ? 6.0f : -6.0f, (k & 4) ? 12.0f : 0.0f),
                                       uint32_t(k));
    const uint32_t anCorners[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    for (uint32_t i = 0; i < 12; ++i)
        poMesh->aTriangles.emplace_back(anCorners[3 * i], anCorners[3 * i + 1], anCorners[3 * i + 2], i);
    Kv::Simulation::ColorLookupTable oTable;
    oTable.colors = {{255, 0, 0}};
    // Without a project display the preview fails and says why.
    // As the simulation's display calls it: the former previews go first.
    const auto Preview = [&]
    {
        CProject::oGlobal().ClearPreviewGeometry();
        Kv::DisplayDelegation::PreviewColoredMesh({poMesh}, oTable);
    };
    try
    {
        Preview();
        ADD_FAILURE() << "no error without a project display";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Preview failed: cannot locate ProjectDisplay.");
    }

    const int W = 160, H = 120;
    LookAt({0, 0, 6}, 50, W, H);
    CProjectDisplay& o = oDisplay(W, H, QStringLiteral(R"(drawGrid="false" background="#000000")"));
    o.m_eDisplayMode = 2;
    Preview();
    EXPECT_EQ(o.m_eDisplayMode, 0);
    {
        const CProject::CReadAccessPreviewGeometry oAccess(&CProject::oGlobal());
        ASSERT_EQ(oAccess.aPreviewGeometry().size(), 1u);
        EXPECT_EQ(oAccess.aPreviewGeometry()[0]->strColor(), QStringLiteral("#ff0000"));
        EXPECT_FALSE(oAccess.aPreviewGeometry()[0]->bSelectable());
    }
    const QImage oImage = oOnWorker(
        [&]
        {
            QImage oResult;
            o.RenderToImage(oResult, 100, 100);
            return oResult;
        });
    TestSupport::strSaveArtifact(oImage, QStringLiteral("ui"), QStringLiteral("display-coloured-preview"));
    ASSERT_FALSE(oImage.isNull());
    // Lit red: red clearly above green and blue over a good part of the image.
    int nRed = 0;
    for (int y = 0; y < oImage.height(); ++y)
        for (int x = 0; x < oImage.width(); ++x)
        {
            const QRgb c = oImage.pixel(x, y);
            nRed += qRed(c) > 60 && qRed(c) > 2 * qGreen(c) + 10 && qRed(c) > 2 * qBlue(c) + 10;
        }
    EXPECT_GT(nRed, 500);
}

TEST_F(DisplayCapture, ColourBarShowsWhenTheDisplayHasOne)
{
    EXPECT_FALSE(Kv::DisplayDelegation::bShowColorbar());
    oDisplay(80, 60, QString(),
             QStringLiteral(R"(<Panel name="Colorbar" left="0" top="0" width="10" height="10" opacity="0"/>)"));
    YElement* poBar = m_pxRoot->poFindByPath(QStringLiteral("ProjectDisplay.Colorbar"));
    ASSERT_TRUE(poBar);
    EXPECT_EQ(poBar->fOpacity(), 0.0f);
    EXPECT_TRUE(oOnWorker([] { return Kv::DisplayDelegation::bShowColorbar(); }));
    EXPECT_EQ(poBar->fOpacity(), 1.0f);
}
