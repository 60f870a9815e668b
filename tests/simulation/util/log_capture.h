#pragma once

#include <functional>
#include <string>
#include <vector>

// Records of the user and developer logs since the capture began, each as
// "<logger name>|<level>|<message>".
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& records() const;
};

// Runs the call, expects it to fail through the failure habit: the condition on the developer log,
// the message on the user log, and a std::runtime_error carrying the message. `records_before`
// are the records the call writes before it fails.
void expect_failure(const std::function<void()>& call, const std::string& condition,
                    const std::string& message, const std::vector<std::string>& records_before = {});
