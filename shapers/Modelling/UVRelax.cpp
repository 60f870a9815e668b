/*
 * Moves UV coordinates with a spring simulation, one solid at a time. bRun copies the assembly,
 * takes the 3D-to-UV ratios from the input's stretch list and builds a CSolidRelaxation for each
 * solid it relaxes. The constructor welds corners into UV vertices, then derives springs, rest
 * lengths and quad diagonals; the order matters, since each step reads what earlier ones stored.
 * Run iterates forces, moves, rescaling and new rest lengths on these private records. The solid's
 * own UV array stays unchanged until WriteBack.
 */
#include "Modelling/UVRelax.h"

#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "Math/Vector2.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Runtime/Environment.h"
#include "Runtime/Translation.h"
#include "UVMap/UVMap.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>

namespace Kv
{

namespace
{

// Shared by corner welding and edge matching, so that both agree on which UV points coincide.
constexpr float fWeldDistanceSqr = 1e-6f;

// An absent mask is stored as -1, which is not near zero, so an unmasked vertex does not count as
// held by a mask.
bool bNearZero(float f)
{
    return std::fabs(f) <= 1e-6f;
}

// One solid's UV vertices and springs, relaxed in place and written back to its corners.
class CSolidRelaxation
{
public:
    // The mask pointers do not own their maps; the caller keeps those alive while the relaxation
    // exists.
    struct SOptions
    {
        int nIterations = 1;
        bool bPinSeams = false;
        const CUVMap* poMaskU = nullptr;
        const CUVMap* poMaskV = nullptr;
    };

    // afRatios: the 3D-to-UV ratio of every corner's edge (corner k to k + 1) of this solid.
    CSolidRelaxation(CSolid& oSolid, const float* afRatios, const TY44Matrix<float>& matWorld,
                     const SOptions& oOptions)
        : m_oSolid(oSolid), m_oOptions(oOptions)
    {
        // World positions, so that a scale in the instance's transform counts in the 3D lengths.
        m_avecWorld.resize(oSolid.nVertexCount());
        for (uint32_t n = 0; n < oSolid.nVertexCount(); ++n)
            m_avecWorld[n] = matWorld * oSolid.vecVertex(n);
        BuildVertices();
        BuildEdges(afRatios);
        // Has to come before the diagonals are added: those carry bBorder too and would otherwise
        // mark the corners of each quad as seams.
        SetRestLengths();
        AddQuadDiagonals();
        // The springs' visiting order, key order, fixed once for all iterations.
        m_anOrder.reserve(m_aEdgeIndex.size());
        for (const auto& [nKey, nEdge] : m_aEdgeIndex)
            m_anOrder.push_back(nEdge);
    }

    void Run()
    {
        const int n = m_oOptions.nIterations;
        for (int j = 0; j < n; ++j)
        {
            // The step shrinks linearly from 0.5 to 0.2: four iterations use 0.5, 0.4, 0.3 and
            // 0.2. A single iteration has no range to divide by and uses 0.5.
            const float t = n == 1 ? 0.0f : float(j) / float(n - 1);
            const float fFactor = t <= 0 ? 0.5f : t >= 1 ? 0.2f : 0.5f - 0.3f * t;
            Springs(fFactor);
            Moves();
            // Contracting springs shrink the map, and the rescaling spreads it out again. It
            // shifts held vertices along with free ones, so it is left out when seams are pinned
            // or a mask is given.
            if (!m_oOptions.bPinSeams && !bMasked())
                Normalise();
            // Comes last, because the ratios have to match the positions from which the next
            // Springs call starts.
            UpdateRestLengths();
        }
    }

