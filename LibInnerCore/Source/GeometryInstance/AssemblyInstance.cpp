/*
 * Places a triangle mesh, held as a shared assembly of solids, in the world and answers geometric
 * questions about it: bounds, footprint, extent on screen, whether it rests flat, and which
 * surface point belongs to a UV coordinate. Copies of an instance and LinkContent share one
 * assembly, and MakeContentWritable splits it off before an edit. Loops over vertices and
 * triangles go through aRunChunks, whose partial results the caller merges. UV queries build a
 * rectangle tree on first use and then search it. A change of placement drops the boxes and the
 * stretch table through DoInvalidate, while the UV tree stays, since UVs do not depend on
 * placement.
 */
#include "GeometryInstance/AssemblyInstance.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/TriangleGeometry.h"
#include "GeometryInstance/InstanceElement.h"
#include "GeometryInstance/InstanceUniforms.h"
#include "GeometryInstance/ScreenCoverage.h"
#include "Hashing/SHA1.h"
#include "Math/ConvexPolygon.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Viewport/Camera.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Kv
{

namespace
{

// Runs fnChunk(start, length, result) over [0, nItems) in the pool's batch chunks and waits
// for them; in one piece on this thread when it is a pool worker or when there are fewer
// than 256 items per worker. One result per chunk.
template <class T, class F> std::vector<T> aRunChunks(uint32_t nItems, const T& tEmpty, F&& fnChunk)
{
    YThreadPool* poPool = YThreadPool::poGlobal();
    const unsigned nWorkers = poPool->nThreadCount();
    // With 8 workers the split starts at 2049 items, because 8 * 256 = 2048 still keeps the loop
    // in one piece. The product is formed in 64 bits so that it cannot wrap.
    if (YThreadPool::bOnWorker() || uint64_t(nWorkers) * 256 >= nItems)
    {
        std::vector<T> a(1, tEmpty);
        fnChunk(0, int(nItems), a[0]);
        return a;
    }
    // A slot that no chunk fills keeps tEmpty, so callers must pass a value that is neutral in
    // their merge: -1 for a maximum, an empty box for a union, 0 for a sum.
    std::vector<T> a(nWorkers, tEmpty);
    // Each chunk works on a result of its own, stored once at its end: the results lie side
    // by side, and a chunk writing into its place at every item would take the cache line
    // from the threads of its neighbours.
    poPool->AddWorkBatch(0, int(nItems),
                         [&a, &fnChunk, &tEmpty](int iStart, int iLength, int iChunk)
                         {
                             T t = tEmpty;
                             fnChunk(iStart, iLength, t);
                             a[size_t(iChunk)] = std::move(t);
                         });
    // The chunks refer to a, fnChunk and tEmpty by reference, so this frame must not be left
    // before they have finished.
    poPool->WaitForWork(false);
    return a;
}

// Arrays enter the content hash as their bytes, in pieces of at most 8 MiB.
template <class T> void AddArray(YSHA1& oHash, const std::vector<T>& a)
{
    constexpr size_t nPiece = 8u << 20;
    const char* p = reinterpret_cast<const char*>(a.data());
    // Rounds the byte count down to a multiple of four, so 10 bytes would enter as 8. Arrays whose
    // elements are four bytes or a multiple of that lose nothing.
    size_t nLeft = a.size() * sizeof(T) / 4 * 4;
    while (nLeft > 0)
    {
        const size_t n = std::min(nLeft, nPiece);
        // The piece limit keeps n far below the range of int, so the cast is exact however large
        // the array is.
        oHash.AddData(p, int(n));
        p += n;
        nLeft -= n;
    }
}

// UVs are stored per triangle corner, six floats to a triangle: corner 1 of triangle 2 reads
// entries 14 and 15. There is no range check, so callers first compare the size of aTriangleUVs
// with six times the triangle count.
TY2Vector<float> vecUV(const CSolid& oSolid, uint32_t nTriangle, int iCorner)
{
    const size_t i = 6 * size_t(nTriangle) + 2 * size_t(iCorner);
    return {oSolid.aTriangleUVs[i], oSolid.aTriangleUVs[i + 1]};
}

// Positive when b lies counter-clockwise of a, zero when the two are parallel; bMapUV uses the
// sign to tell on which side of an edge a point lies.
float fCross(const TY2Vector<float>& a, const TY2Vector<float>& b)
{
    return a.x * b.y - a.y * b.x;
}

// Barycentric weights of B in the UV triangle; a triangle without area weighs the two
// corners farthest apart by where B lies between them.
TY3Vector<double> vecWeights(const TY2Vector<float> (&u)[3], const TY2Vector<float>& vecB)
{
    const double e1x = u[1].x - u[0].x, e1y = u[1].y - u[0].y;
    const double e2x = u[2].x - u[0].x, e2y = u[2].y - u[0].y;
    const double dx = u[0].x - vecB.x, dy = u[0].y - vecB.y;
    const double d11 = e1x * e1x + e1y * e1y, d22 = e2x * e2x + e2y * e2y, d12 = e1x * e2x + e1y * e2y;
    const double G = d11 * d22 - d12 * d12;
    // G is the square of twice the triangle's area, so a doubled area up to about 1e-6 takes the
    // path for degenerate triangles below instead of dividing by almost nothing.
    if (std::fabs(G) > 1e-12)
    {
        const double de1 = dx * e1x + dy * e1y, de2 = dx * e2x + dy * e2y;
        // Solves for the point u0 + w1 * e1 + w2 * e2 nearest to B. For corners (0,0), (1,0),
        // (0,1) and B = (0.25, 0.5), de1 is -0.25 and de2 is -0.5, which gives w1 = 0.25, w2 = 0.5
        // and 0.25 for the first corner.
        const double w1 = (de2 * d12 - de1 * d22) / G;
        const double w2 = (de1 * d12 - de2 * d11) / G;
        return {1 - w1 - w2, w1, w2};
    }
    int iA = 0, iB = 1;
    double dLongest = -1;
    for (int i = 0; i < 3; ++i)
    {
        const int j = (i + 1) % 3;
        const double ex = u[j].x - u[i].x, ey = u[j].y - u[i].y;
        if (ex * ex + ey * ey > dLongest)
        {
            dLongest = ex * ex + ey * ey;
            iA = i;
            iB = j;
        }
    }
    TY3Vector<double> vecW(0, 0, 0);
    // The three corners coincide: the first takes the whole weight, which also avoids dividing by
    // a zero length below.
    if (dLongest <= 0)
    {
        vecW[0] = 1;
        return vecW;
    }
    const double ex = u[iB].x - u[iA].x, ey = u[iB].y - u[iA].y;
    // Projects B onto the longest edge; dLongest is already the squared length. For an edge from
    // (0,0) to (4,0) and B = (1,3), t is 4 / 16 = 0.25, so the corners weigh 0.75 and 0.25. The
    // clamp keeps the point between the two corners.
    const double t = std::clamp(((vecB.x - u[iA].x) * ex + (vecB.y - u[iA].y) * ey) / dLongest, 0.0, 1.0);
    vecW[iA] = 1 - t;
    vecW[iB] = t;
    return vecW;
}

} // namespace

CAssemblyInstance::CAssemblyInstance(std::shared_ptr<CAssembly> poAssembly)
    : m_poAssembly(std::move(poAssembly))
{
}

// The copy shares the assembly instead of duplicating the mesh. The UV tree, the stretch table and
// the result of bRestsFlat are not taken over, so the copy works them out again when asked.
CAssemblyInstance::CAssemblyInstance(const CAssemblyInstance& oSource)
    : CGeometryInstance(oSource), m_eAlignment(oSource.m_eAlignment), m_poAssembly(oSource.m_poAssembly)
{
}

CAssemblyInstance::~CAssemblyInstance() = default;

// Charges this instance its share of the mesh, so that a sum over instances counts a shared
// assembly about once: 300 MB held by three owners adds 100 MB to each.
uint64_t CAssemblyInstance::lnApproxRAMUsage() const
{
    return m_poAssembly->lnApproxRAMUsage() / uint64_t(m_poAssembly.use_count()) + sizeof(CAssemblyInstance);
}

// Hashes the solids in their order, so the same solids in another order give another hash.
// Placement is left out here; strPlacementHash in the base class adds it.
QString CAssemblyInstance::strContentHash() const
{
    return strCachedContentHash(
        [this]
        {
            YSHA1 oHash;
            const bool bUVs = m_poAssembly->bHasTriangleUVs();
            for (const auto& poSolid : m_poAssembly->apoSolids())
            {
                AddArray(oHash, poSolid->aVertices);
                AddArray(oHash, poSolid->aTriangles);
                if (bUVs)
                    AddArray(oHash, poSolid->aTriangleUVs);
            }
            return QString::fromLatin1(oHash.oResult().toHex());
        });
}

void CAssemblyInstance::LinkContent(std::shared_ptr<IOperand::IItem> poOther)
{
    if (auto* poInstance = dynamic_cast<CAssemblyInstance*>(poOther.get()))
        m_poAssembly = poInstance->m_poAssembly;
}

// The flag is set on the shared assembly and therefore holds for the other instances that use it
// as well.
void CAssemblyInstance::MakeContentReadOnly()
{
    m_poAssembly->SetReadOnly(true);
}

// Copy on write: an assembly that has other owners or is read-only is cloned, and the other owners
// keep the old one. A writable assembly with a single owner is edited in place. The cached hash
// goes in both cases, because the content is about to change.
void CAssemblyInstance::MakeContentWritable()
{
    if (m_poAssembly.use_count() > 1 || m_poAssembly->bReadOnly())
        m_poAssembly = std::make_shared<CAssembly>(*m_poAssembly);
    ForgetContentHash();
}

QString CAssemblyInstance::strFileName() const
{
    return m_poAssembly->strImportedFromFile();
}

std::shared_ptr<CGeometryInstance> CAssemblyInstance::poDuplicate() const
{
    return std::make_shared<CAssemblyInstance>(*this);
}

// Compares the identity of the assembly, not its geometry: two equal meshes loaded separately do
// not count as shared.
bool CAssemblyInstance::bSharesContent(const CGeometryInstance* poOther) const
{
    if (!poOther || poOther->eType() != TYPE_ASSEMBLY)
        return false;
    const auto* poInstance = dynamic_cast<const CAssemblyInstance*>(poOther);
    return poInstance && poInstance->m_poAssembly == m_poAssembly;
}

// The mesh goes into the project through bStoreContentOnce, and the element refers to it by UUID,
// so instances with a common assembly can point to one stored copy. If storing fails, no element
// is written.
bool CAssemblyInstance::bSaveToProjectFile(CProjectFileWriter* poWriter)
{
    QUuid oUuid;
    if (!bStoreContentOnce(*poWriter, m_poAssembly, &oUuid))
        return false;
    QXmlStreamWriter& oXml = poWriter->oXml();
    oXml.writeEmptyElement(QStringLiteral("AssemblyInstance"));
    oXml.writeAttribute(QStringLiteral("assembly"), oUuid.toString());
    oXml.writeAttribute(QStringLiteral("aligned"), strAlignmentHeuristic(m_eAlignment));
    // Adds its attributes to the element opened above, so it must run before anything else is
    // written to the stream.
    WriteXml(oXml);
    return true;
}

std::shared_ptr<CAssemblyInstance> CAssemblyInstance::poLoadFromProjectFile(CProjectFileReader& oReader)
{
    // Read before the reader leaves the element.
    const EAlignmentHeuristic eAlignment = eAlignmentHeuristicFromString(
        oReader.oXml().attributes().value(QStringLiteral("aligned")).toString());
    auto poInstance =
        poReadInstanceElement<CAssemblyInstance, CAssembly>(oReader, QStringLiteral("assembly"));
    if (poInstance)
        poInstance->m_eAlignment = eAlignment;
    return poInstance;
}

void CAssemblyInstance::CreateGLObjects()
{
    m_poAssembly->CreateGLObjects(this);
}

void CAssemblyInstance::DestroyGLObjects()
{
    m_poAssembly->DestroyGLObjects(this);
}

void CAssemblyInstance::RefreshGLObjects()
{
    m_poAssembly->DestroyGLObjects(nullptr);
}

// Uses the display matrix and not the object matrix, so that a running transition or a drag is
// visible while the target placement is already set.
void CAssemblyInstance::Draw(const CCamera& oCamera, QOpenGLShaderProgram* poProgram, CGeometryStreamer*,
                             const TYIntegerBox<int>&, bool bCameraOnly)
{
    SetInstanceUniforms(poProgram, oCamera, matDisplayObjectToWorld(), bCameraOnly, false);
    m_poAssembly->Draw(this);
}

void CAssemblyInstance::DrawErrors(const CCamera& oCamera, QOpenGLShaderProgram* poProgram)
{
    const auto& apoSolids = m_poAssembly->apoSolids();
    const bool bErrors = std::any_of(apoSolids.begin(), apoSolids.end(),
                                     [](const std::shared_ptr<CSolid>& po)
                                     {
                                         return !po->aBoundaryEdges.empty() || !po->aFixedEdges.empty() ||
                                                !po->aUnfixedEdges.empty() || !po->aUnfixedVertices.empty();
                                     });
    if (!bErrors)
        return;
    SetInstanceUniforms(poProgram, oCamera, matDisplayObjectToWorld(), false, false);
    m_poAssembly->DrawErrors(this, poProgram);
}

// Takes the largest projected extent over the chunks of the solids. An assembly without vertices
// yields 0, since r starts there and the neutral chunk value is -1.
float CAssemblyInstance::fScreenCoverage(const CCamera& oCamera)
{
    // The view matrix is read directly from the camera's field below, so it has to be brought up
    // to date first.
    oCamera.UpdateMatrices();
    const TY44Matrix<float> mat = oCamera.m_matView * matDisplayObjectToWorld();
    float r = 0;
    for (const auto& poSolid : m_poAssembly->apoSolids())
    {
        const CSolid& oSolid = *poSolid;
        const auto aExtents =
            aRunChunks<float>(oSolid.nVertexCount(), -1.0f,
                              [&](int iStart, int iLength, float& fExtent)
                              {
                                  // The index i counts from the start of the chunk: in a chunk
                                  // that starts at 1000, i = 5 is vertex 1005.
                                  fExtent = fProjectedExtent(
                                      mat, size_t(iLength),
                                      [&](size_t i) { return oSolid.vecVertex(uint32_t(iStart + int(i))); });
                              });
        for (float f : aExtents)
            r = std::max(r, f);
    }
    return r;
}

TYAxisAlignedBox<float> CAssemblyInstance::oDataBBox()
{
    return m_poAssembly->oBBox();
}

TYAxisAlignedBox<float> CAssemblyInstance::oTransformedBBox(const TY44Matrix<float>& mat)
{
    return m_poAssembly->oTransformedBBox(mat);
}

// The current rotation is ignored; the answer depends on the mesh and the chosen heuristic.
// SetRotationFromData uses its X and Y and keeps the present Z.
TY3Vector<float> CAssemblyInstance::vecDataRotation(const TY3Vector<float>&) const
{
    return m_poAssembly->vecAlignmentRotation(m_eAlignment);
}

// Called by TransformChangedLocked when the shape in the world changes. Stretch is measured in
// world lengths, so it goes together with the boxes.
void CAssemblyInstance::DoInvalidate()
{
    m_bBoxesValid = false;
    m_bUVStretchValid = false;
}

// Transforms the vertices themselves rather than the corners of the mesh's own box, which would
// give too large a box once the instance is rotated. EnsureBoxesLocked calls this and then derives
// the other boxes from the result.
void CAssemblyInstance::CalculateBBox()
{
    const TY44Matrix<float> mat = matObjectToWorld();
    m_oUnbiasedBBox.SetEmpty();
    for (const auto& poSolid : m_poAssembly->apoSolids())
    {
        const CSolid& oSolid = *poSolid;
        const auto aBoxes = aRunChunks<TYAxisAlignedBox<float>>(
            oSolid.nVertexCount(), TYAxisAlignedBox<float>(),
            [&](int iStart, int iLength, TYAxisAlignedBox<float>& oBox)
            {
                for (int i = iStart; i < iStart + iLength; ++i)
                    oBox.IncludePoint(mat * oSolid.vecVertex(uint32_t(i)));
            });
        for (const auto& oBox : aBoxes)
            m_oUnbiasedBBox.Include(oBox);
    }
}

void CAssemblyInstance::CalculateFootprint()
{
    // Read before the matrix: if the placement changes while the hull is being computed, the
    // generation no longer matches and StoreFootprint drops the outdated result.
    const uint64_t nGeneration = nShapeGeneration();
    const TY44Matrix<float> mat = matObjectToWorld();
    size_t nVertices = 0;
    for (const auto& poSolid : m_poAssembly->apoSolids())
        nVertices += poSolid->nVertexCount();
    std::vector<TY3Vector<float>> avecPoints;
    // A starting capacity of a tenth of the vertices; the vector still grows if the solids deliver
    // more points.
    avecPoints.reserve(nVertices / 10);
    for (const auto& poSolid : m_poAssembly->apoSolids())
        poSolid->CollectFootprintPoints(avecPoints, mat);
    StoreFootprint(CConvexPolygon::poConvexHull(reinterpret_cast<const float*>(avecPoints.data()),
                                                sizeof(TY3Vector<float>), unsigned(avecPoints.size()),
                                                nullptr),
                   nGeneration);
}

// Compares the area lying on the lowest plane with half the mean cross-section, which is volume
// divided by height. The answer is kept until the rotation changes by about 0.001 or more. The box
// mutex is taken inside m_oRestsFlatMutex here, so code that holds the box mutex must not call
// this method.
bool CAssemblyInstance::bRestsFlat()
{
    const TY3Vector<float> vecRotationNow = vecRotation();
    std::lock_guard oGuard(m_oRestsFlatMutex);
    if ((vecRotationNow - m_vecRestsFlatRotation).rLengthSqr() < 1e-6f)
        return m_bRestsFlat;
    const TYAxisAlignedBox<float> oBox = oUnbiasedBBox();
    const float fZMin = oBox.vecMin.z, fZMax = oBox.vecMax.z;
    const TY44Matrix<float> mat = matObjectToWorld();
    double dVolume = 0, dArea = 0;
    for (const auto& poSolid : m_poAssembly->apoSolids())
    {
        const CSolid& oSolid = *poSolid;
        dVolume += oSolid.dVolume;
        const auto aAreas = aRunChunks<double>(
            oSolid.nTriangleCount(), 0.0,
            [&](int iStart, int iLength, double& dSum)
            {
                for (int t = iStart; t < iStart + iLength; ++t)
                {
                    bool bLow = true;
                    // A triangle counts when its three corners lie within 0.05 of the lowest
                    // point; the loop ends at the first corner that is higher.
                    for (int k = 0; k < 3 && bLow; ++k)
                        bLow = (mat * oSolid.vecVertex(oSolid.aTriangles[3 * size_t(t) + size_t(k)])).z -
                                   fZMin <=
                               0.05f;
                    if (bLow && size_t(t) < oSolid.aTriangleInfos.size())
                        dSum += oSolid.aTriangleInfos[size_t(t)].fArea;
                }
            });
        for (double d : aAreas)
            dArea += d;
    }
    // Volume and area belong to the shared mesh and are unscaled, whereas the height is measured
    // in the world, so the Z scale cancels the scaling of the height. An unscaled cube of edge 10
    // needs 1000 * 0.5 / 10 = 50 and has 100 on the plate, so it rests flat.
    m_bRestsFlat = dArea >= double(vecScale().z) * (dVolume * 0.5) / double(fZMax - fZMin);
    m_vecRestsFlatRotation = vecRotationNow;
    return m_bRestsFlat;
}

void CAssemblyInstance::BuildUVTree()
{
    // Built once: queries from many threads pass without the lock.
    if (m_bUVTreeBuilt)
        return;
    std::lock_guard oGuard(m_oUVMutex);
    if (m_bUVTreeBuilt)
        return;
    // bMapUV interpolates vertex normals, so they are prepared along with the tree.
    m_poAssembly->CalculateVertexNormals(false);
    int nPayload = 0;
    for (const auto& poSolid : m_poAssembly->apoSolids())
    {
        const CSolid& oSolid = *poSolid;
        if (oSolid.aTriangleUVs.size() < 6 * size_t(oSolid.nTriangleCount()))
        {
            // A solid without complete UVs gets no leaves, but its corners are still counted.
            // Otherwise the payloads of later solids would lead bMapUV to the wrong triangles.
            nPayload += int(oSolid.aTriangles.size());
            continue;
        }
        for (uint32_t t = 0; t < oSolid.nTriangleCount(); ++t, nPayload += 3)
        {
            TYAxisAlignedRect<float> oRect;
            for (int k = 0; k < 3; ++k)
            {
                const TY2Vector<float> vec = vecUV(oSolid, t, k);
                // The margin gives triangles that are degenerate in UV space a rectangle with some
                // area, and it keeps points on a border from being missed through rounding.
                oRect.IncludePoint(vec - TY2Vector<float>(1e-4f, 1e-4f));
                oRect.IncludePoint(vec + TY2Vector<float>(1e-4f, 1e-4f));
            }
            m_oUVTree.nInsert(oRect, nPayload);
        }
    }
    // Set last: a thread that sees the flag uses the tree without taking the lock, so the tree
    // must be complete by then.
    m_bUVTreeBuilt = true;
}

bool CAssemblyInstance::bSurfacePointFromUV(const TY3Vector<float>& vecUVW, TY3Vector<float>* pvecOut)
{
    if (!m_poAssembly->bHasTriangleUVs())
        return false;
    return bMapUV(vecUVW, matObjectToWorld(), pvecOut);
}

// The result of bMapUV is dropped on purpose: without UVs, or when no triangle is found, vecOut
// keeps the value the caller gave it.
void CAssemblyInstance::vecMapUVW(const TY3Vector<float>& vecUVW, TY3Vector<float>& vecOut)
{
    if (m_poAssembly->bHasTriangleUVs())
        bMapUV(vecUVW, matObjectToWorld(), &vecOut);
}

void CAssemblyInstance::vecMapUVW(const TY3Vector<float>& vecUVW, const TY44Matrix<float>& matPlacement,
                                  TY3Vector<float>& vecOut)
{
    if (m_poAssembly->bHasTriangleUVs())
        bMapUV(vecUVW, matPlacement, &vecOut);
}

// Finds the UV triangle that contains the point or, failing that, the nearest one, and carries the
// position over to the mesh with barycentric weights. The third coordinate moves the point along
// the interpolated normal before mat is applied, so a scale in mat also scales that distance. On
// false, pvecOut is untouched.
bool CAssemblyInstance::bMapUV(const TY3Vector<float>& vecUVW, const TY44Matrix<float>& mat,
                               TY3Vector<float>* pvecOut)
{
    BuildUVTree();
    const TY2Vector<float> vecP(vecUVW.x, vecUVW.y);
    const auto& apoSolids = m_poAssembly->apoSolids();

    float fBest = FLT_MAX;
    const CSolid* poBestSolid = nullptr;
    uint32_t nBestTriangle = 0;
    TY2Vector<float> vecBest;
    // The solid and triangle of a payload, which counts corners over all solids.
    auto fnLocate = [&](int nPayload, const CSolid** ppoSolid, uint32_t* pnTriangle)
    {
        // Reverses the numbering of BuildUVTree by subtracting solid after solid. With 12 corners
        // in the first solid, payload 18 leaves 6 in the second, which is its triangle 2.
        size_t nCorner = size_t(nPayload);
        for (const auto& po : apoSolids)
        {
            if (nCorner < po->aTriangles.size())
            {
                *ppoSolid = po.get();
                *pnTriangle = uint32_t(nCorner / 3);
                return true;
            }
            nCorner -= po->aTriangles.size();
        }
        return false;
    };
    auto fnContains = [&](const CSolid& oSolid, uint32_t nTriangle)
    {
        const TY2Vector<float> u0 = vecUV(oSolid, nTriangle, 0), u1 = vecUV(oSolid, nTriangle, 1),
                               u2 = vecUV(oSolid, nTriangle, 2);
        // Mixed signs mean that the point is outside; equal signs mean inside for either winding,
        // so mirrored UVs work too. For (0,0), (1,0), (0,1) and the point (0.2, 0.2) the products
        // are 0.2, 0.6 and 0.2. A zero, on an edge, counts as inside.
        const float e01 = fCross(u1 - u0, vecP - u0), e12 = fCross(u2 - u1, vecP - u1), e20 = fCross(u0 - u2, vecP - u2);
        const bool bNegative = e01 < 0 || e12 < 0 || e20 < 0;
        const bool bPositive = e01 > 0 || e12 > 0 || e20 > 0;
        return !(bNegative && bPositive);
    };
    // Most points lie inside some UV triangle: the leaves whose rectangles contain the point
    // find it without visiting the neighbourhood that the nearest search must look through.
    {
        std::vector<unsigned int> anStack{m_oUVTree.nRoot()};
        // Stops at the first hit, so where UV triangles overlap, the order of the tree decides
        // which one answers.
        while (!anStack.empty() && !poBestSolid)
        {
            const unsigned int nNode = anStack.back();
            anStack.pop_back();
            if (nNode == TUVTree::nNull)
                continue;
            const TUVTree::CNode& oNode = m_oUVTree.oNode(nNode);
            if (!oNode.oBox.bContains(vecP))
                continue;
            if (!oNode.bIsLeaf())
            {
                anStack.push_back(oNode.nChild1);
                anStack.push_back(oNode.nChild2);
                continue;
            }
            const CSolid* poSolid = nullptr;
            uint32_t nTriangle = 0;
            if (fnLocate(oNode.oPayload, &poSolid, &nTriangle) && fnContains(*poSolid, nTriangle))
            {
                fBest = 0;
                vecBest = vecP;
                poBestSolid = poSolid;
                nBestTriangle = nTriangle;
            }
        }
    }
    // Reached for points outside the UV triangles, for example in a gap between two islands.
    if (!poBestSolid)
        m_oUVTree.NearestLeafQuery(
            vecP,
            [&](const TYAxisAlignedRect<float>&, int nPayload)
            {
                const CSolid* poSolid = nullptr;
                uint32_t nTriangle = 0;
                if (!fnLocate(nPayload, &poSolid, &nTriangle))
                    return true;
                if (fnContains(*poSolid, nTriangle))
                {
                    fBest = 0;
                    vecBest = vecP;
                    poBestSolid = poSolid;
                    nBestTriangle = nTriangle;
                    return false;
                }
                const TY2Vector<float> u0 = vecUV(*poSolid, nTriangle, 0), u1 = vecUV(*poSolid, nTriangle, 1),
                                       u2 = vecUV(*poSolid, nTriangle, 2);
                TY3Vector<float> vecQ;
                // The UV triangle is laid into the plane z = 0 so that the routine for triangles
                // in space can be used.
                vecClosestPointOnTriangle({u0.x, u0.y, 0}, {u1.x, u1.y, 0}, {u2.x, u2.y, 0}, {vecP.x, vecP.y, 0},
                                          &vecQ);
                const float fDistance = (vecQ.x - vecP.x) * (vecQ.x - vecP.x) + (vecQ.y - vecP.y) * (vecQ.y - vecP.y);
                if (fDistance < fBest)
                {
                    fBest = fDistance;
                    vecBest = {vecQ.x, vecQ.y};
                    poBestSolid = poSolid;
                    nBestTriangle = nTriangle;
                }
                return true;
            },
            FLT_MAX);
    if (!poBestSolid)
        return false;

    const CSolid& oSolid = *poBestSolid;
    const TY2Vector<float> au[3] = {vecUV(oSolid, nBestTriangle, 0), vecUV(oSolid, nBestTriangle, 1),
                                    vecUV(oSolid, nBestTriangle, 2)};
    // The weights belong to vecBest, not to the requested point, so a point beside the UV layout
    // lands on the border of the nearest triangle instead of being extrapolated past it.
    const TY3Vector<double> vecW = vecWeights(au, vecBest);
    TY3Vector<double> vecNormal(0, 0, 0), vecPoint(0, 0, 0);
    for (int k = 0; k < 3; ++k)
    {
        const uint32_t nVertex = oSolid.aTriangles[3 * size_t(nBestTriangle) + size_t(k)];
        if (nVertex < oSolid.aVertexNormals.size())
            vecNormal += TY3Vector<double>(oSolid.aVertexNormals[nVertex]) * vecW[k];
        vecPoint += TY3Vector<double>(oSolid.vecVertex(nVertex)) * vecW[k];
    }
    // A blend of unit normals is shorter than one where they differ, so it is normalized before
    // the height is applied.
    vecNormal = vecNormal.vecNormalized();
    *pvecOut = mat * TY3Vector<float>(vecPoint + vecNormal * double(vecUVW.z));
    return true;
}

// Records for the edges of the UV-mapped triangles how many world units one UV unit covers: an
// edge of length 20 in the world and 0.1 in UV space gives 200. The entries follow the solids and
// triangles in order, three to a triangle.
void CAssemblyInstance::UpdateUVStretch()
{
    if (m_bUVStretchValid)
        return;
    std::lock_guard oGuard(m_oUVMutex);
    if (m_bUVStretchValid)
        return;
    m_poAssembly->CalculateVertexNormals(false);
    const TY44Matrix<float> mat = matObjectToWorld();
    size_t nTriangles = 0;
    for (const auto& poSolid : m_poAssembly->apoSolids())
        nTriangles += poSolid->nTriangleCount();
    m_vecEdgeStretch.clear();
    m_vecEdgeStretch.reserve(3 * nTriangles);
    double dSum = 0;
    for (const auto& poSolid : m_poAssembly->apoSolids())
    {
        const CSolid& oSolid = *poSolid;
        // Such a solid adds no entries, so positions in the table differ from the corner numbers
        // stored in the UV tree as soon as one has been passed.
        if (oSolid.aTriangleUVs.size() < 6 * size_t(oSolid.nTriangleCount()))
            continue;
        for (uint32_t t = 0; t < oSolid.nTriangleCount(); ++t)
        {
            TY3Vector<float> aP[3];
            TY2Vector<float> aU[3];
            for (int k = 0; k < 3; ++k)
            {
                aP[k] = mat * oSolid.vecVertex(oSolid.aTriangles[3 * size_t(t) + size_t(k)]);
                aU[k] = vecUV(oSolid, t, k);
            }
            for (int k = 0; k < 3; ++k)
            {
                const int j = (k + 1) % 3;
                const TY2Vector<float> vecEdge = aU[j] - aU[k];
                const float fUV = std::sqrt(vecEdge.x * vecEdge.x + vecEdge.y * vecEdge.y);
                // The lower limit keeps an edge without length in UV space from dividing by zero;
                // it yields a very large stretch instead.
                const float fStretch = (aP[j] - aP[k]).rLength() / std::max(fUV, 1e-6f);
                m_vecEdgeStretch.push_back(fStretch);
                dSum += fStretch;
            }
        }
    }
    m_fAverageStretch = m_vecEdgeStretch.empty() ? 0.0f : float(dSum / double(m_vecEdgeStretch.size()));
    m_bUVStretchValid = true;
}

} // namespace Kv
