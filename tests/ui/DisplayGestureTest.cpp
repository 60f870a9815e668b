// The display's gestures as a person makes them: xdotool moves the X server's own pointer
// and presses its buttons and keys over the window, so the events come through the window
// system as they do in use. Each gesture starts from the same pose and scene; the camera,
// the selection, the objects' placements and the image plane afterwards are compared with
// the values the display gave when these cases were written.

#include "DisplayInteractionHarness.h"

#include "ProjectDisplay/ImageWidget.h"

#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>

#include <functional>

namespace
{

namespace DT = DisplayInteractionTest;
using Kv::CProject;

// Counts the releases, double clicks and wheel turns that reach the window: a gesture is
// over once its last one has come.
class CInputCounter : public QObject
{
public:
    int nEnds = 0;

protected:
    bool eventFilter(QObject*, QEvent* poEvent) override
    {
        const QEvent::Type e = poEvent->type();
        if (e == QEvent::MouseButtonRelease || e == QEvent::Wheel || e == QEvent::MouseButtonDblClick)
            ++nEnds;
        return false;
    }
};

class DisplayGesture : public DT::CDisplayTest
{
protected:
    // Runs xdotool with the arguments while the event loop turns; false when it failed.
    static bool bXdotool(const QStringList& astrArguments)
    {
        QProcess o;
        o.start(QStringLiteral("xdotool"), astrArguments);
        if (!o.waitForStarted(10000))
            return false;
        const bool bDone = QTest::qWaitFor([&] { return o.state() == QProcess::NotRunning; }, 30000);
        return bDone && o.exitStatus() == QProcess::NormalExit && o.exitCode() == 0;
    }
};

// The state a gesture leaves, as numbers: the camera's goal pose, the cubes' selection flags,
// their placements (post offset and z rotation) and the image plane's origin and normal.
// The view has no rubber-band selection: a left drag on empty space orbits.
std::vector<float> afOutcome(const std::vector<std::shared_ptr<Kv::CAssemblyInstance>>& a,
                             Kv::CImageWidget& oWidget)
{
    const Kv::SCameraPose& p = CProject::oGlobal().oCamera().m_oGoal;
    std::vector<float> af = {p.rotationX, p.rotationZ, p.distance, p.target.x, p.target.y, p.target.z};
    for (const auto& po : a)
        af.insert(af.end(), {po->bSelected() ? 1.0f : 0.0f, po->vecPostOffset().x, po->vecPostOffset().y,
                             po->vecPostOffset().z, po->vecRotation().z});
    std::lock_guard oGuard(oWidget.m_oMutex);
    af.insert(af.end(), {oWidget.m_vecOrigin.x, oWidget.m_vecOrigin.y, oWidget.m_vecOrigin.z,
                         oWidget.m_vecNormal.x, oWidget.m_vecNormal.y, oWidget.m_vecNormal.z});
    return af;
}

std::string strNumbers(const std::vector<float>& af)
{
    std::string str;
    for (const float f : af)
        str += QString::number(double(f), 'f', 3).toStdString() + ", ";
    return str;
}

// The numbers of an expected outcome, its separators left out.
std::vector<float> afNumbers(const char* sz)
{
    std::vector<float> af;
    for (const QString& str : QString::fromLatin1(sz).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (str != QLatin1String("|"))
            af.push_back(str.toFloat());
    return af;
}

} // namespace

TEST_F(DisplayGesture, GesturesUnderTheWindowSystemsPointer)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    Kv::CProjectDisplay& o =
        oDisplay(QStringLiteral(R"(allowObjectSelection="true" allowDragObjects="true")"));
    CInputCounter oCounter;
    poWindow()->installEventFilter(&oCounter);
    std::vector<std::shared_ptr<Kv::CAssemblyInstance>> a;
    for (int i = 0; i < 3; ++i)
    {
        a.push_back(DT::poBox({-5, -5, 0}, {5, 5, 10}, {-25.0f + 25 * i, 0, 0}));
        a.back()->nOriginalIndex = i;
    }
    Kv::CImageWidget& oWidget = *o.m_pxImageWidget;

