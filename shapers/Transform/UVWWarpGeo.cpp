/*
 * Warps an assembly or a lattice onto the surface of a UV-mapped mesh, repeating it in tiles along
 * u, v and w. A run object takes the arguments, checks the mapping mesh, picks the box that is
 * scaled to UVW and then builds one copy of the input per tile. Points pass through the copies'
 * own buffers: world positions become UVW on the calling thread, then thread pool tasks overwrite
 * them in place with the mapped positions. Normals, mass properties and caches therefore have to
 * wait until those tasks are done.
 */
#include "Transform/UVWWarpGeo.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperParameter.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/VectorParameters.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Math/AxisAlignedBox.h"
#include "Math/Matrix44.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Transform/TransformFamily.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

namespace Kv
{

namespace
{
KV_REGISTER_SHAPER(CUVWWarpGeo, "UVWWarpGeo", SHAPER_TYPE_FILTER);

const QString s_strName = QStringLiteral("UVWWarpGeo");

void Report(const QString& strMessage)
{
    ReportShaperError(s_strName, strMessage);
}

// A null progress object counts as never aborted.
bool bAborted(IYActionProgress* poProgress)
{
    return poProgress && poProgress->bAbortAction();
}

// Waits for the mapping tasks this thread queued, on every return: none may write into
// copies being released.
struct SWaitForTasks
{
    ~SWaitForTasks() { YThreadPool::poGlobal()->WaitForWork(false); }
};

// The reference box of an operand item: a geometry's own box, a density's iso box widened by
// half a voxel; an empty box for anything else.
TYAxisAlignedBox<float> oReferenceBox(const std::shared_ptr<IOperand::IItem>& poItem)
{
    // The density case comes before the general one, so an item that is both takes the iso box. A
    // density without a field returns the box as constructed.
    if (const auto poDensity = std::dynamic_pointer_cast<CDensityInstance>(poItem))
    {
        TYAxisAlignedBox<float> o;
        if (const std::shared_ptr<CDensityField>& poField = poDensity->poField())
        {
            const TYIntegerBox<int> oIso = poField->oIsoBoundingBox();
            const float s = poField->oVoxelSize().m_fVoxelSize;
            // Voxel indices name centres, hence the half voxel on either side. With indices 0 to 9
            // and a voxel size of 0.5 the box runs from -0.25 to 4.75, which is the full width of
            // ten voxels.
            o.vecMin = TY3Vector<float>(float(oIso.vecMin.x) - 0.5f, float(oIso.vecMin.y) - 0.5f,
                                        float(oIso.vecMin.z) - 0.5f) *
                       s;
            o.vecMax = TY3Vector<float>(float(oIso.vecMax.x) + 0.5f, float(oIso.vecMax.y) + 0.5f,
                                        float(oIso.vecMax.z) + 0.5f) *
                       s;
        }
        return o;
    }
    if (const auto poGeometry = std::dynamic_pointer_cast<CGeometryInstance>(poItem))
        return poGeometry->oUnbiasedBBox();
    return {};
}

// One reversed axis is enough. A flat box, with min equal to max, is not inverted and passes.
bool bInverted(const TYAxisAlignedBox<float>& o)
{
    return o.vecMax.x < o.vecMin.x || o.vecMax.y < o.vecMin.y || o.vecMax.z < o.vecMin.z;
}

// Dividing first detects the overflow before the multiplication could wrap to a small, plausible
// number. The test for zero guards that division.
uint64_t nSaturatingProduct(uint64_t a, uint64_t b)
{
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// Queues the mapping of nCount points in batches; false on an abort.
template <typename FMap>
bool bQueueBatches(float* pfFirst, std::size_t nCount, std::size_t nStride, IYActionProgress* poProgress,
                   FMap&& fnMap)
{
    // The buffer must neither move nor be freed until the pool has been waited for, as the tasks
    // hold raw pointers into it. The last batch takes whatever remains.
    for (std::size_t n = 0; n < nCount; n += CUVWWarpGeo::nBatch)
    {
        // Batches queued before the abort still run, so a false return does not mean the buffer is
        // idle.
        if (bAborted(poProgress))
            return false;
        // The stride is in bytes, so the pointer is advanced as char and only then turned back
        // into float.
        float* pf = reinterpret_cast<float*>(reinterpret_cast<char*>(pfFirst) + n * nStride);
        YThreadPool::poGlobal()->AddSynchronousWork(fnMap, pf, std::min(CUVWWarpGeo::nBatch, nCount - n),
                                                    nStride);
    }
    return true;
}

// The UVW of a world point in tile (i, j, k).
struct SUVWFrame
{
    TYAxisAlignedBox<float> oBox;
    TY3Vector<float> vecScale, vecOffset, vecRepeat;
    TY3Vector<float> vecUVW(const TY3Vector<float>& p, int i, int j, int k) const;
};

TY3Vector<float> SUVWFrame::vecUVW(const TY3Vector<float>& p, int i, int j, int k) const
{
    // A flat extent leaves its coordinate at the tile's start instead of dividing by zero.
    auto fnAxis = [](float fP, float fMin, float fScale, float fOffset, float fRepeat, int nTile)
    {
        const float fRelative = fP - fMin;
        // With a repeat of 2 and an extent of 10 the scale is 0.05. A point 5 from the minimum in
        // tile 1, without offset, gives 0.25 + 0.5 = 0.75. On a flat extent the scale is infinite,
        // and zero times infinity would be NaN.
        return (fRelative != 0 ? fRelative * fScale : 0.0f) + fOffset + float(nTile) / fRepeat;
    };
    return {fnAxis(p.x, oBox.vecMin.x, vecScale.x, vecOffset.x, vecRepeat.x, i),
            fnAxis(p.y, oBox.vecMin.y, vecScale.y, vecOffset.y, vecRepeat.y, j),
            fnAxis(p.z, oBox.vecMin.z, vecScale.z, vecOffset.z, vecRepeat.z, k)};
}

} // namespace

// A fractional repeat is rounded up to whole tiles, so 2.5 gives 3. Zero, negative and NaN repeats
// give 0 tiles, and the result is then empty.
CUVWWarpGeo::STiles CUVWWarpGeo::oTiles(const TY3Vector<float>& vecRepeat)
{
    auto fnCount = [](float f)
    {
        const double d = std::ceil(double(f));
        // NaN and huge values are sorted out before the cast, because converting a double that
        // does not fit an int is undefined.
        return d <= 0 || std::isnan(d) ? 0 : d >= double(INT_MAX) ? INT_MAX : int(d);
    };
    return {fnCount(vecRepeat.x), fnCount(vecRepeat.y), fnCount(vecRepeat.z)};
}

// True if nCount elements, repeated for every tile, stay within 4294967295. A million vertices fit
// in 10 x 10 x 10 tiles (1 billion) but not in 20 x 20 x 20 (8 billion). The tile counts must not
// be negative, since they are cast to unsigned.
bool CUVWWarpGeo::bFitsIn32Bits(uint64_t nCount, const STiles& o)
{
    const uint64_t n = nSaturatingProduct(
        nSaturatingProduct(nSaturatingProduct(nCount, uint64_t(o.nx)), uint64_t(o.ny)), uint64_t(o.nz));
    return n <= 0xFFFFFFFFull;
}

CUVWWarpGeo::~CUVWWarpGeo() = default;

TShaperParameterList CUVWWarpGeo::aGetReturns()
{
    return {std::make_shared<CGeometryParameter>(QString())};
}

void CUVWWarpGeo::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns)
{
    // Index 4 is written below, so a shorter list is left entirely unrestricted.
    if (apoParameters.size() < 5)
        return;
    apoParameters[4]->astrAllowedTypes = {QStringLiteral("geometry"), QStringLiteral("assembly"),
                                          QStringLiteral("lattice"), QStringLiteral("pointcloud"),
                                          QStringLiteral("density")};
    // These are the two kinds that bSetFrame accepts; it tests the type again when the shaper
    // runs.
    RestrictInputKinds(apoParameters, apoReturns, {"assembly", "lattice"});
}

QString CUVWWarpGeo::strDescription()
{
    return YTr("Warps a lattice or assembly `geoInput` using the UVW coordinates of `asmMappingMesh`.") +
           strParameterLines();
}

namespace
{

// One warp of geometry, from the arguments to the result. The steps below fill it in order;
// each returns false after its message (or on an abort).
struct SGeoWarpRun
{
    SGeoWarpRun(const CCall& oC, IYActionProgress* po) : oCall(oC), poProgress(po) {}

