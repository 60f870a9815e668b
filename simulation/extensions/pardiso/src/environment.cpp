/*
 * Sets and reads process environment variables under one function-local mutex, so calls through
 * these two functions never overlap.
 */
#include "environment.h"

#include <cstdlib>
#include <mutex>

namespace quenta::extensions::pardiso
{
namespace
{

std::mutex& environment_mutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

void set_environment_variable(const std::string& name, const std::string& value)
{
    std::lock_guard lock(environment_mutex());
    ::setenv(name.c_str(), value.c_str(), 1);
}

std::optional<std::string> get_environment_variable(const std::string& name)
{
    std::lock_guard lock(environment_mutex());
    const char* value = std::getenv(name.c_str());
    if (value == nullptr)
        return std::nullopt;
    // Copied while the lock is still held, because a later setenv may invalidate the pointer
    // getenv returned.
    return std::string(value);
}

} // namespace quenta::extensions::pardiso
