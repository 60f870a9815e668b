// The binary STL read of the closed bunny (about 70,000 triangles) on the calling thread
// and inside one pool task, each timed inside where it runs, with the reading thread's own
// time and page faults beside it. A thread's first read grows its heap (about 1,900 fresh
// pages, tens of microseconds each on a virtual machine); every later read on the same
// thread reuses those pages and should take the same time on a worker as on the caller.

#include "Concurrency/ThreadPool.h"
#include "Mesh/MeshFileReaders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>

#include <sys/resource.h>
#include <time.h>

namespace
{

const QByteArray& abBunnyImage()
{
    static const QByteArray s_ab = []
    {
        QFile oFile(
            QDir::cleanPath(QStringLiteral(PLEXA_BENCH_DATA_DIR "/../../tests/data/mesh/bunny-closed.stl")));
        return oFile.open(QIODevice::ReadOnly) ? oFile.readAll() : QByteArray();
    }();
    return s_ab;
}

// Argument: 0 on the calling thread, 1 inside one pool task.
void BM_ReadBunnySTL(benchmark::State& oState)
{
    const QByteArray& ab = abBunnyImage();
    if (ab.isEmpty())
    {
        oState.SkipWithError("bunny not found");
        return;
    }
    YThreadPool* poPool = YThreadPool::poGlobal();
    double dCpu = 0, dFaults = 0;
    const auto fnThreadCpu = []
    {
        timespec o{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &o);
        return double(o.tv_sec) + 1e-9 * double(o.tv_nsec);
    };
    const auto fnFaults = []
    {
        rusage o{};
        getrusage(RUSAGE_THREAD, &o);
        return double(o.ru_minflt);
    };
    const auto fnRead = [&]
    {
        const double dCpu0 = fnThreadCpu(), dFaults0 = fnFaults();
        const auto t0 = std::chrono::steady_clock::now();
        auto po = Kv::poReadSTL(QStringLiteral("bunny-closed.stl"), ab);
        benchmark::DoNotOptimize(po.get());
        const double d = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        dCpu += fnThreadCpu() - dCpu0;
        dFaults += fnFaults() - dFaults0;
        return d;
    };
    for (auto _ : oState)
    {
        double dSeconds = 0;
        if (oState.range(0) == 0)
            dSeconds = fnRead();
        else
        {
            poPool->AddWork([&] { dSeconds = fnRead(); });
            poPool->WaitForWork(false);
        }
        oState.SetIterationTime(dSeconds);
    }
    // Time on the reading thread's own clock and its page faults: a wall time far above the
    // thread's time is waiting for a core, faults are fresh pages.
    oState.counters["thread_ms"] = benchmark::Counter(1e3 * dCpu / double(oState.iterations()));
    oState.counters["faults"] = benchmark::Counter(dFaults / double(oState.iterations()));
}
BENCHMARK(BM_ReadBunnySTL)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace
