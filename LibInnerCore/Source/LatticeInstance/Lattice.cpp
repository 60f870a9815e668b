/*
 * Holds a lattice as an array of nodes and an array of beams that refer to nodes by index, and
 * edits, cleans up, transforms and queries it. Editing methods change the arrays and then call
 * InvalidateCaches. The bounding box, search grid and node tree are derived from the arrays and
 * built only when a query needs them, so queries can modify the object. Code that writes to the
 * arrays directly must also call InvalidateCaches, and must keep each beam's indices within the
 * node array.
 */
#include "LatticeInstance/Lattice.h"

#include "Mesh/NormalTransform.h"
#include "UVMap/UVMap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

namespace Kv
{

namespace
{

const TY3Vector<float> vecCube(float r)
{
    return {r, r, r};
}

// The radius used for one beam end where a stored 0 stands for the node's radius.
float fEndRadius(float fBeamRadius, const CLattice::SNode& oNode)
{
    return fBeamRadius == 0 ? oNode.fRadius : fBeamRadius;
}

// One scale for radii under a matrix: the x axis scale when the three agree, else their mean.
float fRadiusScale(const TY44Matrix<float>& mat)
{
    // Scales of (2, 2, 2) give 2, and (1, 1, 4) also gives 2, as the mean. A radius is a single
    // number, so a non-uniform matrix can only be approximated.
    const TY3Vector<float> s = mat.vecAxisScales();
    if (std::fabs(s.x - s.y) < 1e-6f && std::fabs(s.y - s.z) < 1e-6f && std::fabs(s.x - s.z) < 1e-6f)
        return s.x;
    return (s.x + s.y + s.z) / 3;
}

} // namespace

CLattice::CLattice()
{
    m_oNodeTree.Reserve(8);
}

// The node tree and search grid are left out because they can be rebuilt on demand. The pen is not
// taken over either and starts from its defaults.
CLattice::CLattice(const CLattice& o)
    : YBroadcaster(), m_aNodes(o.m_aNodes), m_aBeams(o.m_aBeams), m_oBBox(o.m_oBBox),
      m_bBBoxValid(o.m_bBBoxValid), m_vecScale(o.m_vecScale)
{
}

CLattice::~CLattice() = default;

// An empty tree and a null grid are what UpdateNodeTree and UpdateSearchGrid take as the signal to
// rebuild. Without this call after an edit, they would go on returning indices and positions of
// the old nodes.
void CLattice::InvalidateCaches()
{
    m_bBBoxValid = false;
    m_oNodeTree = TNodeTree();
    m_poSearchGrid.reset();
}

void CLattice::AddNode(const TY3Vector<float>& vecPosition, float fRadius)
{
    SNode oNode;
    oNode.vecPosition = vecPosition;
    oNode.fRadius = fRadius;
    m_aNodes.push_back(oNode);
    InvalidateCaches();
}

// Reuses the last node as the start when it lies closer than 0.001 (the test compares squares with
// 1e-6), so consecutive calls A-B and B-C give three nodes and two beams. Only the last node is
// compared; meeting an earlier node adds a duplicate, which Weld can merge.
void CLattice::AddBeam(const TY3Vector<float>& vecStart, float fStartRadius, const TY3Vector<float>& vecEnd,
                       float fEndRadiusIn, bool bStartRounded, bool bEndRounded)
{
    if (m_aNodes.empty() || (vecStart - m_aNodes.back().vecPosition).rLengthSqr() >= 1e-6f)
    {
        SNode oStart;
        oStart.vecPosition = vecStart;
        oStart.fRadius = fStartRadius;
        m_aNodes.push_back(oStart);
    }
    SNode oEnd;
    oEnd.vecPosition = vecEnd;
    oEnd.fRadius = fEndRadiusIn;
    m_aNodes.push_back(oEnd);
    SBeam oBeam;
    // Holds in both cases: the start is either the node just added or the reused one, and the end
    // was pushed right after it.
    oBeam.nStartNode = uint32_t(m_aNodes.size() - 2);
    oBeam.nEndNode = uint32_t(m_aNodes.size() - 1);
    // A start radius of 0 picks up the radius of a reused node: if that node has radius 3, the
    // beam starts at 3. A nonzero one applies to the beam alone and leaves the reused node's
    // radius as it was.
    oBeam.fStartRadius = fEndRadius(fStartRadius, m_aNodes[oBeam.nStartNode]);
    oBeam.fEndRadius = fEndRadius(fEndRadiusIn, m_aNodes[oBeam.nEndNode]);
    oBeam.bStartRounded = bStartRounded;
    oBeam.bEndRounded = bEndRounded;
    m_aBeams.push_back(oBeam);
    InvalidateCaches();
}

// A negative radius means keep the pen's current one. With the pen at radius 2, drawing with
// radius 5 gives a beam tapering from 2 to 5, and a following call with -1 continues at 5. The pen
// is moved only after AddBeam has used its old position and radius.
void CLattice::DrawTo(const TY3Vector<float>& vecPoint, float fRadius)
{
    AddBeam(m_vecPenPosition, m_fPenRadius, vecPoint, fRadius >= 0 ? fRadius : m_fPenRadius, true, true);
    m_vecPenPosition = vecPoint;
    if (fRadius >= 0)
        m_fPenRadius = fRadius;
}

void CLattice::RotatePen(const TY3Vector<float>& vecAxis, float fDegrees)
{
    TY44Matrix<float> mat;
    mat.Rotate(fDegrees, vecAxis);
    m_vecPenDirection = mat * m_vecPenDirection;
}

void CLattice::SetRadius(float fRadius)
{
    for (SNode& oNode : m_aNodes)
        oNode.fRadius = fRadius;
    for (SBeam& oBeam : m_aBeams)
        oBeam.fStartRadius = oBeam.fEndRadius = fRadius;
    InvalidateCaches();
}

// Maps a lookup of 0 to fMinimum and 65535 to fMaximum, linearly between: with limits 1 and 6, a
// value of 13107 is a fifth of the range and gives 2. poMap must not be null when there are nodes.
void CLattice::SetRadiusFromMap(const std::shared_ptr<CUVMap>& poMap, float fMinimum, float fMaximum)
{
    for (SNode& oNode : m_aNodes)
    {
        const double v = double(poMap->tWorldLookUp(oNode.vecPosition)) / 65535.0;
        oNode.fRadius = float((1 - v) * fMinimum + v * fMaximum);
    }
    // Runs after all nodes are set, so beams meeting at a node get the same radius there.
    for (SBeam& oBeam : m_aBeams)
    {
        oBeam.fStartRadius = m_aNodes[oBeam.nStartNode].fRadius;
        oBeam.fEndRadius = m_aNodes[oBeam.nEndNode].fRadius;
    }
    InvalidateCaches();
}

// Sets an absolute scale instead of multiplying onto the current one. After a scale of 2, asking
// for 3 multiplies positions by 1.5, and asking for 3 again does nothing. Radii are not scaled.
void CLattice::Scale(const TY3Vector<float>& vecScale)
{
    if (std::fabs(vecScale.x - m_vecScale.x) < 1e-6f && std::fabs(vecScale.y - m_vecScale.y) < 1e-6f &&
        std::fabs(vecScale.z - m_vecScale.z) < 1e-6f)
        return;
    TY3Vector<float> vecFactor = vecScale;
    if (std::fabs(m_vecScale.x - 1) >= 1e-6f || std::fabs(m_vecScale.y - 1) >= 1e-6f ||
        std::fabs(m_vecScale.z - 1) >= 1e-6f)
        vecFactor = {vecScale.x / m_vecScale.x, vecScale.y / m_vecScale.y, vecScale.z / m_vecScale.z};
    for (SNode& oNode : m_aNodes)
        oNode.vecPosition = oNode.vecPosition.vecScaled(vecFactor);
    m_vecScale = vecScale;
    InvalidateCaches();
}

void CLattice::Weld(float fTolerance)
{
    const TYAxisAlignedBox<float> oBox = oBBox();
    TSearchGrid oGrid(oBox, fTolerance);
    struct SRecord
    {
        SNode oNode;
        uint32_t nCount = 1;
    };
    std::vector<SRecord> aRecords;
    aRecords.reserve(m_aNodes.size());
    std::vector<uint32_t> anMap(m_aNodes.size());
    const float fToleranceSqr = fTolerance * fTolerance;
    for (size_t i = 0; i < m_aNodes.size(); ++i)
    {
        const SNode& oNode = m_aNodes[i];
        // Such a node gets a record but is not put into the grid, so later nodes cannot merge into
        // it either.
        if (oNode.nFlags & nFlagNeverWeld)
        {
            anMap[i] = uint32_t(aRecords.size());
            aRecords.push_back({oNode, 1});
            continue;
        }
        // Only the nearest candidate is tried.
        const TSearchGrid::SPoint* poNearest = oGrid.poFindNearest(oNode.vecPosition);
        if (poNearest)
        {
            SRecord& oRecord = aRecords[poNearest->oPayload];
            // Nodes that share an nID other than -1 stay apart however close they are. The record
            // keeps the nID of its first node, and that is the one compared.
            if ((oRecord.oNode.nID == -1 || oRecord.oNode.nID != oNode.nID) &&
                (poNearest->vecPosition - oNode.vecPosition).rLengthSqr() <= fToleranceSqr)
            {
                // Position, normal and extra are summed here and divided by nCount after the loop;
                // the radius takes the largest value instead.
                oRecord.oNode.vecPosition += oNode.vecPosition;
                oRecord.oNode.vecNormal += oNode.vecNormal;
                oRecord.oNode.vecExtra += oNode.vecExtra;
                if (oNode.fRadius > oRecord.oNode.fRadius)
                    oRecord.oNode.fRadius = oNode.fRadius;
                oRecord.oNode.nFlags |= oNode.nFlags;
                ++oRecord.nCount;
                anMap[i] = poNearest->oPayload;
                continue;
            }
        }
        anMap[i] = uint32_t(aRecords.size());
        oGrid.AddPoint(oNode.vecPosition, uint32_t(aRecords.size()));
        aRecords.push_back({oNode, 1});
    }
    m_aNodes.resize(aRecords.size());
    for (size_t i = 0; i < aRecords.size(); ++i)
    {
        SNode& oNode = aRecords[i].oNode;
        if (aRecords[i].nCount > 1)
        {
            const float f = float(aRecords[i].nCount);
            oNode.vecPosition /= f;
            oNode.vecNormal /= f;
            oNode.vecExtra /= f;
        }
        m_aNodes[i] = oNode;
    }

    std::unordered_map<uint64_t, size_t> aKept;
    size_t nKept = 0;
    for (size_t i = 0; i < m_aBeams.size(); ++i)
    {
        SBeam oBeam = m_aBeams[i];
        oBeam.nStartNode = anMap[oBeam.nStartNode];
        oBeam.nEndNode = anMap[oBeam.nEndNode];
        // The larger index goes into the high half, so beams 3-7 and 7-3 share one key. A beam
        // whose ends were welded together remains, running from a node to itself.
        const uint64_t nKey = (uint64_t(std::max(oBeam.nStartNode, oBeam.nEndNode)) << 32) |
                              std::min(oBeam.nStartNode, oBeam.nEndNode);
        auto it = aKept.find(nKey);
        if (it == aKept.end())
        {
            aKept.emplace(nKey, nKept);
            // Compacts in place: nKept never exceeds i, so no beam is overwritten before it has
            // been read.
            m_aBeams[nKept++] = oBeam;
            continue;
        }
        SBeam& oKept = m_aBeams[it->second];
        // A duplicate running the other way has its radii swapped before the larger ones are
        // taken. If 3-7 with radii 1 and 2 is kept and 7-3 with 5 and 1 follows, the swap gives 1
        // and 5, and the kept beam ends with 1 and 5.
        if ((oBeam.nEndNode > oBeam.nStartNode) != (oKept.nEndNode > oKept.nStartNode))
            std::swap(oBeam.fStartRadius, oBeam.fEndRadius);
        if (oBeam.fStartRadius > oKept.fStartRadius)
            oKept.fStartRadius = oBeam.fStartRadius;
        if (oBeam.fEndRadius > oKept.fEndRadius)
            oKept.fEndRadius = oBeam.fEndRadius;
    }
    m_aBeams.resize(nKept);
    InvalidateCaches();
}

// Removes dangling beams until each remaining one has both ends on nodes of degree 2 or more. For
// a triangle 0-1-2 with a tail 2-3-4, beam 3-4 goes first because node 4 has degree 1; that lowers
// node 3 to degree 1, so 2-3 goes next and the triangle remains. An open chain disappears
// entirely.
void CLattice::Prune()
{
    std::vector<uint32_t> anDegree(m_aNodes.size(), 0);
    for (const SBeam& oBeam : m_aBeams)
    {
        ++anDegree[oBeam.nStartNode];
        ++anDegree[oBeam.nEndNode];
    }
    bool bRemovedAny = false;
    for (;;)
    {
        size_t nKept = 0;
        for (size_t i = 0; i < m_aBeams.size(); ++i)
        {
            const SBeam oBeam = m_aBeams[i];
            if (anDegree[oBeam.nStartNode] >= 2 && anDegree[oBeam.nEndNode] >= 2)
            {
                m_aBeams[nKept++] = oBeam;
                continue;
            }
            --anDegree[oBeam.nStartNode];
            --anDegree[oBeam.nEndNode];
        }
        if (nKept == m_aBeams.size())
            break;
        m_aBeams.resize(nKept);
        bRemovedAny = true;
    }
    // With no beam removed, the nodes stay untouched, even unconnected ones. Otherwise every node
    // of degree 0 is dropped below.
    if (!bRemovedAny)
        return;
    std::vector<uint32_t> anNew(m_aNodes.size(), nNoNode);
    size_t nNodes = 0;
    for (size_t i = 0; i < m_aNodes.size(); ++i)
    {
        if (anDegree[i] == 0)
            continue;
        anNew[i] = uint32_t(nNodes);
        m_aNodes[nNodes++] = m_aNodes[i];
    }
    m_aNodes.resize(nNodes);
    // Surviving beams have ends of degree 2 or more, so their entries in anNew are never nNoNode.
    for (SBeam& oBeam : m_aBeams)
    {
        oBeam.nStartNode = anNew[oBeam.nStartNode];
        oBeam.nEndNode = anNew[oBeam.nEndNode];
    }
    InvalidateCaches();
}

// Encloses a cube of the end radius around each beam end; this also covers the beam between them.
// Once there are beams, nodes that none of them uses do not count. Ends with a negative radius are
// skipped. The valid flag is left to the caller.
void CLattice::UpdateBBox()
{
    m_oBBox.SetEmpty();
    auto Include = [this](const TY3Vector<float>& p, float r)
    {
        if (r < 0)
            return;
        m_oBBox.IncludePoint(p - vecCube(r));
        m_oBBox.IncludePoint(p + vecCube(r));
    };
    if (m_aBeams.empty())
    {
        for (const SNode& oNode : m_aNodes)
            Include(oNode.vecPosition, oNode.fRadius);
        return;
    }
    for (const SBeam& oBeam : m_aBeams)
    {
        const SNode& oStart = m_aNodes[oBeam.nStartNode];
        const SNode& oEnd = m_aNodes[oBeam.nEndNode];
        Include(oStart.vecPosition, fEndRadius(oBeam.fStartRadius, oStart));
        Include(oEnd.vecPosition, fEndRadius(oBeam.fEndRadius, oEnd));
    }
}

const TYAxisAlignedBox<float>& CLattice::oBBox()
{
    if (!m_bBBoxValid)
    {
        UpdateBBox();
        m_bBBoxValid = true;
    }
    return m_oBBox;
}

// Transforms each end point instead of the corners of the cached box, which would give a looser
// box under rotation. The result is not cached, except that an identity matrix returns the box
// from oBBox.
TYAxisAlignedBox<float> CLattice::oTransformedBBox(const TY44Matrix<float>& mat)
{
    if (mat.bIsIdentity())
        return oBBox();
    const float s = fRadiusScale(mat);
    TYAxisAlignedBox<float> oBox;
    auto Include = [&](const TY3Vector<float>& p, float r)
    {
        const TY3Vector<float> q = mat * p;
        oBox.IncludePoint(q - vecCube(s * r));
        oBox.IncludePoint(q + vecCube(s * r));
    };
    if (m_aBeams.empty())
        for (const SNode& oNode : m_aNodes)
            Include(oNode.vecPosition, oNode.fRadius);
    for (const SBeam& oBeam : m_aBeams)
    {
        Include(m_aNodes[oBeam.nStartNode].vecPosition, oBeam.fStartRadius);
        Include(m_aNodes[oBeam.nEndNode].vecPosition, oBeam.fEndRadius);
    }
    return oBox;
}

std::shared_ptr<CLattice> CLattice::poTransformed(const TY44Matrix<float>& mat) const
{
    const float s = fRadiusScale(mat);
    const TY44Matrix<float> matNormal = matNormalTransform(mat);
    auto poResult = std::make_shared<CLattice>();
    poResult->m_aNodes.reserve(m_aNodes.size());
    poResult->m_aBeams.reserve(m_aBeams.size());
    // The first node decides for all of them whether normals are transformed.
    const bool bNormals = !m_aNodes.empty() && !m_aNodes.front().vecNormal.bIsZero();
    TYAxisAlignedBox<float>& oBox = poResult->m_oBBox;
    for (const SNode& oNode : m_aNodes)
    {
        SNode oNew;
        oNew.vecPosition = mat * oNode.vecPosition;
        oNew.fRadius = s * oNode.fRadius;
        oNew.nFlags = oNode.nFlags;
        if (bNormals)
            oNew.vecNormal = matNormal * oNode.vecNormal;
        poResult->m_aNodes.push_back(oNew);
        if (m_aBeams.empty())
        {
            oBox.IncludePoint(oNew.vecPosition - vecCube(oNew.fRadius));
            oBox.IncludePoint(oNew.vecPosition + vecCube(oNew.fRadius));
        }
    }
    for (const SBeam& oBeam : m_aBeams)
    {
        SBeam oNew = oBeam;
        const SNode& oStart = poResult->m_aNodes[oBeam.nStartNode];
        const SNode& oEnd = poResult->m_aNodes[oBeam.nEndNode];
        // The node radius is already scaled, so it must not be multiplied again: with s = 2, a
        // stored 0 at a node of radius 3 becomes 6. The new beam therefore holds the resolved
        // radius.
        oNew.fStartRadius = fEndRadius(s * oBeam.fStartRadius, oStart);
        oNew.fEndRadius = fEndRadius(s * oBeam.fEndRadius, oEnd);
        oBox.IncludePoint(oStart.vecPosition - vecCube(oNew.fStartRadius));
        oBox.IncludePoint(oStart.vecPosition + vecCube(oNew.fStartRadius));
        oBox.IncludePoint(oEnd.vecPosition - vecCube(oNew.fEndRadius));
        oBox.IncludePoint(oEnd.vecPosition + vecCube(oNew.fEndRadius));
        poResult->m_aBeams.push_back(oNew);
    }
    // The box was gathered during both loops, so the first oBBox call need not walk the lattice
    // again.
    poResult->m_bBBoxValid = true;
    return poResult;
}

// Keeps one grid, for one radius. Queries that alternate between two radii rebuild it each time,
// so group them by radius.
void CLattice::UpdateSearchGrid(float fRadius)
{
    if (m_poSearchGrid && m_fSearchGridRadius == fRadius)
        return;
    m_poSearchGrid.reset();
    UpdateBBox();
    m_poSearchGrid = std::make_unique<TSearchGrid>(m_oBBox, fRadius);
    for (size_t i = 0; i < m_aNodes.size(); ++i)
        m_poSearchGrid->AddPoint(m_aNodes[i].vecPosition, uint32_t(i));
    m_fSearchGridRadius = fRadius;
}

void CLattice::UpdateNodeTree()
{
    // The leaf count serves as the validity mark: InvalidateCaches leaves an empty tree, and any
    // insertion makes it current.
    if (m_oNodeTree.nLeafCount() > 0)
        return;
    m_oNodeTree = TNodeTree();
    m_oNodeTree.Reserve(unsigned(m_aNodes.size()));
    for (size_t i = 0; i < m_aNodes.size(); ++i)
        m_oNodeTree.nInsert(TYAxisAlignedBox<float>(m_aNodes[i].vecPosition, m_aNodes[i].vecPosition),
                            unsigned(i));
}

unsigned int CLattice::nNearestNode(const TY3Vector<float>& vecPoint)
{
    if (m_aNodes.empty())
        return nNoNode;
    UpdateNodeTree();
    float fBest = FLT_MAX;
    unsigned int nBest = nNoNode;
    m_oNodeTree.NearestLeafQuery(
        vecPoint,
        [&](const TYAxisAlignedBox<float>& oBox, unsigned int nNode)
        {
            // Each leaf box was inserted with both corners at the node, so vecMin is the node's
            // position.
            const float f = (oBox.vecMin - vecPoint).rLengthSqr();
            if (f < fBest)
            {
                fBest = f;
                nBest = nNode;
            }
            return true;
        },
        FLT_MAX);
    return nBest;
}

// Averages a node value with weights (R² - d²) / (R² · d²), which fall to 0 at distance R. With R
// = 2, a node at d² = 1 weighs 0.75 and one at d² = 2 weighs 0.25, so values 1 and 5 give 2. The
// floor of 1e-6 on d² avoids a division by zero when the point sits on a node. With no node in
// range the result is zero.
template <typename TValue, typename FValue>
TValue CLattice::tInterpolated(const TY3Vector<float>& vecPoint, float fRadius, FValue&& fnValue)
{
    UpdateSearchGrid(fRadius);
    std::vector<const TSearchGrid::SPoint*> apoFound;
    m_poSearchGrid->FindNeighbours(vecPoint, apoFound);
    const float fRadiusSqr = fRadius * fRadius;
    float fWeights = 0;
    // Multiplying a default node's value by 0 gives a zero that works for floats and vectors
    // alike.
    TValue tSum = fnValue(SNode()) * 0.0f;
    for (const TSearchGrid::SPoint* po : apoFound)
    {
        const float d2 = (po->vecPosition - vecPoint).rLengthSqr();
        const float w = d2 < fRadiusSqr ? (fRadiusSqr - d2) / (fRadiusSqr * std::max(1e-6f, d2)) : 0.0f;
        if (std::fabs(w) <= 1e-6f)
            continue;
        fWeights += w;
        tSum = tSum + fnValue(m_aNodes[po->oPayload]) * w;
    }
    if (std::fabs(fWeights) <= 1e-6f)
        return fnValue(SNode()) * 0.0f;
    return tSum * (1.0f / fWeights);
}

float CLattice::fInterpolatedRadius(const TY3Vector<float>& vecPoint, float fRadius)
{
    return tInterpolated<float>(vecPoint, fRadius, [](const SNode& o) { return o.fRadius; });
}

// The weighted mean is not normalised, so differing normals give a vector shorter than the
// originals.
TY3Vector<float> CLattice::vecInterpolatedNormal(const TY3Vector<float>& vecPoint, float fRadius)
{
    return tInterpolated<TY3Vector<float>>(vecPoint, fRadius, [](const SNode& o) { return o.vecNormal; });
}

TY3Vector<float> CLattice::vecInterpolatedExtra(const TY3Vector<float>& vecPoint, float fRadius)
{
    return tInterpolated<TY3Vector<float>>(vecPoint, fRadius, [](const SNode& o) { return o.vecExtra; });
}

float CLattice::fVoronoiDistance(const TY3Vector<float>& vecPoint, float fRadius)
{
    UpdateSearchGrid(fRadius);
    return fVoronoiDistanceInGrid(*m_poSearchGrid, vecPoint);
}

// Finds the smallest distance from vecPoint to a plane halfway between its nearest grid point q
// and another grid point. Only the cells up to two away from q's cell are searched, clipped to the
// grid. Returns FLT_MAX when there is no nearest point or no other point in those cells.
float fVoronoiDistanceInGrid(const TYNearestPointSearchGrid<float, unsigned int>& oGrid,
                             const TY3Vector<float>& vecPoint)
{
    using TGrid = TYNearestPointSearchGrid<float, unsigned int>;
    const TGrid::SPoint* poNearest = oGrid.poFindNearest(vecPoint);
    if (!poNearest)
        return FLT_MAX;
    const TY3Vector<float> q = poNearest->vecPosition;
    int iX, iY, iZ;
    oGrid.CellOf(q, &iX, &iY, &iZ);
    float fBest = FLT_MAX;
    for (int z = std::max(iZ - 2, 0); z <= std::min(iZ + 2, oGrid.nCellsZ() - 1); ++z)
        for (int y = std::max(iY - 2, 0); y <= std::min(iY + 2, oGrid.nCellsY() - 1); ++y)
            for (int x = std::max(iX - 2, 0); x <= std::min(iX + 2, oGrid.nCellsX() - 1); ++x)
                for (const TGrid::SPoint& oOther : oGrid.aCell(x, y, z))
                {
                    // Compares addresses, so only the nearest point itself is passed over.
                    if (&oOther == poNearest)
                        continue;
                    const TY3Vector<float> n = (oOther.vecPosition - q).vecNormalized();
                    // The dot product of the midpoint, seen from vecPoint, with the direction n.
                    // For q at x = 0, the other point at x = 10 and vecPoint at x = 2, this is (8
                    // - 2) / 2 = 3, the distance to the plane at x = 5.
                    const float f = ((oOther.vecPosition - vecPoint) + (q - vecPoint)).rDot(n) / 2;
                    fBest = std::min(fBest, f);
                }
    return fBest;
}

// Builds a fixed sample: five parallel beams at z = 20, most of them tapered, and a six-armed
// cross of radius 5 centred on node 10 at (0, 0, 60).
std::shared_ptr<CLattice> CLattice::poTestLattice()
{
    auto po = std::make_shared<CLattice>();
    po->m_aNodes.reserve(17);
    po->m_aBeams.reserve(11);
    const float af[17][4] = {{-40, -40, 20, 1}, {40, -40, 20, 15}, {-40, -20, 20, 4}, {40, -20, 20, 10},
                             {-40, 0, 20, 8},   {40, 0, 20, 8},    {-40, 20, 20, 10}, {40, 20, 20, 4},
                             {-40, 40, 20, 15}, {40, 40, 20, 1},   {0, 0, 60, 5},     {0, 0, 40, 5},
                             {0, 0, 80, 5},     {-20, 0, 60, 5},   {20, 0, 60, 5},    {0, -20, 60, 5},
                             {0, 20, 60, 5}};
    for (const auto& a : af)
    {
        SNode oNode;
        oNode.vecPosition = {a[0], a[1], a[2]};
        oNode.fRadius = a[3];
        po->m_aNodes.push_back(oNode);
    }
    const uint32_t an[11][2] = {{0, 1},   {2, 3},   {4, 5},   {6, 7},   {8, 9},  {10, 11},
                                {10, 12}, {10, 13}, {10, 14}, {10, 15}, {10, 16}};
    for (const auto& a : an)
    {
        SBeam oBeam;
        oBeam.nStartNode = a[0];
        oBeam.nEndNode = a[1];
        oBeam.fStartRadius = po->m_aNodes[a[0]].fRadius;
        oBeam.fEndRadius = po->m_aNodes[a[1]].fRadius;
        po->m_aBeams.push_back(oBeam);
    }
    // Worked out by hand from the table, so it must change with it: 40 + 15 = 55 in x and y, 20 -
    // 15 = 5 at the bottom and 80 + 5 = 85 at the top.
    po->m_oBBox = TYAxisAlignedBox<float>({-55, -55, 5}, {55, 55, 85});
    po->m_bBBoxValid = true;
    return po;
}

} // namespace Kv
