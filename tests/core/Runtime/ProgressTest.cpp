/*
 * Checks how progress fractions pass from a worker to those who watch them.
 * CVariableProgressPublisher writes them into a variable of the global environment, skipping small
 * steps; YComplexProgress maps the fraction of a sub-step to that of the whole; YDummyProgress
 * just passes calls on. Each may have a parent, which receives the fractions and texts and answers
 * whether to abort, and each must also work without one.
 */
#include "Runtime/ActionProgress.h"
#include "Runtime/Environment.h"
#include "Runtime/VariableProgressPublisher.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class CRecordingProgress : public IYActionProgress
{
public:
    void ActionProgress(float f) override { vecFractions.push_back(f); }
    bool bAbortAction() const override { return bAbort; }
    void SetProgressText(const QString& str) override { strText = str; }
    std::vector<float> vecFractions;
    bool bAbort = false;
    QString strText;
};

struct CCounter : IYReceiver
{
    int iMessages = 0;
    void ReceiveMessage(YBroadcaster::EMessage e, YBroadcaster*) override
    {
        // The comparison adds 1 for a value change and 0 for other messages.
        iMessages += e == YBroadcaster::eValueChanged;
    }
};

} // namespace

TEST(Progress, PublisherThresholds)
{
    auto poVariable = YEnvironment::oGlobal().poVariable("Test.fProgress", true);
    // Set before the receiver is added, so it is not counted, and the publisher must replace a
    // leftover from an earlier run.
    poVariable->SetValue(QStringLiteral("stale"), false, 0);
    CCounter oCounter;
    poVariable->AddReceiver(&oCounter);
    CRecordingProgress oParent;
    CVariableProgressPublisher o("Test.fProgress", &oParent);
    // Creating the publisher already sends one message, the reset to 0.
    EXPECT_EQ(oCounter.iMessages, 1);
    EXPECT_EQ(YEnvironment::oGlobal().dGetVariable("test.fprogress", -1), 0.0);

    struct SStep
    {
        float f;
        bool bPublished;
    };
    // A step is published once it is 0.005 ahead of the last published one: 0.0099 is only 0.0049
    // past 0.005 and is skipped. Falling values are skipped too. 1.0 goes out although it is just
    // 0.002 past 0.998, but not a second time.
    const SStep aSteps[] = {{0.001f, false},  {0.004f, false}, {0.0049f, false}, {0.005f, true},
                            {0.0099f, false}, {0.0f, false},   {0.5f, true},     {0.3f, false},
                            {0.998f, true},   {0.999f, false}, {1.0f, true},     {1.0f, false}};
    int iExpected = 1;
    for (const SStep& s : aSteps)
    {
        o.ActionProgress(s.f);
        iExpected += s.bPublished;
        EXPECT_EQ(oCounter.iMessages, iExpected) << s.f;
    }
    EXPECT_FLOAT_EQ(float(YEnvironment::oGlobal().dGetVariable("Test.fProgress", -1)), 1.0f);
    // The parent gets every step, including those not published.
    EXPECT_EQ(oParent.vecFractions.size(), std::size(aSteps));
    oParent.bAbort = true;
    EXPECT_TRUE(o.bAbortAction());
    o.SetProgressText("Exporting");
    EXPECT_EQ(oParent.strText, "Exporting");
    poVariable->RemoveReceiver(&oCounter);

    // Without a parent it still publishes, and it never asks to abort.
    CVariableProgressPublisher oAlone("Test.fFresh");
    EXPECT_FALSE(oAlone.bAbortAction());
    oAlone.ActionProgress(0.25f);
    EXPECT_EQ(YEnvironment::oGlobal().strGetVariable("test.ffresh", ""), "0.25");
}

TEST(Progress, ComplexMapping)
{
    CRecordingProgress oParent;
    YComplexProgress o(&oParent);
    o.SetTotal(4);
    o.SetBase(1);
    o.SetWeight(1);
    o.ActionProgress(0.5f);
    ASSERT_EQ(oParent.vecFractions.size(), 1u);
    // (base + weight * fraction) / total = (1 + 1 * 0.5) / 4 = 0.375.
    EXPECT_FLOAT_EQ(oParent.vecFractions[0], 0.375f);
    // Three sub-steps of shares 1, 2 and 1 give one rising fraction.
    const float afShares[] = {1, 2, 1};
    float fDone = 0;
    oParent.vecFractions.clear();
    for (float fShare : afShares)
    {
        // The base is the sum of the finished shares. For the second share the middle is (1 + 2 *
        // 0.5) / 4 = 0.5; its start repeats the 0.25 at which the first ended.
        o.SetBase(fDone);
        o.SetWeight(fShare);
        for (float x : {0.0f, 0.5f, 1.0f})
            o.ActionProgress(x);
        fDone += fShare;
    }
    const std::vector<float> vecExpected = {0, 0.125f, 0.25f, 0.25f, 0.5f, 0.75f, 0.75f, 0.875f, 1};
    ASSERT_EQ(oParent.vecFractions.size(), vecExpected.size());
    for (size_t n = 0; n < vecExpected.size(); ++n)
        EXPECT_FLOAT_EQ(oParent.vecFractions[n], vecExpected[n]);
    YComplexProgress oAlone;
    oAlone.ActionProgress(0.5f);
    EXPECT_FALSE(oAlone.bAbortAction());
}

TEST(Progress, DummyPassesThroughOrAnswersItsFlag)
{
    YDummyProgress oAlone;
    oAlone.ActionProgress(0.5f);
    EXPECT_FALSE(oAlone.bAbortAction());
    oAlone.SetAbort(true);
    EXPECT_TRUE(oAlone.bAbortAction());

    CRecordingProgress oParent;
    YDummyProgress o(&oParent);
    // The flag counts only without a parent, so setting it here must change nothing.
    o.SetAbort(true);
    EXPECT_FALSE(o.bAbortAction()); // the parent answers
    o.ActionProgress(0.7f);
    o.SetProgressText("t");
    EXPECT_EQ(oParent.vecFractions, std::vector<float>{0.7f});
    EXPECT_EQ(oParent.strText, "t");
}
