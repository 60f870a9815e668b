// Picking: which shown object lies under a pixel. A slab test against each object's post
// box, then the ray carried into the object's displayed space and tested against every
// triangle of its solids; the nearest hit over all objects wins.

#include "ProjectDisplay/DisplayPicking.h"

#include "Concurrency/ThreadPool.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/DisplayCallbacks.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "ProjectDisplay/RayHitsTriangle.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Kv
{

namespace
{

// The nearest hit among triangles [nFirst, nFirst + nCount) of the solids laid end to end
// (aStarts: the first global index of each solid, and the total at the end).
SRayHit oScan(const std::vector<std::shared_ptr<CSolid>>& apoSolids, const std::vector<uint64_t>& aStarts,
              uint64_t nFirst, uint64_t nCount, const TY3Vector<float>& o, const TY3Vector<float>& d)
{
    SRayHit oBest;
    const uint64_t nEnd = nFirst + nCount;
    // Finds the solid holding nFirst. With starts 0, 100, 100, 250 and nFirst = 100, upper_bound
    // stops at index 3 and s becomes 2, past the empty solid 1.
    size_t s = size_t(std::upper_bound(aStarts.begin(), aStarts.end(), nFirst) - aStarts.begin()) - 1;
    for (uint64_t g = nFirst; g < nEnd && s < apoSolids.size(); ++s)
    {
        const CSolid& oSolid = *apoSolids[s];
        const float* pfVertices = oSolid.aVertices.data();
        const uint32_t* pnTriangles = oSolid.aTriangles.data();
        // A slice may begin and end inside solids. With the starts above, slice 50 to 150 takes
        // triangles 50 to 99 of solid 0 and then 0 to 49 of solid 2.
        const uint64_t nSolidEnd = std::min(aStarts[s + 1], nEnd);
        for (; g < nSolidEnd; ++g)
        {
            // Back to the index within the solid. Triangle 5 has its corner indices at 15 to 17,
            // and vertex 7 its coordinates at 21 to 23.
            const uint32_t t = uint32_t(g - aStarts[s]);
            const uint32_t* pn = pnTriangles + 3 * size_t(t);
            const float* a = pfVertices + 3 * size_t(pn[0]);
            const float* b = pfVertices + 3 * size_t(pn[1]);
            const float* c = pfVertices + 3 * size_t(pn[2]);
            float fT = 0;
            // The strict comparison keeps the earlier triangle when two are hit at the same
            // parameter; bBetter follows the same rule across slices.
            if (bRayHitsTriangle(o, d, {a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]}, &fT) &&
                (!oBest.bHit() || oBest.fT > fT))
            {
                oBest.fT = fT;
                oBest.nSolid = uint32_t(s);
                oBest.nTriangle = t;
            }
        }
    }
    return oBest;
}

// The first of the earliest-ordered nearest hits: what one scan in list order keeps.
bool bBetter(const SRayHit& a, const SRayHit& b)
{
    // A miss never wins, and a hit beats a miss. Equal parameters are settled by solid, then
    // triangle, so the result doesn't depend on how the slices were cut.
    if (!a.bHit())
        return false;
    if (!b.bHit() || a.fT < b.fT)
        return true;
    return a.fT == b.fT && (a.nSolid < b.nSolid || (a.nSolid == b.nSolid && a.nTriangle < b.nTriangle));
}

// The normal matrix of a placement as Qt's normalMatrix forms it: identity for a
// translation, reciprocal scales for a diagonal scale, the 3x3 part for a rotation, else the
// inverse transpose of the 3x3 part. Applied to a normal; not normalised.
TY3Vector<float> vecTransformNormal(const TY44Matrix<float>& m, const TY3Vector<float>& n)
{
    const int iKind = m.iKind;
    // Nothing but the translation bit may be set here, and moving an object doesn't turn its
    // normals.
    if ((iKind & ~TY44Matrix<float>::nKindTranslation) == 0)
        return n;
    if ((iKind & (TY44Matrix<float>::nKindXYCoupled | TY44Matrix<float>::nKindZCoupled |
                  TY44Matrix<float>::nKindProjective)) == 0)
    {
        // A scale this close to zero can't be divided by, so the normal is returned unchanged.
        if (std::fabs(m.m[0]) < 1e-6f || std::fabs(m.m[5]) < 1e-6f || std::fabs(m.m[10]) < 1e-6f)
            return n;
        // With scale (2, 1, 1) the normal (1, 1, 0) becomes (0.5, 1, 0), which stays perpendicular
        // to the stretched surface.
        return {n.x / m.m[0], n.y / m.m[5], n.z / m.m[10]};
    }
    // a(r, c) = row r, column c of the 3x3 part.
    const auto a = [&m](int r, int c) { return double(m.m[4 * c + r]); };
    // Without scale the 3x3 part is a rotation, which is its own inverse transpose.
    if ((iKind & (TY44Matrix<float>::nKindScale | TY44Matrix<float>::nKindProjective)) == 0)
        return {float(a(0, 0) * n.x + a(0, 1) * n.y + a(0, 2) * n.z),
                float(a(1, 0) * n.x + a(1, 1) * n.y + a(1, 2) * n.z),
                float(a(2, 0) * n.x + a(2, 1) * n.y + a(2, 2) * n.z)};
    // Inverse transpose = cofactor matrix / determinant.
    double c[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
        {
            // Taking the rows and columns cyclically gives each cofactor its sign, so no
            // alternating factor is needed. For r = 0, k = 1 this is a(1, 2) a(2, 0) - a(1, 0)
            // a(2, 2).
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, k1 = (k + 1) % 3, k2 = (k + 2) % 3;
            c[r][k] = a(r1, k1) * a(r2, k2) - a(r1, k2) * a(r2, k1);
        }
    // Expanded along the first row from the cofactors at hand. A determinant near zero means there
    // is no usable inverse, and the normal is returned as it came.
    const double dDet = a(0, 0) * c[0][0] + a(0, 1) * c[0][1] + a(0, 2) * c[0][2];
    if (std::fabs(dDet) <= 1e-12)
        return n;
    TY3Vector<float> v;
    for (int r = 0; r < 3; ++r)
        v[r] = float((c[r][0] * n.x + c[r][1] * n.y + c[r][2] * n.z) / dDet);
    return v;
}

} // namespace

SRayHit oNearestTriangleHit(const CAssembly& oAssembly, const TY3Vector<float>& o, const TY3Vector<float>& d,
                            YThreadPool* poPool)
{
    const std::vector<std::shared_ptr<CSolid>>& apoSolids = oAssembly.apoSolids();
    // Running totals turn the solids into one index range: counts 100, 0 and 150 give 0, 100, 100,
    // 250.
    std::vector<uint64_t> aStarts{0};
    for (const std::shared_ptr<CSolid>& po : apoSolids)
        aStarts.push_back(aStarts.back() + (po ? po->nTriangleCount() : 0));
    // The serial scan also takes totals above the int range, because the batch below is given its
    // bounds as int.
    const uint64_t nTotal = aStarts.back();
    // Empty solids take no triangles: their span is empty and the scan passes over them.
    if (!poPool || nTotal <= nParallelPickTriangles || nTotal > uint64_t(std::numeric_limits<int>::max()))
        return oScan(apoSolids, aStarts, 0, nTotal, o, d);
    // Each chunk writes only its own slot, so no lock is needed. Slots no chunk used stay misses
    // and lose in bBetter.
    std::vector<SRayHit> aBest(poPool->nThreadCount() + 1);
    poPool->AddWorkBatch(0, int(nTotal),
                         [&](int iStart, int iLength, int iChunk) {
                             aBest[size_t(iChunk)] =
                                 oScan(apoSolids, aStarts, uint64_t(iStart), uint64_t(iLength), o, d);
                         });
    // The work refers to this function's locals, so it has to be finished before the slots are
    // read or the function returns.
    poPool->WaitForWork(false);
    SRayHit oBest;
    for (const SRayHit& oChunk : aBest)
        if (bBetter(oChunk, oBest))
            oBest = oChunk;
    return oBest;
}

// Returns null when nothing is hit. The points and the normal are then left untouched, but the
// distance is still written.
std::shared_ptr<CGeometryInstance> CProjectDisplay::oPickObject(const TYElementPoint& vecPosition,
                                                                TY3Vector<float>* pvecHitPoint,
                                                                TY3Vector<float>* pvecDisplayHitPoint,
                                                                TY3Vector<float>* pvecNormal,
                                                                float* pfDistance)
{
    IProjectView& oProject = oProjectView();
    const TYRay<float> oRay = oProject.oCamera().oScreenRay(float(vecPosition.x), float(vecPosition.y));
    const TY3Vector<float>& O = oRay.vecOrigin;
    const TY3Vector<float>& D = oRay.vecDirection;
    // An axis the ray runs parallel to gives infinities, which the slab test handles. With D.x = 0
    // and a box from 0 to 10, O.x = 5 gives minus and plus infinity and no limit, while O.x = 12
    // gives minus infinity twice and a rejection.
    const TY3Vector<float> vecInverse(1.0f / D.x, 1.0f / D.y, 1.0f / D.z);
    constexpr float fFar = std::numeric_limits<float>::max();
    float fBest = fFar;
    std::shared_ptr<CGeometryInstance> poResult;
    {
        const auto poAccess = oProject.poReadPreviews(__FILE__, __LINE__);
        for (const std::shared_ptr<CGeometryInstance>& po : poAccess->aPreviewGeometry())
        {
            if (!po)
                continue;
            const TYAxisAlignedBox<float> oBox = po->oPostUnbiasedBBox();
            if (!oBox.bIsValid())
                continue;
            // Each axis narrows the interval in which the ray is inside the box.
            float fNear = std::numeric_limits<float>::lowest(), fFarT = fFar;
            for (int k = 0; k < 3; ++k)
            {
                float t1 = (oBox.vecMin[k] - O[k]) * vecInverse[k];
                float t2 = (oBox.vecMax[k] - O[k]) * vecInverse[k];
                // A ray along a face plane (0 times infinity): inside on that axis.
                if (std::isnan(t1) || std::isnan(t2))
                    continue;
                if (t1 > t2)
                    std::swap(t1, t2);
                fNear = std::max(fNear, t1);
                fFarT = std::min(fFarT, t2);
            }
            // The ray must leave the box no earlier than it enters and not behind its origin, and
            // must enter before the best hit so far. With a hit at 40, a box entered at 55 is
            // skipped, while one entered at 30 still needs its triangles tested.
            if (!(fFarT >= std::max(fNear, 0.0f) && fNear < fFar && (!poResult || fBest > fNear)))
                continue;
            if (po->eType() != CGeometryInstance::TYPE_ASSEMBLY)
                continue;
            auto* poAssemblyInstance = dynamic_cast<CAssemblyInstance*>(po.get());
            if (!poAssemblyInstance || !poAssemblyInstance->poAssembly())
                continue;
            const TY44Matrix<float> matDisplay = po->matDisplayObjectToWorld();
            const TY44Matrix<float> M = matDisplay.matInverted();
            const TY3Vector<float> o = M * O;
            // The direction is the difference of two carried points, which cancels the
            // translation, and must not be normalised: the parameter then means the same in local
            // and world space. At scale 2 a unit D becomes 0.5 long, and a hit at 10 is at 10 in
            // both, so hits of different objects compare directly.
            const TY3Vector<float> d = M * (O + D) - o;
            const CAssembly& oAssembly = *poAssemblyInstance->poAssembly();
            // Counted beforehand so that the global pool is asked for only when the search will
            // use it.
            uint64_t nTriangles = 0;
            for (const std::shared_ptr<CSolid>& poSolid : oAssembly.apoSolids())
                nTriangles += poSolid ? poSolid->nTriangleCount() : 0;
            const SRayHit oHit = oNearestTriangleHit(
                oAssembly, o, d, nTriangles > nParallelPickTriangles ? YThreadPool::poGlobal() : nullptr);
            // On an equal parameter the object earlier in the list stays.
            if (!oHit.bHit() || (poResult && !(fBest > oHit.fT)))
                continue;
            poResult = po;
            fBest = oHit.fT;
            // The search ran in the displayed placement, but one local point serves both:
            // pvecHitPoint gets it under matObjectToWorld, pvecDisplayHitPoint where it is shown.
            const TY3Vector<float> vecLocal = o + d * oHit.fT;
            const TY44Matrix<float> matPlacement = po->matObjectToWorld();
            if (pvecHitPoint)
                *pvecHitPoint = matPlacement * vecLocal;
            if (pvecDisplayHitPoint)
                *pvecDisplayHitPoint = matDisplay * vecLocal;
            if (pvecNormal)
            {
                const CSolid& oSolid = *oAssembly.apoSolids()[oHit.nSolid];
                // A triangle without an entry in aTriangleInfos gives a zero normal. The result
                // follows the object's placement, not the displayed one, and may not have unit
                // length.
                const TY3Vector<float> n = oHit.nTriangle < oSolid.aTriangleInfos.size()
                                               ? oSolid.aTriangleInfos[oHit.nTriangle].vecNormal
                                               : TY3Vector<float>(0, 0, 0);
                *pvecNormal = vecTransformNormal(matPlacement, n);
            }
        }
    }
    // Measured in lengths of the ray's direction; the largest float stands for no hit.
    if (pfDistance)
        *pfDistance = fBest;
    // Sent only for a hit, and after the block above has ended its access to the previews.
    if (poResult)
        DisplayCallbacks::Send(QStringLiteral("OnObjectClicked"));
    return poResult;
}

} // namespace Kv
