#include "Lattice/DistributePoints.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "DensityField/SurfacePoint.h"
#include "DensityField/ZSlice.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"
#include "UVMap/UVMap.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <numbers>

namespace Kv
{

namespace
{

KV_REGISTER_SHAPER(CDistributePointsOnSurface, "DistributePointsOnSurface", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CDistributePointsOnMap, "DistributePointsOnMap", SHAPER_TYPE_FILTER);

using V3 = TY3Vector<float>;

// The minimal-standard generator (48271, 2^31 - 1) the map's random fill draws from: the
// same points on every run and machine.
class CMinimalStandard
{
public:
    // Uniform in [0, fLength) from 24 random bits.
    float fNext(float fLength)
    {
        uint64_t n;
        do
        {
            m_nState = m_nState * 48271u % 2147483647u;
            n = m_nState - 1;
        } while (n > 2147483648u - 16777216u - 1u);
        return float(n / 127u) * (1.0f / 16777216.0f) * fLength;
    }

private:
    uint64_t m_nState = 42;
};

struct SDisk
{
    float x, y;
    float dx = 0, dy = 0;
    float r = 0;
    int32_t nContacts = 0;
};

// Offsets of the ring walk from the centre pixel, ring by ring while below iRings, the
// centre first.
template <typename F> void WalkRings(int iRings, F&& fnVisit)
{
    if (!fnVisit(0, 0))
        return;
    int iInner = 0;
    for (int u = 1; u < iRings; ++u)
    {
        const int iOuter = u == 1 ? 2 : int(std::floor((u + 0.5) * (u + 0.5)));
        const auto nSqr = [](int dx, int dy) { return dx * dx + dy * dy; };
        int dx = u, dy = 0;
        // A ring is walked once around: from (u, 0) back to where (u, 0) would come next.
        for (int nGuard = 0; nGuard < 16 * (u + 1); ++nGuard)
        {
            if (nSqr(dx, dy) > iInner && nSqr(dx, dy) <= iOuter && !fnVisit(dx, dy))
                return;
            if (dy == -1 && dx > 0)
                break;
            int nx, ny, ax, ay, bx, by;
            if (dx >= 0 && dy >= 0)
                nx = dx, ny = dy + 1, ax = dx - 1, ay = dy, bx = dx - 1, by = dy + 1;
            else if (dx < 0 && dy >= 0)
                nx = dx - 1, ny = dy, ax = dx, ay = dy - 1, bx = dx - 1, by = dy - 1;
            else if (dx < 0)
                nx = dx, ny = dy - 1, ax = dx + 1, ay = dy, bx = dx + 1, by = dy - 1;
            else
                nx = dx + 1, ny = dy, ax = dx, ay = dy + 1, bx = dx + 1, by = dy + 1;
            if (nSqr(nx, ny) > iOuter)
            {
                nx = ax;
                ny = ay;
                if (nSqr(nx, ny) <= iInner)
                {
                    nx = bx;
                    ny = by;
                }
            }
            dx = nx;
            dy = ny;
        }
        iInner = iOuter;
    }
}

} // namespace

// ---- DistributePointsOnSurface ----

CDistributePointsOnSurface::CDistributePointsOnSurface()
{
    m_oTree.Reserve(8);
}

TShaperParameterList CDistributePointsOnSurface::aGetReturns()
{
    return {std::make_shared<CLatticeParameter>(QString())};
}

QString CDistributePointsOnSurface::strDescription()
{
    return YTr("Distributes points on the surface of the `denInput` density field, with an optional mask "
               "(`denMask`). The mask doesn't have to be watertight, and it can either intersect `denInput` "
               "or "
               "be a smaller part of it.") +
           strParameterLines();
}

bool CDistributePointsOnSurface::bInitialize(const YEnvironment& oArguments, CRecipe* poRecipe)
{
    if (!poRecipe)
        return false;
    CCall oCall = oCallFor(oArguments, poRecipe, m_poSource);
    if (!bBind(oCall))
        return false;
    const std::shared_ptr<CDensityInstance>& poMask = oCall[m_poMaskArgument];
    m_poMask = poMask ? poMask->poField() : nullptr;
    m_fMinDistance = oCall[m_fMinDistanceArgument];
    m_fMinDistanceSqr = m_fMinDistance * m_fMinDistance;
    m_fNormalSmoothing = oCall[m_fNormalSmoothingArgument].value_or(0.0f);
    m_aPoints.clear();
    m_oTree = TPointTree();
    m_oTree.Reserve(0x4000);
    return true;
}

bool CDistributePointsOnSurface::bHandleNearestQueryResult(const TYAxisAlignedBox<float>& oLeaf,
                                                           float& fBestSqr, const V3& vecQuery) const
{
    fBestSqr = std::min(fBestSqr, (oLeaf.vecMin - vecQuery).rLengthSqr());
    return true;
}

float CDistributePointsOnSurface::fNearestSqr(const V3& vecQuery) const
{
    float fBestSqr = FLT_MAX;
    if (m_oTree.nLeafCount() > 0)
        m_oTree.NearestLeafQuery(
            vecQuery,
            [&](const TYAxisAlignedBox<float>& oLeaf, uint32_t)
            { return bHandleNearestQueryResult(oLeaf, fBestSqr, vecQuery); },
            FLT_MAX);
    return fBestSqr;
}

void CDistributePointsOnSurface::PotentialSurfacePoint(const TY3IntVector<int>& v)
{
    if (m_poMask)
    {
        // The mask counts where a third of full density or more touches the cube.
        CDensityField::CReadAccessor oMask(*m_poMask);
        bool bAny = false;
        for (int i = 0; i < 8 && !bAny; ++i)
            bAny = oMask.tGetValue(TY3IntVector<int>(v.x + (i & 1), v.y + ((i >> 1) & 1), v.z + (i >> 2))) >=
                   0x5555;
        if (!bAny)
            return;
    }
    const float fVoxel = m_poSource->oVoxelSize().m_fVoxelSize;
    const V3 c((float(v.x) + 1.5f) * fVoxel, (float(v.y) + 1.5f) * fVoxel, (float(v.z) + 1.5f) * fVoxel);
    if (fNearestSqr(c) < m_fMinDistanceSqr)
        return;

    CDensityField::CSurfacePoint oSurface(m_poSource.get(), TY3IntVector<int>(v.x + 1, v.y + 1, v.z + 1));
    const V3* p = oSurface.vecPreciseLocation();
    const V3* n = oSurface.vecGradientNormal();
    if (!p || !n)
        return;
    const float fDiagonal = m_poSource->oVoxelSize().m_fVoxelDiagonal;
    // The surface point may lie up to a voxel diagonal nearer to the placed points than the
    // candidate did: it is held to the minimum distance itself.
    if ((c - *p).rLengthSqr() > fDiagonal * fDiagonal || fNearestSqr(*p) < m_fMinDistanceSqr)
        return;
    const uint32_t nPoint = uint32_t(m_aPoints.size());
    m_aPoints.push_back({*p, *n});
    m_oTree.nInsert(TYAxisAlignedBox<float>(*p, *p), nPoint);
    if (m_fNormalSmoothing > 1e-6f)
        YThreadPool::poGlobal()->AddWork([this, po = &m_aPoints.back()] { CalculateAreaNormal(po); });
}

void CDistributePointsOnSurface::CalculateAreaNormal(SPlacementPoint* po)
{
    V3 n;
    if (m_poSource->vecAreaNormal(po->vecPosition, m_fNormalSmoothing, &n))
        po->vecNormal = n;
}

void CDistributePointsOnSurface::PostProcess(const YEnvironment& oArguments, CRecipe* poRecipe,
                                             IYActionProgress*)
{
    if (m_fNormalSmoothing > 1e-6f)
        YThreadPool::poGlobal()->WaitForWork(false);
    if (m_aPoints.empty())
    {
        YLogFile::poGlobal()->Log("Shaper", "Distribute Points on Surface: No points created");
        return;
    }
    YLogFile::poGlobal()->Log("Shaper", "Distribute Points on Surface: Created %d points",
                              int(m_aPoints.size()));
    auto poLattice = std::make_shared<CLattice>();
    poLattice->m_strIntent = QStringLiteral("surface points");
    poLattice->m_aNodes.reserve(m_aPoints.size());
    for (const SPlacementPoint& o : m_aPoints)
    {
        CLattice::SNode oNode;
        oNode.vecPosition = o.vecPosition;
        oNode.vecNormal = o.vecNormal;
        poLattice->m_aNodes.push_back(oNode);
    }
    poLattice->InvalidateCaches();
    poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CLatticeInstance>(poLattice), true);
}

