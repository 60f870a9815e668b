/*
 * Checks the exact output of the loggers and of the timer by running scenarios in child processes.
 * probe_lines turns a child's output into comparable lines, stripping time stamps and elapsed
 * seconds, and the tests compare those with complete lists, so a missing, extra or reordered
 * record fails. The timer's conversion to seconds needs no logger and is tested in this process.
 */
#include "log_probe.h"

#include "quenta/util/timer.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <vector>

namespace
{

// The probe's output lines with the time stamp checked and removed, and the timer's seconds
// replaced by "X" (they depend on the machine's load).
std::vector<std::string> probe_lines(const std::string& scenario,
                                     const std::optional<std::string>& dev_log_value)
{
    static const std::regex stamp(R"(^\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\] )");
    static const std::regex seconds(R"(<-\d+\.\ds$)");
    std::istringstream output(run_log_probe_process(scenario, dev_log_value));
    std::vector<std::string> lines;
    for (std::string line; std::getline(output, line);)
    {
        // Logger records start with a bracket and must carry a stamp; lines the probe prints
        // itself pass through without one.
        if (line.starts_with("["))
        {
            EXPECT_TRUE(std::regex_search(line, stamp)) << line;
            line = std::regex_replace(line, stamp, "");
        }
        lines.push_back(std::regex_replace(line, seconds, "<-Xs"));
    }
    return lines;
}

// Pads to 64 columns: the 11 characters of "short stage" gain 53 spaces, 70 characters gain none.
// Testing the size first keeps the unsigned subtraction from wrapping.
std::string padded(const std::string& text)
{
    return text + std::string(text.size() < 64 ? 64 - text.size() : 0, ' ');
}

TEST(Logging, RecordsWithTheDeveloperLogOnOrOff)
{
    const std::string long_label(70, 'L');
    const std::string closing_gap = " " + std::string(64, ' ') + " <-Xs";
    const std::vector<std::string> dev_on = {
        "[user_log] [info] user record",
        "[dev_log ] [error] failed assertion: this->contains( xyz )",
        "[user_log] [error] braces {} stay {:s}",
        "thrown: braces {} stay {:s}",
        "[user_log] [info] " + long_label,
        "[user_log] [info] " + long_label + closing_gap,
        "[dev_log ] [info] " + padded("short stage"),
        "[dev_log ] [info] " + padded("short stage") + closing_gap,
        "dev_log name: 'dev_log ' sinks: 1 dev_mode: 1",
    };
    EXPECT_EQ(probe_lines("records", "1"), dev_on);
    // An empty value counts as set.
    EXPECT_EQ(probe_lines("records", ""), dev_on);

    const std::vector<std::string> dev_off = {
        "[user_log] [info] user record",
        "[user_log] [error] braces {} stay {:s}",
        "thrown: braces {} stay {:s}",
        "[user_log] [info] " + long_label,
        "[user_log] [info] " + long_label + closing_gap,
        "dev_log name: 'empty_sink' sinks: 0 dev_mode: 0",
    };
    EXPECT_EQ(probe_lines("records", std::nullopt), dev_off);
}

TEST(Logging, DeveloperLogIsChosenOncePerProcess)
{
    // dev_mode sees the variable set late, but the logger stays the empty one, so the "dropped"
    // record does not show up.
    const std::vector<std::string> expected = {"dev_log name: 'empty_sink' sinks: 0 dev_mode: 1"};
    EXPECT_EQ(probe_lines("late-variable", std::nullopt), expected);
}

TEST(Logging, TimerReportsWholeMilliseconds)
{
    using namespace std::chrono;
    // Fractions of a millisecond are cut off, not rounded: 1999999999 ns is 1999 ms, hence 1.999
    // and not 2.
    EXPECT_EQ(quenta::util::Timer::seconds(nanoseconds(999999)), 0.0f);
    EXPECT_EQ(quenta::util::Timer::seconds(milliseconds(61000)), 61.0f);
    EXPECT_EQ(quenta::util::Timer::seconds(nanoseconds(1999999999)), 1.999f);
}

} // namespace