    // Every corner takes the UV of its representative.
    void WriteBack()
    {
        for (size_t c = 0; c < m_aoVertices.size(); ++c)
        {
            // Moves and Normalise update representatives only, so the u and v stored for the other
            // corners are stale by now.
            const SVertex& o = m_aoVertices[size_t(m_aoVertices[c].iRepresentative)];
            m_oSolid.aTriangleUVs[2 * c] = o.u;
            m_oSolid.aTriangleUVs[2 * c + 1] = o.v;
        }
    }

private:
    // One entry per triangle corner. A corner that represents itself carries the live position;
    // for the others iRepresentative is what counts once BuildVertices is done. du and dv collect
    // the displacement that Moves has yet to apply.
    struct SVertex
    {
        int64_t iRepresentative = 0;
        float u = 0, v = 0, du = 0, dv = 0;
        // -1 means that no mask was given at all. With just one mask, the other axis gets 1 and
        // moves freely.
        float fMaskU = -1, fMaskV = -1;
        bool bSeam = false;
    };
    // A spring between two UV vertices. fRatio is 3D length over UV length, and fRest is the UV
    // length down to which the spring pulls. A mesh edge cut by a UV seam has one record per side,
    // and each of them stays a border.
    struct SEdge
    {
        uint64_t nKey = 0;
        uint32_t a = 0, b = 0; // representative corners
        float dx = 0, dy = 0;  // UV direction from a to b
        float fRatio = 0, fLength = 0, fRest = 0, f3DLength = 0;
        bool bBorder = true;
    };

    bool bMasked() const { return m_oOptions.poMaskU || m_oOptions.poMaskV; }
    uint32_t nVertexOf(size_t c) const { return m_oSolid.aTriangles[c]; }
    float fUVDistanceSqr(uint32_t a, uint32_t b) const
    {
        const float x = m_aoVertices[b].u - m_aoVertices[a].u, y = m_aoVertices[b].v - m_aoVertices[a].v;
        return x * x + y * y;
    }
    float fUVLength(const SEdge& o) const { return std::sqrt(fUVDistanceSqr(o.a, o.b)); }
    // A mask fixes a vertex here when both axes are black. A vertex that is black on one axis
    // still receives displacement, and Moves scales that axis to nothing.
    bool bFixed(uint32_t c) const
    {
        const SVertex& o = m_aoVertices[c];
        return (m_oOptions.bPinSeams && o.bSeam) || (bNearZero(o.fMaskU) && bNearZero(o.fMaskV));
    }

    // Corners with the same mesh vertex and (almost) the same UV become one UV vertex; the
    // first of them represents the others. Candidates are the earlier vertices of the same
    // mesh vertex, the only ones the matching rule can accept.
    void BuildVertices()
    {
        const size_t nCorners = m_oSolid.aTriangles.size();
        m_aoVertices.resize(nCorners);
        std::unordered_map<uint32_t, std::vector<uint32_t>> aByVertex;
        for (size_t c = 0; c < nCorners; ++c)
        {
            SVertex& o = m_aoVertices[c];
            o.u = m_oSolid.aTriangleUVs[2 * c];
            o.v = m_oSolid.aTriangleUVs[2 * c + 1];
            if (bMasked())
            {
                const TY2Vector<float> vecUV(o.u, o.v);
                // Sampled once, at the starting UV: a vertex keeps its mask value while it moves
                // across the map.
                o.fMaskU = m_oOptions.poMaskU ? m_oOptions.poMaskU->fUVLookUp(vecUV) : 1.0f;
                o.fMaskV = m_oOptions.poMaskV ? m_oOptions.poMaskV->fUVLookUp(vecUV) : 1.0f;
            }
            std::vector<uint32_t>& anEntries = aByVertex[nVertexOf(c)];
            CUVRelax::SUVVertexMatch oMatch{o.u, o.v, nVertexOf(c)};
            for (uint32_t r : anEntries)
                if (!oMatch(m_aoVertices[r].u, m_aoVertices[r].v, nVertexOf(r), r))
                    break;
            o.iRepresentative = oMatch.iFound >= 0 ? oMatch.iFound : int64_t(c);
            // Only corners that start a new UV vertex join the list, so iRepresentative always
            // leads to a corner that represents itself and never to a chain.
            if (oMatch.iFound < 0)
                anEntries.push_back(uint32_t(c));
        }
    }

