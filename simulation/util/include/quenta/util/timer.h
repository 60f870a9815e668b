#pragma once

#include <spdlog/logger.h>

#include <chrono>
#include <string>

namespace quenta::util
{

// Scoped stage timer: logs the label when constructed and the label with the elapsed seconds when
// destroyed. The label is copied, so a temporary text may be passed.
class Timer
{
public:
    Timer(const std::string& label, spdlog::logger& logger);
    ~Timer();

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Whole milliseconds of the duration, in seconds (what the closing record shows).
    static float seconds(std::chrono::nanoseconds elapsed);

private:
    std::string label_;
    std::chrono::steady_clock::time_point start_;
    spdlog::logger& logger_;
};

} // namespace quenta::util
