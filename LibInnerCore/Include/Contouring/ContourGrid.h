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
// The grid is walked one cell layer at a time along Z. Only three vertex layers, three
// cell layers of cases and two layers of vertex numbers are held, so memory follows one XY
// layer of the grid; inside a layer the rows are spread over the engine's thread pool and
// each row's output slots are found by a prefix sum over the rows, so no task locks or
// allocates and the output is the same on every run.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace Kv
{

using TContourVertices = std::vector<std::array<float, 3>>;
using TContourTriangles = std::vector<std::array<uint32_t, 3>>;
using TContourResult = std::tuple<TContourVertices, TContourTriangles>;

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
bool bIsEqualVertex(const std::array<float, 3>& a, const std::array<float, 3>& b);

// The crossing of the iso level on the edge from pa (value u + iso) to pb (value w + iso),
// u and w already relative to the iso level; the caller knows one lies strictly below.
inline std::array<float, 3> atFindCrossing(const std::array<float, 3>& pa, double u,
                                           const std::array<float, 3>& pb, double w, int iAxis)
{
    if (u * w < 0)
    {
        std::array<float, 3> p = pa;
        const float fDelta = pb[iAxis] - pa[iAxis];
        p[iAxis] = float(double(pa[iAxis]) + double(fDelta) * u / (u - w));
        return p;
    }
    return u == 0 ? pa : pb;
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

// An evaluator may offer a row form, EvaluateGridRow(j, k, n, out): the values of grid
// vertices (0..n-1, j, k) at once, for evaluators that read samples directly.
template <typename F>
concept CRowEvaluator = requires(const F& f, float* p)
{
    f.EvaluateGridRow(uint64_t(0), uint64_t(0), uint64_t(0), p);
};

// The state of one contouring run.
template <typename F> class CLayerContourer
{
public:
    CLayerContourer(const TGrid<float>& oGrid, const F& fnEvaluate, float fIso)
        : m_oGrid(oGrid), m_fnEvaluate(fnEvaluate), m_fIso(fIso), m_oTables(oCaseTables())
    {
        m_nx = oGrid.anCells[0];
        m_ny = oGrid.anCells[1];
        m_nz = oGrid.anCells[2];
        m_nVX = m_nx + 1;
        m_nVY = m_ny + 1;
        for (int a = 0; a < 3; ++a)
        {
            m_aafCoordinates[a].resize(oGrid.anVertices[a]);
            for (uint64_t i = 0; i < oGrid.anVertices[a]; ++i)
                m_aafCoordinates[a][i] = oGrid.tVertexCoordinate(a, int64_t(i));
        }
        const uint64_t nVertexLayer = m_nVX * m_nVY, nCellLayer = m_nx * m_ny;
        for (auto& af : m_aafValues)
            af.resize(nVertexLayer);
        for (auto& an : m_aanFlags)
            an.resize(nVertexLayer);
        for (auto& an : m_aanRawCases)
            an.resize(nCellLayer);
        for (auto& an : m_aanCases)
            an.resize(nCellLayer);
        for (auto& an : m_aanFirstVertex)
            an.resize(nCellLayer);
        m_anRowOffsets.resize(std::max(m_nVY, m_ny) + 1);
    }

    // False when cancelled.
    bool bRun(const SCallbacks& oCallbacks)
    {
        if (m_nx == 0 || m_ny == 0 || m_nz == 0)
            return true;
        EvaluateVertices(0);
        EvaluateVertices(1);
        SetupMarchingCubesCases(0);
        const uint64_t nStep = m_nz / 10;
        for (uint64_t k = 0; k < m_nz; ++k)
        {
            if (oCallbacks.bAbort())
            {
                oCallbacks.Text("Cancelling operation");
                return false;
            }
            if (nStep != 0 && k % nStep == 0)
                oCallbacks.Progress(double(float(k) / float(m_nz)));
            if (k + 2 <= m_nz)
                EvaluateVertices(k + 2);
            UpdateManifoldCases(k);
            ComputeInternalPoints(k);
            if (k >= 1 && k + 2 <= m_nz)
                CreateTriangles(k);
        }
        return true;
    }

    TContourVertices m_aVertices;
    TContourTriangles m_aTriangles;

private:
    uint64_t nVertex(uint64_t i, uint64_t j) const { return i + j * m_nVX; }
    uint64_t nCell(uint64_t i, uint64_t j) const { return i + j * m_nx; }

    // Values and inside flags of vertex layer k.
    void EvaluateVertices(uint64_t k)
    {
        float* pfValues = m_aafValues[k % 3].data();
        uint8_t* pnFlags = m_aanFlags[k % 3].data();
        ParallelFor(m_nVY,
                    [&](uint64_t jFirst, uint64_t jEnd)
                    {
                        for (uint64_t j = jFirst; j < jEnd; ++j)
                        {
                            float* pf = pfValues + j * m_nVX;
                            if constexpr (CRowEvaluator<F>)
                                m_fnEvaluate.EvaluateGridRow(j, k, m_nVX, pf);
                            else
                                for (uint64_t i = 0; i < m_nVX; ++i)
                                    pf[i] = m_fnEvaluate(std::array<float, 3>{m_aafCoordinates[0][i],
                                                                              m_aafCoordinates[1][j],
                                                                              m_aafCoordinates[2][k]});
                            uint8_t* pn = pnFlags + j * m_nVX;
                            for (uint64_t i = 0; i < m_nVX; ++i)
                                pn[i] = m_fIso > pf[i] ? 1 : 0;
                        }
                    });
    }

    // Plain cases (0 to 255) of row j of cell layer k from the flags of vertex layers k and
    // k + 1.
    void SetupCaseRow(uint64_t k, uint64_t j)
    {
        const uint8_t* pnLow = m_aanFlags[k % 3].data();
        const uint8_t* pnHigh = m_aanFlags[(k + 1) % 3].data();
        uint8_t* pnCases = m_aanRawCases[k % 3].data();
        for (uint64_t i = 0; i < m_nx; ++i)
        {
            const uint64_t v = nVertex(i, j);
            pnCases[nCell(i, j)] =
                uint8_t((pnLow[v] << 7) | (pnLow[v + 1] << 6) | (pnLow[v + m_nVX] << 5) |
                        (pnLow[v + m_nVX + 1] << 4) | (pnHigh[v] << 3) | (pnHigh[v + 1] << 2) |
                        (pnHigh[v + m_nVX] << 1) | pnHigh[v + m_nVX + 1]);
        }
    }

    void SetupMarchingCubesCases(uint64_t k)
    {
        ParallelFor(m_ny,
                    [&](uint64_t jFirst, uint64_t jEnd)
                    {
                        for (uint64_t j = jFirst; j < jEnd; ++j)
                            SetupCaseRow(k, j);
                    });
    }

    // The plain case of any cell, also beyond the grid (evaluated afresh there).
    uint32_t nNeighbourCase(int64_t i, int64_t j, int64_t k) const
    {
        if (i >= 0 && j >= 0 && k >= 0 && uint64_t(i) < m_nx && uint64_t(j) < m_ny && uint64_t(k) < m_nz)
            return m_aanRawCases[uint64_t(k) % 3][nCell(uint64_t(i), uint64_t(j))];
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

    // Cases of row j of cell layer k: a problem cell whose neighbour across its ambiguous face
    // is a problem cell too takes the alternative grouping (case + 256). Reads the plain cases
    // of rows j - 1 to j + 1 of layer k and of row j of layers k - 1 and k + 1.
    void UpdateManifoldRow(uint64_t k, uint64_t j)
    {
        const uint8_t* pnRaw = m_aanRawCases[k % 3].data();
        uint16_t* pnCases = m_aanCases[k % 2].data();
        for (uint64_t i = 0; i < m_nx; ++i)
        {
            const uint32_t nCase = pnRaw[nCell(i, j)];
            uint32_t nResult = nCase;
            if (m_oTables.bIsProblem(nCase))
            {
                const int iFace = m_oTables.anProblemFace[nCase];
                int64_t aiNeighbour[3] = {int64_t(i), int64_t(j), int64_t(k)};
                aiNeighbour[iFace / 2] += (iFace & 1) ? 1 : -1;
                if (m_oTables.bIsProblem(nNeighbourCase(aiNeighbour[0], aiNeighbour[1], aiNeighbour[2])))
                    nResult += 256;
            }
            pnCases[nCell(i, j)] = uint16_t(nResult);
        }
    }

    // One pass per row: the plain cases of layer k + 1 (the same row is all the manifold test
    // reads of that layer), the final cases of layer k and its patch counts per row.
    void UpdateManifoldCases(uint64_t k)
    {
        ParallelFor(m_ny,
                    [&](uint64_t jFirst, uint64_t jEnd)
                    {
                        for (uint64_t j = jFirst; j < jEnd; ++j)
                        {
                            if (k + 1 < m_nz)
                                SetupCaseRow(k + 1, j);
                            UpdateManifoldRow(k, j);
                            const uint16_t* pnCases = m_aanCases[k % 2].data() + nCell(0, j);
                            uint64_t n = 0;
                            for (uint64_t i = 0; i < m_nx; ++i)
                                n += m_oTables.anPatchCount[pnCases[i]];
                            m_anRowOffsets[j + 1] = n;
                        }
                    });
    }

    // Turns per-row counts in m_anRowOffsets[1..n] into starting offsets; returns the total.
    uint64_t nPrefixSum(uint64_t nRows)
    {
        m_anRowOffsets[0] = 0;
        for (uint64_t j = 0; j < nRows; ++j)
            m_anRowOffsets[j + 1] += m_anRowOffsets[j];
        return m_anRowOffsets[nRows];
    }

    // One vertex per patch of every crossed cell of layer k, numbered in cell order; the
    // cell's first vertex number is kept for the quads.
    void ComputeInternalPoints(uint64_t k)
    {
        const uint16_t* pnCases = m_aanCases[k % 2].data();
        uint32_t* pnFirst = m_aanFirstVertex[k % 2].data();
        // The patch counts per row are in m_anRowOffsets (UpdateManifoldCases).
        const uint64_t nBase = m_aVertices.size();
        const uint64_t nNew = nPrefixSum(m_ny);
        if (nBase + nNew > uint64_t(UINT32_MAX))
            throw std::length_error("Contouring: more than 2^32 vertices");
        m_aVertices.resize(nBase + nNew);
        const float* apfValues[2] = {m_aafValues[k % 3].data(), m_aafValues[(k + 1) % 3].data()};
        ParallelFor(m_ny,
                    [&](uint64_t jFirst, uint64_t jEnd)
                    {
                        for (uint64_t j = jFirst; j < jEnd; ++j)
                        {
                            uint64_t nNext = nBase + m_anRowOffsets[j];
                            for (uint64_t i = 0; i < m_nx; ++i)
                            {
                                const uint32_t nCase = pnCases[nCell(i, j)];
                                const uint32_t nPatches = m_oTables.anPatchCount[nCase];
                                if (nPatches == 0)
                                    continue;
                                pnFirst[nCell(i, j)] = uint32_t(nNext);
                                CellPoints(i, j, k, nCase, apfValues, &m_aVertices[nNext]);
                                nNext += nPatches;
                            }
                        }
                    });
    }

    void CellPoints(uint64_t i, uint64_t j, uint64_t k, uint32_t nCase, const float* const apfValues[2],
                    std::array<float, 3>* paPoints) const
    {
        std::array<float, 3> aafSum[4] = {};
        float afCount[4] = {};
        const uint8_t* pnPatch = m_oTables.aanEdgePatch[nCase];
        for (int e = 0; e < 12; ++e)
        {
            const uint8_t nPatch = pnPatch[e];
            if (nPatch == nNoPatch)
                continue;
            const int ca = aanEdgeCorners[e][0], cb = aanEdgeCorners[e][1];
            const std::array<float, 3> pa = oCorner(i, j, k, ca), pb = oCorner(i, j, k, cb);
            const double u = double(fCornerValue(i, j, ca, apfValues)) - double(m_fIso);
            const double w = double(fCornerValue(i, j, cb, apfValues)) - double(m_fIso);
            const std::array<float, 3> p = atFindCrossing(pa, u, pb, w, e / 4);
            for (int a = 0; a < 3; ++a)
                aafSum[nPatch][a] += p[a];
            afCount[nPatch] += 1.0f;
        }
        for (uint32_t p = 0; p < m_oTables.anPatchCount[nCase]; ++p)
            for (int a = 0; a < 3; ++a)
                paPoints[p][a] = aafSum[p][a] / afCount[p];
    }

    std::array<float, 3> oCorner(uint64_t i, uint64_t j, uint64_t k, int c) const
    {
        return {m_aafCoordinates[0][i + (c & 1)], m_aafCoordinates[1][j + ((c >> 1) & 1)],
                m_aafCoordinates[2][k + ((c >> 2) & 1)]};
    }
    float fCornerValue(uint64_t i, uint64_t j, int c, const float* const apfValues[2]) const
    {
        return apfValues[(c >> 2) & 1][nVertex(i + (c & 1), j + ((c >> 1) & 1))];
    }

    // The quads of the edges leaving the vertices of layer k, two triangles each.
    void CreateTriangles(uint64_t k)
    {
        const uint8_t* pnFlags = m_aanFlags[k % 3].data();
        const uint8_t* pnFlagsUp = m_aanFlags[(k + 1) % 3].data();
        // Quads per vertex: X edge, Y edge, Z edge, where all four cells exist.
        auto nQuads = [&](uint64_t i, uint64_t j, bool abEdges[3])
        {
            const uint64_t v = nVertex(i, j);
            const uint8_t f = pnFlags[v];
            abEdges[0] = i < m_nx && j >= 1 && j < m_ny && pnFlags[v + 1] != f;
            abEdges[1] = j < m_ny && i >= 1 && i < m_nx && pnFlags[v + m_nVX] != f;
            abEdges[2] = i >= 1 && i < m_nx && j >= 1 && j < m_ny && pnFlagsUp[v] != f;
            return uint64_t(abEdges[0]) + uint64_t(abEdges[1]) + uint64_t(abEdges[2]);
        };
        ParallelFor(m_nVY,
                    [&](uint64_t jFirst, uint64_t jEnd)
                    {
                        bool abEdges[3];
                        for (uint64_t j = jFirst; j < jEnd; ++j)
                        {
                            uint64_t n = 0;
                            for (uint64_t i = 0; i < m_nVX; ++i)
                                n += nQuads(i, j, abEdges);
                            m_anRowOffsets[j + 1] = n;
                        }
                    });
        const uint64_t nBase = m_aTriangles.size();
        m_aTriangles.resize(nBase + 2 * nPrefixSum(m_nVY));
        // Cells around each edge in quad order (cell offsets dx, dy, dz) and the edge's
        // number in each.
        static constexpr int8_t aaiCells[3][4][3] = {{{0, -1, 0}, {0, -1, -1}, {0, 0, -1}, {0, 0, 0}},
                                                     {{-1, 0, -1}, {-1, 0, 0}, {0, 0, 0}, {0, 0, -1}},
                                                     {{-1, -1, 0}, {0, -1, 0}, {0, 0, 0}, {-1, 0, 0}}};
        static constexpr uint8_t aanEdges[3][4] = {{1, 3, 2, 0}, {7, 5, 4, 6}, {11, 10, 8, 9}};
        ParallelFor(m_nVY,
                    [&](uint64_t jFirst, uint64_t jEnd)
                    {
                        bool abEdges[3];
                        for (uint64_t j = jFirst; j < jEnd; ++j)
                        {
                            std::array<uint32_t, 3>* pTriangle =
                                m_aTriangles.data() + nBase + 2 * m_anRowOffsets[j];
                            for (uint64_t i = 0; i < m_nVX; ++i)
                            {
                                if (nQuads(i, j, abEdges) == 0)
                                    continue;
                                const bool bReverse = pnFlags[nVertex(i, j)] == 0;
                                for (int a = 0; a < 3; ++a)
                                {
                                    if (!abEdges[a])
                                        continue;
                                    uint32_t anQuad[4];
                                    for (int q = 0; q < 4; ++q)
                                    {
                                        const int8_t* pi = aaiCells[a][q];
                                        const uint64_t kc = k + uint64_t(int64_t(pi[2]));
                                        const uint64_t nc =
                                            nCell(i + uint64_t(int64_t(pi[0])), j + uint64_t(int64_t(pi[1])));
                                        const uint32_t nCase = m_aanCases[kc % 2][nc];
                                        anQuad[bReverse ? 3 - q : q] =
                                            m_aanFirstVertex[kc % 2][nc] +
                                            m_oTables.aanEdgePatch[nCase][aanEdges[a][q]];
                                    }
                                    SplitQuad(anQuad, pTriangle);
                                    pTriangle += 2;
                                }
                            }
                        }
                    });
    }

    // Cuts along the shorter diagonal, along q1-q3 on a tie.
    void SplitQuad(const uint32_t anQuad[4], std::array<uint32_t, 3>* pTriangles) const
    {
        const auto& p0 = m_aVertices[anQuad[0]];
        const auto& p1 = m_aVertices[anQuad[1]];
        const auto& p2 = m_aVertices[anQuad[2]];
        const auto& p3 = m_aVertices[anQuad[3]];
        if (tSquaredDifference(p3, p1) > tSquaredDifference(p2, p0))
        {
            pTriangles[0] = {anQuad[0], anQuad[1], anQuad[2]};
            pTriangles[1] = {anQuad[0], anQuad[2], anQuad[3]};
        }
        else
        {
            pTriangles[0] = {anQuad[0], anQuad[1], anQuad[3]};
            pTriangles[1] = {anQuad[1], anQuad[2], anQuad[3]};
        }
    }

    const TGrid<float>& m_oGrid;
    const F& m_fnEvaluate;
    const float m_fIso;
    const SCaseTables& m_oTables;
    uint64_t m_nx = 0, m_ny = 0, m_nz = 0, m_nVX = 0, m_nVY = 0;
    std::vector<float> m_aafCoordinates[3];
    // Rings: vertex layer k in slot k % 3, cell layer k in slot k % 3 (plain cases) or k % 2.
    std::vector<float> m_aafValues[3];
    std::vector<uint8_t> m_aanFlags[3];
    std::vector<uint8_t> m_aanRawCases[3];
    std::vector<uint16_t> m_aanCases[2];
    std::vector<uint32_t> m_aanFirstVertex[2];
    std::vector<uint64_t> m_anRowOffsets;
};

} // namespace detail

// Contours the iso level of an evaluator over a grid of cells (origin: the position of
// cell (0, 0, 0)'s centre; grid vertices sit half a spacing below the cell centres). The
// evaluator maps a position to a value and is called from several threads at once. Returns
// two empty lists when the abort callback asks to stop.
template <typename F>
TContourResult oContourGrid(const std::array<uint64_t, 3>& anCells, const std::array<float, 3>& afOrigin,
                            const std::array<float, 3>& afSpacing, const F& fnEvaluate, float fIso,
                            std::optional<std::function<void(const std::string&)>> ofnText = std::nullopt,
                            std::optional<std::function<void(double)>> ofnProgress = std::nullopt,
                            std::optional<std::function<bool()>> ofnAbort = std::nullopt)
{
    const detail::SCallbacks oCallbacks{std::move(ofnText), std::move(ofnProgress), std::move(ofnAbort)};
    oCallbacks.Text("Contouring in progress");
    oCallbacks.Progress(0.0);
    const TGrid<float> oGrid(anCells, afOrigin, afSpacing);
    detail::CLayerContourer<F> oContourer(oGrid, fnEvaluate, fIso);
    const bool bFinished = oContourer.bRun(oCallbacks);
    oCallbacks.Progress(1.0);
    if (!bFinished)
        return {};
    detail::RemoveCollapsedTriangles(oContourer.m_aVertices, oContourer.m_aTriangles);
    oCallbacks.Text("Contouring finished");
    return {std::move(oContourer.m_aVertices), std::move(oContourer.m_aTriangles)};
}

} // namespace Contouring
} // namespace Kv
