#include "quenta/run/log_callbacks.h"

#include "quenta/util/logging.h"

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>

namespace quenta::run
{
namespace
{

// Worker threads of the simulation log at the same time: the sink locks, so that lines arrive
// whole and the formatter is never shared between two threads.
class CallbackSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    explicit CallbackSink(std::function<void(const std::string&)> callback) : callback_(std::move(callback))
    {
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        spdlog::memory_buf_t buffer;
        formatter_->format(message, buffer);
        callback_(std::string(buffer.data(), buffer.size()));
    }
    void flush_() override {}

private:
    std::function<void(const std::string&)> callback_;
};

} // namespace

void register_user_log_callback(std::function<void(const std::string&)> callback)
{
    util::user_log().sinks().push_back(std::make_shared<CallbackSink>(std::move(callback)));
}

void register_dev_log_callback(std::function<void(const std::string&)> callback)
{
    if (!util::dev_mode())
    {
        return;
    }
    util::dev_log().sinks().push_back(std::make_shared<CallbackSink>(std::move(callback)));
}

} // namespace quenta::run
