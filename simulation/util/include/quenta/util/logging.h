#pragma once

// The two process-wide loggers of the simulation libraries and their failure habit.
//
// A failed check writes the condition's text to the developer log, then log_throw writes the
// user's message to the user log and throws it:
//
//     if( !( a.size( ) == b.size( ) ) )
//     {
//         quenta::util::assertion_failed( "a.size( ) == b.size( )", "sizes differ" );
//     }
//
// Condition texts are passed as literals: they are part of what the developer log shows and must
// not change when the code is reformatted.

#include <spdlog/logger.h>

#include <string>
#include <string_view>

// Write the message verbatim as one error record on the user log and throw it as
// std::runtime_error. Every simulation library carries its own copy.
[[noreturn]] void log_throw(const std::string& message);
[[noreturn]] void log_throw(const char* message);

namespace quenta::util
{

// The user log "user_log": colour console sink on standard output. Created on first use.
spdlog::logger& user_log();

// The developer log: "dev_log " (with a trailing blank) on standard output when the variable
// ___QUENTA__DEV_LOG___ is set at the first call, otherwise "empty_sink" without sinks, which drops
// every record. The choice holds for the rest of the process.
spdlog::logger& dev_log();

// Whether ___QUENTA__DEV_LOG___ is set now (any value, empty included); read at every call.
bool dev_mode();

// The failure habit: "failed assertion: <condition>" on the developer log, then log_throw(message).
[[noreturn]] void assertion_failed(std::string_view condition, const std::string& message);

// The warning form of the habit, for checks that do not stop the caller: the failed condition on
// the developer log and the message as a warning on the user log.
void assertion_warning(std::string_view condition, std::string_view message);

} // namespace quenta::util
