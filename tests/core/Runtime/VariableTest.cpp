/*
 * Checks the value lists of YVariable, their lookup through YEnvironment and the messages that
 * YBroadcaster sends to IYReceiver objects. A text or number becomes a list of entries with text,
 * number and numeric flag; the setters change one entry or the whole list and, when asked, notify
 * the registered receivers. YEnvironment finds variables by name, converts them to plain types and
 * passes value changes on. The later tests destroy receivers and broadcasters during a broadcast
 * and register from several threads, so registrations must be dropped on both sides.
 */
#include "Runtime/Variable.h"
#include "Runtime/Environment.h"
#include "Runtime/ValueText.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{

QStringList astrTexts(const YVariable& o)
{
    QStringList astr;
    for (const auto& v : o.vecValues())
        astr << v.strText;
    return astr;
}

// Records what it receives.
class CRecorder : public IYReceiver
{
public:
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender) override
    {
        vecMessages.emplace_back(eMessage, poSender);
    }
    // Senders are kept for comparing addresses; a sender may be gone when a test looks at the
    // list.
    std::vector<std::pair<YBroadcaster::EMessage, YBroadcaster*>> vecMessages;
};

} // namespace

TEST(Variable, ListSyntax)
{
    struct SCase
    {
        const char* szText;
        QStringList astrExpected;
    };
    // Commas split outside quotes and parentheses, so [f(1,2), "x, y"] gives two entries. Square
    // brackets do not nest: [[1,2],3] is cut at both commas into three pieces, the first two with
    // a stray bracket. Without a pair of brackets the whole text is one entry with its blanks, and
    // an empty list still has one empty entry.
    const SCase aCases[] = {
        {"[1, 2, 3]", {"1", "2", "3"}},
        {"[]", {""}},
        {"[ ]", {""}},
        {"[a,]", {"a", ""}},
        {"[f(1,2), \"x, y\"]", {"f(1,2)", "x, y"}},
        {"[abc", {"[abc"}},
        {"  [a]  ", {"a"}},
        {"  a  ", {"  a  "}},
        {R"([ "say \"hi, there\"" , b])", {R"(say \"hi, there\")", "b"}},
        {"[[1,2],3]", {"[1", "2]", "3"}},
        {"[(a,(b,c)),d]", {"(a,(b,c))", "d"}},
        {"", {""}},
    };
    for (const SCase& o : aCases)
    {
        YVariable oVariable("v", QString::fromUtf8(o.szText));
        EXPECT_EQ(astrTexts(oVariable), o.astrExpected) << o.szText;
        EXPECT_EQ(oVariable.vecTempValues().size(), o.astrExpected.size());
        EXPECT_EQ(oVariable.vecInitialValues().size(), o.astrExpected.size());
    }
}

TEST(Variable, NumbersAndFlags)
{
    YVariable o("v", QStringLiteral("[1, 2.5, abc, 1e3]"));
    const auto vec = o.vecValues();
    ASSERT_EQ(vec.size(), 4u);
    EXPECT_TRUE(vec[0].bNumeric);
    EXPECT_EQ(vec[1].dNumber, 2.5);
    // The number is 0 here as well as for a real 0, so bNumeric is what tells them apart.
    EXPECT_FALSE(vec[2].bNumeric);
    EXPECT_EQ(vec[2].dNumber, 0.0);
    EXPECT_EQ(vec[3].dNumber, 1000.0);

    // Ten significant digits: 1234567890 just fits, while 12345678901 has eleven, is rounded to
    // 1.234567890e+10 and loses its trailing zero.
    const std::pair<double, const char*> aFormats[] = {
        {0.1, "0.1"},
        {0.00001, "1e-05"},
        {1234567890.0, "1234567890"},
        {12345678901.0, "1.23456789e+10"},
        {1.0 / 3.0, "0.3333333333"},
        {-2.0, "-2"},
        {0.0, "0"},
    };
    for (const auto& [d, sz] : aFormats)
    {
        EXPECT_EQ(strYFormatNumber(d), QString::fromLatin1(sz)) << sz;
        EXPECT_EQ(YVariable("n", d).strValue(0), QString::fromLatin1(sz));
    }
}

