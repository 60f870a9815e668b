/*
 * Carries out the mesh exports: it loads or builds an assembly, hands out handles to it, to its
 * solids and to copies of one triangle's record, and reads or changes vertices, colours and
 * normals. The calling helpers turn a handle into its object, and an index from the app is checked
 * before it addresses an array; a refused call answers a fixed fallback. Reads go through
 * tReadSolid to the solid as it stands. Writes first ask the instance for a writable solid, so
 * another instance that shared the assembly keeps the old data.
 */
#include "Utilities/Assembly.h"

#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/SolidInstance.h"
#include "Mesh/Assembly.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/Solid.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "SparseGrid/VoxelSize.h"
#include "Undo/NullProgress.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"
#include "Utilities/IndexCheck.h"

#include <cmath>
#include <limits>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace AssemblyBodies
{
namespace
{

using STriangleInfo = CSolid::STriangleInfo;

// Fallback for positions and normals. A vertex that really lies at the origin gives the same
// answer, so the value alone does not tell an app that a read failed.
const TY3Vector<float> vecZero(0, 0, 0);
// Negative components mark "no colour"; zeros would not do, because they are a valid black.
const TY3Vector<float> vecNoColor(-1, -1, -1);

// A box turned inside out, the fallback of oBBox when the handle gives no assembly.
TYAxisAlignedBox<float> oEmptyBox()
{
    // With the largest float as minimum and its negative as maximum, growing the box to hold a
    // point p gives min(fMax, p) = p and max(-fMax, p) = p, so the first point replaces both
    // corners. A box of zeros would wrongly keep the origin inside.
    const float fMax = std::numeric_limits<float>::max();
    return TYAxisAlignedBox<float>(TY3Vector<float>(fMax, fMax, fMax), TY3Vector<float>(-fMax, -fMax, -fMax));
}

// The policies as the engine's types; false after reporting a number outside them.
bool bPolicies(const char* szExport, int iOpenMesh, int iNonManifold, int iCavity)
{
    // Stays null while the numbers are in range and so doubles as the success flag.
    const char* szWhich = nullptr;
    int iValue = 0;
    // Only the first bad number is reported, in the order open mesh, non-manifold, cavity. The
    // tests rely on the enumerators running without gaps from the first to the last one named
    // here. Callers cast the numbers to the enum types only after this check, so a new policy at
    // either end of an enum needs its bound changed here too.
    if (iOpenMesh < CAssembly::eOpenMeshStrict || iOpenMesh > CAssembly::eOpenMeshKeep)
        szWhich = "open-mesh", iValue = iOpenMesh;
    else if (iNonManifold < CAssembly::eNonManifoldReject || iNonManifold > CAssembly::eNonManifoldKeep)
        szWhich = "non-manifold", iValue = iNonManifold;
    else if (iCavity < CAssembly::eCavityFill || iCavity > CAssembly::eCavityHeuristic)
        szWhich = "cavity", iValue = iCavity;
    if (!szWhich)
        return true;
    YSetError(QStringLiteral("%1: unknown %2 policy %3")
                  .arg(QLatin1String(szExport), QLatin1String(szWhich), QString::number(iValue)));
    return false;
}

// Wraps an assembly in a new instance and takes over the caller's share. No assembly gives no
// instance, so a caller can pass on a failed result.
std::shared_ptr<IOperand::IItem> poNewInstance(std::shared_ptr<CAssembly> poAssembly)
{
    if (!poAssembly)
        return nullptr;
    return std::make_shared<CAssemblyInstance>(std::move(poAssembly));
}

// Mesh data the assembly builder may read: every corner names an existing vertex and every
// position is finite. The builder indexes the vertex list with the corners unchecked.
bool bMeshDataReadable(const CMeshIOData& oMesh)
{
    const size_t nVertices = oMesh.aVertices.size();
    for (size_t v = 0; v < nVertices; ++v)
    {
        // One NaN or infinite coordinate is enough to refuse the whole mesh, and the first such
        // vertex is the one reported.
        const TY3Vector<float>& p = oMesh.aVertices[v].vecPosition;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        {
            YSetError(YTr("Assembly: vertex %1 has a position that is not a finite number").arg(v));
            return false;
        }
    }
    // Corners are unsigned, so the upper bound is the only one to test: with 8 vertices, 0 to 7
    // pass and 8 is reported. A mesh with triangles but no vertices fails at its first corner; one
    // with neither passes.
    for (size_t t = 0; t < oMesh.aTriangles.size(); ++t)
        for (const uint32_t n : oMesh.aTriangles[t].anVertices)
            if (n >= nVertices)
            {
                YSetError(
                    YTr("Assembly: triangle %1 refers to vertex %2 of %3").arg(t).arg(n).arg(nVertices));
                return false;
            }
    return true;
}

// A read of the handle's solid; the fallback when the solid is gone (reported).
template <class TResult, class FRead>
TResult tReadSolid(const char* szExport, void* hSolid, TResult tFallback, FRead fn)
{
    // The fallback serves two failures: tCallOn returns it when the handle gives no solid
    // instance, and the lambda returns it when the instance no longer has the solid. The
    // conversion to TResult gives both branches of the conditional one type, whatever fn returns.
    return tCallOn<CSolidInstance>(szExport, hSolid, tFallback,
                                   [&](CSolidInstance& o) -> TResult
                                   {
                                       // This local share keeps the solid alive until fn has
                                       // returned.
                                       const std::shared_ptr<CSolid> poSolid = o.poSolid();
                                       return poSolid ? TResult(fn(*poSolid)) : tFallback;
                                   });
}

// A change of the handle's solid in the instance's own assembly.
template <class FWrite> void WriteSolid(const char* szExport, void* hSolid, FWrite fn)
{
    // Runs fn only when the instance can supply a writable solid; otherwise nothing is changed.
    // SetVertex does not use this helper because it also needs the instance, to reset the boxes
    // kept there.
    CallOn<CSolidInstance>(szExport, hSolid,
                           [&](CSolidInstance& o)
                           {
                               if (const std::shared_ptr<CSolid> poSolid = o.poWritableSolid())
                                   fn(*poSolid);
                           });
}

// The record with its normal and area, worked out from the corners where the solid has not
// computed them yet (the solid itself is left as it is).
STriangleInfo oCompleteRecord(const CSolid& oSolid, uint32_t nTriangle)
{
    // Works on a copy, so what is filled in below stays out of the solid. There may be fewer
    // records than triangles; a triangle past their end starts from a default record.
    STriangleInfo oInfo =
        oSolid.aTriangleInfos.size() > nTriangle ? oSolid.aTriangleInfos[nTriangle] : STriangleInfo();
    // Both bits must be set for the early return. When just one is set, the other value alone is
    // worked out below and the stored one is kept.
    const uint32_t nValid = STriangleInfo::nNormalValid | STriangleInfo::nAreaValid;
    if ((oInfo.nFlags & nValid) == nValid)
        return oInfo;
    // The caller has checked nTriangle. Three corners are stored per triangle, so triangle 5 uses
    // entries 15, 16 and 17; widening to size_t first keeps the product from wrapping at 32 bits.
    const uint32_t* pn = &oSolid.aTriangles[3 * size_t(nTriangle)];
    // A corner that names no vertex makes the geometry unknowable, so the record goes back as it
    // was stored.
    const uint32_t nVertices = oSolid.nVertexCount();
    if (pn[0] >= nVertices || pn[1] >= nVertices || pn[2] >= nVertices)
        return oInfo;
    // Double precision limits the rounding error in the differences and products below, which
    // matters for small triangles far from the origin.
    const TY3Vector<double> a(oSolid.vecVertex(pn[0])), b(oSolid.vecVertex(pn[1])),
        c(oSolid.vecVertex(pn[2]));
    const TY3Vector<double> e1 = b - a, e2 = c - a;
    // Cross product of two edges: its direction follows the corner order and its length is twice
    // the area. Corners (0,0,0), (2,0,0), (0,3,0) give n = (0,0,6), so the normal is (0,0,1) and
    // the area 0.5 * 6 = 3.
    const TY3Vector<double> n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                              e1.x * e2.y - e1.y * e2.x);
    const double dLength = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A triangle whose corners lie on one line has length 0 and no direction; skipping the
    // division keeps NaN out of the record, which then retains the normal it started with.
    if (!(oInfo.nFlags & STriangleInfo::nNormalValid) && dLength > 0)
        oInfo.vecNormal = TY3Vector<float>(float(n.x / dLength), float(n.y / dLength), float(n.z / dLength));
    // Needs no guard against length 0: the area of such a triangle is simply 0.
    if (!(oInfo.nFlags & STriangleInfo::nAreaValid))
        oInfo.fArea = float(0.5 * dLength);
    return oInfo;
}

} // namespace

// ---- Assembly ----

namespace
{

// Loads an assembly from a file and returns a handle to a new instance around it, or null when a
// policy is refused or the load gives nothing.
void* New(const char* szExport, const char* szPath, int iOpenMeshPolicy, int iNonManifoldPolicy,
          int iCavityPolicy)
{
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     // Comes before the load, so a bad policy costs no file access and the casts
                     // below see known values only.
                     if (!bPolicies(szExport, iOpenMeshPolicy, iNonManifoldPolicy, iCavityPolicy))
                         return nullptr;
                     std::shared_ptr<CAssembly> poAssembly = CAssembly::poLoadFromFile(
                         strFromApi(szPath), poYNullProgress(), CAssembly::EOpenMeshPolicy(iOpenMeshPolicy),
                         CAssembly::ENonManifoldMeshPolicy(iNonManifoldPolicy),
                         CAssembly::ECavityPolicy(iCavityPolicy), false);
                     if (!poAssembly)
                         return nullptr;
                     return pNewHandle(poNewInstance(std::move(poAssembly)));
                 });
}

// Puts a copy-constructed assembly into a new instance. This differs from oAsGeometry, which
// returns a second handle to the very same instance.
void* New2(const char* szExport, void* hAssembly)
{
    return pCallHandleOn<CAssemblyInstance>(
        szExport, hAssembly,
        [](CAssemblyInstance& o) { return poNewInstance(std::make_shared<CAssembly>(*o.poAssembly())); });
}

