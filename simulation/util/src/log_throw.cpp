// Compiled into every simulation library (see cmake/QuentaTargets.cmake), so each carries its own.
#include "quenta/util/logging.h"

#include <stdexcept>

void log_throw(const std::string& message)
{
    // Logged as plain text, never as a format string: braces in the message stay as they are.
    quenta::util::user_log().log(spdlog::level::err, spdlog::string_view_t(message));
    throw std::runtime_error(message);
}

void log_throw(const char* message)
{
    log_throw(std::string(message));
}