    bool bCheckMappingMesh() const;
    bool bSetReference(const SPickedItem& oReference);
    bool bSetFrame();
    bool bWarpAssembly();
    bool bWarpLattice();
    // Maps nCount points (x, y, z read as u, v, w) in place; nStride bytes between points.
    void MapPoints(float* pfFirst, std::size_t nCount, std::size_t nStride) const;
    bool bQueue(float* pfFirst, std::size_t nCount, std::size_t nStride);

    // Held by reference, so the run must not outlive the call it was made from.
    const CCall& oCall;
    IYActionProgress* const poProgress;

    std::shared_ptr<CGeometryInstance> poInput;
    TY3Vector<float> vecRepeat{0, 0, 0}, vecOffset{0, 0, 0};
    std::shared_ptr<CAssemblyInstance> poMappingMesh;
    // May be null. When set, w blends from the mapping mesh to this one.
    std::shared_ptr<CAssemblyInstance> poSecondaryMesh;
    SUVWFrame oFrame;
    // Tells bSetFrame to keep the box already in oFrame instead of taking the input's.
    bool bReference = false;
    CUVWWarpGeo::STiles oTileCounts;
    // Object to world for the input; applied before the UVW is computed.
    TY44Matrix<float> matInput;
    // The tiled copies, which the mapping tasks write into.
    std::shared_ptr<CAssembly> poAssembly;
    std::shared_ptr<CLattice> poLattice;
};

// The first solid stands for the whole mesh here. The mapping mesh itself must not be null.
bool SGeoWarpRun::bCheckMappingMesh() const
{
    const auto& apoSolids = poMappingMesh->poAssembly()->apoSolids();
    if (apoSolids.empty() || apoSolids.front()->aTriangleUVs.empty())
    {
        Report(QStringLiteral("There's no valid source of UV coordinates, can't continue."));
        return false;
    }
    return true;
}

// The reference's box, when the call names one: the box of the item a list iteration is on.
bool SGeoWarpRun::bSetReference(const SPickedItem& oReference)
{
    // Naming no reference is not an error: bReference stays false and the input's own box is used.
    if (!oReference.poOperand)
        return true;
    if (oReference.poItem)
        oFrame.oBox = oReferenceBox(oReference.poItem);
    // An operand without an item leaves the box in its default state, which goes through this same
    // test.
    if (bInverted(oFrame.oBox))
    {
        Report(QStringLiteral("Object ") + oReference.strName +
               QStringLiteral(" can't be used as UV scaling reference."));
        return false;
    }
    bReference = true;
    return true;
}

// The tiles and the frame from the input's (or the reference's) box to UVW.
bool SGeoWarpRun::bSetFrame()
{
    // Counted from the repeat as given, not from the clamped one below, so a repeat of 0 yields no
    // tiles rather than one.
    oTileCounts = CUVWWarpGeo::oTiles(vecRepeat);
    const CGeometryInstance::EType eType = poInput->eType();
    // The static casts in the two warp steps rely on this check.
    if (eType != CGeometryInstance::TYPE_ASSEMBLY && eType != CGeometryInstance::TYPE_LATTICE)
    {
        Report(QStringLiteral("Unsupported input geometry type."));
        return false;
    }
    if (!bReference)
        oFrame.oBox = poInput->oUnbiasedBBox();
    // Keeps the divisions by the repeat finite, both here and in vecUVW.
    oFrame.vecRepeat = TY3Vector<float>(std::max(vecRepeat.x, 0.000001f), std::max(vecRepeat.y, 0.000001f),
                                        std::max(vecRepeat.z, 0.000001f));
    const TY3Vector<float> vecExtent = oFrame.oBox.vecMax - oFrame.oBox.vecMin;
    // A box's full extent covers one tile: with a repeat of 4 and an extent of 20, the scale is
    // 0.0125 and the far side lands at 0.25. Without a secondary mesh, z is not divided by its
    // extent, so w stays proportional to the height above the box's minimum. With one, w has to be
    // a fraction, as it is the blend weight.
    oFrame.vecScale = TY3Vector<float>(
        (1.0f / oFrame.vecRepeat.x) / vecExtent.x, (1.0f / oFrame.vecRepeat.y) / vecExtent.y,
        poSecondaryMesh ? (1.0f / oFrame.vecRepeat.z) / vecExtent.z : 1.0f / oFrame.vecRepeat.z);
    oFrame.vecOffset = vecOffset;
    matInput = poInput->matObjectToWorld();
    return true;
}

// Runs on several pool threads at once. It only reads the run's members, and each batch writes its
// own points.
void SGeoWarpRun::MapPoints(float* pfFirst, std::size_t nCount, std::size_t nStride) const
{
    const TY44Matrix<float> matMapping = poMappingMesh->matObjectToWorld();
    const TY44Matrix<float> matSecondary =
        poSecondaryMesh ? poSecondaryMesh->matObjectToWorld() : TY44Matrix<float>();
    char* pc = reinterpret_cast<char*>(pfFirst);
    for (std::size_t n = 0; n < nCount; ++n, pc += nStride)
    {
        float* pf = reinterpret_cast<float*>(pc);
        const TY3Vector<float> vecUVW(pf[0], pf[1], pf[2]);
        TY3Vector<float> vecOut = vecUVW;
        if (!poSecondaryMesh)
            poMappingMesh->vecMapUVW(vecUVW, matMapping, vecOut);
        else
        {
            TY3Vector<float> a = vecUVW, b = vecUVW;
            // Both meshes are sampled at w = 0, on their surfaces; the height enters only through
            // the blend.
            const TY3Vector<float> vecUV0(vecUVW.x, vecUVW.y, 0);
            poMappingMesh->vecMapUVW(vecUV0, matMapping, a);
            poSecondaryMesh->vecMapUVW(vecUV0, matSecondary, b);
            const float w = vecUVW.z;
            // Outside 0 to 1 the point stays on the nearer mesh instead of being extrapolated.
            // With w = 0.25, a at height 0 and b at height 8, the result is at height 2.
            vecOut = w <= 0 ? a : w >= 1 ? b : a + (b - a) * w;
        }
        pf[0] = vecOut.x;
        pf[1] = vecOut.y;
        pf[2] = vecOut.z;
    }
}

bool SGeoWarpRun::bQueue(float* pfFirst, std::size_t nCount, std::size_t nStride)
{
    // The task captures this, so the run has to stay alive until the pool has finished.
    return bQueueBatches(pfFirst, nCount, nStride, poProgress,
                         [this](float* pf, std::size_t n, std::size_t nPointStride)
                         { MapPoints(pf, n, nPointStride); });
}

bool SGeoWarpRun::bWarpAssembly()
{
    const auto poInputAssembly = std::static_pointer_cast<CAssemblyInstance>(poInput)->poAssembly();
    // Summed in 64 bits, so the totals cannot wrap before they are compared with the 32-bit limit.
    uint64_t nVertices = 0, nTriangles = 0;
    for (const auto& poSolid : poInputAssembly->apoSolids())
    {
        nVertices += poSolid->nVertexCount();
        nTriangles += poSolid->nTriangleCount();
    }
    if (!CUVWWarpGeo::bFitsIn32Bits(nVertices, oTileCounts) ||
        !CUVWWarpGeo::bFitsIn32Bits(nTriangles, oTileCounts))
    {
        Report(QStringLiteral("Maximum number of vertices and/or triangles (4 billion) exceeded."));
        return false;
    }
    poAssembly = std::make_shared<CAssembly>();
    for (int k = 0; k < oTileCounts.nz; ++k)
        for (int j = 0; j < oTileCounts.ny; ++j)
            for (int i = 0; i < oTileCounts.nx; ++i)
            {
                if (bAborted(poProgress))
                    return false;
                for (const auto& poSolid : poInputAssembly->apoSolids())
                {
                    std::shared_ptr<CSolid> poCopy = poSolid->poTransformed(matInput);
                    std::vector<float>& af = poCopy->aVertices;
                    // The bound on v + 2 skips an incomplete triple at the end of the array.
                    for (std::size_t v = 0; v + 2 < af.size(); v += 3)
                    {
                        // From here until its task has run, the vertex array holds UVW values, not
                        // positions.
                        const TY3Vector<float> vec = oFrame.vecUVW({af[v], af[v + 1], af[v + 2]}, i, j, k);
                        af[v] = vec.x;
                        af[v + 1] = vec.y;
                        af[v + 2] = vec.z;
                    }
                    // The normals and areas of the flat copy no longer hold once it is bent.
                    poCopy->aVertexNormals.clear();
                    for (CSolid::STriangleInfo& o : poCopy->aTriangleInfos)
                        o.nFlags &=
                            ~(CSolid::STriangleInfo::nNormalValid | CSolid::STriangleInfo::nAreaValid);
                    // Added before queueing, so the assembly already owns the buffer if bQueue
                    // returns false with tasks pending. Later solids do not disturb it, as each
                    // has its own vertex array.
                    poAssembly->AddSolid(poCopy);
                    if (!bQueue(af.data(), poCopy->nVertexCount(), 3 * sizeof(float)))
                        return false;
                }
            }
    // The steps below read the vertices, which are final only once every task has finished.
    YThreadPool::poGlobal()->WaitForWork(false);
    for (const auto& poSolid : poAssembly->apoSolids())
    {
        // The bounds copied from the unbent solid no longer apply.
        poSolid->oBoundingBox.SetEmpty();
        poSolid->CalculateNormals();
        poSolid->CalculateMassProperties();
    }
    oCall.bAssignReturn(0, std::make_shared<CAssemblyInstance>(poAssembly), false);
    return true;
}

bool SGeoWarpRun::bWarpLattice()
{
    const CLattice& oInput = *std::static_pointer_cast<CLatticeInstance>(poInput)->poLattice();
    if (!CUVWWarpGeo::bFitsIn32Bits(oInput.m_aNodes.size(), oTileCounts) ||
        !CUVWWarpGeo::bFitsIn32Bits(oInput.m_aBeams.size(), oTileCounts))
    {
        Report(QStringLiteral("Maximum number of nodes and/or beams (4 billion) exceeded."));
        return false;
    }
    const std::size_t nTiles =
        std::size_t(oTileCounts.nx) * std::size_t(oTileCounts.ny) * std::size_t(oTileCounts.nz);
    poLattice = std::make_shared<CLattice>();
    // Reserving the full size avoids repeated reallocation while the tiles are appended.
    poLattice->m_aNodes.reserve(oInput.m_aNodes.size() * nTiles);
    poLattice->m_aBeams.reserve(oInput.m_aBeams.size() * nTiles);
    // The world positions are the same for every tile, so they are computed once.
    std::vector<TY3Vector<float>> avecWorld(oInput.m_aNodes.size());
    for (std::size_t n = 0; n < avecWorld.size(); ++n)
        avecWorld[n] = matInput * oInput.m_aNodes[n].vecPosition;
    for (int k = 0; k < oTileCounts.nz; ++k)
        for (int j = 0; j < oTileCounts.ny; ++j)
            for (int i = 0; i < oTileCounts.nx; ++i)
            {
                if (bAborted(poProgress))
                    return false;
                // Beams refer to nodes by index, so each tile shifts them by the nodes already
                // present. With 8 nodes per tile, beam 2-5 becomes 18-21 in the third tile. The
                // 32-bit check above keeps these indices from wrapping.
                const uint32_t nFirst = uint32_t(poLattice->m_aNodes.size());
                for (std::size_t n = 0; n < avecWorld.size(); ++n)
                {
                    CLattice::SNode oNode = oInput.m_aNodes[n];
                    oNode.vecPosition = oFrame.vecUVW(avecWorld[n], i, j, k);
                    poLattice->m_aNodes.push_back(oNode);
                }
                for (CLattice::SBeam oBeam : oInput.m_aBeams)
                {
                    oBeam.nStartNode += nFirst;
                    oBeam.nEndNode += nFirst;
                    poLattice->m_aBeams.push_back(oBeam);
                }
            }
    static_assert(offsetof(CLattice::SNode, vecPosition) == 0, "the node's position leads the record");
    // Queued only after the last tile, because all nodes share one vector and an append could move
    // them under a running task. An empty vector has no front element to point to.
    if (!poLattice->m_aNodes.empty() && !bQueue(&poLattice->m_aNodes.front().vecPosition.x,
                                                poLattice->m_aNodes.size(), sizeof(CLattice::SNode)))
        return false;
    YThreadPool::poGlobal()->WaitForWork(false);
    poLattice->InvalidateCaches();
    oCall.bAssignReturn(0, std::make_shared<CLatticeInstance>(poLattice), false);
    return true;
}

} // namespace

bool CUVWWarpGeo::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    SGeoWarpRun o(oCall, poProgress);
    o.poInput = oCall[m_poInput];
    o.poMappingMesh = oCall[m_poMappingMesh];
    o.vecRepeat = oCall[m_vecRepeat];
    o.vecOffset = oCall[m_vecOffset];
    o.poSecondaryMesh = oCall[m_poSecondaryMesh];
    // Declared after the run, so it ends first: no task writes into the run's copies or reads
    // its meshes once they go.
    SWaitForTasks oWait;
    // The order matters: the reference must set its box before bSetFrame derives the scale from
    // it. The first step that fails ends the run without a result.
    if (!o.bCheckMappingMesh() || !o.bSetReference(oCall[m_oReference]) || !o.bSetFrame())
        return false;
    return o.poInput->eType() == CGeometryInstance::TYPE_ASSEMBLY ? o.bWarpAssembly() : o.bWarpLattice();
}

} // namespace Kv