// Prepares the mesh data in place before building, so welding and splitting remain visible in the
// app's own mesh object and a second call with the same handle finds that work done.
void* New3(const char* szExport, void* hMeshData, int iOpenMeshPolicy, int iNonManifoldPolicy)
{
    return tCallOn<CMeshIOData>(
        szExport, hMeshData, static_cast<void*>(nullptr),
        [&](CMeshIOData& oMesh) -> void*
        {
            // This export takes no cavity policy; the fixed value passed here, and again to the
            // builder, lies in range and so can't be the one reported.
            if (!bPolicies(szExport, iOpenMeshPolicy, iNonManifoldPolicy, CAssembly::eCavityHeuristic))
                return nullptr;
            // Must precede the welding and the builder, since both work from the vertex data
            // checked here.
            if (!bMeshDataReadable(oMesh))
                return nullptr;
            // Data without shared vertices is welded once, and the flag set afterwards keeps a
            // later call from welding it again. Data that arrived indexed is not welded; it is
            // refused instead when it has degenerate triangles.
            if (!oMesh.bIndexed)
            {
                oMesh.WeldVertices(CVoxelSize(10.0f), nullptr, poYNullProgress());
                oMesh.ReportReduction();
                oMesh.bIndexed = true;
            }
            else if (oMesh.bHasDegenerateTriangles())
                return nullptr;
            // Recorded vertex counts mean the mesh is already divided into solids, and that
            // division is kept.
            if (oMesh.mapSolidVertexCount.empty())
                oMesh.SplitIntoSolids(poYNullProgress());
            // The builder shares the mesh data: take the handle's own share.
            const std::shared_ptr<CMeshIOData> poMesh = poObjectOf<CMeshIOData>(szExport, hMeshData);
            std::shared_ptr<CAssembly> poAssembly = CAssembly::poFromMeshData(
                poMesh, QStringLiteral("MeshData"), poYNullProgress(),
                CAssembly::EOpenMeshPolicy(iOpenMeshPolicy),
                CAssembly::ENonManifoldMeshPolicy(iNonManifoldPolicy), CAssembly::eCavityHeuristic);
            if (!poAssembly)
                return nullptr;
            return pNewHandle(poNewInstance(std::move(poAssembly)));
        });
}

uint32_t nNumberOfSolids(const char* szExport, void* hAssembly)
{
    return tCallOn<CAssemblyInstance>(szExport, hAssembly, 0u,
                                      [](CAssemblyInstance& o)
                                      { return uint32_t(o.poAssembly()->nSolidCount()); });
}