    // The edges flagged as polygon edges, one record per UV edge: a second triangle that
    // uses the same UV edge confirms it as interior. Polygons collect their edges for the
    // quad diagonals.
    void BuildEdges(const float* afRatios)
    {
        std::unordered_map<uint32_t, size_t> aPolygonIndex;
        const uint32_t nTriangles = m_oSolid.nTriangleCount();
        for (uint32_t t = 0; t < nTriangles; ++t)
        {
            // Triangles past the end of aTriangleInfos take the default flags and belong to no
            // polygon, so they contribute no quad diagonals.
            const bool bInfo = t < m_oSolid.aTriangleInfos.size();
            const uint32_t nFlags =
                bInfo ? m_oSolid.aTriangleInfos[t].nFlags : uint32_t(CSolid::STriangleInfo::nDefaultFlags);
            const uint32_t nPolygon =
                bInfo ? m_oSolid.aTriangleInfos[t].nPolygon : CSolid::STriangleInfo::nNone;
            std::array<int64_t, 4>* paPolygon = nullptr;
            if (nPolygon != CSolid::STriangleInfo::nNone)
            {
                auto [it, bNew] = aPolygonIndex.try_emplace(nPolygon, m_aaPolygons.size());
                if (bNew)
                    m_aaPolygons.push_back({-1, -1, -1, -1});
                paPolygon = &m_aaPolygons[it->second];
            }
            for (uint32_t k = 0; k < 3; ++k)
            {
                // An unflagged edge, for instance the line that splits a quad into triangles,
                // makes no spring here; AddQuadDiagonals supplies the diagonals of quads.
                if (!(nFlags & (CSolid::STriangleInfo::nPolygonEdge01 << k)))
                    continue;
                const size_t c0 = 3 * size_t(t) + k, c1 = 3 * size_t(t) + (k + 1) % 3;
                const uint64_t nKey = CSolid::nEdgeKey(nVertexOf(c0), nVertexOf(c1));
                const uint32_t a = uint32_t(m_aoVertices[c0].iRepresentative);
                const uint32_t b = uint32_t(m_aoVertices[c1].iRepresentative);
                int64_t iEdge = -1;
                // A seam can give one mesh edge several places in UV, all under the same key, so
                // the positions decide. Both directions are tried, as the neighbouring triangle
                // may run along the edge the other way.
                for (auto [it, itEnd] = m_aEdgeIndex.equal_range(nKey); it != itEnd && iEdge < 0; ++it)
                {
                    const SEdge& o = m_aoEdges[it->second];
                    if ((fUVDistanceSqr(o.a, a) < fWeldDistanceSqr &&
                         fUVDistanceSqr(o.b, b) < fWeldDistanceSqr) ||
                        (fUVDistanceSqr(o.a, b) < fWeldDistanceSqr &&
                         fUVDistanceSqr(o.b, a) < fWeldDistanceSqr))
                        iEdge = int64_t(it->second);
                }
                if (iEdge >= 0)
                    m_aoEdges[size_t(iEdge)].bBorder = false;
                else
                {
                    iEdge = int64_t(nAddEdge(nKey, a, b, afRatios[c0]));
                    // Added once per record, so an edge shared by two triangles counts once in the
                    // mean, with the ratio of the triangle that reached it first.
                    m_dRatioTotal += double(afRatios[c0]);
                }
                // The first four edges fill the slots; further edges of a larger polygon find none
                // free and are dropped.
                if (paPolygon)
                    for (int64_t& iSlot : *paPolygon)
                        if (iSlot < 0)
                        {
                            iSlot = iEdge;
                            break;
                        }
            }
        }
    }

    size_t nAddEdge(uint64_t nKey, uint32_t a, uint32_t b, float fRatio)
    {
        SEdge o;
        o.nKey = nKey;
        o.a = a;
        o.b = b;
        o.fRatio = fRatio;
        // Relaxing leaves the 3D positions alone, so this length is measured once and serves the
        // later ratio updates.
        o.f3DLength = (m_avecWorld[nVertexOf(a)] - m_avecWorld[nVertexOf(b)]).rLength();
        // This may reallocate, so no reference into m_aoEdges may be held across a call of
        // nAddEdge.
        m_aoEdges.push_back(o);
        m_aEdgeIndex.emplace(nKey, m_aoEdges.size() - 1);
        return m_aoEdges.size() - 1;
    }

    void SetDirection(SEdge& o, float fLength)
    {
        // The floor prevents a division by zero on a collapsed edge, whose direction then comes
        // out as zero.
        const float fDivisor = std::max(fLength, 1e-6f);
        o.dx = (m_aoVertices[o.b].u - m_aoVertices[o.a].u) / fDivisor;
        o.dy = (m_aoVertices[o.b].v - m_aoVertices[o.a].v) / fDivisor;
    }

