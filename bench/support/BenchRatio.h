#pragma once

// Ratio rows: ours and a peer timed in turn within one process, several rounds, so that both
// meet the same machine. The row reports the medians, the spread of each side and the
// machine's load average over the rounds (the machine may be shared).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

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
// load_max.
template <class P, class O, class R>
void RunRatio(benchmark::State& state, int nRounds, const P& fnPrepare, const O& fnOurs, const R& fnPeer)
{
    STimes oOurs, oPeer;
    double dLoadMin = 1e9, dLoadMax = 0;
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
