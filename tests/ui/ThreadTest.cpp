// The tree belongs to the GUI thread: repaint requests and variable changes from other
// threads arrive there.

#include "UIHarness.h"

#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <QSignalSpy>

using namespace UITest;

namespace
{

class RootThreads : public CRootTest
{
};

// Counts the frames the widget paints and the threads they ran on.
class CFrameCounter : public CBox
{
public:
    using CBox::CBox;
    void Paint(const TYElementRect& rect) override
    {
        m_aidFrames.push_back(std::this_thread::get_id());
        CBox::Paint(rect);
    }
    std::vector<std::thread::id> m_aidFrames;
};

} // namespace

// Several requests from a worker give one frame, painted on the GUI thread.
TEST_F(RootThreads, RepaintFromAnotherThreadGivesOneFrame)
{
    oMakeRoot(200, 200);
    auto poCounter = poAdd<CFrameCounter>(*m_pxRoot, {});
    QTest::qWait(50);
    QApplication::processEvents();
    poCounter->m_aidFrames.clear();
    std::thread oWorker(
        [&]
        {
            for (int i = 0; i < 3; ++i)
                m_pxRoot->RequestRepaint();
        });
    oWorker.join();
    EXPECT_TRUE(poCounter->m_aidFrames.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !poCounter->m_aidFrames.empty(); }, 2000));
    QTest::qWait(100);
    ASSERT_EQ(poCounter->m_aidFrames.size(), 1u);
    EXPECT_EQ(poCounter->m_aidFrames[0], std::this_thread::get_id());
}

// A variable set on a worker reaches the bound element only on the GUI thread, after the
// worker is done.
TEST_F(RootThreads, VariableFromAnotherThreadArrivesOnTheGuiThread)
{
    oMakeRoot(200, 200);
    auto poBox = poAdd(*m_pxRoot, oAttributes({{"variable", "uiWorkerValue"}}));
    std::shared_ptr<YVariable> poVariable = poBox->poVariable();
    ASSERT_TRUE(poVariable);
    std::thread oWorker([&] { poVariable->SetValue(QStringLiteral("from the worker"), true, 0); });
    oWorker.join();
    EXPECT_TRUE(poBox->m_aidChanged.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !poBox->m_aidChanged.empty(); }, 2000));
    ASSERT_EQ(poBox->m_aidChanged.size(), 1u);
    EXPECT_EQ(poBox->m_aidChanged[0], std::this_thread::get_id());

    // An element gone before its queued change arrives is not called.
    std::thread oLate([&] { poVariable->SetValue(QStringLiteral("late"), true, 0); });
    oLate.join();
    m_pxRoot->RemoveChild(poBox);
    poBox.reset();
    QApplication::processEvents();
}
