/*
 * Cuts regions out of the surface of a base density field, as a new field or as a triangle mesh.
 * Callers first add boundaries, which are stored either as density fields or as UV maps; the
 * generators then turn each into a part lying inside the base and unite the parts. A map becomes a
 * part by casting rays from its white pixels into the base, storing their depths and filling the
 * voxels in front of those depths brick by brick on the thread pool. The mesh path contours the
 * united region and keeps the triangles that lie on the base's own surface. Field boundaries are
 * intersected with the base in place, so generating changes them.
 */
#include "Patterns/DensitySurface.h"

#include "Concurrency/ThreadPool.h"
#include "Contouring/IsoContour.h"
#include "DensityField/FieldAccessors.h"
#include "DensityField/ZSlice.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeProject.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/InstanceConversion.h"
#include "Math/VectorGeometry.h"
#include "Mesh/MeshFormats.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "SparseGrid/GridWalk.h"
#include "UVMap/UVMap.h"
#include "Undo/NullProgress.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <new>

namespace Kv
{

namespace
{
// Marks a depth map pixel whose ray found nothing. Infinity is used because it survives
// interpolation: a blend with one such pixel is infinite too, so a voxel next to a gap is left
// unset instead of getting a made-up depth.
constexpr float fNoDepth = std::numeric_limits<float>::infinity();

void ReportOutOfMemory()
{
    YSetError(YTr("DensitySurface: Out of memory"));
}

// The depth map's bilinear value at (a, b), pixel (i, j) at (i, j): +infinity outside.
float fDepthAt(const TZSlice<float>& oDepth, double a, double b)
{
    // Splits a coordinate into a pixel index and a fraction, snapping to the pixel when within
    // about 1e-6 of it: 2.25 gives 2 and 0.25, 2.9999995 gives 3 and 0, and -0.25 gives -1 and
    // 0.75. Without the snap, rounding noise would pull in a neighbour, and an infinite one would
    // erase a valid depth.
    auto fSplit = [](double d, int& i) -> double
    {
        double f = d - std::floor(d);
        i = int(std::floor(d));
        if (f > 0.999999)
        {
            ++i;
            f = 0;
        }
        return std::fabs(f) <= 1e-6 ? 0.0 : f;
    };
    int i = 0, j = 0;
    const double fx = fSplit(a, i), fy = fSplit(b, j);
    const TYIntegerRect<int>& rc = oDepth.m_rc;
    auto fAt = [&](int x, int y) -> float
    {
        // The rectangle's maximum is exclusive, and a row pointer starts at vecMin.x, hence the
        // subtraction.
        return x >= rc.vecMin.x && x < rc.vecMax.x && y >= rc.vecMin.y && y < rc.vecMax.y
                   ? oDepth.ptRow(y)[x - rc.vecMin.x]
                   : fNoDepth;
    };
    auto fRow = [&](int y) -> double
    {
        const double f0 = fAt(i, y);
        // A zero fraction must skip the neighbour altogether: infinity times 0 is NaN, which the
        // caller's isinf test would not recognise. The same holds for the second row below.
        return fx == 0 ? f0 : f0 * (1 - fx) + double(fAt(i + 1, y)) * fx;
    };
    const double d0 = fRow(j);
    return float(fy == 0 ? d0 : d0 * (1 - fy) + fRow(j + 1) * fy);
}
} // namespace

// The base may be null here; the generators then return an empty result, and the geometry and map
// boundaries are not taken.
CDensitySurface::CDensitySurface(std::shared_ptr<CDensityInstance> poBase) : m_poBase(std::move(poBase)) {}

// The field is fetched after MakeContentWritable(), because the generators later overwrite it with
// its intersection with the base. An instance without a field is ignored.
void CDensitySurface::AddSurfaceBoundaryFromDensity(const std::shared_ptr<CDensityInstance>& poDensity)
{
    if (!poDensity)
        return;
    poDensity->MakeContentWritable();
    if (poDensity->poField())
        m_aoBoundaries.emplace_back(poDensity->poField());
}

// Voxelizes the geometry right away, so later changes to the object do not reach the boundary.
// Without a base field there is nothing to cut, and the call does nothing.
void CDensitySurface::AddSurfaceBoundaryFromGeometry(const std::shared_ptr<CGeometryInstance>& poGeometry)
{
    if (!poGeometry || !m_poBase || !m_poBase->poField())
        return;
    const IRecipeProject* poProject = IRecipeProject::poGlobal();
    // The project's resolution takes precedence, with the base's as the fallback. The temporary
    // recipe below exists to carry that resolution into the voxelization.
    const CVoxelSize oSize = poProject ? poProject->oVoxelSize() : m_poBase->poField()->oVoxelSize();
    CRecipe oRecipe(QString(), oSize.m_fVoxelsPerUnit);
    // A voxelization that yields no field adds no boundary, and the remaining boundaries still
    // count.
    if (std::shared_ptr<CDensityField> po =
            oVoxelizeGeometry(poGeometry, &oRecipe, poYNullProgress(), nullptr, 0))
        m_aoBoundaries.emplace_back(po);
}

// Fits the map to the base and then prepares it with the base's voxel size and field, so that
// preparation sees the fitted placement. Both calls act on the caller's map itself, not on a copy.
void CDensitySurface::AddSurfaceBoundaryFromUVMap(const std::shared_ptr<CUVMap>& poMap)
{
    if (!poMap || !m_poBase || !m_poBase->poField())
        return;
    poMap->ApplyObjectFit(m_poBase);
    poMap->Prepare(m_poBase->poField()->oVoxelSize(), m_poBase->poField());
    m_aoBoundaries.emplace_back(poMap);
}

bool CDensitySurface::bIntersectWithBase(const std::shared_ptr<CDensityField>& poBoundary) const
{
    // In place, on purpose: the boundary object's field becomes its part inside the base.
    return poBoundary->bBooleanOperation(m_poBase->poField(), BOOLEAN_INTERSECTION, false);
}

// Unites the parts of all boundaries in a new field with the base's window and voxel size. With no
// boundaries the result is an empty field; null means there is no base or that a step failed.
std::shared_ptr<CDensityField> CDensitySurface::poGenerateDensityField()
{
    if (!m_poBase || !m_poBase->poField())
        return nullptr;
    const CDensityField& oBase = *m_poBase->poField();
    std::shared_ptr<CDensityField> poResult;
    try
    {
        poResult = std::make_shared<CDensityField>(oBase.oDataWindow(), oBase.oVoxelSize());
        poResult->Clear(0);
    }
    catch (const std::bad_alloc&)
    {
        ReportOutOfMemory();
        return nullptr;
    }
    for (const TBoundary& oBoundary : m_aoBoundaries)
    {
        std::shared_ptr<CDensityField> poPart;
        // Index 1 of the variant is a ready density field and index 0 a UV map that has yet to be
        // projected. Changing the order of the variant's types would break this test and the one
        // in oGenerateMesh().
        if (oBoundary.index() == 1)
        {
            poPart = std::get<1>(oBoundary);
            if (!bIntersectWithBase(poPart))
            {
                ReportOutOfMemory();
                return nullptr;
            }
        }
        else if (!(poPart = poGenerateDensityFieldFromUVMap(std::get<0>(oBoundary))))
            return nullptr;
        if (!poResult->bBooleanOperation(poPart, BOOLEAN_UNION, false))
        {
            ReportOutOfMemory();
            return nullptr;
        }
    }
    poResult->Simplify(nullptr, false);
    return poResult;
}

namespace
{

// The rays of one depth map: from each white pixel of the map's plane against its direction
// W into the base, each stopping where the base's density stops rising.
struct SDepthRays
{
    SDepthRays(const CDensityField& oB, const TY3Vector<double>& vecOrigin, const TY3Vector<double>& vecW)
        : oBase(oB), vpu(oB.oVoxelSize().m_fVoxelsPerUnit), u(oB.oVoxelSize().m_fVoxelSize),
          oBounds(oB.oBoundingBox()), O(vecOrigin), W(vecW)
    {
    }