TEST(Variable, StringListKeepsTextAndResizesSideListsKeepingEntries)
{
    YVariable o("v", 4.0);
    o.SetTempValue(7.0, false, 0);
    // The list grows from one entry to three; the temporary and initial lists grow with it, keep
    // entry 0 (7 and "4") and get empty entries after it.
    o.SetValues(QStringList{" 1 ", "x", "3"}, false);
    EXPECT_EQ(astrTexts(o), (QStringList{" 1 ", "x", "3"}));
    EXPECT_TRUE(o.oValue(0).bNumeric); // toDouble accepts surrounding blanks
    const auto vecTemp = o.vecTempValues();
    const auto vecInitial = o.vecInitialValues();
    ASSERT_EQ(vecTemp.size(), 3u);
    EXPECT_EQ(vecTemp[0].dNumber, 7.0);
    EXPECT_TRUE(vecTemp[1].strText.isEmpty() && !vecTemp[1].bNumeric);
    EXPECT_EQ(vecInitial[0].strText, "4");
    EXPECT_TRUE(vecInitial[2].strText.isEmpty());
}

TEST(Variable, SingleEntrySettersAndMessages)
{
    YVariable o("v", 0.3);
    CRecorder oRecorder;
    o.AddReceiver(&oRecorder);
    // The difference is 1e-14, so the old number stays, yet the receiver is still told.
    o.SetValue(0.30000000000001, true, 0);
    EXPECT_EQ(o.oValue(0).dNumber, 0.3); // below 1e-12: unchanged
    ASSERT_EQ(oRecorder.vecMessages.size(), 1u);
    EXPECT_EQ(oRecorder.vecMessages[0].first, YBroadcaster::eValueChanged);
    EXPECT_EQ(oRecorder.vecMessages[0].second, &o);

    o.SetValue(QStringLiteral("abc"), false, 0);
    EXPECT_EQ(o.oValue(0).strText, "abc");
    EXPECT_FALSE(o.oValue(0).bNumeric);
    EXPECT_EQ(o.oValue(0).dNumber, 0.0);
    EXPECT_EQ(oRecorder.vecMessages.size(), 1u);

    o.SetTempValue(QStringLiteral("12"), true, 0);
    EXPECT_EQ(oRecorder.vecMessages.back().first, YBroadcaster::eTempValueChanged);
    EXPECT_EQ(o.vecTempValues()[0].dNumber, 12.0);
    EXPECT_EQ(o.oValue(0).strText, "abc");
}

TEST(Variable, ValueLess)
{
    auto v = [](const char* sz) { return YVariable::oValueFromText(QString::fromLatin1(sz)); };
    EXPECT_TRUE(bYValueLess(v("9"), v("10")));
    EXPECT_FALSE(bYValueLess(v("10"), v("9")));
    // By character code B comes before a, so a plain comparison of codes would fail here.
    EXPECT_TRUE(bYValueLess(v("apple"), v("Banana")));
    EXPECT_TRUE(bYValueLess(v("10"), v("9a"))); // mixed: by text
}

TEST(Variable, BoolFromString)
{
    // The whole text must be true, 1, false or 0, in upper or lower case; other texts give the
    // default. For those the default is the opposite of a more lenient reading: "01" read as a
    // number would be true, but gives false.
    const std::tuple<const char*, bool, bool> aCases[] = {
        {"TRUE", false, true}, {"True ", false, false}, {"1", false, true},
        {"01", false, false},  {"false", true, false},  {"FaLsE", true, false},
        {"0", true, false},    {"", true, true},        {" 0", true, true},
    };
    for (const auto& [sz, bDefault, bExpected] : aCases)
        EXPECT_EQ(bYBoolFromString(QString::fromLatin1(sz), bDefault), bExpected) << sz;
}

TEST(Environment, LookupIsCaseInsensitive)
{
    YEnvironment oEnvironment;
    auto po = std::make_shared<YVariable>("foo.bar", QStringLiteral("1"));
    oEnvironment.AddVariable(po);
    EXPECT_EQ(oEnvironment.poFindVariable("Foo.Bar"), po);
    auto poUpper = std::make_shared<YVariable>("FOO.BAR", QStringLiteral("2"));
    // The names differ in case alone, so this replaces the first variable.
    oEnvironment.AddVariable(poUpper);
    EXPECT_EQ(oEnvironment.poFindVariable("foo.bar"), poUpper);

    EXPECT_EQ(oEnvironment.poVariable("New.Name", false), nullptr);
    auto poNew = oEnvironment.poVariable("New.Name", true);
    ASSERT_TRUE(poNew);
    EXPECT_EQ(poNew->strName(), "new.name");
    EXPECT_EQ(poNew->nValueCount(), 1u);
    EXPECT_FALSE(poNew->oValue(0).bNumeric);
    EXPECT_EQ(oEnvironment.poVariable("NEW.NAME", true), poNew);
}

