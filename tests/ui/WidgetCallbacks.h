#pragma once

// Native event callbacks as the app interface installs them: a plain function without
// arguments that records the thread it ran on, and the check that a callback slot stands in
// for its event's script.

#include "Widgets/Button.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace UITest
{

// The threads the recording callback ran on, one entry per run.
inline std::vector<std::thread::id>& aCallbackThreads()
{
    static std::vector<std::thread::id> s_aThreads;
    return s_aThreads;
}

inline void RecordCallbackRun()
{
    aCallbackThreads().push_back(std::this_thread::get_id());
}

// Runs the action with the recording callback in a slot, then again with the slot cleared.
// With the callback set it runs on the calling (GUI) thread in place of every run of the
// event's script, and every other script runs as before; cleared, the script runs again.
inline void ExpectCallbackInPlaceOfScript(const std::function<void(FYWidgetCallback)>& fnSetSlot,
                                          const std::function<void()>& fnAction,
                                          std::vector<QString>& astrCommands, const QString& strScript)
{
    SCOPED_TRACE(strScript.toStdString());
    fnSetSlot(&RecordCallbackRun);
    aCallbackThreads().clear();
    astrCommands.clear();
    fnAction();
    const std::vector<std::thread::id> aThreads = aCallbackThreads();
    const std::vector<QString> astrWith = astrCommands;

    fnSetSlot(nullptr);
    aCallbackThreads().clear();
    astrCommands.clear();
    fnAction();
    EXPECT_TRUE(aCallbackThreads().empty());
    std::vector<QString> astrOthers = astrCommands;
    astrOthers.erase(std::remove(astrOthers.begin(), astrOthers.end(), strScript), astrOthers.end());
    const size_t nScriptRuns = astrCommands.size() - astrOthers.size();
    EXPECT_GT(nScriptRuns, 0u);
    EXPECT_EQ(aThreads, std::vector<std::thread::id>(nScriptRuns, std::this_thread::get_id()));
    EXPECT_EQ(astrWith, astrOthers);
}

} // namespace UITest