    // Screen coordinates of a window pixel, and of the top of a cube as the start pose shows it.
    const auto astrAt = [&](QPoint pt)
    {
        const QPoint g = m_pxRoot->mapToGlobal(pt);
        return QStringList{QString::number(g.x()), QString::number(g.y())};
    };
    const auto ptTop = [&](int i)
    { return ptScreen(a[size_t(i)]->oPostFinalBBox().vecCenter() + TY3Vector<float>(0, 0, 5)); };
    // Press at one point, one move, release there; keys held throughout. The pauses are a
    // person's: no outcome may hang on a frame painted between the move and the press, which
    // a loaded machine may not paint in time.
    const auto astrDrag = [&](QPoint ptFrom, QPoint ptTo, int iButton, const QStringList& astrKeys = {})
    {
        QStringList astr;
        for (const QString& strKey : astrKeys)
            astr << "keydown" << strKey;
        astr << QStringList{"mousemove", "--sync"} << astrAt(ptFrom) << "sleep"
             << "0.3";
        astr << "mousedown" << QString::number(iButton) << "sleep"
             << "0.1";
        astr << QStringList{"mousemove", "--sync"} << astrAt(ptTo) << "sleep"
             << "0.1";
        astr << "mouseup" << QString::number(iButton);
        for (const QString& strKey : astrKeys)
            astr << "keyup" << strKey;
        return astr;
    };
    const auto astrClick = [&](QPoint pt, const QStringList& astrKeys = {}, int nClicks = 1, int iButton = 1)
    {
        QStringList astr;
        for (const QString& strKey : astrKeys)
            astr << "keydown" << strKey;
        astr << QStringList{"mousemove", "--sync"} << astrAt(pt) << "sleep"
             << "0.3";
        astr << "click"
             << "--repeat" << QString::number(nClicks) << "--delay"
             << "50" << QString::number(iButton);
        for (const QString& strKey : astrKeys)
            astr << "keyup" << strKey;
        return astr;
    };
    // The ring of the gizmo about z at an angle (from +y towards +x, as the gizmo measures).
    const auto ptRing = [&](float fDegrees)
    {
        o.m_oRotationGizmo.UpdateWorldSizes(CProject::oGlobal().oCamera());
        const float r = o.m_oRotationGizmo.m_fWorldRadius - o.m_oRotationGizmo.m_fWorldRingWidth / 2;
        const float f = fDegrees * float(M_PI) / 180;
        return ptScreen(o.m_oRotationGizmo.vecCentre() + TY3Vector<float>(std::sin(f), std::cos(f), 0) * r);
    };
    const QPoint ptEmpty(20, 180);

