// Surface reconstruction of an oriented point cloud by a pivoting ball of radius 1.5: a ball
// seeded on three points rolls over every boundary edge of the growing mesh until it touches
// a further point; each ball position adds a fan of triangles. The voxelizer calls it on a
// cloud in voxel coordinates, so the ball spans 1.5 voxels.
#include "LatticeInstance/OrientedPointCloud.h"

#include "Math/NearestPointSearchGrid.h"
#include "Mesh/MeshIOData.h"
#include "Runtime/Error.h"

#include <QString>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>

namespace Kv
{

namespace
{

using TV3 = TY3Vector<double>;
using TF3 = TY3Vector<float>;

constexpr double dBallRadius = 1.5;
// The square of dBallRadius, 1.5 * 1.5, and it must change with it.
constexpr double dRadiusSqr = 2.25;
// Larger than any angle, so the first usable candidate in Pivot beats it.
constexpr double dNoAngle = DBL_MAX;
constexpr double dTwoPi = 6.283185307179586;

// A directed edge of a made triangle, shared by the front, the vertex records and the balls.
struct SEdge
{
    // The triangle is wound nFirst, nSecond, nOpposite; a neighbour across this edge runs through
    // it from nSecond to nFirst.
    uint32_t nFirst, nSecond, nOpposite;
    TV3 vecCentre; // centre of the ball that made the triangle
    // Cleared once the edge is pivoted or glued. Entries are not taken out of the middle of the
    // front, so bRun skips the inactive ones.
    bool bActive = true;
};
using PEdge = std::shared_ptr<SEdge>;

// The edges of every triangle made at one ball position.
struct SBallEdges
{
    std::vector<PEdge> apoEdges;
};
using PBall = std::shared_ptr<SBallEdges>;

struct SVertex
{
    std::vector<PEdge> apoEdges; // boundary edges starting here
    // True until a boundary edge starts here, and not set again; seeds are built from free points
    // alone.
    bool bFree = true;
};

TV3 vecD(const TF3& vec)
{
    return TV3(vec);
}

// An edge that is not in the list is ignored, as gluing may have taken it out before.
void RemoveOne(std::vector<PEdge>& apo, const SEdge* po)
{
    auto it = std::find_if(apo.begin(), apo.end(), [po](const PEdge& p) { return p.get() == po; });
    if (it != apo.end())
        apo.erase(it);
}

// Grows the mesh from seeds. bRun takes a seed triangle, puts its edges on the front and pivots
// each active edge in turn; Pivot finds the next ball position, Fan makes its triangles, and
// Register glues each new edge to its reverse or adds it to the front. When the front is empty the
// next seed starts another patch. One index names a point in the cloud, the copies, the vertex
// records and the mesh.
class CBallPivoting
{
public:
    // Two points on one ball are at most its diameter of 3.0 apart, the length given to the point
    // grid. Ball centres lie within 1.5 of the points they touch, so they can leave the points'
    // box; the ball grid is widened by 3 on each side to hold them.
    CBallPivoting(const std::vector<COrientedPointCloud::SPoint>& aPoints,
                  const TYAxisAlignedBox<float>& oBox)
        : m_aPoints(aPoints),
          m_oPointGrid(TYAxisAlignedBox<double>(vecD(oBox.vecMin), vecD(oBox.vecMax)), 3.0),
          m_oBallGrid(
              TYAxisAlignedBox<double>(vecD(oBox.vecMin - TF3(3, 3, 3)), vecD(oBox.vecMax + TF3(3, 3, 3))),
              1.5),
          m_aVertices(aPoints.size())
    {
        m_avecP.reserve(aPoints.size());
        m_avecN.reserve(aPoints.size());
        for (uint32_t i = 0; i < aPoints.size(); ++i)
        {
            m_avecP.push_back(vecD(aPoints[i].vecPosition));
            m_avecN.push_back(vecD(aPoints[i].vecNormal));
            m_oPointGrid.AddPoint(m_avecP.back(), i);
        }
    }

    // False when the mesh grows beyond twice as many triangles as vertices.
    bool bRun(CMeshIOData& oMesh)
    {
        m_poMesh = &oMesh;
        PEdge apoSeed[3];
        while (bFindSeed(apoSeed))
        {
            // The seed's edges skip Register: its three points were free, so no open edge starts
            // at them that could be glued.
            for (const PEdge& po : apoSeed)
            {
                m_aVertices[po->nFirst].apoEdges.push_back(po);
                m_aVertices[po->nFirst].bFree = false;
            }
            AddTriangle(apoSeed[0]->nFirst, apoSeed[1]->nFirst, apoSeed[2]->nFirst);
            auto poBall = std::make_shared<SBallEdges>();
            poBall->apoEdges.assign(std::begin(apoSeed), std::end(apoSeed));
            m_oBallGrid.AddPoint(apoSeed[0]->vecCentre, poBall);
            m_aFront.assign(std::begin(apoSeed), std::end(apoSeed));
            while (!m_aFront.empty())
            {
                const PEdge poEdge = m_aFront.front();
                if (poEdge->bActive)
                    Pivot(poEdge);
                // Pivot only appends to the front, so the first entry is still the edge just
                // handled.
                m_aFront.pop_front();
                // A closed mesh shaped like a sphere has 2V - 4 triangles and a torus has 2V, so a
                // larger count means that surfaces are piling up on the same points. With 8
                // vertices the run stops once there are more than 16 triangles.
                if (oMesh.aTriangles.size() > 2 * oMesh.aVertices.size())
                    return false;
            }
        }
        return true;
    }

private:
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c)
    {
        const uint32_t nKey = uint32_t(m_poMesh->aTriangles.size());
        m_poMesh->aTriangles.emplace_back(a, b, c, nKey);
    }

    // Uses the shared buffer m_apoFound, so it must not run on two threads at once. The list can
    // hold the queried point itself, which callers skip.
    void Neighbours(const TV3& vec, std::vector<uint32_t>& anOut)
    {
        m_apoFound.clear();
        m_oPointGrid.FindNeighbours(vec, m_apoFound);
        anOut.clear();
        for (const auto* po : m_apoFound)
            anOut.push_back(po->oPayload);
    }

    // The centre of the ball of radius 1.5 through three points, on the side their normals
    // point to; false when the points are colinear or too far apart.
    bool bBallCentre(uint32_t n1, uint32_t n2, uint32_t n3, TV3* pvecCentre) const
    {
        const TV3 &p1 = m_avecP[n1], &p2 = m_avecP[n2], &p3 = m_avecP[n3];
        const TV3 a = p1 - p2, b = p2 - p3, c = p1 - p3;
        const TV3 vecCross = a.vecCross(b);
        if (std::fabs(vecCross.x) <= 1e-12 && std::fabs(vecCross.y) <= 1e-12 &&
            std::fabs(vecCross.z) <= 1e-12)
            return false;
        // The circumcentre as a weighted sum of the corners. For (0,0,0), (2,0,0), (0,2,0) the
        // denominator is 32 and the weights are 0, 0.5 and 0.5, giving (1,1,0). Its squared
        // distance to a corner is 2, so the ball's centre lies sqrt(2.25 - 2) = 0.5 above the
        // plane, at (1,1,0.5) for normals along +z.
        const double dDenominator = 2 * vecCross.rLengthSqr();
        const double w1 = b.rLengthSqr() * c.rDot(a) / dDenominator;
        const double w2 = -a.rDot(b) * c.rLengthSqr() / dDenominator;
        const double w3 = b.rDot(c) * a.rLengthSqr() / dDenominator;
        const TV3 vecCircum = p1 * w1 + p2 * w2 + p3 * w3;
        const double dCircumSqr = (vecCircum - p1).rLengthSqr();
        // A circumcircle wider than the ball cannot be touched at three points, and the root below
        // would be taken of a negative number.
        if (dCircumSqr > dRadiusSqr)
            return false;
        TV3 n = a.vecCross(c).vecNormalized();
        if (n.rDot(m_avecN[n1] + m_avecN[n2] + m_avecN[n3]) < 0)
            n = -n;
        *pvecCentre = vecCircum + n * std::sqrt(dRadiusSqr - dCircumSqr);
        return true;
    }

    // A seed triangle of three free points with an empty ball. Points that found no seed
    // never find one later (points only stop being free), so the search resumes where the
    // previous one stopped.
    bool bFindSeed(PEdge (&apoSeed)[3])
    {
        std::vector<uint32_t> anList;
        for (; m_nSeedCursor < m_avecP.size(); ++m_nSeedCursor)
        {
            // On success the cursor stays on this point. The caller must clear its bFree before
            // the next call, or the same seed would come back.
            const uint32_t j = m_nSeedCursor;
            if (!m_aVertices[j].bFree)
                continue;
            Neighbours(m_avecP[j], anList);
            const TF3& pj = m_aPoints[j].vecPosition;
            for (size_t ia = 0; ia < anList.size(); ++ia)
            {
                const uint32_t a = anList[ia];
                if (a == j || !m_aVertices[a].bFree)
                    continue;
                // Starting after ia visits each pair once; the winding is settled further down.
                for (size_t ib = ia + 1; ib < anList.size(); ++ib)
                {
                    const uint32_t b = anList[ib];
                    if (b == j || !m_aVertices[b].bFree)
                        continue;
                    // The triangle's normal must lie within 60 degrees of each point's normal
                    // (cosine 0.5). The sign is ignored because the order of a and b is still
                    // arbitrary.
                    const TF3 n = (m_aPoints[a].vecPosition - pj)
                                      .vecCross(m_aPoints[b].vecPosition - pj)
                                      .vecNormalized();
                    if (std::fabs(n.rDot(m_aPoints[j].vecNormal)) < 0.5f ||
                        std::fabs(n.rDot(m_aPoints[a].vecNormal)) < 0.5f ||
                        std::fabs(n.rDot(m_aPoints[b].vecNormal)) < 0.5f)
                        continue;
                    TV3 vecCentre;
                    if (!bBallCentre(j, a, b, &vecCentre))
                        continue;
                    bool bEmpty = true;
                    // The neighbours of j are enough: the centre is 1.5 from j, so a point inside
                    // the ball is less than 3 from j. Points exactly on the sphere do not spoil
                    // the seed, as Pivot can pick them up later.
                    for (uint32_t q : anList)
                        if (q != j && q != a && q != b && (m_avecP[q] - vecCentre).rLengthSqr() < dRadiusSqr)
                        {
                            bEmpty = false;
                            break;
                        }
                    if (!bEmpty)
                        continue;
                    // Winds the triangle so that its face normal points to the ball, the outer
                    // side; otherwise a and b change places.
                    const TV3 vecNormal = (m_avecP[a] - m_avecP[j]).vecCross(m_avecP[b] - m_avecP[j]);
                    uint32_t an[3] = {j, a, b};
                    if (vecNormal.rDot(vecCentre - m_avecP[j]) < 0)
                        std::swap(an[1], an[2]);
                    // Edge e starts at corner e, which lets bRun read the triangle's corners from
                    // the three nFirst values.
                    for (int e = 0; e < 3; ++e)
                        apoSeed[e] = std::make_shared<SEdge>(
                            SEdge{an[e], an[(e + 1) % 3], an[(e + 2) % 3], vecCentre});
                    return true;
                }
            }
        }
        return false;
    }

    // The angle by which the ball pivots about the edge's axis until it touches point d;
    // dNoAngle when it never does.
    double dPivotAngle(uint32_t d, const TV3& m, const TV3& a, const TV3& u, const TV3& v, double w) const
    {
        // The centre travels on a circle of radius w about m, in the plane through m across the
        // axis a. The sphere of radius 1.5 about p cuts that plane in a circle of radius rho, and
        // the ball touches p where the two circles meet. Angles count from u, the present
        // position, towards v.
        const TV3& p = m_avecP[d];
        TV3 vecProjected = m + (p - m);
        const double dAxisSqr = a.rLengthSqr();
        if (dAxisSqr > 1e-12)
            vecProjected = vecProjected - a * ((p - m).rDot(a) / dAxisSqr);
        const double dHeightSqr = dRadiusSqr - (p - vecProjected).rLengthSqr();
        // The point is further than 1.5 from the plane along the axis, out of the ball's reach.
        if (dHeightSqr < 0)
            return dNoAngle;
        const double rho = std::sqrt(dHeightSqr);
        const double t = (m - vecProjected).rLength();
        // The circles must cross at two points. This also keeps acos within its domain and rules
        // out t = 0 before the division.
        if (!(rho < t + w && w < rho + t && t < rho + w))
            return dNoAngle;
        const TV3 vecRel = vecProjected - m;
        const double phi = std::atan2(vecRel.rDot(v), vecRel.rDot(u));
        // With w = 1, t = 1.5 and rho = 1.5 the cosine is 1/3 and beta 1.23. For a point straight
        // behind, phi = 3.14, the contacts are at 1.91 and 4.37, and the first is returned.
        const double beta = std::acos((w * w + t * t - rho * rho) / (2 * w * t));
        double theta1 = phi - beta;
        // A value just below zero is rounding noise around the present position; the tolerance
        // keeps it from becoming a whole turn.
        while (theta1 < -1e-4)
            theta1 += dTwoPi;
        double theta2 = phi + beta;
        if (std::fabs(dTwoPi - theta2) < 1e-4)
            return theta1;
        while (theta2 < -1e-4)
            theta2 += dTwoPi;
        return std::min(theta1, theta2);
    }

    // Whether segments (s, t) and (p, q) cross in their common plane.
    bool bSegmentsCross(const TV3& s, const TV3& t, const TV3& p, const TV3& q) const
    {
        auto bSame = [](const TV3& x, const TV3& y) {
            return std::fabs(x.x - y.x) <= 1e-12 && std::fabs(x.y - y.y) <= 1e-12 &&
                   std::fabs(x.z - y.z) <= 1e-12;
        };
        // One segment against itself, in either direction, does not count as a crossing, nor do
        // parallel segments.
        if ((bSame(s, p) && bSame(t, q)) || (bSame(s, q) && bSame(t, p)))
            return false;
        const TV3 vecCross = (s - t).vecCross(p - q);
        if (vecCross.rLengthSqr() < 1e-8)
            return false;
        const TV3 n = vecCross.vecNormalized();
        const TV3 d = (t - s).vecNormalized();
        const TV3 e = n.vecCross(d);
        // s + sigma (t - s) = p + tau (q - p) along d and along e.
        const TV3 ts = t - s, qp = q - p, ps = p - s;
        // Two equations for sigma and tau, solved by Cramer's rule. For (0,0,0)-(2,0,0) against
        // (1,-1,0)-(1,1,0) the determinant is -4 and both come out as 0.5, a crossing. The ends 0
        // and 1 are included, so touching counts too.
        const double a11 = ts.rDot(d), a12 = -qp.rDot(d), a21 = ts.rDot(e), a22 = -qp.rDot(e);
        const double b1 = ps.rDot(d), b2 = ps.rDot(e);
        const double det = a11 * a22 - a12 * a21;
        if (std::fabs(det) <= 1e-12)
            return false;
        const double sigma = (b1 * a22 - a12 * b2) / det;
        const double tau = (a11 * b2 - b1 * a21) / det;
        return sigma >= 0 && sigma <= 1 && tau >= 0 && tau <= 1;
    }

    // Whether the candidate edge (p -> q) passes against a ball's edges: no edge that shares
    // no vertex with it lies in its plane and crosses it.
    bool bNoConflict(uint32_t p, uint32_t q, const std::vector<PEdge>& apoEdges) const
    {
        for (const PEdge& po : apoEdges)
        {
            const uint32_t s = po->nFirst, t = po->nSecond;
            // Edges that meet at a common vertex are expected around a ball.
            if (s == p || s == q || t == p || t == q)
                continue;
            const TF3 &fp = m_aPoints[p].vecPosition, &fq = m_aPoints[q].vecPosition;
            const TF3 &fs = m_aPoints[s].vecPosition, &ft = m_aPoints[t].vecPosition;
            const TV3 n = vecD((fp - fq).vecCross(fs - ft).vecNormalized());
            // The offset along the common normal is the distance between the two lines; beyond
            // 0.01 the edges pass over each other.
            if (std::fabs((m_avecP[p] - m_avecP[s]).rDot(n)) > 0.01)
                continue;
            if (bSegmentsCross(m_avecP[s], m_avecP[t], m_avecP[p], m_avecP[q]))
                return false;
        }
        return true;
    }

    void Pivot(const PEdge& poEdge)
    {
        SEdge& e = *poEdge;
        // Each edge is pivoted at most once, whatever the outcome.
        e.bActive = false;
        const uint32_t i = e.nFirst, k = e.nSecond, o = e.nOpposite;
        const TV3 m = vecD((m_aPoints[i].vecPosition + m_aPoints[k].vecPosition) * 0.5f);
        std::vector<uint32_t> anList;
        Neighbours(m, anList);
        // The frame of the rotation: a runs along the edge, u points from its middle to the
        // present centre and v = a x u. For a triangle wound to face its ball, as seeds are,
        // growing angles roll the ball away from nOpposite.
        const TV3 u = (e.vecCentre - m).vecNormalized();
        const TV3 a = vecD((m_aPoints[k].vecPosition - m_aPoints[i].vecPosition).vecNormalized());
        const TV3 v = a.vecCross(u);
        const double w = (e.vecCentre - m).rLength();
        double dBest = dNoAngle;
        std::vector<uint32_t> anTies;
        TV3 vecBest;
        std::vector<const TYNearestPointSearchGrid<double, PBall>::SPoint*> apoBalls;
        for (uint32_t d : anList)
        {
            // The ball touches i and k all the way and comes from o, so none of them is a target.
            // Its centre stays w from m, which limits its reach to w + 1.5.
            if (d == i || d == k || d == o ||
                (m_avecP[d] - m).rLengthSqr() > (w + dBallRadius) * (w + dBallRadius))
                continue;
            const double theta = dPivotAngle(d, m, a, u, v, w);
            // Candidates clearly later than the best are dropped before the costlier tests; those
            // within 1e-4 go on as possible ties.
            if (theta == dNoAngle || theta - dBest > 1e-4)
                continue;
            const TV3 c = m + (u * std::cos(theta) + v * std::sin(theta)) * w;
            bool bOriented = false;
            // One pair is enough: the centre has to lie on the outer side of one of the three
            // points as judged by one of the three normals.
            for (uint32_t x : {d, i, k})
                for (uint32_t n : {d, i, k})
                    bOriented = bOriented || (c - m_avecP[x]).rDot(m_avecN[n]) > 0;
            if (!bOriented)
                continue;
            // Balls whose centres are within sqrt(0.2), about 0.45, have made triangles close by.
            // The new edges i-d and d-k must not cut through the edges recorded there.
            apoBalls.clear();
            m_oBallGrid.FindNeighbours(c, apoBalls);
            bool bFree = true;
            for (const auto* poBall : apoBalls)
                if ((poBall->vecPosition - c).rLengthSqr() <= 0.2 &&
                    !(bNoConflict(i, d, poBall->oPayload->apoEdges) &&
                      bNoConflict(d, k, poBall->oPayload->apoEdges)))
                {
                    bFree = false;
                    break;
                }
            if (!bFree)
                continue;
            // Points reached at the same angle lie on one ball and are fanned together. The
            // tolerance is wider than the 1e-4 above, so a candidate that gets here is either a
            // tie or an earlier contact, and the best angle is not replaced by a later one.
            if (std::fabs(dBest - theta) < 1.5e-4)
                anTies.push_back(d);
            else
            {
                dBest = theta;
                anTies.assign(1, d);
                vecBest = c;
            }
        }
        // Though inactive now, the edge stays in its vertex's list, where Register can still glue
        // a later triangle to it.
        if (dBest == dNoAngle)
            return; // stays a boundary edge
        // The ends of the edge lie on the new ball as well, and Fan needs both in the ordered
        // ring.
        for (uint32_t d : anList)
            if (d == i || d == k)
                anTies.push_back(d);
        OrderByAngle(anTies, vecBest);
        Fan(poEdge, anTies, vecBest);
    }

    // Orders the points by their angle about the ball centre in the plane of the first three.
    void OrderByAngle(std::vector<uint32_t>& an, const TV3& b) const
    {
        if (an.size() < 3)
            return;
        const TV3 &q0 = m_avecP[an[0]], &q1 = m_avecP[an[1]], &q2 = m_avecP[an[2]];
        TV3 n = (q1 - q0).vecCross(q2 - q0).vecNormalized();
        const double dNormSqr = n.rLengthSqr();
        // The foot of the ball's centre in the plane serves as the middle of the ring; with
        // colinear points there is no plane and the first point stands in.
        const TV3 bp = dNormSqr <= 1e-12 ? q0 : b - n * ((b - q0).rDot(n) / dNormSqr);
        // Turning n towards the ball makes the angles grow counterclockwise as seen from the ball.
        if ((b - bp).rDot(n) < 0)
            n = -n;
        // The first point gets angle 0 and the others fall between -pi and pi, so the list is a
        // ring whose start has no meaning; Fan walks it modulo its length.
        const TV3 ref = (q0 - bp).vecNormalized();
        const TV3 side = n.vecCross(ref);
        std::vector<std::pair<double, uint32_t>> a;
        a.reserve(an.size());
        for (uint32_t q : an)
            a.emplace_back(std::atan2(side.rDot(m_avecP[q] - bp), ref.rDot(m_avecP[q] - bp)), q);
        std::stable_sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (size_t j = 0; j < a.size(); ++j)
            an[j] = a[j].second;
    }

    // Glues the edge to its reverse when that is open, else opens it.
    void Register(const PEdge& po)
    {
        // The reverse of an edge starts at its second vertex, so that list is enough. Two
        // triangles with the same orientation run through their shared edge in opposite
        // directions. On a match both edges become inactive and neither remains in a boundary
        // list.
        std::vector<PEdge>& apoAtSecond = m_aVertices[po->nSecond].apoEdges;
        for (auto it = apoAtSecond.begin(); it != apoAtSecond.end(); ++it)
            if ((*it)->nSecond == po->nFirst)
            {
                (*it)->bActive = false;
                po->bActive = false;
                apoAtSecond.erase(it);
                return;
            }
        m_aFront.push_back(po);
        m_aVertices[po->nFirst].apoEdges.push_back(po);
        m_aVertices[po->nFirst].bFree = false;
    }