TYAxisAlignedBox<float> oBBox(const char* szExport, void* hAssembly)
{
    return tCallOn<CAssemblyInstance>(szExport, hAssembly, oEmptyBox(),
                                      [](CAssemblyInstance& o) { return o.poAssembly()->oBBox(); });
}

// The new handle's object holds a share of the assembly instance, so the app may dispose of the
// assembly handle first and still use the solid.
void* oGetSolid(const char* szExport, void* hAssembly, uint32_t nSolid)
{
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     std::shared_ptr<CAssemblyInstance> poInstance =
                         poObjectOf<CAssemblyInstance>(szExport, hAssembly);
                     // The null test must stand first, as the index check reads the instance. With
                     // 3 solids, 0 to 2 are accepted.
                     if (!poInstance || !bIndexInRange(nSolid, poInstance->poAssembly()->nSolidCount(),
                                                       "oGetSolid: Solid index ("))
                         return nullptr;
                     return pNewHandle(std::make_shared<CSolidInstance>(std::move(poInstance), nSolid));
                 });
}

// Looks the handle up by its geometry type and wraps the same instance in a second handle, without
// copying. A change made through one handle shows through the other, and the instance lives until
// both have let go.
void* oAsGeometry(const char* szExport, void* hAssembly)
{
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     std::shared_ptr<CGeometryInstance> poInstance =
                         poObjectOf<CGeometryInstance>(szExport, hAssembly);
                     if (!poInstance)
                         return nullptr;
                     return pNewHandle(std::move(poInstance));
                 });
}

// ---- Solid ----

uint32_t nNumberOfVertices(const char* szExport, void* hSolid)
{
    return tReadSolid(szExport, hSolid, 0u, [](CSolid& o) { return o.nVertexCount(); });
}

uint32_t nNumberOfTriangles(const char* szExport, void* hSolid)
{
    return tReadSolid(szExport, hSolid, 0u, [](CSolid& o) { return o.nTriangleCount(); });
}

TY3Vector<float> vecGetVertex(const char* szExport, void* hSolid, uint32_t nVertex)
{
    return tReadSolid(szExport, hSolid, vecZero,
                      [&](CSolid& o)
                      {
                          // The count is read from the solid at the time of the call, so an index
                          // that was valid earlier is checked again.
                          if (!bIndexInRange(nVertex, o.nVertexCount(), "vecGetVertex: Vertex index ("))
                              return vecZero;
                          return o.vecVertex(nVertex);
                      });
}

TY3IntVector<int> vecGetTriangle(const char* szExport, void* hSolid, uint32_t nTriangle)
{
    const TY3IntVector<int> vecNone(0, 0, 0);
    return tReadSolid(
        szExport, hSolid, vecNone,
        [&](CSolid& o)
        {
            if (!bIndexInRange(nTriangle, o.nTriangleCount(), "vecGetTriangle: Triangle index ("))
                return vecNone;
            // Corners lie in threes: triangle 2 starts at entry 6. They index the vertices of this
            // solid, as vecGetVertex does, not those of the whole assembly.
            const uint32_t* pn = &o.aTriangles[3 * size_t(nTriangle)];
            return TY3IntVector<int>(int(pn[0]), int(pn[1]), int(pn[2]));
        });
}

// Returns a snapshot on a handle of its own. It holds no link to the solid, so it outlives the
// solid and does not follow later changes.
void* oGetTriangle(const char* szExport, void* hSolid, uint32_t nTriangle)
{
    return tReadSolid(szExport, hSolid, static_cast<void*>(nullptr),
                      [&](CSolid& o) -> void*
                      {
                          if (!bIndexInRange(nTriangle, o.nTriangleCount(), "oGetTriangle: Triangle index ("))
                              return nullptr;
                          return pNewHandle(std::make_shared<STriangleInfo>(oCompleteRecord(o, nTriangle)));
                      });
}

TY3Vector<float> vecGetVertexNormal(const char* szExport, void* hSolid, uint32_t nVertex)
{
    return tReadSolid(szExport, hSolid, vecZero,
                      [&](CSolid& o)
                      {
                          // A vertex whose normal was never calculated answers like one
                          // past the end.
                          const uint64_t nCount =
                              std::min<uint64_t>(o.nVertexCount(), o.aVertexNormals.size());
                          if (!bIndexInRange(nVertex, nCount, "vecGetVertexNormal: Vertex index ("))
                              return vecZero;
                          return o.aVertexNormals[nVertex];
                      });
}

