#pragma once

// How many threads the library's own parallel regions start. A region's threads that reach its
// start or its end before the others spin for milliseconds before they sleep (OpenMP's waits), so
// a team with more threads than the CPUs free for it puts two of its threads on one CPU, and
// there every start and end of a region waits for the system's tick to let the second one run:
// a few milliseconds each, more than a small system's whole assembly. So a region starts at most
// the threads OpenMP may start and the CPUs the process may run on, and, while other programs
// hold some of those CPUs, as many as the last regions found free: each region's threads say
// where they ran and whether they waited for a CPU, and the size grows back one thread at a time
// while regions run without waiting (a little more rarely after each growth that had to wait).
//
// The results of the regions that use it are the same for every team size of two or more.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quenta::util
{

// The threads for the next region of the library: at most the OpenMP threads and the CPUs the
// process may run on, and at least two where those allow two.
int team_size();

// What one thread of a region saw: the CPU it ended on and whether it waited for a CPU longer
// than a stray interruption takes.
struct ThreadLook
{
    int cpu = -1;
    bool waited = false;
};

// The rule that sets the team size from what the regions' threads saw (kept apart from the clock
// and the system, so that a test can follow it).
class TeamSizer
{
public:
    // The size under a limit: the limit until a region's threads have waited, and never fewer
    // than two threads where the limit allows two.
    int size(int limit) const;

    // Takes what the count threads of a region saw; limit as for size().
    void update(const ThreadLook* looks, std::size_t count, int limit);

    // A region whose threads waited keeps one thread for each CPU its threads ended on: two
    // threads on one CPU wait for each other at every start and end. (A thread alone on a CPU
    // that waited for another program keeps its place: fewer threads would get a smaller share
    // of a machine that every CPU of the team shares.)
    static int free_cpus(const ThreadLook* looks, std::size_t count);

    // Regions without a wait before the next growth, after the given count of growths in a row
    // that had to wait.
    static std::uint64_t regions_before_growth(int failed_growths);

private:
    int size_ = 0; // 0: not yet limited
    std::uint64_t clean_regions_ = 0;
    int failed_growths_ = 0;
    bool grown_ = false;
};

// The watch of one region: each of its threads calls begin() first and end() last (before the
// region's own barrier); the last to end hands what they saw to the process's team size. A watch
// of 0 threads watches nothing (a region inside another team, or of one thread).
class TeamWatch
{
public:
    explicit TeamWatch(int threads);
    ~TeamWatch();
    TeamWatch(const TeamWatch&) = delete;
    TeamWatch& operator=(const TeamWatch&) = delete;

    void begin();
    void end();

private:
    struct Slot;
    int threads_;
    std::unique_ptr<Slot[]> slots_;
    struct Count;
    std::unique_ptr<Count> ended_;
};

} // namespace quenta::util
