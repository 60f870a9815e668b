#pragma once

// Dual contouring of a scalar function sampled on a regular grid: every cell the surface
// crosses gets one vertex per surface patch (the mean of the patch's edge crossings), every
// grid edge with a crossing becomes a quad joining the vertices of its four cells, and each
// quad is cut along its shorter diagonal into two triangles.
//
// A grid vertex is inside when iso > value (strict). Cells are numbered by corner c = dx +
// 2 dy + 4 dz; a cell's case holds corner c's inside flag in bit 7 - c, plus 256 when the
// manifold test switched it to its alternative patch grouping.
//
// The grid is cut along Z into runs of cell layers that the engine's thread pool contours
// independently, each walking its layers with a window of three vertex layers (so memory
// follows one XY layer per worker). A worker that finds no run left to start takes the upper
// half of the layers another run has not reached yet as a run of its own, so that a worker
// held up by a busy machine does not keep the others waiting. Each run keeps its own vertex
// and triangle lists; they are placed one after the other once all have finished, with
// offsets from a prefix sum over their counts, so no task waits for another's output and the
// output is the same on every run and for every cut: vertices in cell order, triangles in
// grid vertex order.

#include "Contouring/FieldMesh.h"
#include "Memory/DefaultInitAllocator.h"
#include "Platform/HeapReuse.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kv
{

namespace Contouring
{

// The edges of a cell by number: X edges 0 + dy + 2 dz, Y edges 4 + dx + 2 dz, Z edges 8 +
// dx + 2 dy; the first corner is the lower end.
inline constexpr uint8_t aanEdgeCorners[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                                  {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
inline constexpr uint8_t nNoPatch = 0xFF;
inline constexpr uint8_t nNoFace = 0xFF;

// Which crossing edges of a cell belong to which surface patch, by case (0 to 511), and the
// configurations whose patch grouping depends on the neighbouring cell.
struct SCaseTables
{
    uint8_t anPatchCount[512];
    uint8_t aanEdgePatch[512][12]; // nNoPatch for edges without a crossing
    // The edges with a crossing, ascending, and their count.
    uint8_t anCrossedCount[512];
    uint8_t aanCrossedEdges[512][12];
    // Cases with one inside component, two outside components and exactly one ambiguous
    // face: class A with five inside corners, class B with six.
    bool abProblemClassA[256];
    bool abProblemClassB[256];
    // The ambiguous face of a problem case (0 X low, 1 X high, 2 Y low, ...), else nNoFace.
    uint8_t anProblemFace[256];

    bool bIsProblem(uint32_t nCase) const { return abProblemClassA[nCase] || abProblemClassB[nCase]; }
};

// Built once, on first use.
const SCaseTables& oCaseTables();

// The whole grid: cell counts, origin and spacing.
template <typename T> struct TGrid
{
    std::array<uint64_t, 3> anCells;
    std::array<uint64_t, 3> anVertices;
    std::array<T, 3> atOrigin;
    std::array<T, 3> atSpacing;
    std::array<uint64_t, 3> anCellStrides;
    std::array<uint64_t, 3> anVertexStrides;

    TGrid(const std::array<uint64_t, 3>& anCellCounts, const std::array<T, 3>& atOriginIn,
          const std::array<T, 3>& atSpacingIn)
        : anCells(anCellCounts), anVertices{anCellCounts[0] + 1, anCellCounts[1] + 1, anCellCounts[2] + 1},
          atOrigin(atOriginIn), atSpacing(atSpacingIn), anCellStrides{1, anCells[0], anCells[0] * anCells[1]},
          anVertexStrides{1, anVertices[0], anVertices[0] * anVertices[1]}
    {
    }

    uint64_t n64Ravel(const std::array<uint64_t, 3>& ijk) const
    {
        return ijk[0] + ijk[1] * anCellStrides[1] + ijk[2] * anCellStrides[2];
    }
    // Coordinate of grid vertex i on an axis; cells may lie beyond the grid (negative i)
    // when a neighbour outside is sampled.
    T tVertexCoordinate(int iAxis, int64_t i) const
    {
        const T t = atOrigin[iAxis] + T(i) * atSpacing[iAxis];
        return T(double(t) - double(atSpacing[iAxis]) / 2.0);
    }
    std::array<T, 3> oVertexXYZ(const std::array<uint64_t, 3>& ijk) const
    {
        return {tVertexCoordinate(0, int64_t(ijk[0])), tVertexCoordinate(1, int64_t(ijk[1])),
                tVertexCoordinate(2, int64_t(ijk[2]))};
    }
};

namespace detail
{

// Runs body(first, end) over [0, nCount) in one chunk per hardware thread on the engine's
// pool (inline when called from a pool worker); the remainder runs on the calling thread.
void ParallelFor(uint64_t nCount, const std::function<void(uint64_t, uint64_t)>& fnBody);

inline float tSquaredDifference(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Equal within the float epsilon relative to the coordinates' size; exact equality always.
inline bool bIsEqualVertex(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    constexpr float fEpsilon = std::numeric_limits<float>::epsilon();
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a[i] - b[i]) > fEpsilon * std::max(std::fabs(a[i]), std::fabs(b[i])))
            return false;
    return true;
}

// The crossing of the iso level on an edge, along its axis: from coordinate fA (value u +
// iso) to fB (value w + iso), u and w already relative to the iso level; the caller knows
// one lies strictly below.
inline float fFindCrossing(float fA, double u, float fB, double w)
{
    if (u * w < 0)
        return float(double(fA) + double(fB - fA) * u / (u - w));
    return u == 0 ? fA : fB;
}

// Room for at least nCount vertices, advised for huge pages before anything is copied in: one
// page fault per 2 MiB instead of one per 4 KiB for the large lists a contouring call fills once.
inline void ReserveVertices(TContourVertices& aVertices, uint64_t nCount)
{
    if (nCount <= aVertices.capacity())
        return;
    TContourVertices aNew;
    aNew.reserve(nCount);
    Platform::AdviseLargePagesForGrowth(aNew);
    aNew.insert(aNew.end(), aVertices.begin(), aVertices.end());
    aVertices.swap(aNew);
}

// Drops the triangles two of whose corners coincide (bIsEqualVertex) and redirects the
// corners merged away by them; the vertex list is not changed.
void RemoveCollapsedTriangles(const TContourVertices& aVertices, TContourTriangles& aTriangles);

struct SCallbacks
{
    std::optional<std::function<void(const std::string&)>> ofnText;
    std::optional<std::function<void(double)>> ofnProgress;
    std::optional<std::function<bool()>> ofnAbort;

    void Text(const std::string& str) const
    {
        if (ofnText && *ofnText)
            (*ofnText)(str);
    }
    void Progress(double d) const
    {
        if (ofnProgress && *ofnProgress)
            (*ofnProgress)(d);
    }
    bool bAbort() const { return ofnAbort && *ofnAbort && (*ofnAbort)(); }
};

// An evaluator that reads samples directly may offer a row form: a reader made for one
// thread, typename F::CRowReader(f), whose EvaluateGridRow(j, k, n, out, fnRun) writes the
// values of grid vertices (0..n-1, j, k) and calls fnRun(iFirst, nRun, bConstant) for runs
// of the row, in order, that cover it; bConstant says that all of the run's values are
// out[iFirst]. A run may be given again (its values written anew) before the next.
template <typename F>
concept CRowEvaluator = requires(const F& f, float* p)
{
    typename F::CRowReader;
    std::declval<typename F::CRowReader&>().EvaluateGridRow(uint64_t(0), uint64_t(0), uint64_t(0), p,
                                                            [](uint64_t, uint64_t, bool) {});
};

// Collapsed-triangle clean-up in two parts, so that the marking (which looks at one
// triangle's own corners only) can run anywhere and only the merging runs in triangle order.
// A triangle is collapsed when P0 equals P1, or P0 equals P2, or P1 equals P2 after the
// corners found equal so far have taken P0's place.
inline bool bIsCollapsedTriangle(const std::array<float, 3>& p0, std::array<float, 3> p1,
                                 std::array<float, 3> p2)
{
    bool bCollapsed = false;
    if (bIsEqualVertex(p0, p1))
    {
        bCollapsed = true;
        p1 = p0;
    }
    if (bIsEqualVertex(p0, p2))
    {
        bCollapsed = true;
        p2 = p0;
    }
    return bCollapsed || bIsEqualVertex(p1, p2);
}

// The corners merged away by collapsed triangles, fed in triangle order.
class CCollapseMerger
{
public:
    // Triangle q of a list whose vertex n is numbered n + nOffset in the result.
    void Add(const TContourVertices& aVertices, const std::array<uint32_t, 3>& q, uint32_t nOffset);
    // Call once after the last Add; then nResolve may run on several threads.
    void Finish();
    bool bEmpty() const { return m_anKeys.empty(); }
    uint32_t nResolve(uint32_t n) const
    {
        if (n < m_nMinKey || n > m_nMaxKey)
            return n;
        const auto it = std::lower_bound(m_anKeys.begin(), m_anKeys.end(), n);
        return it != m_anKeys.end() && *it == n ? m_anTargets[size_t(it - m_anKeys.begin())] : n;
    }

private:
    uint32_t nFollow(uint32_t n) const;
    void Merge(uint32_t& nOnto, uint32_t& nAway);

    std::map<uint32_t, uint32_t> m_mapMerged;    // while adding
    std::vector<uint32_t> m_anKeys, m_anTargets; // sorted, targets followed to the end
    uint32_t m_nMinKey = 1, m_nMaxKey = 0;
};

// Eight bytes (flags or cases of eight vertices or cells) as one word, the first in the low
// byte.
inline uint64_t nLoad8(const uint8_t* p)
{
    uint64_t n;
    std::memcpy(&n, p, 8);
    return n;
}
// The high bit of each byte of n that is not 0 (no carry crosses bytes).
inline uint64_t nNonZeroBytes(uint64_t n)
{
    constexpr uint64_t nLow7 = 0x7F7F7F7F7F7F7F7Full;
    return (((n & nLow7) + nLow7) | n) & ~nLow7;
}
// The high bit of each byte that is neither 0 nor 0xFF: the cases of crossed cells.
inline uint64_t nMixedBytes(uint64_t n)
{
    return nNonZeroBytes(n) & nNonZeroBytes(~n);
}

// The inside flags (iso > value) of n values.
inline void SetInsideFlags(const float* __restrict pf, uint8_t* __restrict pn, uint64_t n, float fIso)
{
    // Blocks of a fixed size, which the compiler vectorises, then the rest.
    uint64_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (uint64_t r = i; r < i + 16; ++r)
            pn[r] = fIso > pf[r] ? 1 : 0;
    for (; i < n; ++i)
        pn[i] = fIso > pf[i] ? 1 : 0;
}

// Whether the flags (0 or 1) of n vertices are all 0, all 1, or both: 0, 1 or 2.
inline uint8_t nFlagsSide(const uint8_t* pn, uint64_t n)
{
    uint64_t nAny = 0, nAll = ~uint64_t(0), i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const uint64_t w = nLoad8(pn + i);
        nAny |= w;
        nAll &= w;
    }
    for (; i < n; ++i)
    {
        nAny |= pn[i];
        nAll &= pn[i] * 0x0101010101010101ull;
    }
    return nAll == 0x0101010101010101ull ? 1 : nAny != 0 ? 2 : 0;
}

// The vertices and triangles of a run of cell layers. The vertex list starts with the
// nShared vertices of the cell layer below the run (the last ones of the run below), so the
// triangles that reach down into that layer index them locally.
// Triangles kept in blocks: the list never grows by copying. The first blocks are small
// (2^15, 2^15 and 2^16 triangles), so a short list takes little memory; the later ones are
// three whole 2 MiB pages each (2^19 triangles), aligned and advised for huge pages, so a
// long list is filled with three page faults per block instead of 1536.
class CTriangleBlocks
{
public:
    using TTriangle = std::array<uint32_t, 3>;
    static constexpr uint32_t nSmallShift = 15;
    static constexpr uint64_t nSmallCount = 3; // blocks before the large ones
    static constexpr uint64_t nLargeStart = uint64_t(1) << (nSmallShift + 2);
    static constexpr uint32_t nLargeShift = 19;
    static constexpr uint64_t nLargeSize = uint64_t(1) << nLargeShift;
    static constexpr std::align_val_t nLargeAlignment{uint64_t(2) << 20};

    // The first triangle of block b, and the block that holds triangle t.
    static constexpr uint64_t nBlockStart(uint64_t b)
    {
        return b < nSmallCount ? (b == 0 ? 0 : uint64_t(1) << (nSmallShift + b - 1))
                               : nLargeStart + ((b - nSmallCount) << nLargeShift);
    }
    static constexpr uint64_t nBlockOf(uint64_t t)
    {
        return t < nLargeStart ? uint64_t(std::bit_width(t >> nSmallShift))
                               : nSmallCount + ((t - nLargeStart) >> nLargeShift);
    }

    uint64_t size() const
    {
        return m_apBlocks.empty() ? 0 : nBlockStart(m_apBlocks.size()) - uint64_t(m_pEnd - m_pNext);
    }
    bool empty() const { return size() == 0; }
    const TTriangle& operator[](uint64_t t) const
    {
        const uint64_t b = nBlockOf(t);
        return m_apBlocks[b].get()[t - nBlockStart(b)];
    }
    void push_back(const TTriangle& q)
    {
        if (m_pNext == m_pEnd) [[unlikely]]
            AddBlock();
        *m_pNext++ = q;
    }
    // fn(pFirst, n) for the triangles block by block, in order.
    template <typename G> void ForEachBlock(const G& fn) const
    {
        const uint64_t n = size();
        for (uint64_t b = 0; b < m_apBlocks.size(); ++b)
            fn(m_apBlocks[b].get(), std::min(nBlockStart(b + 1), n) - nBlockStart(b));
    }

private:
    // A block and whether it was allocated aligned.
    struct SBlockFree
    {
        bool bLarge = false;
        void operator()(TTriangle* p) const
        {
            if (bLarge)
                ::operator delete[](p, nLargeAlignment);
            else
                ::operator delete[](p);
        }
    };

    [[gnu::noinline]] void AddBlock()
    {
        static_assert(std::is_trivially_default_constructible_v<TTriangle> &&
                      std::is_trivially_destructible_v<TTriangle>);
        const uint64_t b = m_apBlocks.size();
        const uint64_t n = nBlockStart(b + 1) - nBlockStart(b);
        const bool bLarge = b >= nSmallCount;
        void* p = bLarge ? ::operator new[](n * sizeof(TTriangle), nLargeAlignment)
                         : ::operator new[](n * sizeof(TTriangle));
        m_apBlocks.emplace_back(static_cast<TTriangle*>(p), SBlockFree{bLarge});
        m_pNext = m_apBlocks.back().get();
        m_pEnd = m_pNext + n;
        if (bLarge)
            Platform::AdviseLargePages(m_pNext, n * sizeof(TTriangle));
    }

    std::vector<std::unique_ptr<TTriangle[], SBlockFree>> m_apBlocks;
    TTriangle* m_pNext = nullptr;
    TTriangle* m_pEnd = nullptr;
};

struct SSlabOutput
{
    TContourVertices aVertices;
    CTriangleBlocks aTriangles;
    uint64_t nShared = 0;
    std::vector<uint32_t> anCollapsed; // triangles with coinciding corners, ascending
};

// Contours runs of cell layers, one at a time, with a sliding window of three vertex layers,
// three layers of plain cases and two of final cases and vertex numbers. A run reads the
// vertex layer below it again, and of the one below that the rows its first layer's manifold
// tests need, so runs need nothing from each other and their vertices
// and triangles come out exactly as one walk over the whole grid would number them. Rows
// whose vertices all lie on one side are skipped whole, the others eight cells at a time.
template <typename F> class CSlabContourer
{
public:
    CSlabContourer(const TGrid<float>& oGrid, const std::array<std::vector<float>, 3>& aafCoordinates,
                   const F& fnEvaluate, float fIso)
        : m_oGrid(oGrid), m_aafCoordinates(aafCoordinates), m_fnEvaluate(fnEvaluate), m_fIso(fIso),
          m_oTables(oCaseTables())
    {
        if constexpr (CRowEvaluator<F>)
            m_oRowReader.emplace(fnEvaluate);
        m_nx = oGrid.anCells[0];
        m_ny = oGrid.anCells[1];
        m_nz = oGrid.anCells[2];
        m_nVX = m_nx + 1;
        m_nVY = m_ny + 1;
        const uint64_t nVertexLayer = m_nVX * m_nVY, nCellLayer = m_nx * m_ny;
        for (int s = 0; s < 3; ++s)
        {
            m_apfValues[s] = std::make_unique_for_overwrite<float[]>(nVertexLayer);
            m_apnFlags[s] = std::make_unique_for_overwrite<uint8_t[]>(nVertexLayer);
            m_apnRowSide[s] = std::make_unique_for_overwrite<uint8_t[]>(m_nVY);
            m_apnRawCases[s] = std::make_unique_for_overwrite<uint8_t[]>(nCellLayer);
        }
        for (int s = 0; s < 2; ++s)
        {
            m_apnCases[s] = std::make_unique_for_overwrite<uint16_t[]>(nCellLayer);
            m_apnFirstVertex[s] = std::make_unique_for_overwrite<uint32_t[]>(nCellLayer);
        }
        m_pfBelowRow = std::make_unique_for_overwrite<float[]>(m_nVX);
        m_pnBelowFlags = std::make_unique_for_overwrite<uint8_t[]>(nVertexLayer);
        m_pnBelowRowRead = std::make_unique_for_overwrite<uint8_t[]>(m_nVY);
    }

    // Cell layers [k0, k1) into o, or the first of them: fnTake(k) is asked before each layer k
    // from k0 on and the run ends before the first it refuses. fnStop is asked once per layer;
    // false when it stopped the run.
    template <typename T, typename S>
    bool bRun(uint64_t k0, uint64_t k1, SSlabOutput& o, const T& fnTake, const S& fnStop)
    {
        m_poOut = &o;
        const uint64_t ks = k0 > 0 ? k0 - 1 : 0;
        // Room for what this worker's earlier runs gave per layer, and a quarter more, so
        // that the vertex list rarely grows by copying.
        if (m_nLayersDone > 0)
        {
            const uint64_t nLayers = k1 - ks;
            ReserveVertices(o.aVertices, m_nVerticesDone * nLayers * 5 / (4 * m_nLayersDone));
        }
        // Of the cell layer below ks only the cases of the few cells that the manifold test
        // looks at from layer ks are needed: read on demand, not a whole vertex layer.
        m_nBelowLayer = ks >= 1 ? ks - 1 : nNoLayer;
        if (ks >= 1)
            std::memset(m_pnBelowRowRead.get(), 0, m_nVY);
        EvaluateVertices(ks);
        EvaluateVertices(ks + 1);
        SetupMarchingCubesCases(ks);
        uint64_t k = ks;
        for (; k < k1; ++k)
        {
            if (k >= k0 && !fnTake(k))
                break;
            if (fnStop())
                return false;
            if (k + 2 <= m_nz)
                EvaluateVertices(k + 2);
            if (k + 1 < m_nz)
                SetupMarchingCubesCases(k + 1);
            ComputeInternalPoints(k);
            if (k < k0)
                o.nShared = o.aVertices.size();
            else if (k >= 1 && k + 2 <= m_nz)
                CreateTriangles(k);
        }
        m_nLayersDone += k - ks;
        m_nVerticesDone += o.aVertices.size();
        m_nTrianglesDone += o.aTriangles.size();
        return true;
    }

private:
    // Row sides: all vertices outside, all inside, or both.
    static constexpr uint8_t nAllOutside = 0, nAllInside = 1, nMixed = 2;
    static constexpr uint64_t nNoLayer = ~uint64_t(0);

    uint64_t nVertex(uint64_t i, uint64_t j) const { return i + j * m_nVX; }
    uint64_t nCell(uint64_t i, uint64_t j) const { return i + j * m_nx; }

    // Values, inside flags and row sides of vertex layer k. The flags of a run of one value
    // are one fill.
    void EvaluateVertices(uint64_t k)
    {
        float* pfValues = m_apfValues[k % 3].get();
        uint8_t* pnFlags = m_apnFlags[k % 3].get();
        uint8_t* pnSide = m_apnRowSide[k % 3].get();
        for (uint64_t j = 0; j < m_nVY; ++j)
        {
            float* pf = pfValues + j * m_nVX;
            uint8_t* pn = pnFlags + j * m_nVX;
            EvaluateRow(j, k, pf, pn);
            const uint8_t nSide = nFlagsSide(pn, m_nVX);
            pnSide[j] = nSide == 1 ? nAllInside : nSide == 2 ? nMixed : nAllOutside;
        }
    }

    // Values and inside flags of vertex row j of layer k.
    void EvaluateRow(uint64_t j, uint64_t k, float* pf, uint8_t* pn)
    {
        const float fIso = m_fIso;
        if constexpr (CRowEvaluator<F>)
            m_oRowReader->EvaluateGridRow(j, k, m_nVX, pf,
                                          [=](uint64_t iFirst, uint64_t nRun, bool bConstant)
                                          {
                                              if (bConstant)
                                                  std::memset(pn + iFirst, fIso > pf[iFirst] ? 1 : 0, nRun);
                                              else
                                                  SetInsideFlags(pf + iFirst, pn + iFirst, nRun, fIso);
                                          });
        else
        {
            for (uint64_t i = 0; i < m_nVX; ++i)
                pf[i] = m_fnEvaluate(std::array<float, 3>{m_aafCoordinates[0][i], m_aafCoordinates[1][j],
                                                          m_aafCoordinates[2][k]});
            SetInsideFlags(pf, pn, m_nVX, fIso);
        }
    }

    // Inside flags of vertex row j of the layer below the run's first, read on first use.
    const uint8_t* pnBelowFlags(uint64_t j)
    {
        uint8_t* pn = m_pnBelowFlags.get() + nVertex(0, j);
        if (!m_pnBelowRowRead[j])
        {
            EvaluateRow(j, m_nBelowLayer, m_pfBelowRow.get(), pn);
            m_pnBelowRowRead[j] = 1;
        }
        return pn;
    }

    // Whether the cells of row j of layer k can have a crossing: not when all four vertex
    // rows around them lie on one side.
    bool bCellRowCrossed(uint64_t k, uint64_t j) const
    {
        const uint8_t* pnLow = m_apnRowSide[k % 3].get();
        const uint8_t* pnHigh = m_apnRowSide[(k + 1) % 3].get();
        const uint8_t n = pnLow[j];
        return n == nMixed || pnLow[j + 1] != n || pnHigh[j] != n || pnHigh[j + 1] != n;
    }

    // Plain cases (0 to 255) of cell layer k from the flags of vertex layers k and k + 1, in
    // the rows that can be crossed. Nothing reads the other rows: the cells the manifold
    // test looks at share an ambiguous face with a crossed cell, so they are crossed too.
    void SetupMarchingCubesCases(uint64_t k)
    {
        const uint8_t* pnLow = m_apnFlags[k % 3].get();
        const uint8_t* pnHigh = m_apnFlags[(k + 1) % 3].get();
        uint8_t* pnCases = m_apnRawCases[k % 3].get();
        for (uint64_t j = 0; j < m_ny; ++j)
        {
            if (!bCellRowCrossed(k, j))
                continue;
            const uint8_t* __restrict a = pnLow + nVertex(0, j);
            const uint8_t* __restrict b = a + m_nVX;
            const uint8_t* __restrict c = pnHigh + nVertex(0, j);
            const uint8_t* __restrict d = c + m_nVX;
            uint8_t* __restrict pn = pnCases + nCell(0, j);
            // Flags are 0 or 1, so shifting eight of them at once never carries into the
            // next byte.
            const uint64_t nx = m_nx;
            uint64_t i = 0;
            for (; i + 8 <= nx; i += 8)
            {
                const uint64_t n = (nLoad8(a + i) << 7) | (nLoad8(a + i + 1) << 6) | (nLoad8(b + i) << 5) |
                                   (nLoad8(b + i + 1) << 4) | (nLoad8(c + i) << 3) |
                                   (nLoad8(c + i + 1) << 2) | (nLoad8(d + i) << 1) | nLoad8(d + i + 1);
                std::memcpy(pn + i, &n, 8);
            }
            for (; i < nx; ++i)
                pn[i] = uint8_t((a[i] << 7) | (a[i + 1] << 6) | (b[i] << 5) | (b[i + 1] << 4) | (c[i] << 3) |
                                (c[i + 1] << 2) | (d[i] << 1) | d[i + 1]);
        }
    }

    // The plain case of any cell, also beyond the grid (evaluated afresh there).
    uint32_t nNeighbourCase(int64_t i, int64_t j, int64_t k)
    {
        if (i >= 0 && j >= 0 && k >= 0 && uint64_t(i) < m_nx && uint64_t(j) < m_ny && uint64_t(k) < m_nz)
        {
            if (uint64_t(k) != m_nBelowLayer)
                return m_apnRawCases[uint64_t(k) % 3][nCell(uint64_t(i), uint64_t(j))];
            // The layer below the run: its lower vertex rows on demand, its upper ones are
            // vertex layer k + 1, the run's first, in the ring.
            const uint64_t u = uint64_t(i), v = uint64_t(j);
            const uint8_t* a = pnBelowFlags(v) + u;
            const uint8_t* b = pnBelowFlags(v + 1) + u;
            const uint8_t* c = m_apnFlags[(uint64_t(k) + 1) % 3].get() + nVertex(u, v);
            const uint8_t* d = c + m_nVX;
            return uint32_t((a[0] << 7) | (a[1] << 6) | (b[0] << 5) | (b[1] << 4) | (c[0] << 3) |
                            (c[1] << 2) | (d[0] << 1) | d[1]);
        }
        uint32_t nCase = 0;
        for (int c = 0; c < 8; ++c)
        {
            const std::array<float, 3> p{m_oGrid.tVertexCoordinate(0, i + (c & 1)),
                                         m_oGrid.tVertexCoordinate(1, j + ((c >> 1) & 1)),
                                         m_oGrid.tVertexCoordinate(2, k + ((c >> 2) & 1))};
            if (double(m_fIso) > double(m_fnEvaluate(p)))
                nCase |= 1u << (7 - c);
        }
        return nCase;
    }

    // Cell (i, j) of layer k, crossed: its final case (a problem cell whose neighbour across
    // its ambiguous face is a problem cell too takes the alternative grouping, case + 256),
    // and one vertex per patch, numbered in cell order.
    void CellVertices(uint64_t i, uint64_t j, uint64_t k, uint32_t nCase, const float* const apfValues[2])
    {
        if (m_oTables.bIsProblem(nCase))
        {
            const int iFace = m_oTables.anProblemFace[nCase];
            int64_t aiNeighbour[3] = {int64_t(i), int64_t(j), int64_t(k)};
            aiNeighbour[iFace / 2] += (iFace & 1) ? 1 : -1;
            if (m_oTables.bIsProblem(nNeighbourCase(aiNeighbour[0], aiNeighbour[1], aiNeighbour[2])))
                nCase += 256;
        }
        const uint64_t n = nCell(i, j);
        m_apnCases[k % 2][n] = uint16_t(nCase);
        TContourVertices& aVertices = m_poOut->aVertices;
        m_apnFirstVertex[k % 2][n] = uint32_t(aVertices.size());
        std::array<float, 3> aafSum[4] = {};
        float afCount[4] = {};
        const uint8_t* pnPatch = m_oTables.aanEdgePatch[nCase];
        // The cell's low and high coordinates; an edge's ends differ on its own axis only.
        const float afLow[3] = {m_aafCoordinates[0][i], m_aafCoordinates[1][j], m_aafCoordinates[2][k]};
        const float afHigh[3] = {m_aafCoordinates[0][i + 1], m_aafCoordinates[1][j + 1],
                                 m_aafCoordinates[2][k + 1]};
        // The corner values relative to the iso level, read once.
        double adCorner[8];
        for (int c = 0; c < 8; ++c)
            adCorner[c] = double(fCornerValue(i, j, c, apfValues)) - double(m_fIso);
        const uint8_t* pnCrossed = m_oTables.aanCrossedEdges[nCase];
        for (uint32_t r = 0, nCrossed = m_oTables.anCrossedCount[nCase]; r < nCrossed; ++r)
        {
            const int e = pnCrossed[r];
            const uint8_t nPatch = pnPatch[e];
            const int ca = aanEdgeCorners[e][0], cb = aanEdgeCorners[e][1];
            const int iAxis = e / 4;
            const double u = adCorner[ca];
            const double w = adCorner[cb];
            // The crossing on the edge's axis, the lower corner's coordinates on the others:
            // no point is built in memory and read back.
            float af[3];
            for (int a = 0; a < 3; ++a)
                af[a] = (ca >> a) & 1 ? afHigh[a] : afLow[a];
            const float fCross = fFindCrossing(afLow[iAxis], u, afHigh[iAxis], w);
            for (int a = 0; a < 3; ++a)
                aafSum[nPatch][a] += a == iAxis ? fCross : af[a];
            afCount[nPatch] += 1.0f;
        }
        const uint32_t nPatches = m_oTables.anPatchCount[nCase];
        if (aVertices.size() + nPatches > aVertices.capacity()) [[unlikely]]
            ReserveVertices(aVertices, std::max<uint64_t>(4096, 2 * aVertices.capacity()));
        for (uint32_t p = 0; p < nPatches; ++p)
            aVertices.push_back(
                {aafSum[p][0] / afCount[p], aafSum[p][1] / afCount[p], aafSum[p][2] / afCount[p]});
    }

    void ComputeInternalPoints(uint64_t k)
    {
        const float* apfValues[2] = {m_apfValues[k % 3].get(), m_apfValues[(k + 1) % 3].get()};
        const uint8_t* pnCases = m_apnRawCases[k % 3].get();
        for (uint64_t j = 0; j < m_ny; ++j)
        {
            if (!bCellRowCrossed(k, j))
                continue;
            const uint8_t* pn = pnCases + nCell(0, j);
            uint64_t i = 0;
            for (; i + 8 <= m_nx; i += 8)
                for (uint64_t nMask = nMixedBytes(nLoad8(pn + i)); nMask != 0; nMask &= nMask - 1)
                {
                    const uint64_t c = i + uint64_t(std::countr_zero(nMask) / 8);
                    CellVertices(c, j, k, pn[c], apfValues);
                }
            for (; i < m_nx; ++i)
                if (pn[i] != 0 && pn[i] != 255)
                    CellVertices(i, j, k, pn[i], apfValues);
        }
        if (m_poOut->aVertices.size() > uint64_t(UINT32_MAX))
            throw std::length_error("Contouring: more than 2^32 vertices");
    }

    float fCornerValue(uint64_t i, uint64_t j, int c, const float* const apfValues[2]) const
    {
        return apfValues[(c >> 2) & 1][nVertex(i + (c & 1), j + ((c >> 1) & 1))];
    }

    // The quads of the edges leaving vertex (i, j) of layer k, two triangles each.
    void VertexQuads(uint64_t i, uint64_t j, uint64_t k, const uint8_t* pnFlags, const uint8_t* pnFlagsUp)
    {
        // Cells around each edge in quad order (cell offsets dx, dy, dz) and the edge's
        // number in each.
        static constexpr int8_t aaiCells[3][4][3] = {{{0, -1, 0}, {0, -1, -1}, {0, 0, -1}, {0, 0, 0}},
                                                     {{-1, 0, -1}, {-1, 0, 0}, {0, 0, 0}, {0, 0, -1}},
                                                     {{-1, -1, 0}, {0, -1, 0}, {0, 0, 0}, {-1, 0, 0}}};
        static constexpr uint8_t aanEdges[3][4] = {{1, 3, 2, 0}, {7, 5, 4, 6}, {11, 10, 8, 9}};
        const uint64_t v = nVertex(i, j);
        const uint8_t f = pnFlags[v];
        const bool abEdges[3] = {i < m_nx && j >= 1 && j < m_ny && pnFlags[v + 1] != f,
                                 j < m_ny && i >= 1 && i < m_nx && pnFlags[v + m_nVX] != f,
                                 i >= 1 && i < m_nx && j >= 1 && j < m_ny && pnFlagsUp[v] != f};
        const bool bReverse = f == 0;
        for (int a = 0; a < 3; ++a)
        {
            if (!abEdges[a])
                continue;
            uint32_t anQuad[4];
            for (int q = 0; q < 4; ++q)
            {
                const int8_t* pi = aaiCells[a][q];
                const uint64_t kc = k + uint64_t(int64_t(pi[2]));
                const uint64_t nc = nCell(i + uint64_t(int64_t(pi[0])), j + uint64_t(int64_t(pi[1])));
                const uint32_t nCase = m_apnCases[kc % 2][nc];
                anQuad[bReverse ? 3 - q : q] =
                    m_apnFirstVertex[kc % 2][nc] + m_oTables.aanEdgePatch[nCase][aanEdges[a][q]];
            }
            SplitQuad(anQuad);
        }
    }

    // The quads of the edges leaving the vertices of layer k: rows whose own vertices, the
    // next row's and the layer above's all lie on one side have none; elsewhere eight
    // vertices at a time are skipped when none differs from its neighbour along an edge.
    void CreateTriangles(uint64_t k)
    {
        const uint8_t* pnFlags = m_apnFlags[k % 3].get();
        const uint8_t* pnFlagsUp = m_apnFlags[(k + 1) % 3].get();
        const uint8_t* pnSide = m_apnRowSide[k % 3].get();
        const uint8_t* pnSideUp = m_apnRowSide[(k + 1) % 3].get();
        for (uint64_t j = 0; j < m_ny; ++j)
        {
            const uint8_t s = pnSide[j];
            if (s != nMixed && pnSide[j + 1] == s && pnSideUp[j] == s)
                continue;
            const uint8_t* a = pnFlags + nVertex(0, j);
            const uint8_t* b = a + m_nVX;
            const uint8_t* c = pnFlagsUp + nVertex(0, j);
            uint64_t i = 0;
            for (; i + 9 <= m_nVX; i += 8)
            {
                const uint64_t n = nLoad8(a + i);
                for (uint64_t nMask =
                         nNonZeroBytes((n ^ nLoad8(a + i + 1)) | (n ^ nLoad8(b + i)) | (n ^ nLoad8(c + i)));
                     nMask != 0; nMask &= nMask - 1)
                    VertexQuads(i + uint64_t(std::countr_zero(nMask) / 8), j, k, pnFlags, pnFlagsUp);
            }
            for (; i < m_nVX; ++i)
                VertexQuads(i, j, k, pnFlags, pnFlagsUp);
        }
    }

    // Cuts along the shorter diagonal, along q1-q3 on a tie, and notes the triangles whose
    // corners coincide.
    void SplitQuad(const uint32_t anQuad[4])
    {
        const TContourVertices& aVertices = m_poOut->aVertices;
        CTriangleBlocks& aTriangles = m_poOut->aTriangles;
        const auto& p0 = aVertices[anQuad[0]];
        const auto& p1 = aVertices[anQuad[1]];
        const auto& p2 = aVertices[anQuad[2]];
        const auto& p3 = aVertices[anQuad[3]];
        const uint32_t nFirst = uint32_t(aTriangles.size());
        bool abCollapsed[2];
        if (tSquaredDifference(p3, p1) > tSquaredDifference(p2, p0))
        {
            aTriangles.push_back({anQuad[0], anQuad[1], anQuad[2]});
            aTriangles.push_back({anQuad[0], anQuad[2], anQuad[3]});
            abCollapsed[0] = bIsCollapsedTriangle(p0, p1, p2);
            abCollapsed[1] = bIsCollapsedTriangle(p0, p2, p3);
        }
        else
        {
            aTriangles.push_back({anQuad[0], anQuad[1], anQuad[3]});
            aTriangles.push_back({anQuad[1], anQuad[2], anQuad[3]});
            abCollapsed[0] = bIsCollapsedTriangle(p0, p1, p3);
            abCollapsed[1] = bIsCollapsedTriangle(p1, p2, p3);
        }
        for (uint32_t t = 0; t < 2; ++t)
            if (abCollapsed[t])
                m_poOut->anCollapsed.push_back(nFirst + t);
    }

    const TGrid<float>& m_oGrid;
    const std::array<std::vector<float>, 3>& m_aafCoordinates;
    const F& m_fnEvaluate;
    struct SNoRowReader
    {
    };
    template <typename G> struct SRowReaderOf
    {
        using T = SNoRowReader;
    };
    template <CRowEvaluator G> struct SRowReaderOf<G>
    {
        using T = typename G::CRowReader;
    };
    std::optional<typename SRowReaderOf<F>::T> m_oRowReader;
    const float m_fIso;
    const SCaseTables& m_oTables;
    uint64_t m_nx = 0, m_ny = 0, m_nz = 0, m_nVX = 0, m_nVY = 0;
    SSlabOutput* m_poOut = nullptr;
    uint64_t m_nLayersDone = 0, m_nVerticesDone = 0, m_nTrianglesDone = 0;
    // Rings: vertex layer k in slot k % 3, cell layer k in slot k % 3 (plain cases) or k % 2.
    std::unique_ptr<float[]> m_apfValues[3];
    std::unique_ptr<uint8_t[]> m_apnFlags[3];
    std::unique_ptr<uint8_t[]> m_apnRowSide[3];
    std::unique_ptr<uint8_t[]> m_apnRawCases[3];
    std::unique_ptr<uint16_t[]> m_apnCases[2];
    std::unique_ptr<uint32_t[]> m_apnFirstVertex[2];
    // The vertex layer below the run's first (nNoLayer: none), read row by row on demand:
    // a row's values, the flags of the rows read and which rows those are.
    uint64_t m_nBelowLayer = nNoLayer;
    std::unique_ptr<float[]> m_pfBelowRow;
    std::unique_ptr<uint8_t[]> m_pnBelowFlags;
    std::unique_ptr<uint8_t[]> m_pnBelowRowRead;
};

// A run of cell layers and its output. The worker that walks it takes its layers one at a
// time; a worker that found no run left to start may take the upper half of the layers not
// yet taken as a run of its own, so that a worker the system holds up for a while (on a
// busy machine) does not keep the others waiting for its last layers.
class CRunPiece
{
public:
    uint64_t nFirst() const { return m_nFirst; }
    uint64_t nPlannedEnd() const { return m_nPlannedEnd; }
    bool bUsed() const { return m_bUsed; }
    SSlabOutput& oOutput() { return m_oOutput; }

    // Makes it the run [nFirst, nEnd).
    void Start(uint64_t nFirst, uint64_t nEnd)
    {
        const std::lock_guard oGuard(m_oLock);
        m_nFirst = m_nNext = nFirst;
        m_nPlannedEnd = m_nEnd = nEnd;
        m_bUsed = true;
    }
    // Takes layer k, the next one, unless another worker took it.
    bool bTake(uint64_t k)
    {
        const std::lock_guard oGuard(m_oLock);
        if (k >= m_nEnd)
            return false;
        m_nNext = k + 1;
        return true;
    }
    uint64_t nLeft()
    {
        const std::lock_guard oGuard(m_oLock);
        return m_nEnd - m_nNext;
    }
    // The upper half of the layers not yet taken, [first, end), when at least nMin are left.
    std::optional<std::pair<uint64_t, uint64_t>> ooTakeUpperHalf(uint64_t nMin)
    {
        const std::lock_guard oGuard(m_oLock);
        if (m_nEnd - m_nNext < nMin)
            return std::nullopt;
        const uint64_t nMiddle = m_nNext + (m_nEnd - m_nNext) / 2;
        return std::pair{nMiddle, std::exchange(m_nEnd, nMiddle)};
    }

private:
    std::mutex m_oLock;
    uint64_t m_nFirst = 0, m_nPlannedEnd = 0;
    uint64_t m_nNext = 0, m_nEnd = 0; // layers not yet taken
    bool m_bUsed = false;
    SSlabOutput m_oOutput;
};

// Runs fnTask(bCaller) on the calling thread and, unless called from a pool worker, on
// nExtra tasks of the engine's pool; returns when all have ended and rethrows the first
// exception any of them threw.
void RunOnPool(uint64_t nExtra, const std::function<void(bool)>& fnTask);

// The pool's worker count, 1 on a pool worker (where nested work runs inline).
uint64_t nPoolWorkers();

// oContourGrid with runs of nSlabLayers cell layers (0: chosen from the pool's size);
// nothing when the abort callback stopped it.
template <typename F>
std::optional<CFieldMesh> oContourGridInSlabs(const TGrid<float>& oGrid, const F& fnEvaluate, float fIso,
                                              const SCallbacks& oCallbacks, uint64_t nSlabLayers)
{
    const uint64_t nz = oGrid.anCells[2];
    if (oCallbacks.bAbort())
    {
        oCallbacks.Text("Cancelling operation");
        return std::nullopt;
    }
    if (oGrid.anCells[0] == 0 || oGrid.anCells[1] == 0 || nz == 0)
        return CFieldMesh();
    std::array<std::vector<float>, 3> aafCoordinates;
    for (int a = 0; a < 3; ++a)
    {
        aafCoordinates[a].resize(oGrid.anVertices[a]);
        for (uint64_t i = 0; i < oGrid.anVertices[a]; ++i)
            aafCoordinates[a][i] = oGrid.tVertexCoordinate(a, int64_t(i));
    }
    // A few runs per worker even out the uneven spread of the surface over the layers; each
    // run reads a vertex layer again, so they are not made much thinner than that.
    const uint64_t nWorkers = nPoolWorkers();
    if (nSlabLayers == 0)
        nSlabLayers = nWorkers == 1 ? nz : std::max<uint64_t>(12, (nz + 3 * nWorkers - 1) / (3 * nWorkers));
    const uint64_t nPlanned = (nz + nSlabLayers - 1) / nSlabLayers;
    const uint64_t nTaskCount = std::min(nWorkers, nPlanned);
    // The planned runs, then room for the halves workers take from each other. A run with
    // fewer than nMinTaken layers left is not split: its upper half would take less than the
    // layers below it that a run reads again.
    constexpr uint64_t nMinTaken = 3;
    const uint64_t nPieceCapacity = nTaskCount > 1 ? nPlanned + 4 * nTaskCount : nPlanned;
    const std::unique_ptr<CRunPiece[]> aoPieces(new CRunPiece[nPieceCapacity]);
    for (uint64_t s = 0; s < nPlanned; ++s)
        aoPieces[s].Start(s * nSlabLayers, std::min(nz, (s + 1) * nSlabLayers));
    std::atomic<uint64_t> nNextPiece{nPlanned};

    // Only the calling thread asks the callbacks; the others see its decision.
    std::atomic<uint64_t> nNextSlab{0}, nLayersDone{0};
    std::atomic<bool> bStop{false};
    bool bCancelled = false;
    const uint64_t nProgressStep = nz / 10;
    uint64_t nProgressReported = 0;
    RunOnPool(nTaskCount - 1,
              [&](bool bCaller)
              {
                  // Made with the first run a worker gets: a worker that starts late may get none.
                  std::optional<CSlabContourer<F>> ooContourer;
                  auto fnStop = [&]
                  {
                      if (bCaller)
                      {
                          if (!bCancelled && oCallbacks.bAbort())
                          {
                              oCallbacks.Text("Cancelling operation");
                              bCancelled = true;
                              bStop = true;
                          }
                          // Runs count the layer below them again: at most nz is shown.
                          const uint64_t nDone = std::min(nz, nLayersDone.load(std::memory_order_relaxed));
                          if (nProgressStep != 0 && nDone / nProgressStep > nProgressReported)
                          {
                              nProgressReported = nDone / nProgressStep;
                              oCallbacks.Progress(double(float(nDone) / float(nz)));
                          }
                      }
                      nLayersDone.fetch_add(1, std::memory_order_relaxed);
                      return bStop.load(std::memory_order_relaxed);
                  };
                  auto fnWalk = [&](CRunPiece& oPiece)
                  {
                      if (!ooContourer)
                          ooContourer.emplace(oGrid, aafCoordinates, fnEvaluate, fIso);
                      return ooContourer->bRun(
                          oPiece.nFirst(), oPiece.nPlannedEnd(), oPiece.oOutput(),
                          [&oPiece](uint64_t k) { return oPiece.bTake(k); }, fnStop);
                  };
                  for (uint64_t s = nNextSlab++; s < nPlanned && !bStop; s = nNextSlab++)
                      if (!fnWalk(aoPieces[s]))
                          return;
                  // Then halves of the runs that have the most layers left.
                  while (nTaskCount > 1 && !bStop)
                  {
                      const uint64_t nSlot = nNextPiece++;
                      if (nSlot >= nPieceCapacity)
                          return;
                      std::optional<std::pair<uint64_t, uint64_t>> ooHalf;
                      while (!ooHalf)
                      {
                          uint64_t nMost = 0, nVictim = 0;
                          const uint64_t nSeen = std::min(nPieceCapacity, nNextPiece.load());
                          for (uint64_t s = 0; s < nSeen; ++s)
                              if (const uint64_t nLeft = aoPieces[s].nLeft(); nLeft > nMost)
                              {
                                  nMost = nLeft;
                                  nVictim = s;
                              }
                          if (nMost < nMinTaken)
                              return;
                          ooHalf = aoPieces[nVictim].ooTakeUpperHalf(nMinTaken);
                      }
                      aoPieces[nSlot].Start(ooHalf->first, ooHalf->second);
                      if (!fnWalk(aoPieces[nSlot]))
                          return;
                  }
              });
    if (bCancelled)
        return std::nullopt;
    // The runs in layer order.
    std::vector<CRunPiece*> apPieces;
    for (uint64_t s = 0; s < nPieceCapacity; ++s)
        if (aoPieces[s].bUsed())
            apPieces.push_back(&aoPieces[s]);
    std::sort(apPieces.begin(), apPieces.end(),
              [](const CRunPiece* a, const CRunPiece* b) { return a->nFirst() < b->nFirst(); });
    const uint64_t nSlabs = apPieces.size();
    std::vector<SSlabOutput> aSlabs(nSlabs);
    for (uint64_t s = 0; s < nSlabs; ++s)
        aSlabs[s] = std::move(apPieces[s]->oOutput());

    // The runs' lists placed one after the other: a run's local vertex n becomes n + its
    // base minus its shared count; collapsed triangles merge their corners in order.
    std::vector<uint64_t> anVertexBase(nSlabs + 1, 0), anTriangleBase(nSlabs + 1, 0);
    for (uint64_t s = 0; s < nSlabs; ++s)
    {
        const SSlabOutput& o = aSlabs[s];
        anVertexBase[s + 1] = anVertexBase[s] + o.aVertices.size() - o.nShared;
        anTriangleBase[s + 1] = anTriangleBase[s] + o.aTriangles.size() - o.anCollapsed.size();
    }
    if (anVertexBase[nSlabs] > uint64_t(UINT32_MAX))
        throw std::length_error("Contouring: more than 2^32 vertices");
    CFieldMesh oResult;
    TContourVertices& aVertices = std::get<0>(oResult);
    TContourTriangles& aTriangles = std::get<1>(oResult);
    CCollapseMerger oMerger;
    for (uint64_t s = 0; s < nSlabs; ++s)
    {
        const SSlabOutput& o = aSlabs[s];
        const uint32_t nOffset = uint32_t(anVertexBase[s] - o.nShared);
        for (uint32_t t : o.anCollapsed)
            oMerger.Add(o.aVertices, o.aTriangles[t], nOffset);
    }
    oMerger.Finish();
    // Triangles of run s to fnOut, one after the other.
    auto fnPlaceTriangles = [&](const SSlabOutput& o, uint32_t nOffset, const auto& fnOut)
    {
        auto itCollapsed = o.anCollapsed.begin();
        uint64_t t = 0;
        o.aTriangles.ForEachBlock(
            [&](const std::array<uint32_t, 3>* pBlock, uint64_t n)
            {
                for (uint64_t r = 0; r < n; ++r, ++t)
                {
                    if (itCollapsed != o.anCollapsed.end() && *itCollapsed == t)
                    {
                        ++itCollapsed;
                        continue;
                    }
                    const std::array<uint32_t, 3> q = pBlock[r];
                    if (oMerger.bEmpty())
                        fnOut({q[0] + nOffset, q[1] + nOffset, q[2] + nOffset});
                    else
                        fnOut({oMerger.nResolve(q[0] + nOffset), oMerger.nResolve(q[1] + nOffset),
                               oMerger.nResolve(q[2] + nOffset)});
                }
            });
    };
    if (nSlabs == 1)
    {
        SSlabOutput& o = aSlabs[0];
        aTriangles.reserve(anTriangleBase[1]);
        Platform::AdviseLargePagesForGrowth(aTriangles);
        fnPlaceTriangles(o, 0, [&](const std::array<uint32_t, 3>& q) { aTriangles.push_back(q); });
        aVertices = std::move(o.aVertices);
        return oResult;
    }
    // Sized without writing a byte (the lists leave new elements unwritten): the placing
    // threads fault in the fresh pages of their own parts side by side as they copy, where
    // a clearing resize would fault in and write all of them on this thread first. Asked
    // for as large pages, they take a fault per 2 MiB.
    auto fnSize = [](auto& a, uint64_t n)
    {
        a.reserve(n);
        Platform::AdviseLargePagesForGrowth(a);
        a.resize(n);
    };
    fnSize(aVertices, anVertexBase[nSlabs]);
    fnSize(aTriangles, anTriangleBase[nSlabs]);
    std::atomic<uint64_t> nNextVertexSlab{0}, nNextTriangleSlab{0};
    RunOnPool(std::min(nWorkers, nSlabs) - 1,
              [&](bool)
              {
                  for (uint64_t s = nNextVertexSlab++; s < nSlabs; s = nNextVertexSlab++)
                  {
                      SSlabOutput& o = aSlabs[s];
                      std::copy(o.aVertices.begin() + int64_t(o.nShared), o.aVertices.end(),
                                aVertices.begin() + int64_t(anVertexBase[s]));
                      TContourVertices().swap(o.aVertices);
                  }
                  // A run's triangles may be placed while another thread still copies its
                  // vertices: each loop lets go of its own lists only.
                  for (uint64_t s = nNextTriangleSlab++; s < nSlabs; s = nNextTriangleSlab++)
                  {
                      SSlabOutput& o = aSlabs[s];
                      std::array<uint32_t, 3>* pOut = aTriangles.data() + anTriangleBase[s];
                      fnPlaceTriangles(o, uint32_t(anVertexBase[s] - o.nShared),
                                       [&](const std::array<uint32_t, 3>& q) { *pOut++ = q; });
                      o.aTriangles = CTriangleBlocks();
                      std::vector<uint32_t>().swap(o.anCollapsed);
                  }
              });
    return oResult;
}

} // namespace detail

// Contours the iso level of an evaluator over a grid of cells (origin: the position of
// cell (0, 0, 0)'s centre; grid vertices sit half a spacing below the cell centres). The
// evaluator maps a position to a value and is called from several threads at once. Returns
// two empty lists when the abort callback asks to stop.
template <typename F>
CFieldMesh oContourGrid(const std::array<uint64_t, 3>& anCells, const std::array<float, 3>& afOrigin,
                        const std::array<float, 3>& afSpacing, const F& fnEvaluate, float fIso,
                        std::optional<std::function<void(const std::string&)>> ofnText = std::nullopt,
                        std::optional<std::function<void(double)>> ofnProgress = std::nullopt,
                        std::optional<std::function<bool()>> ofnAbort = std::nullopt)
{
    const detail::SCallbacks oCallbacks{std::move(ofnText), std::move(ofnProgress), std::move(ofnAbort)};
    oCallbacks.Text("Contouring in progress");
    oCallbacks.Progress(0.0);
    const TGrid<float> oGrid(anCells, afOrigin, afSpacing);
    std::optional<CFieldMesh> ooResult = detail::oContourGridInSlabs(oGrid, fnEvaluate, fIso, oCallbacks, 0);
    oCallbacks.Progress(1.0);
    if (!ooResult)
        return {};
    oCallbacks.Text("Contouring finished");
    return std::move(*ooResult);
}

} // namespace Contouring
} // namespace Kv
