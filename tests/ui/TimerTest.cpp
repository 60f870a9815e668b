// UI timers: Timer elements into timers, the stepping of the bound variable, the commands
// addressed to a timer's name, replacement by name, and a real timer firing.

#include "UIHarness.h"

#include "UITimer.h"

#include "Runtime/Environment.h"
#include "Runtime/Script.h"
#include "Runtime/Variable.h"

#include <QPointer>
#include <QXmlStreamReader>

#include <algorithm>

using namespace UITest;

namespace
{

// A timer from poTimerFrom is handed straight to the case, while one given to AddToRoot is found
// through the root by its name, as the script commands need.
class UITimers : public CRootTest
{
protected:
    // The timer of the Timer element in the text, as the loader builds it; checks that the
    // reader was left after the element's end.
    std::shared_ptr<YUITimer> poTimerFrom(const QString& strXml)
    {
        // The first read enters UI, the second stops on the timer element, where poFromXml expects
        // the reader.
        QXmlStreamReader oReader(QStringLiteral("<UI>") + strXml + QStringLiteral("<After/></UI>"));
        oReader.readNextStartElement();
        oReader.readNextStartElement();
        std::shared_ptr<YUITimer> po = YUITimer::poFromXml(m_pxRoot.get(), oReader);
        // A reader left on the timer's start tag would meet its end tag here and give false; one
        // left before an unread Child would stop there and fail the name check.
        EXPECT_TRUE(oReader.readNextStartElement());
        EXPECT_EQ(oReader.name(), QStringLiteral("After")) << strXml.toStdString();
        return po;
    }
    void AddToRoot(const QString& strXml)
    {
        QXmlStreamReader oReader(strXml);
        ASSERT_TRUE(oReader.readNextStartElement());
        ASSERT_TRUE(m_pxRoot->bHandleSpecialElement(oReader, m_pxRoot.get()));
    }
    void Run(const char* szScript)
    {
        m_pxRoot->RunScript(*YScript::poFromText(QString::fromUtf8(szScript), QString()), nullptr);
    }
    // The direct connection runs the slot before the call returns, so a case can check its effects
    // on the next line without an event loop.
    static void TimeOut(YUITimer& o) { QMetaObject::invokeMethod(&o, "OnTimeOut", Qt::DirectConnection); }
    static double dVariable(const char* szName)
    {
        return YEnvironment::oGlobal().poFindVariable(QString::fromUtf8(szName))->oValue(0).dNumber;
    }
    size_t nRuns(const char* szCommand)
    {
        // The executor records receiver and command joined by a dot, so the text to count has no
        // parentheses or arguments.
        return size_t(std::count(m_oExecutor.m_astrCommands.begin(), m_oExecutor.m_astrCommands.end(),
                                 QString::fromUtf8(szCommand)));
    }
};

} // namespace

TEST_F(UITimers, AttributesIntoTimers)
{
    oMakeRoot(100, 100);
    struct SCase
    {
        const char* szXml;
        bool bMade;
        int iInterval;
        bool bSingleShot;
    };
    // Tag and boolean match in any case, 0 is a valid interval, and "yes" merely counts as false.
    // A missing name or a missing, negative, fractional or non-numeric interval gives no timer;
    // the Child row checks that a refused element is still read to its end.
    const SCase aCases[] = {
        {"<Timer name='T' interval='20'/>", true, 20, false},
        {"<timer name='T' interval='0' singleShot='TRUE'/>", true, 0, true},
        {"<Timer name='T' interval='5' singleShot='yes'/>", true, 5, false},
        {"<Timer name='T'/>", false, 0, false},
        {"<Timer interval='20'/>", false, 0, false},
        {"<Timer name='T' interval='-1'/>", false, 0, false},
        {"<Timer name='T' interval='1.5'/>", false, 0, false},
        {"<Timer name='T' interval='abc'><Child/></Timer>", false, 0, false},
    };
    for (const SCase& o : aCases)
    {
        const std::shared_ptr<YUITimer> po = poTimerFrom(QString::fromUtf8(o.szXml));
        ASSERT_EQ(bool(po), o.bMade) << o.szXml;
        if (!po)
            continue;
        EXPECT_EQ(po->interval(), o.iInterval) << o.szXml;
        EXPECT_EQ(po->isSingleShot(), o.bSingleShot) << o.szXml;
        EXPECT_FALSE(po->isActive()) << o.szXml;
    }
}

