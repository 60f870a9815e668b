/*
 * Provides one console logger for users and one for developers, and reports failed checks through
 * both. Both are function-local statics, built on first use and shared from then on. A failed
 * check sends its condition to the developer log and its message to the user log, then throws; a
 * warning logs the same way and returns.
 */
#include "quenta/util/logging.h"

#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstdlib>

namespace quenta::util
{
namespace
{

constexpr const char* DevLogVariable = "___QUENTA__DEV_LOG___";
constexpr const char* Pattern = "[%D %H:%M:%S] [%n] %^[%l]%$ %v";

// Records come from OpenMP threads (assembly failures, warnings of parallel loops), so the sink
// locks.
spdlog::logger console_logger(const char* name)
{
    spdlog::logger logger(
        name, std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic));
    logger.set_pattern(Pattern, spdlog::pattern_time_type::local);
    return logger;
}

} // namespace

spdlog::logger& user_log()
{
    static spdlog::logger logger = console_logger("user_log");
    return logger;
}

spdlog::logger& dev_log()
{
    // The environment is read on the first call: setting the variable later changes dev_mode() but
    // not this logger. Without sinks, the logger discards its records.
    static spdlog::logger logger = dev_mode() ? console_logger("dev_log ") : spdlog::logger("empty_sink");
    return logger;
}

bool dev_mode()
{
    return std::getenv(DevLogVariable) != nullptr;
}

void assertion_failed(std::string_view condition, const std::string& message)
{
    dev_log().error("failed assertion: {:s}", condition);
    log_throw(message);
}

void assertion_warning(std::string_view condition, std::string_view message)
{
    dev_log().warn("failed assertion: {:s}", condition);
    user_log().log(spdlog::level::warn, message);
}

} // namespace quenta::util
