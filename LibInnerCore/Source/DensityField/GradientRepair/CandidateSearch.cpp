// The search of the gradient repair: which voxels each sweep rescales, row by row, in parallel.

#include "DensityField/GradientRepair/CandidateSearch.h"

#include "DensityField/FieldAccessors.h"
#include "DensityField/GradientRepair/ActiveGrains.h"
#include "DensityField/GradientRepair/RowWrites.h"
#include "DensityField/GradientRepair/SweepRows.h"

#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "Simd/OffsetKernels.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kv::GradientRepair
{

namespace
{
// Which voxels each sweep rescales, from which neighbour and by what step: all of it depends
// on the source alone, so every row is searched at once, for both sweeps, by any thread. The
// voxels found go into the kept writes, their values left for the sweeps.
class CCandidateSearch
{
public:
    // nRepair tells this repair's source rows from those a thread kept from another one.
    CCandidateSearch(const CDensityField& oSource, CRowWrites& oWrites, CActiveGrains& oActive,
                     uint64_t nRepair)
        : m_oSource(oSource), m_oWrites(oWrites),
          m_B(oSource.oBoundingBox()), m_aoSweeps{SSweepRows(m_B, 1), SSweepRows(m_B, -1)},
          m_oTasks(SGrainRows::oOf(m_B, oSource.oDataWindow().vecMin)), m_oActive(oActive), m_nRepair(nRepair)
    {
        // Kept rows hold whole grains of the window's grid, from one voxel before the box to
        // one after it.
        const int xWindow = oSource.oDataWindow().vecMin.x, xLow = std::min(xWindow, m_B.vecMin.x) - 1;
        m_xKept0 = xWindow - 16 * ((xWindow - xLow + 15) / 16);
        m_nKeptGrains = std::max(1, (std::max(m_B.vecMax.x, xWindow) + 1 - m_xKept0 + 15) / 16);
    }

    // One task per row of grains of the window's grid: the rows of a task share their runs,
    // and the source rows they read each other's.
    const SGrainRows& oTasks() const { return m_oTasks; }
    // The rows of task nTask; false when memory ran out.
    bool bSearch(uint32_t nTask)
    {
        try
        {
            const int gy = m_oTasks.gy(nTask), gz = m_oTasks.gz(nTask);
            const int y0 = m_oTasks.w.y + 16 * gy, z0 = m_oTasks.w.z + 16 * gz;
            m_oActive.FlagRowOfGrains(gy, gz);
            SRows& r = oRows();
            CDensityField::CReadAccessor oSource(m_oSource);
            for (int z = std::max(z0, m_B.vecMin.z); z < std::min(z0 + 16, m_B.vecMax.z); ++z)
                for (int y = std::max(y0, m_B.vecMin.y); y < std::min(y0 + 16, m_B.vecMax.y); ++y)
                    Row(r, oSource, y, z);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        return true;
    }

private:
    // A source row a thread read: the repair, the row, its values over the kept columns and
    // which of their grains it read.
    struct SKeptRow
    {
        uint64_t nRepair = 0;
        int y = 0, z = 0;
        std::vector<TDensity> at;
        std::vector<uint64_t> anRead;
    };

    // Scratch rows of one thread, kept between rows.
    struct SRows
    {
        // The source rows kept, by y mod 32 and z mod 4: the rows of a task and those next to
        // it at one z never share a place, nor do the five rows one row reads.
        std::array<SKeptRow, 128> aoKept;
        // The source's row, the rows before and after it in y (y - 1 and y + 1), and before and
        // after it in z.
        const TDensity *atSource = nullptr, *atSourceYLow = nullptr, *atSourceYHigh = nullptr,
                       *atSourceZLow = nullptr, *atSourceZHigh = nullptr;
        // The chunk where the rows keep the voxels they rescale. A row's room holds the forward
        // sweep's voxels from its start on and the backward sweep's from its end down, so both
        // come in their sweep's order while the runs go in rising x.
        SWriteChunk oChunk;
        SWrite* aptFound[2] = {};
        double* apdFound[2] = {};
        // Per sweep, the row's runs of voxels it may change, and the repair and rows they are of;
        // and the runs of either sweep, which the row reads.
        std::array<std::vector<std::pair<int, int>>, 2> aaRuns;
        std::array<uint64_t, 2> anRunsRepair{};
        std::array<CActiveGrains::SRowKey, 2> aoRunsKey;
        std::vector<std::pair<int, int>> aBothRuns;
        // Which sweep rescales each voxel of a run and how, and the steps of those rescaled
        // (YSimd::RepairCandidates).
        std::vector<uint8_t> anCode;
        std::vector<double> adStep;
    };

    // The calling thread's scratch rows.
    static SRows& oRows()
    {
        // Reached through a pointer: a callee given the thread-local's own address would look
        // it up again at every use.
        thread_local std::unique_ptr<SRows> s_poRows;
        if (!s_poRows)
            s_poRows = std::make_unique<SRows>();
        return *s_poRows;
    }

    // Whether the runs of sweep s in row (y, z) are those r holds, which it gets if not.
    // bVisits: whether the sweep visits the row. Inlined: most rows find their runs.
    [[gnu::always_inline]] bool bSameRuns(SRows& r, const SSweepRows& s, bool bVisits, int y, int z) const
    {
        const size_t i = size_t(s.iSweep);
        const CActiveGrains::SRowKey oKey =
            bVisits ? m_oActive.oRowKey(y, z, s.iDir) : CActiveGrains::SRowKey();
        if (r.anRunsRepair[i] == m_nRepair && r.aoRunsKey[i] == oKey)
            return true;
        m_oActive.Runs(oKey, s.iLowX, s.iLowX + s.nX, s.iDir, r.aaRuns[i]);
        r.anRunsRepair[i] = m_nRepair;
        r.aoRunsKey[i] = oKey;
        return false;
    }

    // The row (y, z) of both sweeps with the calling thread's scratch rows r: every voxel of
    // either sweep's runs is read once, and each sweep rescales those of its own runs (of the
    // others its rule keeps each: their neighbours behind it hold their own density).
    void Row(SRows& r, CDensityField::CReadAccessor& oSource, int y, int z)
    {
        m_oWrites.KeepNone(0, y, z);
        m_oWrites.KeepNone(1, y, z);
        // The runs of the row before it most often serve (same row of grains, off its faces).
        const bool abVisits[2] = {m_aoSweeps[0].bVisits(y, z), m_aoSweeps[1].bVisits(y, z)};
        const bool bSame =
            bSameRuns(r, m_aoSweeps[0], abVisits[0], y, z) & bSameRuns(r, m_aoSweeps[1], abVisits[1], y, z);
        if (!bSame)
        {
            // Both sweeps' runs, rising in x, merged where they meet or overlap.
            r.aBothRuns.clear();
            auto it0 = r.aaRuns[0].begin(), it1 = r.aaRuns[1].begin();
            while (it0 != r.aaRuns[0].end() || it1 != r.aaRuns[1].end())
            {
                const bool bFirst =
                    it1 == r.aaRuns[1].end() || (it0 != r.aaRuns[0].end() && it0->first <= it1->first);
                const std::pair<int, int> o = bFirst ? *it0++ : *it1++;
                if (!r.aBothRuns.empty() && r.aBothRuns.back().second >= o.first)
                    r.aBothRuns.back().second = std::max(r.aBothRuns.back().second, o.second);
                else
                    r.aBothRuns.push_back(o);
            }
        }
        if (r.aBothRuns.empty())
            return;
        // Only voxels inside the window are written.
        const TYIntegerBox<int> w = m_oSource.oDataWindow();
        if (y < w.vecMin.y || y >= w.vecMax.y || z < w.vecMin.z || z >= w.vecMax.z)
            return;
        // Nor does a row that no sweep visits rescale any.
        if (!abVisits[0] && !abVisits[1])
            return;
        // The voxels go straight into the thread's chunk, which has room for every voxel of the
        // runs in either sweep.
        size_t nMost = 0;
        for (const auto& [x0, x1] : r.aBothRuns)
            nMost += size_t(x1 - x0);
        m_oWrites.MakeRoom(2 * nMost, r.oChunk);
        r.aptFound[0] = r.oChunk.pt;
        r.apdFound[0] = r.oChunk.pd;
        r.aptFound[1] = r.oChunk.pt + 2 * nMost;
        r.apdFound[1] = r.oChunk.pd + 2 * nMost;
        // The five source rows the runs read, in the order Run reads them.
        SKeptRow* const apoKept[5] = {&oKeptRow(r, y + 1, z), &oKeptRow(r, y, z), &oKeptRow(r, y - 1, z),
                                      &oKeptRow(r, y, z - 1), &oKeptRow(r, y, z + 1)};
        for (const auto& [x0, x1] : r.aBothRuns)
            Run(r, oSource, abVisits, apoKept, x0, x1);
        // The backward sweep's voxels moved down to follow the forward one's.
        const size_t n0 = size_t(r.aptFound[0] - r.oChunk.pt);
        const size_t n1 = size_t(r.oChunk.pt + 2 * nMost - r.aptFound[1]);
        if (n0 > 0)
            m_oWrites.Keep(0, y, z, n0, r.oChunk);
        if (n1 > 0)
        {
            std::memmove(r.oChunk.pt, r.aptFound[1], n1 * sizeof(SWrite));
            std::memmove(r.oChunk.pd, r.apdFound[1], n1 * sizeof(double));
            m_oWrites.Keep(1, y, z, n1, r.oChunk);
        }
    }

    // The kept source row (y, z): the one a thread read in this repair, else its place cleared
    // for it. Looked up once per row searched for the five rows it reads, which never share a
    // place.
    [[gnu::always_inline]] SKeptRow& oKeptRow(SRows& r, int y, int z) const
    {
        SKeptRow& o = r.aoKept[size_t((y & 31) | (z & 3) << 5)];
        if (o.nRepair != m_nRepair || o.y != y || o.z != z)
        {
            o.nRepair = m_nRepair;
            o.y = y;
            o.z = z;
            o.anRead.assign(size_t(m_nKeptGrains + 63) / 64, 0);
            if (o.at.size() < size_t(m_nKeptGrains) * 16)
                o.at.resize(size_t(m_nKeptGrains) * 16);
        }
        return o;
    }

    // The kept source row o from column x0 on over n columns, which reads the grains it lacks
    // (each grain of a row at most once in a repair, and only those that some run of a row next
    // to it needs). Inlined into Run's five calls: most find their grains read already, one
    // word of flags, where a call's saved registers cost as much as the lookup.
    [[gnu::always_inline]] const TDensity* pSourceRow(SKeptRow& o, CDensityField::CReadAccessor& oSource,
                                                      int x0, int n) const
    {
        const int g0 = (x0 - m_xKept0) >> 4, g1 = (x0 + n - 1 - m_xKept0) >> 4;
        if (g0 >> 6 == g1 >> 6)
        {
            const uint64_t nWanted = (~uint64_t(0) >> (63 - (g1 - g0))) << (g0 & 63);
            if ((o.anRead[size_t(g0) >> 6] & nWanted) == nWanted)
                return o.at.data() + (x0 - m_xKept0);
        }
        // Grains a word of flags at a time: runs of read ones stepped over, runs of unread ones
        // read at once (up to the word's end).
        for (int g = g0; g <= g1;)
        {
            uint64_t& nWord = o.anRead[size_t(g) >> 6];
            const uint64_t nFrom = nWord >> (g & 63);
            if (const int nRead = std::countr_one(nFrom); nRead > 0)
            {
                g += nRead;
                continue;
            }
            const int gEnd = std::min({g1 + 1, g + std::countr_zero(nFrom), (g | 63) + 1});
            const int nGrains = gEnd - g;
            nWord |= (nGrains == 64 ? ~uint64_t(0) : (uint64_t(1) << nGrains) - 1) << (g & 63);
            oSource.GetRowUncached({m_xKept0 + 16 * g, o.y, o.z}, 16 * nGrains, o.at.data() + 16 * g);
            g = gEnd;
        }
        return o.at.data() + (x0 - m_xKept0);
    }

    // The voxels [x0, x1) of the row, for the sweeps that visit it, from its kept source rows
    // apoKept (y + 1, the row, y - 1, z - 1, z + 1); the rows are read over one voxel more on
    // either side.
    void Run(SRows& r, CDensityField::CReadAccessor& oSource, const bool (&abVisits)[2],
             SKeptRow* const (&apoKept)[5], int x0, int x1)
    {
        const int iRowX0 = x0 - 1, nRow = x1 - x0 + 2;
        // Rows of one layer go in falling y, so that no read asks for the rest of a grain layer.
        r.atSourceYHigh = pSourceRow(*apoKept[0], oSource, iRowX0, nRow);
        r.atSource = pSourceRow(*apoKept[1], oSource, iRowX0, nRow);
        r.atSourceYLow = pSourceRow(*apoKept[2], oSource, iRowX0, nRow);
        r.atSourceZLow = pSourceRow(*apoKept[3], oSource, iRowX0, nRow);
        r.atSourceZHigh = pSourceRow(*apoKept[4], oSource, iRowX0, nRow);
        // The scratch rows only grow: a resize that grows fills what it adds.
        const int n = x1 - x0;
        // The codes are read eight at a time, the last eight past the run's end.
        if (r.adStep.size() < size_t(n))
        {
            r.anCode.resize(size_t(n + 7) / 8 * 8 + 8);
            r.adStep.resize(size_t(n));
        }
        Find(r, abVisits, x0, n);
    }

    // The voxels of the run [x0, x0 + n) of the rows r read that the sweeps visiting the row
    // rescale, of those inside the window and the sweep's range.
    void Find(SRows& r, const bool (&abVisits)[2], int x0, int n)
    {
        uint8_t* const anCode = r.anCode.data();
        // Most runs change nothing.
        if (!YSimd::RepairCandidates(anCode, r.adStep.data(), r.atSource + 1, r.atSourceYLow + 1,
                                     r.atSourceZLow + 1, r.atSourceYHigh + 1, r.atSourceZHigh + 1,
                                     abVisits[0], abVisits[1], uint32_t(n)))
            return;
        // The codes past the run's end, and of voxels outside the window and the sweeps' ranges
        // (which are not written), say keep: the words of codes then need no clipping. The
        // sweeps' ranges differ by a voxel at either end, where a voxel of the sweep that does
        // not reach it is kept alone.
        constexpr uint64_t nKeepEight = 0x0101010101010101ull * YSimd::nRepairKeep;
        std::memcpy(anCode + n, &nKeepEight, sizeof nKeepEight);
        const TYIntegerBox<int> w = m_oSource.oDataWindow();
        int ajLo[2] = {n, n}, ajHi[2] = {0, 0};
        for (const SSweepRows& s : m_aoSweeps)
            if (abVisits[s.iSweep])
            {
                const int xLo = std::max(w.vecMin.x, s.iLowX), xHi = std::min(w.vecMax.x, s.iLowX + s.nX);
                ajLo[s.iSweep] = std::clamp(xLo - x0, 0, n);
                ajHi[s.iSweep] = std::clamp(xHi - x0, ajLo[s.iSweep], n);
            }
        const int jLo = std::min(ajLo[0], ajLo[1]), jHi = std::max({jLo, ajHi[0], ajHi[1]});
        if (jLo > 0 || jHi < n)
        {
            std::memset(anCode, YSimd::nRepairKeep, size_t(jLo));
            std::memset(anCode + jHi, YSimd::nRepairKeep, size_t(n - jHi));
        }
        for (int s = 0; s < 2; ++s)
            if (abVisits[s])
            {
                auto fnKeepOwn = [&](int j0, int j1)
                {
                    for (int j = j0; j < j1; ++j)
                        if (uint8_t& nCode = anCode[size_t(j)];
                            nCode != YSimd::nRepairKeep && nCode >> 3 == s)
                            nCode = YSimd::nRepairKeep;
                };
                fnKeepOwn(jLo, ajLo[s]);
                fnKeepOwn(ajHi[s], jHi);
            }
        const int nWords = (n + 7) / 8;
        auto nChanged = [&](int k)
        {
            uint64_t nCodes;
            std::memcpy(&nCodes, anCode + 8 * k, sizeof nCodes);
            return ((nCodes ^ nKeepEight) >> 2) & 0x0101010101010101ull;
        };
        int kFirst = 0;
        while (kFirst < nWords && nChanged(kFirst) == 0)
            ++kFirst;
        if (kFirst == nWords)
            return;
        // The voxels to rescale, eight codes a word, in rising x: a code other than nRepairKeep
        // (4) has bit 2 set once xored with it, so each such voxel is one bit of the word. Each
        // keeps its step and the source value of the neighbour its base comes from, the forward
        // sweep's from its room's start up, the backward one's from its end down.
        // Where the base of each candidate of either sweep comes from, at the run's voxel j
        // (the rows start a voxel before the run).
        const TDensity* const aatForward[3] = {r.atSource, r.atSourceYLow + 1, r.atSourceZLow + 1};
        const TDensity* const aatBackward[3] = {r.atSource + 2, r.atSourceYHigh + 1, r.atSourceZHigh + 1};
        // The steps and where the voxels go, held in locals: the byte stores of the voxels may
        // alias anything the loop would read again through r.
        const double* const adStep = r.adStep.data();
        SWrite *ptForward = r.aptFound[0], *ptBackward = r.aptFound[1];
        double *pdForward = r.apdFound[0], *pdBackward = r.apdFound[1];
        for (int k = kFirst; k < nWords; ++k)
            for (uint64_t nBits = nChanged(k); nBits != 0; nBits &= nBits - 1)
            {
                const int j = 8 * k + std::countr_zero(nBits) / 8;
                const uint8_t nCode = anCode[size_t(j)];
                const uint8_t nFrom = nCode & 3;
                const bool bAcross = nFrom == YSimd::nRepairAcross;
                if (nCode & YSimd::nRepairBackward)
                {
                    const TDensity tSource = bAcross ? TDensity(0) : aatBackward[nFrom][j];
                    *--ptBackward = {x0 + j, tSource, nFrom};
                    *--pdBackward = adStep[size_t(j)];
                }
                else
                {
                    const TDensity tSource = bAcross ? TDensity(0) : aatForward[nFrom][j];
                    *ptForward++ = {x0 + j, tSource, nFrom};
                    *pdForward++ = adStep[size_t(j)];
                }
            }
        r.aptFound[0] = ptForward;
        r.aptFound[1] = ptBackward;
        r.apdFound[0] = pdForward;
        r.apdFound[1] = pdBackward;
    }

    const CDensityField& m_oSource;
    CRowWrites& m_oWrites;
    const TYIntegerBox<int> m_B;
    const std::array<SSweepRows, 2> m_aoSweeps;
    int m_xKept0, m_nKeptGrains; // the first column and the grains of the rows kept
    const SGrainRows m_oTasks;
    CActiveGrains& m_oActive;
    const uint64_t m_nRepair;
};
} // namespace

// (The search's own code stays local to this file, where its calls are inlined.)
struct CRescaledVoxelSearch::SSearch : CCandidateSearch
{
    using CCandidateSearch::CCandidateSearch;
};

CRescaledVoxelSearch::CRescaledVoxelSearch(const CDensityField& oSource, CRowWrites& oWrites,
                                           CActiveGrains& oActive, uint64_t nRepair)
    : m_poSearch(std::make_unique<SSearch>(oSource, oWrites, oActive, nRepair))
{
}

CRescaledVoxelSearch::~CRescaledVoxelSearch() = default;

const SGrainRows& CRescaledVoxelSearch::oTasks() const
{
    return m_poSearch->oTasks();
}

bool CRescaledVoxelSearch::bSearch(uint32_t nTask)
{
    return m_poSearch->bSearch(nTask);
}

bool CRescaledVoxelSearch::bSearchAll()
{
    std::atomic<bool> bFailed{false};
    YForEachItem(*YThreadPool::poGlobal(), oTasks().nItems(),
                 [&](uint32_t nTask)
                 {
                     if (!bFailed && !bSearch(nTask))
                         bFailed = true;
                 });
    return !bFailed;
}

} // namespace Kv::GradientRepair
