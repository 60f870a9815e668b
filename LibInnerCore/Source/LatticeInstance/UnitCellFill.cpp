// Unit-cell fills: a small lattice describing one cell of a periodic structure is repeated
// over the solid of a density field, either on a fixed grid (regular) or on a grid whose
// boundary corners are moved onto the surface (conformal).
//
// Work runs on the engine pool: cells are tested per z layer, each layer collecting its own
// list, and the lists are joined in z, y, x order, so that the result does not depend on
// the number of threads.

#include "LatticeInstance/Lattice.h"

#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "DensityField/SurfacePoint.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace Kv
{

TY3Vector<float> vecLerpClamped(const TY3Vector<float>& a, const TY3Vector<float>& b, float t)
{
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    return a + (b - a) * t;
}

TY3Vector<float> vecBilinear(float u, float v, const TY3Vector<float>& c00, const TY3Vector<float>& c10,
                             const TY3Vector<float>& c01, const TY3Vector<float>& c11)
{
    u = std::clamp(u, 0.0f, 1.0f);
    v = std::clamp(v, 0.0f, 1.0f);
    if (v <= 0)
        return vecLerpClamped(c00, c10, u);
    if (v >= 1)
        return vecLerpClamped(c01, c11, u);
    return vecLerpClamped(vecLerpClamped(c00, c10, u), vecLerpClamped(c01, c11, u), v);
}

namespace
{

// Cells a fill may visit (and corner records the conformal grid may hold): a small period
// over a large field would otherwise take time and memory without bound.
constexpr int64_t nMaxFillCells = int64_t(1) << 26;

using V3 = TY3Vector<float>;

// The unit cell's measures: box with radii B, node-centre box C and period p.
struct SUnitCell
{
    TYAxisAlignedBox<float> oBox;
    V3 vecCentreMin;
    V3 vecPeriod;
};

bool bEmptyBox(const TYAxisAlignedBox<float>& o)
{
    return !(o.vecMin.x <= o.vecMax.x && o.vecMin.y <= o.vecMax.y && o.vecMin.z <= o.vecMax.z);
}

// False after a message when the period is not a positive finite length on every axis: the
// cell index ranges would be infinite.
bool bUnitCell(CLattice& oUnit, SUnitCell& o)
{
    o.oBox = oUnit.oBBox();
    const float r = oUnit.m_aNodes.front().fRadius;
    const V3 vecR(r, r, r);
    o.vecCentreMin = o.oBox.vecMin + vecR;
    o.vecPeriod = (o.oBox.vecMax - vecR) - o.vecCentreMin;
    for (int i = 0; i < 3; ++i)
        if (!(o.vecPeriod[i] > 0) || !std::isfinite(o.vecPeriod[i]) || !std::isfinite(o.vecCentreMin[i]))
        {
            YSetError(YTr("Lattice fill: the unit cell has no extent along every axis."));
            return false;
        }
    return true;
}

// The field's box between the centres of its outermost occupied voxels; false when empty.
bool bFieldBox(const CDensityField& oField, TYAxisAlignedBox<float>& oBox)
{
    const TYIntegerBox<int> o = oField.oBoundingBox();
    const float vs = oField.oVoxelSize().m_fVoxelSize;
    for (int i = 0; i < 3; ++i)
    {
        if (o.vecMax[i] <= o.vecMin[i])
            return false;
        oBox.vecMin[i] = (float(o.vecMin[i]) + 0.5f) * vs;
        oBox.vecMax[i] = (float(o.vecMax[i] - 1) + 0.5f) * vs;
    }
    return true;
}

bool bWithinBudget(int64_t n)
{
    if (n <= nMaxFillCells)
        return true;
    YSetError(YTr("Lattice fill: %1 cells would be needed, more than the %2 allowed; use a larger unit cell.")
                  .arg(n)
                  .arg(nMaxFillCells));
    return false;
}

// Room for the copies of the unit cell; false after a message when their node indices
// would not fit the beams' 32 bits.
bool bReserveCopies(CLattice& oResult, const CLattice& oUnit, size_t nCells)
{
    const uint64_t nNodes = uint64_t(nCells) * oUnit.m_aNodes.size();
    if (nNodes >= uint64_t(CLattice::nNoNode))
    {
        YSetError(YTr("Lattice fill: the result would have more nodes than a lattice can hold."));
        return false;
    }
    oResult.m_aNodes.resize(size_t(nNodes));
    oResult.m_aBeams.resize(nCells * oUnit.m_aBeams.size());
    return true;
}

// Appends the unit beams of cell c (whose nodes start at c times the unit node count).
void WriteCellBeams(CLattice& oResult, const CLattice& oUnit, size_t c)
{
    const uint32_t nBase = uint32_t(c * oUnit.m_aNodes.size());
    CLattice::SBeam* poBeam = oResult.m_aBeams.data() + c * oUnit.m_aBeams.size();
    for (const CLattice::SBeam& oBeam : oUnit.m_aBeams)
    {
        *poBeam = oBeam;
        poBeam->nStartNode += nBase;
        poBeam->nEndNode += nBase;
        ++poBeam;
    }
}

std::shared_ptr<CLattice> poNewResult(const CLattice& oUnit)
{
    auto po = std::make_shared<CLattice>();
    po->m_strIntent = oUnit.m_strIntent;
    return po;
}

// Runs fn(i) for i in [0, n) on the pool.
template <class F> void ForEachLayer(int64_t n, F&& fn)
{
    YForEachItem(*YThreadPool::poGlobal(), uint32_t(n), std::forward<F>(fn));
}

// ---- conformal grid ----

struct SCorner
{
    V3 vecPosition;
    uint32_t nOwner = CLattice::nNoNode;
    uint8_t nMerged = 0;
    bool bCellIn = false;
    bool bUsed = false;
    bool bBoundary = false;
    bool bSnappable = true;
};

class CConformalGrid
{
public:
    CConformalGrid(int64_t anStart[3], int64_t anCount[3]) : m_nX(anCount[0]), m_nY(anCount[1]), m_nZ(anCount[2])
    {
        for (int i = 0; i < 3; ++i)
            m_anStart[i] = anStart[i];
        m_aCorners.resize(size_t(m_nX * m_nY * m_nZ));
    }

    int64_t nIndex(int64_t i, int64_t j, int64_t k) const { return i + m_nX * (j + m_nY * k); }
    SCorner& o(int64_t i, int64_t j, int64_t k) { return m_aCorners[size_t(nIndex(i, j, k))]; }
    bool bInside(int64_t i, int64_t j, int64_t k) const
    {
        return i >= 0 && j >= 0 && k >= 0 && i < m_nX && j < m_nY && k < m_nZ;
    }
    // A record that is the lowest corner of a cell (not the last on any axis).
    bool bIsCell(int64_t i, int64_t j, int64_t k) const { return i < m_nX - 1 && j < m_nY - 1 && k < m_nZ - 1; }
    bool bCellIn(int64_t i, int64_t j, int64_t k) const
    {
        return bInside(i, j, k) && m_aCorners[size_t(nIndex(i, j, k))].bCellIn;
    }

    int64_t m_anStart[3];
    int64_t m_nX, m_nY, m_nZ;
    std::vector<SCorner> m_aCorners;
};

bool bSolidAt(CDensityField::CReadAccessor& oRead, float fVoxelsPerUnit, const V3& vec)
{
    const TY3IntVector<int> vecVoxel(int(std::round(vec.x * fVoxelsPerUnit - 0.5f)),
                                     int(std::round(vec.y * fVoxelsPerUnit - 0.5f)),
                                     int(std::round(vec.z * fVoxelsPerUnit - 0.5f)));
    return oRead.tGetValue(vecVoxel) >= CDensityField::tHalfDensity;
}

// The precise surface location nearest to the point, or null.
bool bSurfaceNear(const CDensityField& oField, const V3& vec, V3& vecFound)
{
    CDensityField::CSurfacePoint oPoint(&oField, vec);
    const V3* pvec = oPoint.vecPreciseLocation();
    if (!pvec)
        return false;
    vecFound = *pvec;
    return true;
}

} // namespace

std::shared_ptr<CLattice> CLattice::poFillFieldRegular(std::shared_ptr<CDensityField> poField)
{
    if (m_aNodes.empty() || !poField)
        return {};
    SUnitCell oCell;
    if (bEmptyBox(oBBox()) || !bUnitCell(*this, oCell))
        return {};
    TYAxisAlignedBox<float> oF;
    if (!bFieldBox(*poField, oF))
        return {};
    const V3& p = oCell.vecPeriod;
    const V3& c = oCell.vecCentreMin;
    int64_t an0[3], anCount[3];
    for (int i = 0; i < 3; ++i)
    {
        const double d0 = std::floor((double(oF.vecMin[i]) - c[i]) / p[i]);
        const double d1 = std::ceil((double(oF.vecMax[i]) - c[i]) / p[i]);
        if (!(d1 - d0 <= double(nMaxFillCells)) || std::fabs(d0) > 1e12)
        {
            bWithinBudget(nMaxFillCells + 1);
            return {};
        }
        an0[i] = int64_t(d0);
        anCount[i] = int64_t(d1) - an0[i];
    }
    if (!bWithinBudget(anCount[0] * anCount[1] * anCount[2]))
        return {};

    // The solid cells of each z layer, in y, x order.
    std::vector<std::vector<V3>> aavecOffsets(static_cast<size_t>(anCount[2]));
    const V3 vecCellSize = p;
    ForEachLayer(anCount[2],
                 [&](uint32_t nLayer)
                 {
                     const float fZ = float(an0[2] + int64_t(nLayer)) * p.z;
                     // The layer's own list until its end: the lists' headers lie side by
                     // side, and a push would take their cache line from other layers' threads.
                     std::vector<V3> avec;
                     for (int64_t j = an0[1]; j < an0[1] + anCount[1]; ++j)
                         for (int64_t i = an0[0]; i < an0[0] + anCount[0]; ++i)
                         {
                             const V3 o(float(i) * p.x, float(j) * p.y, fZ);
                             const TYAxisAlignedBox<float> oBox(c + o, c + vecCellSize + o);
                             if (poField->bHasSolidInBox(oBox))
                                 avec.push_back(o);
                         }
                     aavecOffsets[nLayer] = std::move(avec);
                 });

    std::vector<size_t> anFirst(aavecOffsets.size() + 1, 0);
    for (size_t k = 0; k < aavecOffsets.size(); ++k)
        anFirst[k + 1] = anFirst[k] + aavecOffsets[k].size();
    std::shared_ptr<CLattice> poResult = poNewResult(*this);
    if (!bReserveCopies(*poResult, *this, anFirst.back()))
        return {};
    ForEachLayer(anCount[2],
                 [&](uint32_t nLayer)
                 {
                     size_t nCell = anFirst[nLayer];
                     for (const V3& o : aavecOffsets[nLayer])
                     {
                         SNode* poNode = poResult->m_aNodes.data() + nCell * m_aNodes.size();
                         for (const SNode& oNode : m_aNodes)
                         {
                             *poNode = oNode;
                             poNode->vecPosition = oNode.vecPosition + o;
                             ++poNode;
                         }
                         WriteCellBeams(*poResult, *this, nCell);
                         ++nCell;
                     }
                 });
    return poResult;
}

std::shared_ptr<CLattice> CLattice::poFillField(std::shared_ptr<CDensityField> poField, float fAntiAlias,
                                                bool bWeld)
{
    if (m_aNodes.empty() || !poField)
        return {};
    SUnitCell oCell;
    if (bEmptyBox(oBBox()) || !bUnitCell(*this, oCell))
        return {};
    TYAxisAlignedBox<float> oF;
    if (!bFieldBox(*poField, oF))
        return {};
    const CDensityField& oField = *poField;
    const float a = std::min(fAntiAlias, 1.0f) * 0.5f;
    const V3& p = oCell.vecPeriod;
    const TYAxisAlignedBox<float>& B = oCell.oBox;
    const float fVpu = oField.oVoxelSize().m_fVoxelsPerUnit;

    int64_t an0[3], anCount[3];
    for (int i = 0; i < 3; ++i)
    {
        const double d0 = std::floor(double(oF.vecMin[i]) / p[i]) - 2;
        const double d1 = std::ceil(double(oF.vecMax[i]) / p[i]) + 2;
        if (!(d1 - d0 <= double(nMaxFillCells)) || std::fabs(d0) > 1e12)
        {
            bWithinBudget(nMaxFillCells + 1);
            return {};
        }
        an0[i] = int64_t(d0);
        anCount[i] = int64_t(d1) - an0[i];
    }
    if (!bWithinBudget(anCount[0] * anCount[1] * anCount[2]))
        return {};
    CConformalGrid oGrid(an0, anCount);
    const int64_t nX = oGrid.m_nX, nY = oGrid.m_nY, nZ = oGrid.m_nZ;

    // Sampling: corners on the grid anchored at the origin, cells by their centre or by the
    // anti-alias box around it.
    ForEachLayer(nZ,
                 [&](uint32_t k)
                 {
                     CDensityField::CReadAccessor oRead(oField);
                     for (int64_t j = 0; j < nY; ++j)
                         for (int64_t i = 0; i < nX; ++i)
                         {
                             SCorner& o = oGrid.o(i, j, k);
                             o.vecPosition = V3(float(i + an0[0]) * p.x, float(j + an0[1]) * p.y,
                                                float(int64_t(k) + an0[2]) * p.z);
                             o.bUsed = bSolidAt(oRead, fVpu, o.vecPosition);
                             if (!oGrid.bIsCell(i, j, k))
                                 continue;
                             if (a <= 1e-6f)
                                 o.bCellIn = bSolidAt(oRead, fVpu, o.vecPosition + p * 0.5f);
                             else
                                 o.bCellIn = oField.bHasSolidInBox(TYAxisAlignedBox<float>(
                                     o.vecPosition + p * (0.5f - a), o.vecPosition + p * (0.5f + a)));
                         }
                 });

    // Closing, in place and in order: a cell with solid on at least four faces joins.
    if (nZ > 2)
        for (int64_t k = 1; k <= nZ - 2; ++k)
            for (int64_t j = 1; j <= nY - 2; ++j)
                for (int64_t i = 1; i <= nX - 2; ++i)
                {
                    SCorner& o = oGrid.o(i, j, k);
                    if (o.bCellIn)
                        continue;
                    const int nIn = int(oGrid.bCellIn(i - 1, j, k)) + int(oGrid.bCellIn(i + 1, j, k)) +
                                    int(oGrid.bCellIn(i, j - 1, k)) + int(oGrid.bCellIn(i, j + 1, k)) +
                                    int(oGrid.bCellIn(i, j, k - 1)) + int(oGrid.bCellIn(i, j, k + 1));
                    if (nIn >= 4)
                        o.bCellIn = true;
                }

    // Corner classification by the cells around each corner.
    ForEachLayer(nZ,
                 [&](uint32_t k)
                 {
                     for (int64_t j = 0; j < nY; ++j)
                         for (int64_t i = 0; i < nX; ++i)
                         {
                             int nIn = 0;
                             for (int d = 0; d < 8; ++d)
                                 nIn += oGrid.bCellIn(i - (d & 1), j - ((d >> 1) & 1), int64_t(k) - (d >> 2));
                             SCorner& o = oGrid.o(i, j, k);
                             if (nIn > 0)
                                 o.bUsed = true;
                             o.bBoundary = nIn > 0 && nIn < 8;
                         }
                 });

    // Snapping: every boundary corner moves onto the surface. Each corner reads only its
    // neighbours' used flags, which snapping leaves alone, so corners snap independently
    // and the result is that of visiting them in order.
    std::atomic<bool> bLost{false};
    ForEachLayer(nZ,
                 [&](uint32_t k)
                 {
                     for (int64_t j = 0; j < nY && !bLost.load(std::memory_order_relaxed); ++j)
                         for (int64_t i = 0; i < nX; ++i)
                         {
                             SCorner& o = oGrid.o(i, j, k);
                             if (!o.bBoundary || o.nOwner != nNoNode)
                                 continue;
                             V3 d(0, 0, 0);
                             int nFree = 0;
                             for (int dz = -1; dz <= 1; ++dz)
                                 for (int dy = -1; dy <= 1; ++dy)
                                     for (int dx = -1; dx <= 1; ++dx)
                                     {
                                         if (!dx && !dy && !dz)
                                             continue;
                                         const int64_t ni = i + dx, nj = j + dy, nk = int64_t(k) + dz;
                                         if (!oGrid.bInside(ni, nj, nk) || oGrid.o(ni, nj, nk).bUsed)
                                             continue;
                                         d = d + V3(float(dx), float(dy), float(dz));
                                         ++nFree;
                                     }
                             o.bSnappable = nFree <= 9;
                             if (nFree > 9)
                             {
                                 const float fLength = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                                 if (fLength > 0)
                                     d = d * (1.0f / fLength);
                                 d = V3(d.x * p.x * 0.5f, d.y * p.y * 0.5f, d.z * p.z * 0.5f);
                             }
                             else
                                 d = V3(0, 0, 0);
                             V3 vecFound;
                             if (!bSurfaceNear(oField, o.vecPosition + d, vecFound))
                             {
                                 bLost = true;
                                 return;
                             }
                             const bool bMoved =
                                 std::fabs(d.x) > 1e-6f || std::fabs(d.y) > 1e-6f || std::fabs(d.z) > 1e-6f;
                             const V3 vecStep = vecFound - o.vecPosition;
                             // A search from the moved start that lands more than a cell away
                             // is repeated from the corner itself; if that finds nothing, the
                             // first location stands.
                             V3 vecAgain;
                             if (bMoved &&
                                 (std::fabs(vecStep.x) > p.x || std::fabs(vecStep.y) > p.y ||
                                  std::fabs(vecStep.z) > p.z) &&
                                 bSurfaceNear(oField, o.vecPosition, vecAgain))
                                 vecFound = vecAgain;
                             o.vecPosition = vecFound;
                         }
                 });
    if (bLost)
        return {};

    // Merging of close boundary corners, in order: a later corner folds into this one.
    if (bWeld)
    {
        const int64_t aiStep[6] = {-1, 1, -nX, nX, -nX * nY, nX * nY};
        for (int64_t k = 1; k <= nZ - 2; ++k)
            for (int64_t j = 1; j <= nY - 2; ++j)
                for (int64_t i = 1; i <= nX - 2; ++i)
                {
                    const int64_t nSelf = oGrid.nIndex(i, j, k);
                    SCorner& o = oGrid.m_aCorners[size_t(nSelf)];
                    if (!o.bBoundary)
                        continue;
                    for (int nRound = 0; nRound < 6; ++nRound)
                    {
                        int64_t nBest = -1;
                        float fBest = 0.0625f;
                        for (const int64_t nStep : aiStep)
                        {
                            const SCorner& n = oGrid.m_aCorners[size_t(nSelf + nStep)];
                            if (!n.bUsed || n.nOwner != nNoNode || !n.bSnappable)
                                continue;
                            const V3 vecD = n.vecPosition - o.vecPosition;
                            const float e = (vecD.x / p.x) * (vecD.x / p.x) + (vecD.y / p.y) * (vecD.y / p.y) +
                                            (vecD.z / p.z) * (vecD.z / p.z);
                            if (e < fBest)
                            {
                                fBest = e;
                                nBest = nSelf + nStep;
                            }
                        }
                        if (nBest < 0)
                            break;
                        SCorner& n = oGrid.m_aCorners[size_t(nBest)];
                        n.nOwner = uint32_t(nSelf);
                        n.vecPosition = o.vecPosition;
                        ++o.nMerged;
                    }
                }
    }

    // Building: each cell in maps the unit cell through its eight corners.
    std::vector<size_t> anFirst(size_t(nZ) + 1, 0);
    for (int64_t k = 0; k < nZ; ++k)
    {
        size_t n = 0;
        for (int64_t j = 0; j < nY; ++j)
            for (int64_t i = 0; i < nX; ++i)
                n += oGrid.bIsCell(i, j, k) && oGrid.o(i, j, k).bCellIn ? 1 : 0;
        anFirst[size_t(k) + 1] = anFirst[size_t(k)] + n;
    }
    std::shared_ptr<CLattice> poResult = poNewResult(*this);
    if (!bReserveCopies(*poResult, *this, anFirst.back()))
        return {};
    const V3 vecBoxSize = B.vecMax - B.vecMin;
    ForEachLayer(nZ,
                 [&](uint32_t k)
                 {
                     size_t nCell = anFirst[k];
                     for (int64_t j = 0; j < nY; ++j)
                         for (int64_t i = 0; i < nX; ++i)
                         {
                             if (!oGrid.bIsCell(i, j, k) || !oGrid.o(i, j, k).bCellIn)
                                 continue;
                             auto c = [&](int dx, int dy, int dz) -> const V3&
                             { return oGrid.o(i + dx, j + dy, int64_t(k) + dz).vecPosition; };
                             SNode* poNode = poResult->m_aNodes.data() + nCell * m_aNodes.size();
                             for (const SNode& oNode : m_aNodes)
                             {
                                 const V3 vecUVW = oNode.vecPosition - B.vecMin;
                                 const float u = vecUVW.x / vecBoxSize.x, v = vecUVW.y / vecBoxSize.y,
                                             w = vecUVW.z / vecBoxSize.z;
                                 *poNode = oNode;
                                 if (w <= 0)
                                     poNode->vecPosition = vecBilinear(u, v, c(0, 0, 0), c(1, 0, 0), c(0, 1, 0),
                                                                       c(1, 1, 0));
                                 else if (w >= 1)
                                     poNode->vecPosition = vecBilinear(u, v, c(0, 0, 1), c(1, 0, 1), c(0, 1, 1),
                                                                       c(1, 1, 1));
                                 else
                                 {
                                     const V3 vecLow = vecBilinear(u, v, c(0, 0, 0), c(1, 0, 0), c(0, 1, 0),
                                                                   c(1, 1, 0));
                                     const V3 vecHigh = vecBilinear(u, v, c(0, 0, 1), c(1, 0, 1), c(0, 1, 1),
                                                                    c(1, 1, 1));
                                     poNode->vecPosition = vecLow + (vecHigh - vecLow) * w;
                                 }
                                 ++poNode;
                             }
                             WriteCellBeams(*poResult, *this, nCell);
                             ++nCell;
                         }
                 });
    return poResult;
}

} // namespace Kv
