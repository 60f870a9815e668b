// Commands queued on the process-wide executor run on its worker thread, possibly after the
// test that queued them has ended (a custom shaper queues the app's collector after every
// run). Run during a later test, such a command would reach that test's managed stand-in as
// a call the test never made. So after every test, what it left queued runs first.

#include "Executors/MainExecutor.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

class CQueuedCommandsDrain : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo& oTest) override
    {
        if (!Kv::CMainExecutor::poGlobal()->bWaitForQueue(60000))
            std::fprintf(stderr, "%s.%s left commands queued on the main executor that did not run in 60 s\n",
                         oTest.test_suite_name(), oTest.name());
    }
};

const bool s_bDrainRegistered = []
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new CQueuedCommandsDrain);
    return true;
}();

} // namespace
