#pragma once

// Hands the simulation's log messages to a host as text, in the logging library's default
// pattern with the line end. Callbacks stay registered for the life of the process and are called
// from whichever thread logs; register them before the first solve.

#include <functional>
#include <string>

namespace quenta::run
{

void register_user_log_callback(std::function<void(const std::string&)> callback);
// Registers only when the developer log is switched on (___QUENTA__DEV_LOG___ set).
void register_dev_log_callback(std::function<void(const std::string&)> callback);

} // namespace quenta::run