TEST(Environment, TypedGetters)
{
    YEnvironment o;
    auto Set = [&](const char* szName, const QString& strText)
    { o.AddVariable(std::make_shared<YVariable>(QString::fromLatin1(szName), strText)); };
    Set("i3", "3");
    Set("f", "2.5");
    Set("s", "abc");
    Set("b", "TRUE");
    Set("big", "1e12");
    // An empty QStringList leaves the variable without entries, unlike the text "[]", which gives
    // one empty entry.
    o.AddVariable(std::make_shared<YVariable>("none", QStringList{}));

    EXPECT_EQ(o.iGetVariable("i3", -1), 3);
    // 2.5 is not a whole number and 1e12 does not fit an int, so both give the default.
    EXPECT_EQ(o.iGetVariable("f", -1), -1);
    EXPECT_EQ(o.iGetVariable("s", -1), -1);
    EXPECT_EQ(o.iGetVariable("big", -1), -1);
    EXPECT_EQ(o.iGetVariable("absent", -1), -1);
    EXPECT_EQ(o.dGetVariable("f", 0), 2.5);
    EXPECT_EQ(o.dGetVariable("s", 7), 7);
    EXPECT_TRUE(o.bGetVariable("b", false));
    EXPECT_EQ(o.strGetVariable("s", "x"), "abc");
    EXPECT_EQ(o.strGetVariable("absent", "x"), "x");
    // A variable that holds no value answers the defaults.
    EXPECT_EQ(o.strGetVariable("none", "x"), "x");
    EXPECT_EQ(o.dGetVariable("none", 4), 4);
    EXPECT_TRUE(o.bGetVariable("none", true));
}

TEST(Environment, ResetProjectVariablesAndForwarding)
{
    YEnvironment o;
    auto poProject = std::make_shared<YVariable>("Project.Size", 5.0);
    auto poOther = std::make_shared<YVariable>("Other.Size", 5.0);
    auto poEmpty = std::make_shared<YVariable>("project.empty", QStringList{});
    o.AddVariable(poProject);
    o.AddVariable(poOther);
    o.AddVariable(poEmpty);
    poProject->SetValue(9.0, false, 0);
    poOther->SetValue(9.0, false, 0);

    CRecorder oVariableWatcher, oEnvironmentWatcher;
    poProject->AddReceiver(&oVariableWatcher);
    poProject->AddReceiver(&o); // somebody registers the environment
    o.AddReceiver(&oEnvironmentWatcher);

    // Goes back to the initial value 5 for names that begin with "project." in upper or lower
    // case; Other.Size keeps 9. The variable project.empty has no entry to reset and must not
    // upset the loop.
    o.ResetProjectVariables();
    EXPECT_EQ(poProject->oValue(0).dNumber, 5.0);
    EXPECT_EQ(poOther->oValue(0).dNumber, 9.0);
    ASSERT_EQ(oVariableWatcher.vecMessages.size(), 1u);
    ASSERT_EQ(oEnvironmentWatcher.vecMessages.size(), 1u);
    // The forwarded message still names the variable as sender, not the environment.
    EXPECT_EQ(oEnvironmentWatcher.vecMessages[0].second, poProject.get());

    // Only eValueChanged from a variable is forwarded.
    poProject->SetTempValue(1.0, true, 0);
    EXPECT_EQ(oEnvironmentWatcher.vecMessages.size(), 1u);
    poProject->RemoveReceiver(&o);
}

TEST(Broadcaster, DestructionAndSuspension)
{
    CRecorder oActive, oSuspended;
    YBroadcaster* poSender = nullptr;
    {
        YVariable o("v", 1.0);
        poSender = &o;
        o.AddReceiver(&oActive);
        o.AddReceiver(&oActive); // listed twice, called twice
        o.AddReceiver(&oSuspended);
        oSuspended.SuspendMessages();
        o.SetValue(2.0, true, 0);
        EXPECT_EQ(oActive.vecMessages.size(), 2u);
        EXPECT_TRUE(oSuspended.vecMessages.empty());
        EXPECT_EQ(oActive.vecBroadcasters().size(), 2u);
    }
    // Suspension held back the value change but not the news of the destruction, which a receiver
    // needs to drop its pointer.
    ASSERT_EQ(oSuspended.vecMessages.size(), 1u);
    EXPECT_EQ(oSuspended.vecMessages[0].first, YBroadcaster::eBroadcasterDestroyed);
    EXPECT_EQ(oSuspended.vecMessages[0].second, poSender);
    // Two registrations get two value changes and two destruction messages.
    EXPECT_EQ(oActive.vecMessages.size(), 4u);
    EXPECT_TRUE(oActive.vecBroadcasters().empty());
    EXPECT_TRUE(oSuspended.vecBroadcasters().empty());
}