    // Walks the ring from the edge's first vertex to its second, adding a triangle for each point
    // between. For edge i-k and ring i, p, q, k it makes (i, p, k) and (p, q, k), registers i-p
    // and p-q on the way and q-k at the end. The second vertex thus belongs to every triangle of
    // the fan.
    void Fan(const PEdge& poEdge, const std::vector<uint32_t>& anOrdered, const TV3& b)
    {
        PBall poBall;
        // A centre within 0.001 of a recorded one is the same ball position, reached from another
        // edge. Sharing its record lets the test below see the triangles made there before.
        if (const auto* poNear = m_oBallGrid.poFindNearest(b);
            poNear && (poNear->vecPosition - b).rLengthSqr() <= 1e-6)
            poBall = poNear->oPayload;
        else
        {
            poBall = std::make_shared<SBallEdges>();
            m_oBallGrid.AddPoint(b, poBall);
        }
        poBall->apoEdges.push_back(poEdge);
        const size_t s = anOrdered.size();
        const size_t p =
            size_t(std::find(anOrdered.begin(), anOrdered.end(), poEdge->nFirst) - anOrdered.begin());
        PEdge poCur = poEdge;
        // The ring may start anywhere, hence the modulo; the bound keeps the walk below one full
        // round. Without the first vertex in the ring, p equals s and the loop does not run.
        for (size_t c = p + 1; p < s && c < p + s - 1; ++c)
        {
            const uint32_t f = anOrdered[c % s];
            if (f == poEdge->nSecond)
                break;
            auto poEdge1 = std::make_shared<SEdge>(SEdge{poCur->nFirst, f, poCur->nSecond, b});
            auto poEdge2 = std::make_shared<SEdge>(SEdge{f, poCur->nSecond, poCur->nFirst, b});
            AddTriangle(poCur->nFirst, f, poCur->nSecond);
            Register(poEdge1);
            poCur = poEdge2;
            // The remaining edge already exists at this ball in one direction or the other, so the
            // fan has met earlier triangles and stops. The test must come before poEdge2 is
            // recorded, or the edge would match itself.
            const bool bClosed =
                std::any_of(poBall->apoEdges.begin(), poBall->apoEdges.end(),
                            [&](const PEdge& po)
                            {
                                return (po->nFirst == poEdge2->nFirst && po->nSecond == poEdge2->nSecond) ||
                                       (po->nFirst == poEdge2->nSecond && po->nSecond == poEdge2->nFirst);
                            });
            poBall->apoEdges.push_back(poEdge1);
            if (bClosed)
                break;
            poBall->apoEdges.push_back(poEdge2);
        }
        // The last open side is registered after the loop, because inside it each such side became
        // the base of the next triangle.
        Register(poCur);
        // The pivoted edge now has a triangle on both sides and is no longer boundary.
        RemoveOne(m_aVertices[poEdge->nFirst].apoEdges, poEdge.get());
    }

    // A reference, so the cloud's points must outlive this object and stay unchanged during the
    // run.
    const std::vector<COrientedPointCloud::SPoint>& m_aPoints;
    // Positions and normals in double precision for the ball geometry; some directions are still
    // taken from the float originals.
    std::vector<TV3> m_avecP;
    std::vector<TV3> m_avecN;
    TYNearestPointSearchGrid<double, uint32_t> m_oPointGrid;
    TYNearestPointSearchGrid<double, PBall> m_oBallGrid;
    std::vector<SVertex> m_aVertices;
    // Worked first in, first out, so the mesh spreads evenly around the seed.
    std::deque<PEdge> m_aFront;
    std::vector<const TYNearestPointSearchGrid<double, uint32_t>::SPoint*> m_apoFound;
    CMeshIOData* m_poMesh = nullptr;
    uint32_t m_nSeedCursor = 0;
};

} // namespace

// Adds one vertex per point, in cloud order, before pivoting, because the triangles refer to
// points by index and the triangle limit is taken from the vertex count. Points that no ball
// reached stay as unused vertices. If the limit is passed, the partial mesh is dropped, the error
// is set and null returned.
std::shared_ptr<CMeshIOData> COrientedPointCloud::poToManifoldMesh()
{
    auto poMesh = std::make_shared<CMeshIOData>();
    poMesh->bIndexed = true;
    for (uint32_t i = 0; i < m_aPoints.size(); ++i)
        poMesh->aVertices.emplace_back(m_aPoints[i].vecPosition, i);
    CBallPivoting oPivoting(m_aPoints, oBBox());
    if (!oPivoting.bRun(*poMesh))
    {
        YSetError(QStringLiteral("A manifold mesh could not be produced from the OPC"));
        return nullptr;
    }
    return poMesh;
}

} // namespace Kv
