/*
 * Logs a label on construction and again, with the elapsed seconds, on destruction, so the
 * object's scope is the time measured.
 */
#include "quenta/util/timer.h"

namespace quenta::util
{

Timer::Timer(const std::string& label, spdlog::logger& logger)
    : label_(label), start_(std::chrono::steady_clock::now()), logger_(logger)
{
    logger_.info("{:<64s}", label_);
}

Timer::~Timer()
{
    auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
    logger_.info("{:<64s} {:>64s} <-{:1.1f}s", label_, "", seconds(elapsed));
}

float Timer::seconds(std::chrono::nanoseconds elapsed)
{
    // Integer division drops part milliseconds: 1234567890 ns gives 1234, hence 1.234 s.
    auto milliseconds = elapsed.count() / 1000000;
    return static_cast<float>(milliseconds) / 1000.0f;
}

} // namespace quenta::util