// Colours exist for a whole solid or not at all: the array is either empty or filled for the
// vertices together, as SetVertexColor does on first use.
bool bHasVertexColors(const char* szExport, void* hSolid)
{
    return tReadSolid(szExport, hSolid, false, [](CSolid& o) { return !o.aVertexColors.empty(); });
}

TY3Vector<float> vecGetVertexColor(const char* szExport, void* hSolid, uint32_t nVertex)
{
    return tReadSolid(szExport, hSolid, vecNoColor,
                      [&](CSolid& o)
                      {
                          // A solid without colours answers quietly, because the empty test ends
                          // the condition before the index check can report. Each vertex has 4
                          // floats, so an array of 32 covers vertices 0 to 7.
                          if (o.aVertexColors.empty() || !bIndexInRange(nVertex, o.aVertexColors.size() / 4,
                                                                        "vecGetVertexColor: Vertex index ("))
                              return vecNoColor;
                          // Vertex 2 starts at float 8; its alpha, at float 11, is read by
                          // fGetVertexAlpha.
                          const float* p = &o.aVertexColors[4 * size_t(nVertex)];
                          return TY3Vector<float>(p[0], p[1], p[2]);
                      });
}

float fGetVertexAlpha(const char* szExport, void* hSolid, uint32_t nVertex)
{
    return tReadSolid(szExport, hSolid, -1.0f,
                      [&](CSolid& o)
                      {
                          // As for the colour itself, a solid without colours gives -1 and no
                          // report, while a bad index gives -1 with one.
                          if (o.aVertexColors.empty() || !bIndexInRange(nVertex, o.aVertexColors.size() / 4,
                                                                        "vecGetVertexAlpha: Vertex index ("))
                              return -1.0f;
                          return o.aVertexColors[4 * size_t(nVertex) + 3];
                      });
}

bool bHasTriangleColors(const char* szExport, void* hSolid)
{
    return tReadSolid(szExport, hSolid, false, [](CSolid& o) { return !o.aTriangleColors.empty(); });
}

// Goes from the triangle to a colour number and from there to the text in the solid's colour list;
// a failure at either step is reported and gives an empty text.
char* strGetTriangleColor(const char* szExport, void* hSolid, uint32_t nTriangle)
{
    return szCallText(szExport,
                      [&]
                      {
                          return tReadSolid(
                              szExport, hSolid, QString(),
                              [&](CSolid& o)
                              {
                                  // There is no separate test for a mesh without triangle colours:
                                  // its index array is empty, even triangle 0 is refused, and the
                                  // closing part of the message points to the likely cause.
                                  if (!bIndexInRange(nTriangle, o.aTriangleColorIndices.size(),
                                                     "strGetTriangleColor: Triangle index (",
                                                     ") out of range -- does the mesh have triangle colors?"))
                                      return QString();
                                  const uint32_t nColor = o.aTriangleColorIndices[nTriangle];
                                  // The number comes from the mesh data, not from the app, so it
                                  // needs its own check against the list.
                                  if (nColor >= o.aTriangleColors.size())
                                  {
                                      YSetError(YTr("strGetTriangleColor: Triangle color index (") +
                                                QString::number(nColor) + YTr(") for triangle ") +
                                                QString::number(nTriangle) +
                                                YTr(" out of range of defined colors"));
                                      return QString();
                                  }
                                  return o.aTriangleColors[nColor];
                              });
                      });
}

char* strGetUsedTriangleColors(const char* szExport, void* hSolid)
{
    return szCallText(szExport,
                      [&]
                      {
                          return tReadSolid(szExport, hSolid, QString(),
                                            [](CSolid& o)
                                            {
                                                QStringList astr;
                                                // Takes the colour list as stored, in its order and
                                                // with any duplicates, without looking at which
                                                // triangles refer to an entry.
                                                for (const QString& str : o.aTriangleColors)
                                                    astr.push_back(str);
                                                return astr.join(QStringLiteral(", "));
                                            });
                      });
}

bool bGetVoxelizationError(const char* szExport, void* hSolid)
{
    return tReadSolid(szExport, hSolid, false, [](CSolid& o) { return o.bVoxelizationError; });
}

