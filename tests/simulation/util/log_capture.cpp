/*
 * Collects what the user and developer loggers write, so that tests can compare it as plain
 * strings. One process-wide sink, attached to both loggers on first use, holds the records;
 * LogCapture owns none of them and merely clears that buffer when it begins and when it ends.
 * Captures therefore must not overlap: a second one, including the one inside expect_failure,
 * empties the records of the first.
 */
#include "log_capture.h"

#include "quenta/util/logging.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace
{

class RecordSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::vector<std::string> records;

protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        records.push_back(std::string(message.logger_name.begin(), message.logger_name.end()) + "|" +
                          std::string(spdlog::level::to_string_view(message.level).data()) + "|" +
                          std::string(message.payload.begin(), message.payload.end()));
    }
    void flush_() override {}
};

// Attached once to both loggers; it stays for the life of the process, as sinks added there do.
std::shared_ptr<RecordSink> shared_sink()
{
    // A function-local static is initialised once, so the sink is not pushed twice and no record
    // appears doubled.
    static std::shared_ptr<RecordSink> sink = []
    {
        auto created = std::make_shared<RecordSink>();
        quenta::util::user_log().sinks().push_back(created);
        quenta::util::dev_log().sinks().push_back(created);
        return created;
    }();
    return sink;
}

} // namespace

LogCapture::LogCapture()
{
    shared_sink()->records.clear();
}

LogCapture::~LogCapture()
{
    shared_sink()->records.clear();
}

const std::vector<std::string>& LogCapture::records() const
{
    return shared_sink()->records;
}

void expect_failure(const std::function<void()>& call, const std::string& condition,
                    const std::string& message, const std::vector<std::string>& records_before)
{
    LogCapture capture;
    try
    {
        call();
        ADD_FAILURE() << "no failure, expected: " << message;
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ(error.what(), message);
    }
    // The developer logger's name depends on how it was chosen, so it is asked for here, while the
    // user logger's is fixed.
    std::vector<std::string> expected = records_before;
    expected.push_back(std::string(quenta::util::dev_log().name()) + "|error|failed assertion: " + condition);
    expected.push_back("user_log|error|" + message);
    EXPECT_EQ(capture.records(), expected);
}
