#include "quenta/util/team_size.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

namespace quenta::util
{

namespace
{

// A thread that waited longer than this for a CPU shared it with another thread that ran: a
// stray interruption (a kernel worker, a timer) takes tens of microseconds, a tick milliseconds.
constexpr std::uint64_t waited_ns = 500'000;

// A growth costs a thread's start and, where it has to wait, a tick at the region's start and end:
// it is tried after this many regions without a wait, twice as many after each growth in a row
// that had to wait, up to 256.
constexpr std::uint64_t regions_per_growth = 8;
constexpr int max_failed_growths = 5;

// The time the calling thread has waited for a CPU so far, in nanoseconds, or nothing where the
// system does not say.
bool read_wait(std::uint64_t& ns)
{
    const int file = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (file < 0)
    {
        return false;
    }
    char text[96];
    const ssize_t length = read(file, text, sizeof(text) - 1);
    close(file);
    if (length <= 0)
    {
        return false;
    }
    text[length] = '\0';
    // The time run, then the time waited.
    char* end = nullptr;
    static_cast<void>(std::strtoull(text, &end, 10));
    const char* second = end;
    ns = std::strtoull(second, &end, 10);
    return end != second;
}

int cpu_limit()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
    {
        return std::max(omp_get_max_threads(), 1);
    }
    return std::max(1, std::min(omp_get_max_threads(), CPU_COUNT(&set)));
}

// The process's team size, set by every watched region.
struct ProcessTeam
{
    std::mutex lock;
    TeamSizer sizer;
    std::atomic<int> size = 0;
};

ProcessTeam& process_team()
{
    static ProcessTeam team;
    return team;
}

} // namespace

int TeamSizer::size(int limit) const
{
    // Never one thread where more may run: one thread adds in element order, a team in the order
    // of its ranges, the same for every team size (sums alike bit for bit).
    return size_ == 0 ? limit : std::min(std::max(size_, 2), limit);
}

int TeamSizer::free_cpus(const ThreadLook* looks, std::size_t count)
{
    std::vector<ThreadLook> sorted(looks, looks + count);
    std::sort(sorted.begin(), sorted.end(),
              [](const ThreadLook& a, const ThreadLook& b) { return a.cpu < b.cpu; });
    int free = 0;
    for (std::size_t i = 0; i < sorted.size(); ++free)
    {
        const int cpu = sorted[i].cpu;
        while (i < sorted.size() && sorted[i].cpu == cpu)
        {
            ++i;
        }
    }
    return std::max(free, 1);
}

std::uint64_t TeamSizer::regions_before_growth(int failed_growths)
{
    return regions_per_growth << std::min(failed_growths, max_failed_growths);
}

void TeamSizer::update(const ThreadLook* looks, std::size_t count, int limit)
{
    const int current = size(limit);
    const bool waited = std::any_of(looks, looks + count, [](const ThreadLook& look) { return look.waited; });
    if (waited)
    {
        if (grown_)
        {
            failed_growths_ = std::min(failed_growths_ + 1, max_failed_growths);
        }
        size_ = std::min(current, free_cpus(looks, count));
        clean_regions_ = 0;
        grown_ = false;
        return;
    }
    if (grown_)
    {
        failed_growths_ = 0;
        grown_ = false;
    }
    // A region of fewer threads than the size (one of a nested team, a small one) says nothing
    // about more.
    if (size_ == 0 || current >= limit || static_cast<int>(count) < current)
    {
        return;
    }
    if (++clean_regions_ >= regions_before_growth(failed_growths_))
    {
        size_ = current + 1;
        clean_regions_ = 0;
        grown_ = true;
    }
}

int team_size()
{
    const int limit = cpu_limit();
    ProcessTeam& team = process_team();
    const int size = team.size.load(std::memory_order_relaxed);
    return size == 0 ? limit : std::min(size, limit);
}

struct TeamWatch::Slot
{
    std::uint64_t wait_at_begin = 0;
    bool known = false;
    ThreadLook look;
};

struct TeamWatch::Count
{
    std::atomic<int> ended = 0;
};

TeamWatch::TeamWatch(int threads)
    : threads_(std::max(threads, 0)), slots_(new Slot[static_cast<std::size_t>(threads_)]), ended_(new Count)
{
}

TeamWatch::~TeamWatch() = default;

void TeamWatch::begin()
{
    if (threads_ == 0)
    {
        return;
    }
    const int thread = omp_get_thread_num();
    if (thread < threads_)
    {
        Slot& slot = slots_[thread];
        slot.known = read_wait(slot.wait_at_begin);
    }
}

void TeamWatch::end()
{
    if (threads_ == 0)
    {
        return;
    }
    const int thread = omp_get_thread_num();
    const int count = omp_get_num_threads();
    if (thread < threads_)
    {
        Slot& slot = slots_[thread];
        std::uint64_t wait_at_end = 0;
        slot.look.cpu = sched_getcpu();
        slot.look.waited = slot.known && read_wait(wait_at_end) && wait_at_end - slot.wait_at_begin > waited_ns;
    }
    // The last thread to end sees every slot (the adds form one release sequence).
    if (ended_->ended.fetch_add(1, std::memory_order_acq_rel) + 1 != count || count > threads_)
    {
        return;
    }
    std::vector<ThreadLook> looks(static_cast<std::size_t>(count));
    for (int t = 0; t < count; ++t)
    {
        looks[static_cast<std::size_t>(t)] = slots_[t].look;
    }
    ProcessTeam& team = process_team();
    const int limit = cpu_limit();
    const std::lock_guard<std::mutex> hold(team.lock);
    team.sizer.update(looks.data(), looks.size(), limit);
    // Stored unlimited by the CPUs of now: the limit is taken again at each region.
    team.size.store(team.sizer.size(std::numeric_limits<int>::max()), std::memory_order_relaxed);
}

} // namespace quenta::util