TEST_F(UITimers, TimeoutsStepTheVariableAndRunTheScript)
{
    oMakeRoot(100, 100);
    const auto po =
        poTimerFrom(QStringLiteral("<Timer name='Step' interval='1000' variable='TimerTest.Value' value='10' "
                                   "step='0.5' script='Application.Tick()'/>"));
    ASSERT_TRUE(po);
    // The variable has its start value as soon as the timer is built, before any timeout.
    EXPECT_EQ(dVariable("TimerTest.Value"), 10.0);
    for (int i = 0; i < 3; ++i)
        TimeOut(*po);
    // 10 + 3 * 0.5 = 11.5; these values are exact in binary, so plain equality holds.
    EXPECT_EQ(dVariable("TimerTest.Value"), 11.5);
    EXPECT_EQ(nRuns("Application.Tick"), 3u);
    // The timer keeps its own value: a change of the variable elsewhere does not feed back.
    YEnvironment::oGlobal().poFindVariable(QStringLiteral("TimerTest.Value"))->SetValue(100.0);
    TimeOut(*po);
    // 11.5 + 0.5 from the timer's own value, not 100.5 from the variable.
    EXPECT_EQ(dVariable("TimerTest.Value"), 12.0);

    // Without a variable only the script runs; steps and values that are no numbers are 0.
    const auto poPlain = poTimerFrom(
        QStringLiteral("<Timer name='Plain' interval='5' step='x' script='Application.Plain()'/>"));
    ASSERT_TRUE(poPlain);
    TimeOut(*poPlain);
    EXPECT_EQ(nRuns("Application.Plain"), 1u);
    EXPECT_EQ(poPlain->dValue(), 0.0);
}

TEST_F(UITimers, CommandsByName)
{
    oMakeRoot(100, 100);
    AddToRoot(QStringLiteral("<Timer name='Clock' interval='100'/>"));
    std::shared_ptr<YUITimer> po = m_pxRoot->poTimer(QStringLiteral("Clock"));
    ASSERT_TRUE(po);
    YEnvironment::oGlobal()
        .poVariable(QStringLiteral("TimerTestInterval"), true)
        ->SetValue(QStringLiteral("40"));
    struct SCase
    {
        const char* szScript;
        int iInterval;
        bool bActive;
    };
    // The rows share one timer and depend on their order: the interval goes from 100 to 250 to 40,
    // and the refused commands after that must leave both 40 and the running state alone.
    const SCase aCases[] = {
        {"Clock.Start()", 100, true},
        {"Clock.SetInterval(250)", 250, true},
        {"Clock.setinterval($TimerTestInterval)", 40, true},
        {"Clock.SetInterval(-1)", 40, true},
        {"Clock.SetInterval(abc)", 40, true},
        {"Clock.SetInterval()", 40, true},
        {"Clock.Unknown(5)", 40, true},
        {"Clock.STOP()", 40, false},
    };
    for (const SCase& o : aCases)
    {
        Run(o.szScript);
        EXPECT_EQ(po->interval(), o.iInterval) << o.szScript;
        EXPECT_EQ(po->isActive(), o.bActive) << o.szScript;
    }

    // A second timer of the name replaces the first, which stops as it goes.
    Run("Clock.Start()");
    const std::weak_ptr<YUITimer> poFirst = po;
    // Neither pointer owns the timer: the weak one shows that the last owner let go, the QPointer
    // that the object itself was destroyed.
    const QPointer<QTimer> poGuard(po.get());
    AddToRoot(QStringLiteral("<TIMER name='Clock' interval='7'/>"));
    // The case's own reference would keep the first timer alive, so it must go before the checks.
    po.reset();
    EXPECT_TRUE(poFirst.expired());
    EXPECT_TRUE(poGuard.isNull());
    ASSERT_TRUE(m_pxRoot->poTimer(QStringLiteral("Clock")));
    EXPECT_EQ(m_pxRoot->poTimer(QStringLiteral("Clock"))->interval(), 7);
    // The first timer was running when it was replaced; the new one does not take that over and
    // needs its own Start.
    EXPECT_FALSE(m_pxRoot->poTimer(QStringLiteral("Clock"))->isActive());
}

TEST_F(UITimers, RealTimerFires)
{
    oMakeRoot(100, 100);
    AddToRoot(QStringLiteral("<Timer name='Once' interval='20' singleShot='true' script='Application.Once()' "
                             "variable='TimerTest.Once' step='1'/>"));
    Run("Once.Start()");
    // The wait runs the event loop, which the timer needs to fire, and ends as soon as the script
    // has run; 5000 ms is only the limit.
    EXPECT_TRUE(QTest::qWaitFor([this] { return nRuns("Application.Once") == 1; }, 5000));
    // Single shot: once per start.
    QTest::qWait(100);
    // The 100 ms waited are five intervals of 20 ms, time enough for a repeating timer to run the
    // script again.
    EXPECT_EQ(nRuns("Application.Once"), 1u);
    EXPECT_EQ(dVariable("TimerTest.Once"), 1.0);
    Run("Once.Start()");
    EXPECT_TRUE(QTest::qWaitFor([this] { return nRuns("Application.Once") == 2; }, 5000));
    // Starting again keeps the timer's value: 1 + 1 = 2, where a reset would give 1 again.
    EXPECT_EQ(dVariable("TimerTest.Once"), 2.0);
}
