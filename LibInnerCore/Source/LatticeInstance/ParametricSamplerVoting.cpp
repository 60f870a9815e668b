/*
 * Makes the normals of separately sampled surfaces agree by letting neighbouring edge points vote,
 * then turns the whole cloud to face away from the origin. ResolveOrientations drives the rounds,
 * starting from surface 0 as the reference. Each round first settles undecided surfaces (iState 0)
 * from their vote counts; bVotingPass then lets the newly settled ones (iState 1) vote on
 * undecided neighbours and marks them as spent (iState 2). The cloud and the edge lists must be
 * complete before this starts.
 */
#include "LatticeInstance/ParametricSampler.h"

#include "Runtime/LogFile.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"

#include <cmath>
#include <unordered_map>

namespace Kv
{

namespace
{

using V3 = TY3Vector<float>;

void SetWarning(const char* szBefore, size_t nSurface, const char* szAfter)
{
    YReportWarning(YTr(szBefore) + QString::number(nSurface) + YTr(szAfter));
}

// The edge points of the unresolved surfaces, filed in cubic cells of the search radius so
// that a query visits the 27 cells around its point. Every point keeps its rank in the
// order surface by surface, list by list, which settles equal distances as a scan in that
// order would.
class CEdgeGrid
{
public:
    // Points into a surface's lstEdgePoints, so those lists must not change while the grid lives.
    // A voting pass alters only states and vote counts.
    struct SEntry
    {
        const CParametricSampler::SEdgePoint* po;
        size_t nSurface;
        size_t nRank;
    };

    explicit CEdgeGrid(float fCell) : m_fInverse(1.0f / fCell) {}

    void Add(const CParametricSampler::SEdgePoint& o, size_t nSurface)
    {
        m_oCells[nKey(o.vecPosition, 0, 0, 0)].push_back({&o, nSurface, m_nCount++});
    }

    // Candidates around the point in rank order.
    void Gather(const V3& p, std::vector<SEntry>& aOut) const
    {
        aOut.clear();
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (const auto it = m_oCells.find(nKey(p, dx, dy, dz)); it != m_oCells.end())
                        aOut.insert(aOut.end(), it->second.begin(), it->second.end());
        // The cells are visited by position, so the sort is what restores the order of the Add
        // calls.
        std::sort(aOut.begin(), aOut.end(),
                  [](const SEntry& a, const SEntry& b) { return a.nRank < b.nRank; });
    }

private:
    // Rounds down instead of towards zero, or the cells on both sides of zero would merge. With a
    // cell size of 0.5, x = -0.2 scales to -0.4 and falls in cell -1, which the mask stores as
    // 0x1FFFFF.
    uint64_t nKey(const V3& p, int dx, int dy, int dz) const
    {
        // 21 bits per axis; far-away cells that wrap onto one key only cost distance tests.
        const auto c = [this](float f, int d)
        { return uint64_t(int64_t(std::floor(double(f) * m_fInverse)) + d) & 0x1FFFFF; };
        return c(p.x, dx) | (c(p.y, dy) << 21) | (c(p.z, dz) << 42);
    }

