// Tells ThreadSanitizer the ordering OpenMP guarantees, for test programs built with it.
//
// Debian's libgomp is built without ThreadSanitizer: the hand-over of a parallel region to the team,
// the barriers and the end of the region, and its locks for critical sections, synchronise through
// futexes it cannot see. Every write of a worker read after the region would then be reported as a
// race, and so would a worker's read of what the encountering thread wrote before the region. The
// program defines the entry points the compiler calls, which the dynamic linker prefers over
// libgomp's (also for the shared libraries the program loads), declares the edges and forwards to
// libgomp. Races between the threads of a team outside these edges stay visible.
//
// In builds without ThreadSanitizer this file is empty.

#if defined(__SANITIZE_THREAD__)

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

namespace
{

template <typename F> F forward(const char* name, const char* version)
{
    void* symbol = dlvsym(RTLD_NEXT, name, version);
    if (symbol == nullptr)
    {
        std::fprintf(stderr, "openmp_tsan_order: libgomp has no %s@%s\n", name, version);
        std::abort();
    }
    return reinterpret_cast<F>(symbol);
}

struct Region
{
    void (*function)(void*);
    void* data;
    // Addresses ThreadSanitizer keys the edges by.
    char start;
    char barrier;
    char end;
};

// The region the calling thread works in, for its barriers.
thread_local Region* current = nullptr;

char unnamed_critical;
char atomic_section;

void run_in_team(void* argument)
{
    auto* region = static_cast<Region*>(argument);
    Region* const outer = current;
    current = region;
    __tsan_acquire(&region->start);
    region->function(region->data);
    __tsan_release(&region->end);
    current = outer;
}

void pass_barrier(void (*next)())
{
    if (current != nullptr)
    {
        __tsan_release(&current->barrier);
    }
    next();
    if (current != nullptr)
    {
        __tsan_acquire(&current->barrier);
    }
}

} // namespace

extern "C"
{

    void GOMP_parallel(void (*function)(void*), void* data, unsigned num_threads, unsigned flags)
    {
        using Entry = void (*)(void (*)(void*), void*, unsigned, unsigned);
        static const Entry next = forward<Entry>("GOMP_parallel", "GOMP_4.0");
        Region region{function, data, 0, 0, 0};
        __tsan_release(&region.start);
        next(run_in_team, &region, num_threads, flags);
        __tsan_acquire(&region.end);
    }

    // Every thread's work before a barrier precedes every thread's work after it. One address per
    // region serves all its barriers, which may order a little more than each single barrier does.
    void GOMP_barrier()
    {
        using Entry = void (*)();
        static const Entry next = forward<Entry>("GOMP_barrier", "GOMP_1.0");
        pass_barrier(next);
    }

    // The end of a worksharing loop without nowait: a barrier.
    void GOMP_loop_end()
    {
        using Entry = void (*)();
        static const Entry next = forward<Entry>("GOMP_loop_end", "GOMP_1.0");
        pass_barrier(next);
    }

    void GOMP_critical_start()
    {
        using Entry = void (*)();
        static const Entry next = forward<Entry>("GOMP_critical_start", "GOMP_1.0");
        next();
        __tsan_acquire(&unnamed_critical);
    }

    void GOMP_critical_end()
    {
        using Entry = void (*)();
        static const Entry next = forward<Entry>("GOMP_critical_end", "GOMP_1.0");
        __tsan_release(&unnamed_critical);
        next();
    }

    void GOMP_critical_name_start(void** name)
    {
        using Entry = void (*)(void**);
        static const Entry next = forward<Entry>("GOMP_critical_name_start", "GOMP_1.0");
        next(name);
        __tsan_acquire(name);
    }

    void GOMP_critical_name_end(void** name)
    {
        using Entry = void (*)(void**);
        static const Entry next = forward<Entry>("GOMP_critical_name_end", "GOMP_1.0");
        __tsan_release(name);
        next(name);
    }

    void GOMP_atomic_start()
    {
        using Entry = void (*)();
        static const Entry next = forward<Entry>("GOMP_atomic_start", "GOMP_1.0");
        next();
        __tsan_acquire(&atomic_section);
    }

    void GOMP_atomic_end()
    {
        using Entry = void (*)();
        static const Entry next = forward<Entry>("GOMP_atomic_end", "GOMP_1.0");
        __tsan_release(&atomic_section);
        next();
    }

} // extern "C"

#endif