    void SetRestLengths()
    {
        const double dMean = m_aoEdges.empty() ? 1.0 : m_dRatioTotal / double(m_aoEdges.size());
        for (SEdge& o : m_aoEdges)
        {
            o.fLength = fUVLength(o);
            SetDirection(o, o.fLength);
            // Ratios 20 and 5 have the mean 12.5; with UV lengths 0.1 and 0.4 both edges get the
            // rest length 0.16. The second is too long and contracts, the first stays slack.
            o.fRest = float(double(o.fRatio) * double(o.fLength) / dMean);
            // Marks both ends as seam vertices, which bFixed holds when seams are pinned. The
            // border flags are final here, since BuildEdges has seen all triangles.
            if (o.bBorder)
                m_aoVertices[o.a].bSeam = m_aoVertices[o.b].bSeam = true;
        }
    }

    // A polygon whose edges close a ring of four distinct UV vertices is a quad: its two
    // diagonals join the springs and stiffen it against shearing.
    void AddQuadDiagonals()
    {
        // m_dRatioTotal covers the polygon edges alone, so their number is taken before any
        // diagonal is appended.
        const size_t nBefore = m_aoEdges.size();
        const double dMean = nBefore == 0 ? 1.0 : m_dRatioTotal / double(nBefore);
        for (const std::array<int64_t, 4>& aSlots : m_aaPolygons)
        {
            if (aSlots[0] < 0)
                continue;
            // Walks from edge to edge through shared corners. For the slots 0-1, 1-2, 2-3 and 3-0,
            // aq becomes 0, 1, 2, 3 and the third step finds the edge back to 0; the diagonals are
            // then 0-2 and 1-3.
            uint32_t aq[4] = {m_aoEdges[size_t(aSlots[0])].a, m_aoEdges[size_t(aSlots[0])].b, 0, 0};
            int64_t iUsed = aSlots[0];
            int nSteps = 0;
            for (; nSteps < 3; ++nSteps)
            {
                const uint32_t nLast = aq[nSteps + 1];
                int64_t iNext = -1;
                // Slot 0 is left out of the search because the walk began with it; the ring has to
                // close through another edge.
                for (size_t s = 1; s < 4 && iNext < 0; ++s)
                {
                    if (aSlots[s] < 0 || aSlots[s] == iUsed)
                        continue;
                    const SEdge& o = m_aoEdges[size_t(aSlots[s])];
                    if (o.a == nLast || o.b == nLast)
                        iNext = aSlots[s];
                }
                if (iNext < 0)
                    break;
                const SEdge& o = m_aoEdges[size_t(iNext)];
                const uint32_t nOther = o.a == nLast ? o.b : o.a;
                if (nSteps < 2)
                    aq[nSteps + 2] = nOther;
                else if (nOther != aq[0])
                    break;
                iUsed = iNext;
            }
            // A triangle's ring closes after two steps; only four distinct corners make a quad.
            if (nSteps < 3 || aq[2] == aq[0] || aq[3] == aq[0] || aq[3] == aq[1] || aq[2] == aq[1])
                continue;
            for (auto [p, q] : {std::pair{aq[0], aq[2]}, std::pair{aq[1], aq[3]}})
            {
                const size_t n = nAddEdge(CSolid::nEdgeKey(nVertexOf(p), nVertexOf(q)), p, q, 0);
                SEdge& o = m_aoEdges[n];
                o.fLength = fUVLength(o);
                SetDirection(o, o.fLength);
                // BuildEdges recorded no ratio for a diagonal, so it is derived from the
                // diagonal's own two lengths.
                o.fRatio = o.f3DLength / std::max(o.fLength, 1e-6f);
                o.fRest = float(double(o.fLength) * double(o.fRatio) / dMean);
                // With pinned seams Springs skips borders, and these diagonals with them.
                o.bBorder = true;
            }
        }
    }

    // Collects displacements in du and dv and leaves u and v alone, so all springs of one pass see
    // the same positions.
    void Springs(float fFactor)
    {
        for (const size_t nEdge : m_anOrder)
        {
            SEdge& o = m_aoEdges[nEdge];
            SVertex& a = m_aoVertices[o.a];
            SVertex& b = m_aoVertices[o.b];
            if (m_oOptions.bPinSeams && (o.bBorder || (a.bSeam && b.bSeam)))
                continue;
            if (bNearZero(a.fMaskU) && bNearZero(a.fMaskV) && bNearZero(b.fMaskU) && bNearZero(b.fMaskV))
                continue;
            const float fL = fUVLength(o);
            o.fLength = fL;
            // An edge shorter than this gives no usable direction, so the previous one is kept.
            if (!bNearZero(fL))
            {
                o.dx = (b.u - a.u) / fL;
                o.dy = (b.v - a.v) / fL;
            }
            if (fL <= o.fRest)
                continue; // springs only contract
            // With length 0.5, rest length 0.3 and factor 0.5, s is 0.1. Two free ends move 0.05
            // each towards one another; next to a fixed end the other takes the whole 0.1.
            const float s = (fL - o.fRest) * fFactor;
            if (bFixed(o.a))
            {
                b.du -= s * o.dx;
                b.dv -= s * o.dy;
            }
            else if (bFixed(o.b))
            {
                a.du += s * o.dx;
                a.dv += s * o.dy;
            }
            else
            {
                a.du += 0.5f * s * o.dx;
                a.dv += 0.5f * s * o.dy;
                b.du -= 0.5f * s * o.dx;
                b.dv -= 0.5f * s * o.dy;
            }
        }
    }