// ---- DistributePointsOnMap ----

TShaperParameterList CDistributePointsOnMap::aGetReturns()
{
    return {std::make_shared<CLatticeParameter>(QString())};
}

QString CDistributePointsOnMap::strDescription()
{
    return YTr("Distributes N points randomly on an image map so that they don't collide. Their radius is be "
               "modulated by the values from the map.") +
           strParameterLines();
}

namespace
{

// One distribution of disks on a map, from the bound arguments to the lattice. The steps
// below fill it in order; those that can fail return false after their message (or on an
// abort).
struct SMapDiskRun
{
    SMapDiskRun(const CCall& oCall, IYActionProgress* po)
        : oArguments(oCall.oArguments()), oRecipe(oCall.oRecipe()), poProgress(po)
    {
    }

    // The map fitted and prepared, the count checked, the radii as powers of two.
    bool bPrepare(float fMinRel, float fMaxRel);
    void StartScale();
    void PlaceRings();
    void PlaceRest();
    bool bRelax();
    void PushApart();
    bool bPushFromEdges();
    void AssignResult();

    // 2^((1 - m)·a + m·b), written so that equal a and b give exactly one radius.
    float fRelative(float m) const { return std::exp2(a + m * (b - a)); }

    const YEnvironment& oArguments;
    CRecipe& oRecipe;
    IYActionProgress* const poProgress;
    const QString strName = QStringLiteral("DistributePointsOnMap");