void SetVertex(const char* szExport, void* hSolid, uint32_t nVertex, TY3Vector<float> vecPosition)
{
    CallOn<CSolidInstance>(
        szExport, hSolid,
        [&](CSolidInstance& oHandle)
        {
            // Asking for the writable solid comes first, because it may replace the instance's
            // assembly. What is fetched from the instance further down then belongs to the same
            // assembly as this solid.
            const std::shared_ptr<CSolid> poSolid = oHandle.poWritableSolid();
            if (!poSolid || !bIndexInRange(nVertex, poSolid->nVertexCount(), "SetVertex: Vertex index ("))
                return;
            CSolid& o = *poSolid;
            // Three floats per vertex: vertex 4 occupies entries 12 to 14.
            float* p = &o.aVertices[3 * size_t(nVertex)];
            p[0] = vecPosition.x;
            p[1] = vecPosition.y;
            p[2] = vecPosition.z;
            // What was derived from the old position is computed again on demand: the solid's
            // box, the normals and areas of its triangles, the assembly's box and the
            // instance's boxes.
            o.oBoundingBox = TYAxisAlignedBox<float>();
            // The second condition stops at the last complete triangle, so surplus records can't
            // lead to a read past the corner array.
            for (size_t t = 0; t < o.aTriangleInfos.size() && 3 * t + 2 < o.aTriangles.size(); ++t)
            {
                const uint32_t* pn = &o.aTriangles[3 * t];
                // Clears just the two validity bits and leaves other flags alone. Triangles that
                // don't use the vertex keep their stored normal and area.
                if (pn[0] == nVertex || pn[1] == nVertex || pn[2] == nVertex)
                    o.aTriangleInfos[t].nFlags &= ~(STriangleInfo::nNormalValid | STriangleInfo::nAreaValid);
            }
            oHandle.poInstance()->poAssembly()->ForgetBBox();
            oHandle.poInstance()->TransformChanged(0, true, true);
        });
}

void SetVertexColor(const char* szExport, void* hSolid, uint32_t nVertex, TY3Vector<float> vecColor,
                    float fAlpha)
{
    WriteSolid(szExport, hSolid,
               [&](CSolid& o)
               {
                   // The first colour set on a solid creates the entries of all its vertices, 32
                   // floats for 8 vertices. From then on an untouched vertex answers (0,0,0) with
                   // alpha 0 instead of -1.
                   if (o.aVertexColors.empty())
                       o.aVertexColors.assign(4 * size_t(o.nVertexCount()), 0.0f);
                   // The limit comes from the colour array itself, so this check has to follow the
                   // fill; before it, the array would allow no index.
                   if (!bIndexInRange(nVertex, o.aVertexColors.size() / 4, "SetVertexColor: Vertex index ("))
                       return;
                   float* p = &o.aVertexColors[4 * size_t(nVertex)];
                   p[0] = vecColor.x;
                   p[1] = vecColor.y;
                   p[2] = vecColor.z;
                   p[3] = fAlpha;
               });
}

void CalculateNormals(const char* szExport, void* hSolid)
{
    WriteSolid(szExport, hSolid, [](CSolid& o) { o.CalculateNormals(); });
}

void CalculateVertexNormals(const char* szExport, void* hSolid)
{
    WriteSolid(szExport, hSolid, [](CSolid& o) { o.CalculateVertexNormals(); });
}

// ---- TriangleInfo ----

TY3Vector<float> vecNormal(const char* szExport, void* hTriangle)
{
    // Reads the value fixed when oGetTriangle made the snapshot; after SetVertex the app needs a
    // new snapshot to see the new normal.
    return tCallOn<STriangleInfo>(szExport, hTriangle, vecZero, [](STriangleInfo& o) { return o.vecNormal; });
}

float fArea(const char* szExport, void* hTriangle)
{
    return tCallOn<STriangleInfo>(szExport, hTriangle, 0.0f, [](STriangleInfo& o) { return o.fArea; });
}

} // namespace
} // namespace AssemblyBodies

// The list of exports and the namespace with their bodies are handed to the include below as
// macros, so both must be defined before it. A body's name and parameters have to agree with its
// entry in the list.
#define KV_FLAT_LIST "Utilities/AssemblyExports.inc"
#define KV_FLAT_BODIES AssemblyBodies
#include "Utilities/FlatDefine.inc"