    void Moves()
    {
        for (size_t c = 0; c < m_aoVertices.size(); ++c)
        {
            SVertex& o = m_aoVertices[c];
            if (o.iRepresentative != int64_t(c))
                continue;
            // True when a mask was given. Clamping to [0, 1] keeps the map in range, as Normalise
            // is skipped then, and a grey value of 0.5 halves the move. du and dv become the step
            // that is left after clamping.
            if (o.fMaskU >= 0)
            {
                const float u = std::clamp(o.u + o.fMaskU * o.du, 0.0f, 1.0f);
                const float v = std::clamp(o.v + o.fMaskV * o.dv, 0.0f, 1.0f);
                o.du = u - o.u;
                o.dv = v - o.v;
            }
            // Moves too small to change a float carry over until they add up.
            if (std::fabs(o.du) > 1e-6f || std::fabs(o.dv) > 1e-6f)
            {
                o.u += o.du;
                o.v += o.dv;
                o.du = o.dv = 0;
            }
        }
    }

    // Rescales the UV vertices into [0, 1] per axis; an axis on which all of them agree
    // has no extent to rescale and stays as it is.
    void Normalise()
    {
        // Reversed start values let the first vertex set both bounds. Without vertices the minimum
        // stays above the maximum and neither axis is scaled.
        float afMin[2] = {FLT_MAX, FLT_MAX}, afMax[2] = {-FLT_MAX, -FLT_MAX};
        for (size_t c = 0; c < m_aoVertices.size(); ++c)
        {
            const SVertex& o = m_aoVertices[c];
            if (o.iRepresentative != int64_t(c))
                continue;
            afMin[0] = std::min(afMin[0], o.u), afMax[0] = std::max(afMax[0], o.u);
            afMin[1] = std::min(afMin[1], o.v), afMax[1] = std::max(afMax[1], o.v);
        }
        const bool abScale[2] = {afMax[0] > afMin[0], afMax[1] > afMin[1]};
        for (size_t c = 0; c < m_aoVertices.size(); ++c)
        {
            SVertex& o = m_aoVertices[c];
            if (o.iRepresentative != int64_t(c))
                continue;
            // Each axis uses its own range: u from 0.2 to 0.7 turns 0.45 into 0.5, whatever v
            // spans, so proportions between the axes can change.
            if (abScale[0])
                o.u = (o.u - afMin[0]) / (afMax[0] - afMin[0]);
            if (abScale[1])
                o.v = (o.v - afMin[1]) / (afMax[1] - afMin[1]);
        }
    }

    // The mean takes in the diagonals as well, unlike the one in SetRestLengths. For edges above
    // the 1e-6 floor the rest length comes down to f3DLength divided by the mean.
    void UpdateRestLengths()
    {
        if (m_aoEdges.empty())
            return;
        double dSum = 0;
        for (SEdge& o : m_aoEdges)
        {
            o.fLength = fUVLength(o);
            o.fRatio = o.f3DLength / std::max(o.fLength, 1e-6f);
            dSum += double(o.fRatio);
        }
        const double dMean = dSum / double(m_aoEdges.size());
        for (SEdge& o : m_aoEdges)
            o.fRest = float(double(o.fLength) * double(o.fRatio) / dMean);
    }

