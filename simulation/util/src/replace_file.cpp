/*
 * Replaces a file in one step: a caller's function writes a reserved file in the target's own
 * folder, which is then flushed to disk and renamed over the target. Until the rename the target
 * keeps its old content, so a reader sees the old file or the new one. Whatever fails after the
 * reservation, the reserved file is removed and the exception passed on.
 */
#include "quenta/util/replace_file.h"

#include "quenta/util/logging.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace quenta::util
{
namespace
{

std::string system_error_text()
{
    return std::strerror(errno);
}

// Reserves a fresh name beside the target: created exclusively, so nothing else (a link
// planted there, another writer) is written through it.
std::filesystem::path reserve_beside(const std::filesystem::path& target, std::string_view ending)
{
    // Atomic, so threads of one process draw different numbers; the process id in the name keeps
    // processes apart.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path folder = target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string name = "." + target.filename().string() + ".partial-" + std::to_string(::getpid()) +
                                 "-" + std::to_string(counter++) + std::string(ending);
        // In the target's folder because rename cannot cross file systems. Target "a.vtu" with
        // ending ".vtu", process 42 and counter 0 gives ".a.vtu.partial-42-0.vtu".
        const std::filesystem::path beside = folder / name;
        const int descriptor = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor >= 0)
        {
            ::close(descriptor);
            return beside;
        }
        // Only a taken name is worth another try, with the next counter value; other errors would
        // come back.
        if (errno != EEXIST)
            break;
    }
    assertion_failed("beside_file_created",
                     "cannot create a file beside " + target.string() + ": " + system_error_text());
}

// Opens the file anew, since the writer's own stream is out of reach here; fsync flushes the
// file's data whichever descriptor wrote it.
bool sync_file(const std::filesystem::path& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    return ::close(descriptor) == 0 && synced;
}

} // namespace

void replace_file(const std::filesystem::path& target, std::string_view ending,
                  const std::function<void(const std::filesystem::path& beside)>& write)
{
    const std::filesystem::path beside = reserve_beside(target, ending);
    try
    {
        write(beside);
        if (!sync_file(beside))
            assertion_failed("sync_file( beside )",
                             "cannot write file " + target.string() + ": " + system_error_text());
        if (::rename(beside.c_str(), target.c_str()) != 0)
            assertion_failed("rename( beside, target ) == 0",
                             "cannot replace file " + target.string() + ": " + system_error_text());
    }
    catch (...)
    {
        // The overload with an error code does not throw on a failed removal, which would hide the
        // exception being handled.
        std::error_code ignored;
        std::filesystem::remove(beside, ignored);
        throw;
    }
}

} // namespace quenta::util