TEST(Broadcaster, ReceiversMayLeaveOrDieDuringABroadcast)
{
    // The first receiver unregisters the second and destroys the third; the fourth
    // destroys itself and the fifth destroys the broadcaster.
    struct CAction : IYReceiver
    {
        std::function<void(YBroadcaster*)> fn;
        int iCalls = 0;
        void ReceiveMessage(YBroadcaster::EMessage e, YBroadcaster* po) override
        {
            if (e == YBroadcaster::eBroadcasterDestroyed)
                return;
            // Counted before the call, because fn may delete this object and no member may be used
            // after that.
            ++iCalls;
            if (fn)
                fn(po);
        }
    };
    auto poVariable = std::make_unique<YVariable>("v", 1.0);
    CAction oFirst, oSecond, oFifth;
    auto* poThird = new CAction;
    auto* poFourth = new CAction;
    oFirst.fn = [&](YBroadcaster* po)
    {
        // The broadcast is under way, so the second and third receivers must be skipped although
        // they were registered when it began.
        po->RemoveReceiver(&oSecond);
        delete poThird;
    };
    poFourth->fn = [&](YBroadcaster*) { delete poFourth; };
    oFifth.fn = [&](YBroadcaster*) { poVariable.reset(); };
    for (IYReceiver* po : std::initializer_list<IYReceiver*>{&oFirst, &oSecond, poThird, poFourth, &oFifth})
        poVariable->AddReceiver(po);
    poVariable->AddReceiver(&oSecond); // would be called last, after the broadcaster is gone
    poVariable->SetValue(2.0, true, 0);
    EXPECT_EQ(oFirst.iCalls, 1);
    // Registered at the second and at the last place; neither turn may come.
    EXPECT_EQ(oSecond.iCalls, 0);
    EXPECT_EQ(oFifth.iCalls, 1);
    EXPECT_FALSE(poVariable);
    EXPECT_TRUE(oFirst.vecBroadcasters().empty());
}

TEST(Broadcaster, ConcurrentSettersAndRegistrations)
{
    auto po = std::make_shared<YVariable>("v", 0.0);
    struct CCounter : IYReceiver
    {
        // Disconnects while the counter and this class's ReceiveMessage still exist, since another
        // thread may be in the middle of a broadcast; the base destructor would come too late.
        ~CCounter() override { DisconnectAll(); }
        std::atomic<int> i{0};
        void ReceiveMessage(YBroadcaster::EMessage, YBroadcaster*) override { ++i; }
    };
    CCounter oCounter;
    po->AddReceiver(&oCounter);
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < 4; ++t)
        vecThreads.emplace_back(
            [&, t]
            {
                for (int n = 0; n < 500; ++n)
                {
                    // One thread keeps adding and destroying receivers while the other three send
                    // messages.
                    if (t == 0)
                    {
                        CCounter oShortLived;
                        po->AddReceiver(&oShortLived);
                    }
                    else
                        po->SetValue(double(n), true, 0);
                }
            });
    for (auto& o : vecThreads)
        o.join();
    // Three threads with 500 calls each; a value equal to the current one must be reported too.
    EXPECT_EQ(oCounter.i, 1500);
    EXPECT_EQ(po->vecReceivers().size(), 1u);
}

TEST(Variable, IndexPastTheListChangesNothing)
{
    YVariable o("v", QStringLiteral("[a, b]"));
    CRecorder oRecorder;
    o.AddReceiver(&oRecorder);
    // The valid indexes are 0 and 1, so 2 is the first one past the end.
    o.SetValue(QStringLiteral("x"), true, 2);
    o.SetValue(1.0, true, 7);
    o.SetTempValue(QStringLiteral("x"), true, 2);
    o.SetTempValue(1.0, true, 2);
    EXPECT_EQ(astrTexts(o), (QStringList{"a", "b"}));
    EXPECT_TRUE(oRecorder.vecMessages.empty());
    o.SetValue(QStringLiteral("c"), true, 1);
    EXPECT_EQ(astrTexts(o), (QStringList{"a", "c"}));
    EXPECT_EQ(oRecorder.vecMessages.size(), 1u);
}