    struct SGesture
    {
        const char* szName;
        // Before: 0 nothing selected, 1 the middle cube selected, 2 the gizmo shown for it,
        // 3 the image plane shown on the middle cube's top, 4 that with click-to-place.
        int iSetup;
        std::function<QStringList()> fnScript;
        int nEnds;
        // The camera's goal (rotation x and z, distance, target) | per cube: selected, post
        // offset, rotation z | the image plane's origin and normal.
        const char* szExpected;
    };
    const SGesture aGestures[] = {
        {"orbit", 0, [&] { return astrDrag(ptEmpty, ptEmpty + QPoint(30, -20), 1); }, 1,
         "-60 15 110 0 0 5 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 10 0 0 1"},
        {"pan", 0, [&] { return astrDrag(ptEmpty, ptEmpty + QPoint(30, -20), 3); }, 1,
         "-50 0 110 -13.503 -6.017 -2.17 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 10 0 0 1"},
        {"shift pan", 0, [&] { return astrDrag(ptEmpty, ptEmpty + QPoint(30, -20), 1, {"shift"}); }, 1,
         "-50 0 110 -13.503 -6.017 -2.17 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 10 0 0 1"},
        {"ctrl zoom", 0, [&] { return astrDrag(ptEmpty, ptEmpty + QPoint(0, -40), 1, {"ctrl"}); }, 1,
         "-50 0 72.171 0 0 5 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 10 0 0 1"},
        {"wheel zoom", 0, [&] { return astrClick(ptEmpty, {}, 1, 4); }, 1,
         "-50 0 99 0 0 5 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 10 0 0 1"},
        {"double click frames", 0, [&] { return astrClick(ptEmpty, {}, 2); }, 3,
         "-50 0 87.178 0 0 5 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 10 0 0 1"},
        {"click selects", 0, [&] { return astrClick(ptTop(0)); }, 1,
         "-50 0 110 0 0 5 | 1 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 10 0 0 1"},
        {"ctrl click adds", 1, [&] { return astrClick(ptTop(2), {"ctrl"}); }, 1,
         "-50 0 110 0 0 5 | 0 0 0 0 0 | 1 0 0 0 0 | 1 0 0 0 0 | 0 0 10 0 0 1"},
        {"shift click keeps", 1, [&] { return astrClick(ptTop(2), {"shift"}); }, 1,
         "-50 0 110 0 0 5 | 0 0 0 0 0 | 1 0 0 0 0 | 0 0 0 0 0 | 0 0 10 0 0 1"},
        {"click on empty deselects", 1, [&] { return astrClick(ptEmpty); }, 1,
         "-50 0 110 0 0 5 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 10 0 0 1"},
        {"drag moves the selection", 1, [&] { return astrDrag(ptTop(1), ptTop(1) + QPoint(25, 10), 1); }, 1,
         "-50 0 110 0 0 5 | 0 0 0 0 0 | 1 11.443 -5.646 0 0 | 0 0 0 0 0 | 0 0 10 0 0 1"},
        {"shift drag lifts it", 1,
         [&] { return astrDrag(ptTop(1), ptTop(1) + QPoint(0, -25), 1, {"shift"}); }, 1,
         "-50 0 110 0 0 5 | 0 0 0 0 0 | 1 0 0 8.519 0 | 0 0 0 0 0 | 0 0 10 0 0 1"},
        // The three cubes are alike: the others turn with the selected one as its clones.
        {"gizmo turns", 2, [&] { return astrDrag(ptRing(160), ptRing(197), 1); }, 1,
         "-50 0 150 0 0 5 | 0 0 0 0 323.249 | 1 0 0 0 323.249 | 0 0 0 0 323.249 | 0 0 10 0 0 1"},
        {"gizmo turns in steps", 2, [&] { return astrDrag(ptRing(160), ptRing(197), 1, {"shift"}); }, 1,
         "-50 0 150 0 0 5 | 0 0 0 0 330 | 1 0 0 0 330 | 0 0 0 0 330 | 0 0 10 0 0 1"},
        {"image plane dragged", 3,
         [&] {
             return astrDrag(ptScreen(oWidget.m_vecOrigin), ptScreen(oWidget.m_vecOrigin) + QPoint(20, 10),
                             1);
         },
         1, "-20 0 110 0 0 5 | 0 0 0 0 0 | 1 0 0 0 0 | 0 0 0 0 0 | 8.626 -4.607 10 0 0 1"},
        {"click places the image plane", 4, [&] { return astrClick(ptTop(0) + QPoint(0, 2), {"alt"}); }, 1,
         "0 0 110 0 0 5 | 0 0 0 0 0 | 1 0 0 0 0 | 0 0 0 0 0 | -25.107 -1.133 10 0 0 1"},
    };
    for (const SGesture& g : aGestures)
    {
        Show({a[0], a[1], a[2]});
        for (const auto& po : a)
        {
            po->SetPostOffset({0, 0, 0}, 0);
            po->SetRotation({0, 0, 0}, 0);
        }
        o.SetSelectionOfAll(false);
        if (g.iSetup >= 1)
            o.SelectObject(a[1], true, true);
        o.m_oRotationGizmo.SetVisible(g.iSetup == 2);
        for (int i = 0; i < 20; ++i)
            o.m_oRotationGizmo.bTick(0.1f);
        oWidget.SetActive(g.iSetup >= 3);
        oWidget.m_bClickToPlace = g.iSetup == 4;
        oWidget.m_nClickToPlaceMode = 0;
        oWidget.SetWidgetOrigin({0, 0, 10});
        oWidget.SetWidgetOrientation({0, 0, 1}, {0, 1, 0});
        // From above for the image plane, which shows only to a camera facing it.
        Aim({0, 0, 5}, g.iSetup >= 3 ? -20.0f : -50.0f, 0, g.iSetup == 2 ? 150.0f : 110.0f);
        m_pxRoot->grabFramebuffer();
        const QStringList astrScript = g.fnScript();
        const int nEnds = oCounter.nEnds + g.nEnds;
        ASSERT_TRUE(bXdotool(astrScript)) << g.szName;
        ASSERT_TRUE(QTest::qWaitFor([&] { return oCounter.nEnds >= nEnds; }, 10000)) << g.szName;
        QTest::qWait(50);
        const std::vector<float> af = afOutcome(a, oWidget);
        const std::vector<float> afExpected = afNumbers(g.szExpected);
        ASSERT_EQ(af.size(), afExpected.size()) << g.szName;
        for (size_t i = 0; i < af.size(); ++i)
            EXPECT_NEAR(af[i], afExpected[i], 2e-3f)
                << g.szName << " value " << i << "\n  " << strNumbers(af);
    }
    poWindow()->removeEventFilter(&oCounter);
}
