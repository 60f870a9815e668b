#pragma once

// Ratio rows: ours and a peer timed in turn within one process, several rounds, so that both
// meet the same machine. The row reports the medians, the spread of each side and the
// machine's load average over the rounds (the machine may be shared).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

namespace BenchRatio
{

// The one-minute load average.
inline double dLoadAverage()
{
    std::ifstream o("/proc/loadavg");
    double d = 0;
    o >> d;
    return d;
}

// How busy the cores this process may run on were over a short look (0 idle, 1 every one
// fully busy), from the kernel's per-core counters: a ratio row's start tells whether other
// programs shared its cores.
inline double dCoresBusy(std::chrono::milliseconds oLook = std::chrono::milliseconds(250))
{
    cpu_set_t oSet;
    CPU_ZERO(&oSet);
    if (sched_getaffinity(0, sizeof(oSet), &oSet) != 0)
        return -1;
    // Per core: busy and total jiffies.
    const auto aaRead = []
    {
        std::vector<std::pair<unsigned long long, unsigned long long>> a;
        std::ifstream o("/proc/stat");
        std::string strLine;
        while (std::getline(o, strLine))
        {
            if (strLine.rfind("cpu", 0) != 0 || strLine.size() < 4 || strLine[3] < '0' || strLine[3] > '9')
                continue;
            std::istringstream oLine(strLine.substr(3));
            size_t nCore = 0;
            unsigned long long an[8] = {};
            oLine >> nCore;
            for (unsigned long long& n : an)
                oLine >> n;
            // user nice system idle iowait irq softirq steal
            const unsigned long long nIdle = an[3] + an[4];
            unsigned long long nTotal = 0;
            for (const unsigned long long n : an)
                nTotal += n;
            if (a.size() <= nCore)
                a.resize(nCore + 1);
            a[nCore] = {nTotal - nIdle, nTotal};
        }
        return a;
    };
    const auto a0 = aaRead();
    std::this_thread::sleep_for(oLook);
    const auto a1 = aaRead();
    double dBusy = 0, dTotal = 0;
    for (size_t c = 0; c < std::min(a0.size(), a1.size()); ++c)
        if (CPU_ISSET(c, &oSet))
        {
            dBusy += double(a1[c].first - a0[c].first);
            dTotal += double(a1[c].second - a0[c].second);
        }
    return dTotal > 0 ? dBusy / dTotal : -1;
}

// The machine at the start of a ratio row: its one-minute load and how busy the row's cores
// were, as the counters load_start and cores_busy.
inline void CountMachineAtStart(benchmark::State& state)
{
    state.counters["load_start"] = dLoadAverage();
    state.counters["cores_busy"] = dCoresBusy();
}

struct STimes
{
    std::vector<double> ad;
    // Sorts the times; the median of an odd count, the upper middle one otherwise.
    double dMedian()
    {
        std::sort(ad.begin(), ad.end());
        return ad[ad.size() / 2];
    }
};

// nRounds rounds of fnPrepare (untimed), fnOurs, fnPrepare, fnPeer; which side goes first
// alternates, so that neither always finds the caches warm. Counters: ours_ms, peer_ms (the
// medians), their minima and maxima, ratio (peer / ours: above 1 we are faster), load_min and
// load_max, and the machine at the start (CountMachineAtStart).
template <class P, class O, class R>
void RunRatio(benchmark::State& state, int nRounds, const P& fnPrepare, const O& fnOurs, const R& fnPeer)
{
    STimes oOurs, oPeer;
    double dLoadMin = 1e9, dLoadMax = 0;
    CountMachineAtStart(state);
    for (auto _ : state)
        for (int i = 0; i < nRounds; ++i)
        {
            const double dLoad = dLoadAverage();
            dLoadMin = std::min(dLoadMin, dLoad);
            dLoadMax = std::max(dLoadMax, dLoad);
            for (int iSide = 0; iSide < 2; ++iSide)
            {
                const bool bOurs = (iSide == 0) == (i % 2 == 0);
                fnPrepare();
                const auto t0 = std::chrono::steady_clock::now();
                if (bOurs)
                    fnOurs();
                else
                    fnPeer();
                const double dMs =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                (bOurs ? oOurs : oPeer).ad.push_back(dMs);
            }
        }
    const double dOurs = oOurs.dMedian(), dPeer = oPeer.dMedian();
    state.counters["ours_ms"] = dOurs;
    state.counters["ours_min"] = oOurs.ad.front();
    state.counters["ours_max"] = oOurs.ad.back();
    state.counters["peer_ms"] = dPeer;
    state.counters["peer_min"] = oPeer.ad.front();
    state.counters["peer_max"] = oPeer.ad.back();
    state.counters["ratio"] = dPeer / dOurs;
    state.counters["load_min"] = dLoadMin;
    state.counters["load_max"] = dLoadMax;
}

} // namespace BenchRatio