    // Typical use is MovePlaneBehindBox(), then StartRays(), then bDepth() for each pixel.
    // bDepth() needs the directions and limits that StartRays() fills in.
    void MovePlaneBehindBox();
    void StartRays();
    // The depth (voxels) of the ray from P (units) into the base; false where the ray
    // starts inside or misses the widened box.
    bool bDepth(const TY3Vector<double>& P, double& dDepth);
    double dMarch(const TY3Vector<double>& S, double tIn);
    void Visit(const TY3IntVector<int>& f);
    // Takes voxel coordinates, in which whole numbers are voxel centres, not lengths in units.
    double dDensity(const TY3Vector<double>& p) const
    {
        return oBase.fGetValue(TY3Vector<float>(float(p.x), float(p.y), float(p.z)), false, false, false);
    }

    // Held by reference, so the field has to outlive this object.
    const CDensityField& oBase;
    // Voxels per unit and its counterpart, the size of a voxel in units; they convert between the
    // two coordinate systems used here.
    const double vpu, u;
    const TYIntegerBox<int> oBounds;
    // The plane's origin in units. It moves in MovePlaneBehindBox(), so callers must read it after
    // that call.
    TY3Vector<double> O;
    const TY3Vector<double> W;
    // The bounding box widened by half a voxel (units).
    double adLow[3] = {}, adHigh[3] = {};
    // The ray's direction in units, the same in voxels per unit travelled, and one march step in
    // voxels.
    TY3Vector<double> vecRay, vecDir, vecStep;
    // The voxels the rays visited, widened by two.
    TYIntegerBox<int> oVisited;
    bool bVisited = false;
};

// The fit puts the map's plane on the box face nearest along the direction, while the rays
// run against it: the plane moves back along the direction until the whole box lies in front
// of it, so that the rays cross the base rather than leave it.
void SDepthRays::MovePlaneBehindBox()
{
    if (oBounds.bIsEmpty())
        return;
    // Starting from zero means the plane can move along W but not against it; a plane already
    // beyond the box stays where it is.
    double dBehind = 0;
    // The bits of n choose the corner: n = 5 takes the maximum x, the minimum y and the maximum z.
    // For W = (0, 0, 1), an origin at z = 0 and a box reaching voxel 20 of size 0.5, the largest
    // distance is 10, so the plane moves to z = 10 and the rays run down from there.
    for (int n = 0; n < 8; ++n)
    {
        const TY3Vector<double> vecCorner(double((n & 1) ? oBounds.vecMax.x : oBounds.vecMin.x) * u,
                                          double((n & 2) ? oBounds.vecMax.y : oBounds.vecMin.y) * u,
                                          double((n & 4) ? oBounds.vecMax.z : oBounds.vecMin.z) * u);
        dBehind = std::max(dBehind, (vecCorner - O).rDot(W));
    }
    O += W * dBehind;
}

void SDepthRays::StartRays()
{
    for (int k = 0; k < 3; ++k)
    {
        adLow[k] = (double(oBounds.vecMin[k]) - 0.5) * u;
        adHigh[k] = (double(oBounds.vecMax[k]) + 0.5) * u;
    }
    vecRay = -W;
    vecDir = vecRay * vpu;
    // Scaling by the largest component makes each step one voxel along the main axis and at most
    // one along the others. A direction of (0, -1.2, 1.6) gives a step of (0, -0.75, 1). W must
    // not be zero, or this would divide by zero.
    const double dDominant = std::max({std::fabs(vecDir.x), std::fabs(vecDir.y), std::fabs(vecDir.z)});
    vecStep = vecDir * (1.0 / dDominant);
}

bool SDepthRays::bDepth(const TY3Vector<double>& P, double& dDepth)
{
    // From units to voxel coordinates. The half is taken off because voxel i has its centre at i +
    // 0.5 voxel sizes: at 2 voxels per unit, 1.25 becomes 2.5 - 0.5 = 2.
    const TY3Vector<double> S = P * vpu - TY3Vector<double>(0.5, 0.5, 0.5);
    if (dDensity(S) > 32767)
        return false;
    // Slab clipping of the ray (units along -W) against the widened box.
    double dEnter = -DBL_MAX, dExit = DBL_MAX;
    for (int k = 0; k < 3; ++k)
    {
        // A ray parallel to this pair of faces cannot cross them, and the division below would be
        // by zero. It either lies between them for its whole length or misses the box.
        if (vecRay[k] == 0)
        {
            if (P[k] < adLow[k] || P[k] > adHigh[k])
                return false;
            continue;
        }
        // Which face comes first depends on the sign of the direction, hence the min and max. With
        // faces at 0 and 10, a start at 12 and a direction of -1, the distances are 12 and 2, so
        // the ray enters at 2 and leaves at 12.
        const double t0 = (adLow[k] - P[k]) / vecRay[k], t1 = (adHigh[k] - P[k]) / vecRay[k];
        dEnter = std::max(dEnter, std::min(t0, t1));
        dExit = std::min(dExit, std::max(t0, t1));
    }
    // A ray that starts within the widened box begins at the plane, not at an entry point behind
    // it. A box wholly behind the plane has a negative exit and is rejected by the next test.
    const double tIn = std::max(0.0, dEnter);
    if (dExit < tIn || !(dEnter < double(FLT_MAX)))
        return false;
    dDepth = dMarch(S, tIn);
    return true;
}

// Steps from S + tIn along the ray until, once inside, the density stops rising; a ray that
// leaves the box ends at its last rise.
double SDepthRays::dMarch(const TY3Vector<double>& S, double tIn)
{
    // vecDir converts the entry distance from units to voxels. The returned depths are measured
    // from S, so they include this stretch before the box.
    TY3Vector<double> p = S + vecDir * tIn;
    TY3Vector<double> vecLastRising = p;
    double dPrevious = 0;
    bool bInside = false;
    for (;;)
    {
        Visit(TY3IntVector<int>(int(std::floor(p.x)), int(std::floor(p.y)), int(std::floor(p.z))));
        const double d = dDensity(p);
        if (d > 32767)
            bInside = true;
        // A rise needs at least 2 more than the previous sample, so tiny fluctuations do not
        // count. For samples 0, 20000, 50000, 65535, 65535 the ray is inside from 50000 on and
        // stops at the second 65535, the first sample that no longer rises.
        const bool bRising = d >= 2 && d - 2 >= dPrevious;
        // Before the ray is inside, a falling density does not end it, so faint material in front
        // of the surface is passed through.
        if (bInside && !bRising)
            return (p - S).rLength();
        if (bRising)
            vecLastRising = p;
        dPrevious = d;
        p += vecStep;
        // The march ends once a coordinate is more than the margin of two voxels beyond the box.
        // As every step advances a whole voxel on the main axis, this is certain to happen.
        bool bOutside = false;
        for (int k = 0; k < 3; ++k)
        {
            const double dFloor = std::floor(p[k]);
            bOutside = bOutside || dFloor < oBounds.vecMin[k] - 2 || dFloor >= oBounds.vecMax[k] + 2;
        }
        if (bOutside)
            return (vecLastRising - S).rLength();
    }
}

// Grows the box around the visited voxels. The first voxel has to set it outright, since there is
// no earlier box to extend; voxel 4 gives the range 4 to 6 on its axis.
void SDepthRays::Visit(const TY3IntVector<int>& f)
{
    if (!bVisited)
    {
        oVisited = TYIntegerBox<int>(f, f + TY3IntVector<int>(2, 2, 2));
        bVisited = true;
    }
    for (int k = 0; k < 3; ++k)
    {
        oVisited.vecMin[k] = std::min(oVisited.vecMin[k], f[k]);
        oVisited.vecMax[k] = std::max(oVisited.vecMax[k], f[k] + 2);
    }
}

} // namespace

// Builds the depth map for one UV map, with pixels the size of the base's voxels, along with the
// frame that leads from a voxel to a pixel and the box of voxels worth testing.
CDensitySurface::SDepthMap CDensitySurface::oCreateDepthMap(const std::shared_ptr<CUVMap>& poMap) const
{
    const CDensityField& oBase = *m_poBase->poField();
    SDepthMap o;

    TYIntegerRect<int> rc = poMap->rcEffectiveROI();
    // Keeps the map's own rectangle. rc may grow below to cover the object on repeating axes,
    // while the image still has to be read within the original tile.
    const TYIntegerRect<int> rcRoi = rc;
    if (poMap->bRepeatU() || poMap->bRepeatV())
    {
        const TYIntegerRect<int> rcObject = poMap->oProjectedPixelBox(m_poBase);
        if (poMap->bRepeatU())
        {
            rc.vecMin.x = rcObject.vecMin.x;
            rc.vecMax.x = rcObject.vecMax.x;
        }
        if (poMap->bRepeatV())
        {
            rc.vecMin.y = rcObject.vecMin.y;
            rc.vecMax.y = rcObject.vecMax.y;
        }
    }
    const CUVMap::SFrame oFrame = poMap->oEffectiveFrame();
    const TY3Vector<double> U(oFrame.vecR.x, oFrame.vecR.y, oFrame.vecR.z);
    const TY3Vector<double> V(oFrame.vecU.x, oFrame.vecU.y, oFrame.vecU.z);
    const TY3Vector<float>& vecOrigin = poMap->vecEffectiveOrigin();
    SDepthRays oRays(oBase, TY3Vector<double>(vecOrigin.x, vecOrigin.y, vecOrigin.z),
                     TY3Vector<double>(oFrame.vecD.x, oFrame.vecD.y, oFrame.vecD.z));
    // Has to run before vecT is taken from the origin: the voxels must be measured from the same
    // plane that the rays start from, or the depths would not match.
    oRays.MovePlaneBehindBox();
    o.vecU = U;
    o.vecV = V;
    o.vecW = oRays.W;
    o.vecT = oRays.O * oRays.vpu - TY3Vector<double>(0.5, 0.5, 0.5);

    o.poDepth = std::make_shared<TZSlice<float>>(rc, oBase.oVoxelSize());
    o.poDepth->m_tBackground = fNoDepth;
    // Pixels that get no ray keep this value, which marks them as gaps.
    for (int y = rc.vecMin.y; y < rc.vecMax.y; ++y)
        std::fill_n(o.poDepth->ptRow(y), o.poDepth->m_nStride, fNoDepth);

    const std::shared_ptr<CDensityField::CZSlice>& poImage = poMap->oSlice();
    // Without an image or a filled base no ray is cast, and the depth map stays infinite
    // throughout.
    if (!poImage || oRays.oBounds.bIsEmpty())
        return o;
    oRays.StartRays();
    // The % operator keeps the sign of its left operand, so -1 % 8 is -1; adding n and reducing
    // again gives 7. Pixels left of or below the tile need this.
    auto iPositiveMod = [](int a, int n) { return ((a % n) + n) % n; };
    for (int r = rc.vecMin.y; r < rc.vecMax.y; ++r)
        for (int cc = rc.vecMin.x; cc < rc.vecMax.x; ++cc)
        {
            int x = cc, y = r;
            // Wraps the pixel back into the tile: with a tile starting at 10 and 4 wide, column 9
            // reads column 13. The depth is still stored under the unwrapped column.
            if (poMap->bRepeatU() && iRectWidth(rcRoi) > 0)
                x = rcRoi.vecMin.x + iPositiveMod(x - rcRoi.vecMin.x, iRectWidth(rcRoi));
            if (poMap->bRepeatV() && iRectHeight(rcRoi) > 0)
                y = rcRoi.vecMin.y + iPositiveMod(y - rcRoi.vecMin.y, iRectHeight(rcRoi));
            if (poImage->tGetValue({x, y}) < 32767)
                continue;
            double dDepth = 0;
            if (oRays.bDepth(oRays.O + (U * (cc + 0.5) + V * (r + 0.5)) * oRays.u, dDepth))
                o.poDepth->ptRow(r)[cc - rc.vecMin.x] = float(dDepth);
        }
    // Adds two more voxels on each side so that interpolated depths at the border are covered:
    // visited voxels 4 to 9 give a range of 4 to 11, and a box from 2 to 13.
    if (oRays.bVisited)
        o.oBox = TYIntegerBox<int>(oRays.oVisited.vecMin - TY3IntVector<int>(2, 2, 2),
                                   oRays.oVisited.vecMax + TY3IntVector<int>(2, 2, 2));
    return o;
}

// Fills one brick of 256 voxels a side, walked as 16 by 16 by 16 blocks of 16 voxels. It sets each
// voxel in front of the depth found for its pixel; the caller's intersection with the base later
// removes those in the empty space before the surface.
void CDensitySurface::GenerateFromUVMapThreadFn(CDensityField* poField, const SDepthMap* poMap,
                                                const TY3IntVector<int>& vecBrickFirst,
                                                std::atomic<bool>* pbFailed) const
{
    const TYIntegerBox<int>& oBox = poMap->oBox;
    // Each job has an accessor of its own on the shared field.
    CDensityField::CWriteAccessor oWrite(*poField);
    TDensity at[16];
    for (int gz = 0; gz < 16; ++gz)
        for (int gy = 0; gy < 16; ++gy)
            for (int gx = 0; gx < 16; ++gx)
            {
                const TY3IntVector<int> g = vecBrickFirst + TY3IntVector<int>(16 * gx, 16 * gy, 16 * gz);
                // Clips the block to the depth map's box. A block that misses it is skipped, and a
                // clipped row still fits the 16 entries of the buffer.
                const int x0 = std::max(g.x, oBox.vecMin.x), x1 = std::min(g.x + 16, oBox.vecMax.x);
                const int y0 = std::max(g.y, oBox.vecMin.y), y1 = std::min(g.y + 16, oBox.vecMax.y);
                const int z0 = std::max(g.z, oBox.vecMin.z), z1 = std::min(g.z + 16, oBox.vecMax.z);
                if (x0 >= x1 || y0 >= y1 || z0 >= z1)
                    continue;
                for (int z = z0; z < z1; ++z)
                    for (int y = y0; y < y1; ++y)
                    {
                        bool bAny = false;
                        for (int x = x0; x < x1; ++x)
                        {
                            // The voxel's offset from the plane's origin gives its pixel position
                            // along U and V, and its distance along the ray, which is negated
                            // because the rays run against W.
                            const TY3Vector<double> q = TY3Vector<double>(x, y, z) - poMap->vecT;
                            const double a = q.rDot(poMap->vecU), b = q.rDot(poMap->vecV),
                                         t = -q.rDot(poMap->vecW);
                            const float L = fDepthAt(*poMap->poDepth, a, b);
                            // With a depth of 12.5, a voxel at distance 12 is set and one at 13 is
                            // not. An infinite depth has to be excluded first, since every
                            // distance would be smaller.
                            const bool bSet = !std::isinf(L) && t - double(L) < 0;
                            at[x - x0] = bSet ? 65535 : 0;
                            bAny = bAny || bSet;
                        }
                        // The field was cleared to 0 beforehand, so a row without set voxels needs
                        // no write.
                        if (!bAny)
                            continue;
                        if (!oWrite.bSetRow({x0, y, z}, x1 - x0, at))
                        {
                            pbFailed->store(true);
                            return;
                        }
                    }
                // Checked once per block, so a failure in another job soon ends this one. Relaxed
                // order is enough, as the flag guards no other data.
                if (pbFailed->load(std::memory_order_relaxed))
                    return;
            }
}

std::shared_ptr<CDensityField>
CDensitySurface::poGenerateDensityFieldFromUVMap(const std::shared_ptr<CUVMap>& poMap)
{
    const CDensityField& oBase = *m_poBase->poField();
    std::shared_ptr<CDensityField> poField;
    SDepthMap oMap;
    try
    {
        // Kept inside the try, as the depth map allocates a slice of its own.
        oMap = oCreateDepthMap(poMap);
        poField = std::make_shared<CDensityField>(oBase.oDataWindow(), oBase.oVoxelSize());
        poField->Clear(0);
    }
    catch (const std::bad_alloc&)
    {
        ReportOutOfMemory();
        return nullptr;
    }
    std::atomic<bool> bFailed{false};
    // The bricks the depth map's box meets, a job each; each writes only its own brick.
    if (!oMap.oBox.bIsEmpty())
        GridWalk::bForEachBrick(*poField, oMap.oBox, GridWalk::ERun::ePool,
                                [&](const GridWalk::SBrick& o)
                                {
                                    // The job uses locals of this function by reference, which
                                    // relies on the walk returning after its last job has ended.
                                    GenerateFromUVMapThreadFn(poField.get(), &oMap, o.vecOrigin, &bFailed);
                                    return !bFailed.load(std::memory_order_relaxed);
                                });
    // A brick that could not be written fails the generation: no partial skin.
    if (bFailed.load() || !poField->bBooleanOperation(m_poBase->poField(), BOOLEAN_INTERSECTION, false))
    {
        ReportOutOfMemory();
        return nullptr;
    }
    poField->Simplify(nullptr, false);
    return poField;
}

// Builds the same united region as poGenerateDensityField(), but also keeps each part, with a
// direction for maps, so that the filter can tell wanted triangles from the rest. On failure both
// lists are empty.
std::tuple<CDensitySurface::TVertices, CDensitySurface::TTriangles> CDensitySurface::oGenerateMesh()
{
    if (!m_poBase || !m_poBase->poField())
        return {};
    const std::shared_ptr<CDensityField>& poBase = m_poBase->poField();
    std::shared_ptr<CDensityField> poRegion;
    try
    {
        poRegion = std::make_shared<CDensityField>(poBase->oDataWindow(), poBase->oVoxelSize());
        poRegion->Clear(0);
    }
    catch (const std::bad_alloc&)
    {
        ReportOutOfMemory();
        return {};
    }
    std::vector<DirectionConstraint> aoConstraints;
    for (const TBoundary& oBoundary : m_aoBoundaries)
    {
        DirectionConstraint o;
        if (oBoundary.index() == 1)
        {
            o.poField = std::get<1>(oBoundary);
            if (!bIntersectWithBase(o.poField))
            {
                ReportOutOfMemory();
                return {};
            }
        }
        else
        {
            const std::shared_ptr<CUVMap>& poMap = std::get<0>(oBoundary);
            if (!(o.poField = poGenerateDensityFieldFromUVMap(poMap)))
                return {};
            // Field boundaries skip this branch and accept triangles facing any way; a map's part
            // is limited to those facing its direction.
            o.bAnyOrientation = false;
            // A map without a direction of its own projects along its effective one (+Z):
            // so does its constraint, else no triangle could face it.
            o.vecDirection =
                poMap->vecDirection().bIsZero() ? poMap->vecEffectiveDirection() : poMap->vecDirection();
        }
        if (!poRegion->bBooleanOperation(o.poField, BOOLEAN_UNION, false))
        {
            ReportOutOfMemory();
            return {};
        }
        aoConstraints.push_back(o);
    }
    poRegion->Simplify(nullptr, false);
    // The contour encloses the whole region, including the inner faces where parts were cut out of
    // the base. The filter below drops those.
    CFieldMesh oContour = oExtractIsoContour(poRegion, nullptr);
    TVertices& avecVertices = std::get<0>(oContour);
    TTriangles aTriangles = oFilterTriangles(avecVertices, std::get<1>(oContour), *poBase, aoConstraints);
    // The vertices are returned unfiltered, so some may belong to no triangle. Removing them would
    // require renumbering the triangles' indices. They are moved only after the filter has read
    // them.
    return {std::move(avecVertices), std::move(aTriangles)};
}

// Keeps a triangle if its three corners lie on the base's surface and its centroid lies on the
// surface of at least one part whose direction, if it has one, the triangle faces.
CDensitySurface::TTriangles
CDensitySurface::oFilterTriangles(const TVertices& avecVertices, const TTriangles& aTriangles,
                                  const CDensityField& oBase,
                                  const std::vector<DirectionConstraint>& aoConstraints) const
{
    const int n = int(std::min<size_t>(aTriangles.size(), size_t(INT32_MAX)));
    YThreadPool* poPool = YThreadPool::poGlobal();
    const int nChunks = int(poPool->nThreadCount());
    // The division rounds down and the last chunk takes the remainder: 10 triangles on 4 threads
    // make chunks of 2, 2, 2 and 4.
    const int nPerChunk = n / nChunks;
    // Each chunk keeps its own list, a local one until its end (the lists' headers lie side
    // by side, and a push would take their cache line from the other chunks' threads); they
    // are joined in chunk order, so the result is the same on every run.
    std::vector<TTriangles> aaChunks(static_cast<size_t>(nChunks));
    const float vpu = oBase.oVoxelSize().m_fVoxelsPerUnit;
    // From units to the voxel coordinates that fGetValue() is given here, with whole numbers at
    // voxel centres.
    auto vecVoxel = [&](const TY3Vector<float>& p)
    { return TY3Vector<float>(p.x * vpu - 0.5f, p.y * vpu - 0.5f, p.z * vpu - 0.5f); };
    auto fnChunk = [&](int iChunk, int iFirst, int iEnd)
    {
        TTriangles aOut;
        for (int i = iFirst; i < iEnd; ++i)
        {
            const std::array<uint32_t, 3>& t = aTriangles[size_t(i)];
            TY3Vector<float> av[3];
            bool bOnSurface = true;
            for (int k = 0; k < 3 && bOnSurface; ++k)
            {
                const std::array<float, 3>& v = avecVertices[t[size_t(k)]];
                av[k] = TY3Vector<float>(v[0], v[1], v[2]);
                const int d = oBase.fGetValue(vecVoxel(av[k]), false, false, false);
                // Accepts densities from 23309 to 42225, a band around the surface value 32767
                // that leaves room for interpolation error. Corners deep inside the base, as on
                // cut faces, fall outside it, and the loop stops at the first such corner.
                bOnSurface = std::abs(d - 32767) <= 9458;
            }
            if (!bOnSurface)
                continue;
            const TY3Vector<float> vecCentroid = vecVoxel((av[0] + av[1] + av[2]) * (1.0f / 3.0f));
            bool bNormal = false;
            TY3Vector<float> vecNormal;
            for (const DirectionConstraint& o : aoConstraints)
            {
                const int d = o.poField->fGetValue(vecCentroid, false, false, false);
                // Exactly 0 or 65535 means the centroid is clear outside or deep inside this part,
                // so the next part is tried.
                if (d < 1 || d > 65534)
                    continue;
                if (!o.bAnyOrientation)
                {
                    // The normal is computed when a directed part first needs it and then reused
                    // for the others, as it depends on the triangle alone.
                    if (!bNormal)
                    {
                        vecNormal = vecYPreciseNormal(av[0], av[1], av[2]);
                        bNormal = true;
                    }
                    // Triangles seen edge-on or from behind are refused. Written as a negation,
                    // the test also refuses a NaN, which a direct "<=" would let through.
                    if (!(vecNormal.rDot(o.vecDirection) > 1e-6f))
                        continue;
                }
                aOut.push_back(t);
                // One matching part is enough; going on would add the triangle again for each
                // overlapping part.
                break;
            }
        }
        aaChunks[size_t(iChunk)] = std::move(aOut);
    };
    for (int c = 0; c < nChunks; ++c)
    {
        int iFirst = c * nPerChunk, iEnd = c + 1 == nChunks ? n : (c + 1) * nPerChunk;
        // With fewer triangles than threads the share is 0, and the first chunk takes them all: 3
        // triangles on 8 threads become a single job.
        if (nPerChunk == 0)
        {
            iFirst = 0;
            iEnd = c == 0 ? n : 0;
        }
        // The chunk number and range are captured by value because the loop changes them before
        // the job may run; fnChunk outlives the jobs thanks to the wait below.
        if (iFirst < iEnd)
            poPool->AddWork([&fnChunk, c, iFirst, iEnd] { fnChunk(c, iFirst, iEnd); });
    }
    // Must come before the lists are read, and before the locals that the jobs refer to go out of
    // scope.
    poPool->WaitForWork(false);
    TTriangles aResult;
    for (const TTriangles& a : aaChunks)
        aResult.insert(aResult.end(), a.begin(), a.end());
    return aResult;
}

// A mesh without triangles counts as an error, whether nothing was left after filtering or the
// generation failed, and no file is written then.
bool CDensitySurface::ExportToSTL(const QString& strPath)
{
    const auto [avecVertices, aTriangles] = oGenerateMesh();
    if (aTriangles.empty())
    {
        YSetError(YTr("The mesh has no triangles."));
        return false;
    }
    return bWriteMeshFile(CMeshView(avecVertices, aTriangles), strPath, EMeshFormat::BinarySTL, nullptr);
}

} // namespace Kv
