#pragma once

#include <optional>
#include <string>

// Runs one logging scenario and returns the exit code (see log_probe.cpp).
int run_log_probe(const std::string& scenario);

// Runs this test program with "--log-probe <scenario>"; the developer log variable is set to
// `dev_log_value` or removed. Returns the standard output.
std::string run_log_probe_process(const std::string& scenario,
                                  const std::optional<std::string>& dev_log_value);