    float m_fInverse;
    size_t m_nCount = 0;
    std::unordered_map<uint64_t, std::vector<SEntry>> m_oCells;
};

} // namespace

void CParametricSampler::ReverseSurface(size_t i)
{
    auto& aPoints = m_poCloud->m_aPoints;
    // Surface IDs ascend through the points: the run of surface i by bisection.
    const auto itBegin =
        std::lower_bound(aPoints.begin(), aPoints.end(), uint32_t(i),
                         [](const COrientedPointCloud::SPoint& o, uint32_t n) { return o.nSurfaceID < n; });
    // A surface without points in the cloud gives an empty run, and the loop does nothing.
    for (auto it = itBegin; it != aPoints.end() && it->nSurfaceID == uint32_t(i); ++it)
        it->vecNormal = -it->vecNormal;
    SSurfaceExtra& oExtra = m_aSurfaceExtras[i];
    // The edge list holds copies of the points. They must turn too, because the surface's own
    // votes are cast from them in the next pass.
    for (SEdgePoint& o : oExtra.lstEdgePoints)
        o.vecNormal = -o.vecNormal;
    oExtra.bFlipped = !oExtra.bFlipped;
}

// Returns whether a vote was cast. Without one the counts are unchanged, and another round could
// settle nothing more.
bool CParametricSampler::bVotingPass()
{
    // Squared voxel diagonal 3 / v²; points count within two diagonals.
    const float fDiagonalSqr = 3.0f / (m_oVoxelSize.m_fVoxelsPerUnit * m_oVoxelSize.m_fVoxelsPerUnit);
    // Twice the diagonal is four times its square. At 2 voxels per unit the squared diagonal is
    // 0.75 and the squared radius 3, a radius of about 1.73.
    const float fRadiusSqr = 4.0f * fDiagonalSqr;
    CEdgeGrid oGrid(std::sqrt(fRadiusSqr));
    for (size_t s = 0; s < m_aSurfaceExtras.size(); ++s)
        if (m_aSurfaceExtras[s].iState == 0)
            for (const SEdgePoint& o : m_aSurfaceExtras[s].lstEdgePoints)
                oGrid.Add(o, s);

    bool bVoted = false;
    std::vector<CEdgeGrid::SEntry> aCandidates;
    for (SSurfaceExtra& oSurface : m_aSurfaceExtras)
    {
        if (oSurface.iState != 1)
            continue;
        // Each surface votes in one pass only. The grid holds just surfaces in state 0, so a voter
        // never meets its own points.
        oSurface.iState = 2;
        for (const SEdgePoint& E : oSurface.lstEdgePoints)
        {
            oGrid.Gather(E.vecPosition, aCandidates);
            const CEdgeGrid::SEntry* poNearest = nullptr;
            const CEdgeGrid::SEntry* poSecond = nullptr;
            // Starting at the squared radius excludes points at or beyond it. Squared distances
            // 0.5, 0.2 and 0.3 in turn leave 0.2 as the nearest and 0.3 as the second.
            float d1 = fRadiusSqr, d2 = fRadiusSqr;
            for (const CEdgeGrid::SEntry& c : aCandidates)
            {
                const float d = (c.po->vecPosition - E.vecPosition).rLengthSqr();
                if (d < d1)
                {
                    poSecond = poNearest;
                    d2 = d1;
                    poNearest = &c;
                    d1 = d;
                }
                else if (d < d2)
                {
                    poSecond = &c;
                    d2 = d;
                }
            }
            // The two points stand for a piece of the neighbour's border, which makes sense only
            // if both belong to the same surface.
            if (!poNearest || !poSecond || poNearest->nSurface != poSecond->nSurface)
                continue;

            const SEdgePoint& G = *poNearest->po;
            const SEdgePoint& F = *poSecond->po;
            const V3 vecFG = F.vecPosition - G.vecPosition;
            float t = 0;
            // Projects E onto the segment from G to F: with G at x = 0, F at 4 and E at 1, t is 4
            // / 16 = 0.25. Coincident points keep t = 0, which avoids a division by zero.
            if (std::fabs(vecFG.x) > 1e-6f || std::fabs(vecFG.y) > 1e-6f || std::fabs(vecFG.z) > 1e-6f)
                t = std::clamp((E.vecPosition - G.vecPosition).rDot(vecFG) / vecFG.rLengthSqr(), 0.0f, 1.0f);
            V3 X = G.vecPosition, NX = G.vecNormal;
            if (t >= 1)
            {
                X = F.vecPosition;
                NX = F.vecNormal;
            }
            else if (t > 0)
            {
                // The blended normal stays unnormalised: only its side is read.
                X = G.vecPosition * (1 - t) + F.vecPosition * t;
                NX = G.vecNormal * (1 - t) + F.vecNormal * t;
            }
            const V3 d = (X - E.vecPosition).vecNormalized();
            SSurfaceExtra& T = m_aSurfaceExtras[poNearest->nSurface];
            // Across an edge, matching normals give opposite signs. Take E = (-1, 0, 0) with
            // normal (0, 0, 1) on a top face and X = (0, 0, -1) with normal (1, 0, 0) on a side: d
            // is about (0.71, 0, -0.71), and the products are -0.71 and 0.71. Equal signs
            // therefore speak for a reversal.
            if ((d.rDot(E.vecNormal) > 0) == (d.rDot(NX) > 0))
                ++T.nSameSignVotes;
            else
                ++T.nOppositeSignVotes;
            bVoted = true;
        }
    }
    return bVoted;
}

void CParametricSampler::ResolveOrientations()
{
    if (!m_poCloud || m_aSurfaceExtras.empty())
        return;
    m_aSurfaceExtras[0].iState = std::max(m_aSurfaceExtras[0].iState, 1);
    for (;;)
    {
        bool bWaiting = false;
        for (size_t i = 0; i < m_aSurfaceExtras.size(); ++i)
        {
            SSurfaceExtra& o = m_aSurfaceExtras[i];
            if (o.iState != 0)
                continue;
            const uint64_t O = o.nOppositeSignVotes, S = o.nSameSignVotes;
            // One side must outnumber the other more than tenfold. 25 opposite against 2 same
            // votes settle the surface as it is, since 20 < 25; 20 against 2 do not.
            if (O != 0 && 10 * S < O)
                o.iState = 1;
            else if (S != 0 && 10 * O < S)
            {
                ReverseSurface(i);
                o.iState = 1;
            }
            else if (O != 0 || S != 0)
            {
                SetWarning("ParamSampler: Possible self-intersection detected in surface ", i,
                           " -- object likely won't voxelize correctly");
                break;
            }
            else
                bWaiting = true;
        }
        // This ends because a voter is spent after one pass: if no surface was settled since, the
        // next pass finds no voter and returns false.
        if (!bWaiting || !bVotingPass())
            break;
    }

    for (size_t i = 0; i < m_aSurfaceExtras.size(); ++i)
        if (m_aSurfaceExtras[i].iState == 0)
        {
            SetWarning("ParamSampler: The edges of surface  ", i,
                       " don't seem to match up with the edges of any other surface -- object likely won't "
                       "voxelize correctly");
            // Leaves before the overall turn and the log, while reversals already made by vote
            // stay in place.
            return;
        }

    // Every surface agrees with its neighbours: turn the whole so that it faces away from
    // the origin on balance.
    double dSum = 0;
    for (const COrientedPointCloud::SPoint& o : m_poCloud->m_aPoints)
        dSum += double(o.vecPosition.rDot(o.vecNormal));
    if (dSum < 0)
    {
        // Toggled, not set: a surface reversed by vote and again here is back to its sampled
        // direction and is not logged.
        for (SSurfaceExtra& o : m_aSurfaceExtras)
            o.bFlipped = !o.bFlipped;
        for (COrientedPointCloud::SPoint& o : m_poCloud->m_aPoints)
            o.vecNormal = -o.vecNormal;
    }
    for (size_t i = 0; i < m_aSurfaceExtras.size(); ++i)
        if (m_aSurfaceExtras[i].bFlipped)
            YLogFile::poGlobal()->Log(
                "ParamSampler", "Surface %d seems to be flipped (as determined by neighbor voting)", int(i));
}

} // namespace Kv