    std::shared_ptr<CUVMap> poMap;
    std::shared_ptr<CDensityField::CZSlice> poSlice;
    // The map's size in mm.
    float W = 0, H = 0;
    int N = 0, iIterations = 0;
    // The relative radii at map values 0 and 1, as powers of two.
    float a = 0, b = 0;
    // The scale from relative radii to mm.
    float k = 0;
    std::vector<SDisk> aDisks;
};

bool SMapDiskRun::bPrepare(float fMinRel, float fMaxRel)
{
    if (!poMap->bFitted())
        poMap->ApplySize(poMap->vecSize());
    // A relative size is refused before the map is rendered at it for nothing.
    if (poMap->bWidthPercent() || poMap->bHeightPercent())
    {
        YSetError(YTr("DistributePointsOnMap: The input map must have an absolute size."));
        return false;
    }
    poMap->Prepare(oRecipe.m_oVoxelSize, nullptr);
    W = poMap->vecSize().x;
    H = poMap->vecSize().y;
    // The relaxation is quadratic in the count: beyond this it would not end in a lifetime.
    constexpr int nMaxPoints = 1 << 20;
    if (N > nMaxPoints)
    {
        YSetError(strName + YTr(": iPoints is too large (at most %1).").arg(nMaxPoints));
        return false;
    }
    poSlice = poMap->oSlice();
    if (!poSlice)
        return false;
    a = std::log2(fMinRel);
    b = std::log2(fMaxRel);
    return true;
}

// The scale at which N disks of the map's mean radius would pack the map hexagonally.
void SMapDiskRun::StartScale()
{
    const TYIntegerRect<int> rc = poSlice->m_rc;
    double dSum = 0;
    for (int y = rc.vecMin.y; y < rc.vecMax.y; ++y)
    {
        const TDensity* pRow = poSlice->ptRow(y);
        for (int x = 0; x < rc.vecMax.x - rc.vecMin.x; ++x)
            dSum += double(pRow[x]) / 65535.0;
    }
    const double dPixels = double(rc.vecMax.x - rc.vecMin.x) * double(rc.vecMax.y - rc.vecMin.y);
    const float fMean = dPixels > 0 ? float(dSum / dPixels) : 0.0f;
    const float s = std::sqrt(W * H / float(N) / std::sin(std::numbers::pi_v<float> / 3));
    k = s / (2 * fRelative(fMean));
    aDisks.reserve(size_t(N));
}

// Ring placement from the centre pixel outward: a disk goes where it fits inside the map and
// clear of the disks placed before.
void SMapDiskRun::PlaceRings()
{
    using TTree = TYAABBTree<float, uint32_t, V3, TYAxisAlignedBox<float>, TYAABBCalculator3D<float>>;
    TTree oTree;
    oTree.Reserve(unsigned(N));
    const TYIntegerRect<int> rc = poSlice->m_rc;
    const float q = oRecipe.m_oVoxelSize.m_fVoxelSize;
    const int cx = (rc.vecMin.x + rc.vecMax.x) >> 1, cy = (rc.vecMin.y + rc.vecMax.y) >> 1;
    const double dHalfW = double((rc.vecMax.x - rc.vecMin.x) / 2),
                 dHalfH = double((rc.vecMax.y - rc.vecMin.y) / 2);
    const int D = int(std::floor(std::sqrt(float(dHalfW * dHalfW + dHalfH * dHalfH)) + 0.5f));
    if (D < 1)
        return;
    WalkRings(D,
              [&](int dx, int dy)
              {
                  if (int(aDisks.size()) >= N)
                      return false;
                  const int col = cx + dx, row = cy + dy;
                  if (col < rc.vecMin.x || col >= rc.vecMax.x || row < rc.vecMin.y || row >= rc.vecMax.y)
                      return true;
                  const float m = float(poSlice->ptRow(row)[col - rc.vecMin.x]) / 65535.0f;
                  const float r = fRelative(m) * k;
                  const V3 P((float(col - rc.vecMin.x) + 0.5f) * q, (float(row - rc.vecMin.y) + 0.5f) * q, 0);
                  if (!(r <= P.x && P.x <= W - r && r <= P.y && P.y <= H - r))
                      return true;
                  const float fLimit = 4 * r * r;
                  bool bFree = true;
                  if (oTree.nLeafCount() > 0)
                      oTree.NearestLeafQuery(
                          P,
                          [&](const TYAxisAlignedBox<float>& oLeaf, uint32_t)
                          {
                              if ((oLeaf.vecMin - P).rLengthSqr() < fLimit)
                                  bFree = false;
                              return bFree;
                          },
                          fLimit);
                  if (bFree)
                  {
                      oTree.nInsert(TYAxisAlignedBox<float>(P, P), uint32_t(aDisks.size()));
                      aDisks.push_back({P.x, P.y});
                  }
                  return true;
              });
}

// The rest at random, without any test.
void SMapDiskRun::PlaceRest()
{
    CMinimalStandard oRandom;
    while (int(aDisks.size()) < N)
    {
        const float y = oRandom.fNext(H);
        const float x = oRandom.fNext(W);
        aDisks.push_back({x, y});
    }
}

// Relaxation: overlapping disks push each other apart, the rectangle's edges push back five
// times as hard; the scale shrinks while every disk touches something.
bool SMapDiskRun::bRelax()
{
    for (int t = 0; t < iIterations; ++t)
    {
        if (poProgress)
        {
            if (poProgress->bAbortAction())
                return false;
            poProgress->ActionProgress(float(t + 1) / float(iIterations));
        }
        for (SDisk& o : aDisks)
        {
            o.dx = o.dy = 0;
            o.nContacts = 0;
            const float m = float(poMap->tUVLookUp(TY2Vector<float>(o.x / W, o.y / H))) / 65535.0f;
            o.r = fRelative(m) * k;
        }
        PushApart();
        k = bPushFromEdges() ? k / 1.001f : k * 1.001f;
    }
    return true;
}

void SMapDiskRun::PushApart()
{
    for (size_t i = 0; i < aDisks.size(); ++i)
    {
        SDisk& A = aDisks[i];
        for (size_t j = i + 1; j < aDisks.size(); ++j)
        {
            SDisk& B = aDisks[j];
            const float ex = B.x - A.x, ey = B.y - A.y, fReach = A.r + B.r;
            const float fSqr = ex * ex + ey * ey;
            if (!(fSqr < fReach * fReach))
                continue;
            const float fDist = std::sqrt(fSqr);
            // Disks at one spot part along +x.
            const float ux = fDist > 0 ? ex / fDist : 1.0f, uy = fDist > 0 ? ey / fDist : 0.0f;
            const float fPush = fReach - fDist;
            B.dx += ux * fPush;
            B.dy += uy * fPush;
            A.dx -= ux * fPush;
            A.dy -= uy * fPush;
            ++A.nContacts;
            ++B.nContacts;
        }
    }
}

// Adds the edges' pushes and moves every disk; true when every disk touches something.
bool SMapDiskRun::bPushFromEdges()
{
    bool bAllTouch = true;
    for (SDisk& o : aDisks)
    {
        // Distances to the edges x = 0, y = 0, x = W, y = H, negative outside.
        const float ae[4] = {o.x, o.y, W - o.x, H - o.y};
        const float aPushX[4] = {1, 0, -1, 0}, aPushY[4] = {0, 1, 0, -1};
        for (int e = 0; e < 4; ++e)
            if (ae[e] < o.r)
            {
                o.dx += aPushX[e] * 5 * (o.r - ae[e]);
                o.dy += aPushY[e] * 5 * (o.r - ae[e]);
                o.nContacts += 5;
            }
        if (o.nContacts != 0)
        {
            o.x += o.dx / float(o.nContacts);
            o.y += o.dy / float(o.nContacts);
        }
        else
            bAllTouch = false;
    }
    return bAllTouch;
}

void SMapDiskRun::AssignResult()
{
    auto poLattice = std::make_shared<CLattice>();
    poLattice->m_aNodes.reserve(aDisks.size());
    for (const SDisk& o : aDisks)
    {
        CLattice::SNode oNode;
        oNode.vecPosition = V3(o.x, o.y, 0);
        poLattice->m_aNodes.push_back(oNode);
    }
    poLattice->InvalidateCaches();
    oRecipe.bAssignReturn(oArguments, 0, std::make_shared<CLatticeInstance>(poLattice), true);
}

} // namespace

bool CDistributePointsOnMap::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    SMapDiskRun o(oCall, poProgress);
    o.poMap = oCall[m_poMap];
    o.N = oCall[m_iPoints];
    o.iIterations = oCall[m_iIterations];
    if (!o.bPrepare(oCall[m_fMinRelRadius], oCall[m_fMaxRelRadius]))
        return false;
    o.StartScale();
    o.PlaceRings();
    o.PlaceRest();
    if (!o.bRelax())
        return false;
    o.AssignResult();
    return true;
}

} // namespace Kv