    CSolid& m_oSolid;
    SOptions m_oOptions;
    std::vector<TY3Vector<float>> m_avecWorld;
    std::vector<SVertex> m_aoVertices;
    std::vector<SEdge> m_aoEdges;
    // Edges by the key of their mesh vertex pair, visited in key order.
    std::multimap<uint64_t, size_t> m_aEdgeIndex;
    // Springs sums floats, and such sums depend on their order; a fixed order keeps results
    // repeatable.
    std::vector<size_t> m_anOrder;
    std::vector<std::array<int64_t, 4>> m_aaPolygons;
    double m_dRatioTotal = 0;
};

// A mask fitted at the recipe's voxel size when not yet fitted, and prepared; no mask stays
// none.
void PrepareMask(const std::shared_ptr<CUVMap>& poMap, const CRecipe& oRecipe)
{
    if (!poMap)
        return;
    if (!poMap->bFitted())
        poMap->ApplyPixelSize(oRecipe.m_oVoxelSize);
    poMap->Prepare(oRecipe.m_oVoxelSize, nullptr);
}

// Two floats per corner: a UV array too short for the solid's corners counts as no UVs.
bool bHasUVs(const CSolid& oSolid)
{
    return !oSolid.aTriangleUVs.empty() && oSolid.aTriangleUVs.size() >= 2 * oSolid.aTriangles.size();
}

} // namespace

// Offsets of 0.0006 on both axes give 7.2e-7 and match; 0.0008 on both gives 1.28e-6 and does not.
// The mesh vertex has to agree too, so different vertices stacked at one UV point stay apart.
bool CUVRelax::SUVVertexMatch::operator()(float fEntryU, float fEntryV, uint32_t nEntryVertex, int64_t iEntry)
{
    const float x = fEntryU - u, y = fEntryV - v;
    if (x * x + y * y < fWeldDistanceSqr && nEntryVertex == nVertex)
    {
        iFound = iEntry;
        return false;
    }
    return true;
}

KV_REGISTER_SHAPER(CUVRelax, "UVRelax", SHAPER_TYPE_FILTER);

TShaperParameterList CUVRelax::aGetReturns()
{
    return {std::make_shared<CAssemblyParameter>(QString(), false)};
}

QString CUVRelax::strDescription()
{
    return YTr("Relaxes stresses in the UV coordinates of a mesh introduced by deformations.") +
           strParameterLines();
}

bool CUVRelax::bRun(const CCall& oCall, IYActionProgress*)
{
    const std::shared_ptr<CAssemblyInstance>& poInput = oCall[m_poInput];
    const int nIterations = oCall[m_nIterations];
    const bool bPinSeams = oCall[m_bPinSeams];
    const std::shared_ptr<CUVMap>& poMaskU = oCall[m_poMaskU];
    const std::shared_ptr<CUVMap>& poMaskV = oCall[m_poMaskV];
    PrepareMask(poMaskU, oCall.oRecipe());
    PrepareMask(poMaskV, oCall.oRecipe());

    auto poCopy = std::make_shared<CAssembly>(*poInput->poAssembly());
    auto poResult = std::make_shared<CAssemblyInstance>(poCopy);
    poResult->SetTransform(poInput->oTransform(), 0);
    // Has to run before aEdgeStretch is read below, which supplies the ratio for each corner's
    // edge.
    poInput->UpdateUVStretch();

    const auto& apoSolids = poCopy->apoSolids();
    if (!apoSolids.empty() && bHasUVs(*apoSolids.front()))
    {
        // The stretch list holds the corners of the solids with UVs one after another: a
        // solid's entries start after those of the solids with UVs before it.
        const std::vector<float>& afStretch = poInput->aEdgeStretch();
        const TY44Matrix<float> matWorld = poInput->matObjectToWorld();
        const CSolidRelaxation::SOptions oOptions{nIterations, bPinSeams, poMaskU.get(), poMaskV.get()};
        size_t nFirstCorner = 0;
        for (const std::shared_ptr<CSolid>& poSolid : apoSolids)
        {
            if (!bHasUVs(*poSolid))
                continue;
            const size_t nCorners = poSolid->aTriangles.size();
            // A stretch list too short for this solid ends the loop; this solid and those after it
            // keep their copied UVs.
            if (nFirstCorner + nCorners > afStretch.size())
                break;
            CSolidRelaxation oRelaxation(*poSolid, afStretch.data() + nFirstCorner, matWorld, oOptions);
            oRelaxation.Run();
            oRelaxation.WriteBack();
            nFirstCorner += nCorners;
        }
    }
    oCall.bAssignReturn(0, poResult, true);
    return true;
}

} // namespace Kv
