/*
 * Makes, edits and queries lattices of nodes and beams held by instances behind handles. Most
 * edits pass through Edit, which makes the content writable, changes it and then has the instance
 * refresh its boxes; node fields that do not affect the boxes take the shorter EditNode. Reads go
 * through tRead and its node and beam forms, which check the index and answer a fallback when it
 * is out of range. The pen's position and direction are kept in the lattice itself, so pen calls
 * build on one another and their order matters.
 */
#include "Utilities/Lattice.h"

#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Utilities/Assembly.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"
#include "Utilities/IndexCheck.h"

#include <cfloat>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace LatticeBodies
{
namespace
{

using SNode = CLattice::SNode;
using SBeam = CLattice::SBeam;

// The answer of vector reads that fail or find no nodes. A zero vector can also be a stored value,
// so only the error tells a refused index apart.
const TY3Vector<float> vecZero(0, 0, 0);
// Stands for no node or no index. 0 cannot serve, because it is the index of the first node.
constexpr uint32_t nNone = 0xFFFFFFFFu;

// Returns the base item type so that the lambdas in the making functions all yield one type for
// pCallHandle. The lattice is taken by value and moved on, which leaves the new instance as its
// owner unless the caller kept a reference.
std::shared_ptr<IOperand::IItem> poNewInstance(std::shared_ptr<CLattice> poLattice)
{
    return std::make_shared<CLatticeInstance>(std::move(poLattice));
}

// A change of the instance's own lattice; the boxes follow it.
template <class FEdit> void Edit(const char* szExport, void* hLattice, FEdit fn)
{
    CallOn<CLatticeInstance>(szExport, hLattice,
                             [&](CLatticeInstance& o)
                             {
                                 // The lattice is fetched only after this call, so the edit lands
                                 // in the content that the call leaves in place. A pointer taken
                                 // earlier could belong to content that is shared.
                                 o.MakeContentWritable();
                                 fn(*o.poLattice());
                                 // Comes last because the boxes have to be worked out from the
                                 // changed lattice.
                                 o.TransformChanged(0, true, true);
                             });
}

// A change of one node, after its index was checked.
template <class FEdit>
void EditNode(const char* szExport, void* hLattice, uint32_t nNode, const char* szName, FEdit fn)
{
    CallOn<CLatticeInstance>(szExport, hLattice,
                             [&](CLatticeInstance& o)
                             {
                                 // The check comes before the content is made writable, so a
                                 // refused index leaves the instance untouched. With 12 nodes,
                                 // index 12 is refused and SetNodeID's untranslated text reads
                                 // "SetNodeID: node index (12) out of range".
                                 if (!bIndexInRange(nNode, o.poLattice()->m_aNodes.size(), szName))
                                     return;
                                 o.MakeContentWritable();
                                 // The boxes are not refreshed here, so this path suits only
                                 // fields that do not move or resize a node. A position or radius
                                 // must not be changed through it.
                                 fn(o.poLattice()->m_aNodes[nNode]);
                             });
}

// The lattice arrives as a non-const reference, but the content was not made writable, so the read
// functions must not change it.
template <class TResult, class FRead>
TResult tRead(const char* szExport, void* hLattice, TResult tFallback, FRead fn)
{
    return tCallOn<CLatticeInstance>(szExport, hLattice, tFallback,
                                     [&](CLatticeInstance& o) -> TResult { return fn(*o.poLattice()); });
}

template <class TResult, class FRead>
TResult tReadNode(const char* szExport, void* hLattice, uint32_t nNode, const char* szName, TResult tFallback,
                  FRead fn)
{
    return tRead(szExport, hLattice, tFallback,
                 [&](CLattice& o) -> TResult {
                     // The result is converted to TResult so that both branches have one type, the
                     // one deduced from the fallback: passing 0.0f makes the whole read a float,
                     // 0u an unsigned integer.
                     return bIndexInRange(nNode, o.m_aNodes.size(), szName) ? TResult(fn(o.m_aNodes[nNode]))
                                                                            : tFallback;
                 });
}

template <class TResult, class FRead>
TResult tReadBeam(const char* szExport, void* hLattice, uint32_t nBeam, const char* szName, TResult tFallback,
                  FRead fn)
{
    return tRead(szExport, hLattice, tFallback,
                 [&](CLattice& o) -> TResult {
                     // Same scheme as for nodes, with the index held against the number of beams.
                     return bIndexInRange(nBeam, o.m_aBeams.size(), szName) ? TResult(fn(o.m_aBeams[nBeam]))
                                                                            : tFallback;
                 });
}

} // namespace

// ---- Making ----

namespace
{

void* New(const char* szExport)
{
    return pCallHandle(szExport, [] { return poNewInstance(std::make_shared<CLattice>()); });
}

void* New2(const char* szExport, const char* szPath)
{
    return pCallHandle(szExport,
                       [&]
                       {
                           // A null result means the file gave no lattice. The app then still gets
                           // a working handle, to a lattice with 0 nodes and 0 beams, so the
                           // handle alone does not show that loading failed.
                           std::shared_ptr<CLattice> poLattice = CLattice::poLoadFromFile(strFromApi(szPath));
                           return poNewInstance(poLattice ? std::move(poLattice)
                                                          : std::make_shared<CLattice>());
                       });
}

void* New3(const char* szExport, void* hLattice)
{
    // Copies the lattice object, so edits to the new handle do not go to the source's lattice.
    // Only the lattice is carried over; anything else the source instance holds is not.
    return pCallHandleOn<CLatticeInstance>(
        szExport, hLattice,
        [](CLatticeInstance& o) { return poNewInstance(std::make_shared<CLattice>(*o.poLattice())); });
}

// The assembly function takes just the handle, so the export name has no use here and stays
// unnamed.
void* oAsGeometry(const char*, void* hLattice)
{
    return Assembly_oAsGeometry(hLattice);
}

// ---- Editing ----

void AddNode(const char* szExport, void* hLattice, TY3Vector<float> vecPosition, float fRadius)
{
    Edit(szExport, hLattice, [&](CLattice& o) { o.AddNode(vecPosition, fRadius); });
}

void AddBeam(const char* szExport, void* hLattice, TY3Vector<float> vecStart, float fStartRadius,
             TY3Vector<float> vecEnd, float fEndRadius, bool bStartRounded, bool bEndRounded)
{
    Edit(szExport, hLattice,
         [&](CLattice& o)
         { o.AddBeam(vecStart, fStartRadius, vecEnd, fEndRadius, bStartRounded, bEndRounded); });
}

void Reserve(const char* szExport, void* hLattice, uint32_t nCount)
{
    Edit(szExport, hLattice,
         [&](CLattice& o)
         {
             // Twice as many nodes as beams leaves room for two end nodes per beam. The count is
             // widened to size_t before doubling: with a 64-bit size_t, 3000000000 gives
             // 6000000000 and does not wrap around at 32 bits. Reserving changes capacity only,
             // not the number of nodes or beams.
             o.m_aNodes.reserve(2 * size_t(nCount));
             o.m_aBeams.reserve(nCount);
         });
}

void ReserveNodes(const char* szExport, void* hLattice, uint32_t nCount)
{
    Edit(szExport, hLattice, [&](CLattice& o) { o.m_aNodes.reserve(nCount); });
}

void SetPenDirection(const char* szExport, void* hLattice, TY3Vector<float> vecDirection)
{
    // MovePen and Draw multiply this vector by a distance, so it has to have length 1 for that
    // distance to be true. A direction (0, 0, 5) is kept as (0, 0, 1), and moving by 3 from the
    // origin then ends at (0, 0, 3), not (0, 0, 15).
    Edit(szExport, hLattice, [&](CLattice& o) { o.m_vecPenDirection = vecDirection.vecNormalized(); });
}

void RotatePen(const char* szExport, void* hLattice, TY3Vector<float> vecAxis, float fDegrees)
{
    Edit(szExport, hLattice, [&](CLattice& o) { o.RotatePen(vecAxis, fDegrees); });
}

// Shifts the pen along its direction without adding anything to the lattice; a negative distance
// moves it backwards.
void MovePen(const char* szExport, void* hLattice, float fDistance)
{
    Edit(szExport, hLattice,
         [&](CLattice& o) { o.m_vecPenPosition = o.m_vecPenPosition + o.m_vecPenDirection * fDistance; });
}

void Draw(const char* szExport, void* hLattice, float fDistance, float fRadius)
{
    // The target is worked out from the pen's position before DrawTo runs: from (1, 0, 0) with
    // direction (0, 1, 0), a distance of 2 gives (1, 2, 0).
    Edit(szExport, hLattice,
         [&](CLattice& o) { o.DrawTo(o.m_vecPenPosition + o.m_vecPenDirection * fDistance, fRadius); });
}

void SetRadius(const char* szExport, void* hLattice, float fRadius)
{
    Edit(szExport, hLattice, [&](CLattice& o) { o.SetRadius(fRadius); });
}

void Weld(const char* szExport, void* hLattice, float fDistance)
{
    Edit(szExport, hLattice, [&](CLattice& o) { o.Weld(fDistance); });
}

void Prune(const char* szExport, void* hLattice)
{
    Edit(szExport, hLattice, [](CLattice& o) { o.Prune(); });
}

// This and the next three setters call the instance's own methods and not Edit or EditNode, so the
// raw index goes there unchecked. Sending them through EditNode would change a position or radius
// without refreshing the boxes.
void SetNodePosition(const char* szExport, void* hLattice, uint32_t nNode, TY3Vector<float> vecPosition)
{
    CallOn<CLatticeInstance>(szExport, hLattice,
                             [&](CLatticeInstance& o) { o.SetNodePosition(nNode, vecPosition); });
}

void SetNodeRadius(const char* szExport, void* hLattice, uint32_t nNode, float fRadius)
{
    CallOn<CLatticeInstance>(szExport, hLattice,
                             [&](CLatticeInstance& o) { o.SetNodeRadius(nNode, fRadius); });
}

void SetBeamStartRadius(const char* szExport, void* hLattice, uint32_t nBeam, float fRadius)
{
    CallOn<CLatticeInstance>(szExport, hLattice,
                             [&](CLatticeInstance& o) { o.SetBeamStartRadius(nBeam, fRadius); });
}

void SetBeamEndRadius(const char* szExport, void* hLattice, uint32_t nBeam, float fRadius)
{
    CallOn<CLatticeInstance>(szExport, hLattice,
                             [&](CLatticeInstance& o) { o.SetBeamEndRadius(nBeam, fRadius); });
}

// The normal is stored as given and not normalized, unlike the pen direction: (0, 0, 2) reads back
// as (0, 0, 2).
void SetNodeNormal(const char* szExport, void* hLattice, uint32_t nNode, TY3Vector<float> vecNormal)
{
    EditNode(szExport, hLattice, nNode, "SetNodeNormal: node index (",
             [&](SNode& o) { o.vecNormal = vecNormal; });
}

void SetNodeExtra(const char* szExport, void* hLattice, uint32_t nNode, TY3Vector<float> vecExtra)
{
    EditNode(szExport, hLattice, nNode, "SetNodeExtra: node index (",
             [&](SNode& o) { o.vecExtra = vecExtra; });
}

void SetNodeFlags(const char* szExport, void* hLattice, uint32_t nNode, uint32_t nFlags)
{
    EditNode(szExport, hLattice, nNode, "SetNodeFlags: node index (", [&](SNode& o) { o.nFlags = nFlags; });
}

void SetNodeID(const char* szExport, void* hLattice, uint32_t nNode, uint32_t nID)
{
    // The ID passes through int32_t and back unchanged in nNodeID: 0xFFFFFFFF becomes -1 and is
    // read as 0xFFFFFFFF again. That value is also nNodeID's fallback, so an app that uses it as
    // an ID cannot tell the two apart without the error.
    EditNode(szExport, hLattice, nNode, "SetNodeID: node index (", [&](SNode& o) { o.nID = int32_t(nID); });
}

// ---- Reading ----

uint32_t nNodes(const char* szExport, void* hLattice)
{
    return tRead(szExport, hLattice, 0u, [](CLattice& o) { return uint32_t(o.m_aNodes.size()); });
}

uint32_t nBeams(const char* szExport, void* hLattice)
{
    return tRead(szExport, hLattice, 0u, [](CLattice& o) { return uint32_t(o.m_aBeams.size()); });
}

TY3Vector<float> vecNodePosition(const char* szExport, void* hLattice, uint32_t nNode)
{
    return tReadNode(szExport, hLattice, nNode, "vecNodePosition: node index (", vecZero,
                     [](SNode& o) { return o.vecPosition; });
}

TY3Vector<float> vecNodeNormal(const char* szExport, void* hLattice, uint32_t nNode)
{
    return tReadNode(szExport, hLattice, nNode, "vecNodeNormal: node index (", vecZero,
                     [](SNode& o) { return o.vecNormal; });
}

TY3Vector<float> vecNodeExtra(const char* szExport, void* hLattice, uint32_t nNode)
{
    return tReadNode(szExport, hLattice, nNode, "vecNodeExtra: node index (", vecZero,
                     [](SNode& o) { return o.vecExtra; });
}

float fNodeRadius(const char* szExport, void* hLattice, uint32_t nNode)
{
    return tReadNode(szExport, hLattice, nNode, "fNodeRadius: node index (", 0.0f,
                     [](SNode& o) { return o.fRadius; });
}

uint32_t nNodeFlags(const char* szExport, void* hLattice, uint32_t nNode)
{
    return tReadNode(szExport, hLattice, nNode, "nNodeFlags: node index (", 0u,
                     [](SNode& o) { return o.nFlags; });
}

uint32_t nNodeID(const char* szExport, void* hLattice, uint32_t nNode)
{
    return tReadNode(szExport, hLattice, nNode, "nNodeID: node index (", nNone,
                     [](SNode& o) { return uint32_t(o.nID); });
}

// The answer is an index into the nodes, usable with the node reads. Passing on the fallback nNone
// to them is refused as out of range, so a failure does not turn into data of some other node.
uint32_t nBeamStartNodeIndex(const char* szExport, void* hLattice, uint32_t nBeam)
{
    return tReadBeam(szExport, hLattice, nBeam, "nBeamStartNodeIndex: beam index (", nNone,
                     [](SBeam& o) { return o.nStartNode; });
}

uint32_t nBeamEndNodeIndex(const char* szExport, void* hLattice, uint32_t nBeam)
{
    return tReadBeam(szExport, hLattice, nBeam, "nBeamEndNodeIndex: beam index (", nNone,
                     [](SBeam& o) { return o.nEndNode; });
}

float fBeamStartRadius(const char* szExport, void* hLattice, uint32_t nBeam)
{
    return tReadBeam(szExport, hLattice, nBeam, "fBeamStartRadius: beam index (", 0.0f,
                     [](SBeam& o) { return o.fStartRadius; });
}

float fBeamEndRadius(const char* szExport, void* hLattice, uint32_t nBeam)
{
    return tReadBeam(szExport, hLattice, nBeam, "fBeamEndRadius: beam index (", 0.0f,
                     [](SBeam& o) { return o.fEndRadius; });
}

// A refused index answers true, so true alone does not prove that the beam exists. The comparison
// with 0 turns the stored flag into a plain bool.
bool bBeamStartRounded(const char* szExport, void* hLattice, uint32_t nBeam)
{
    return tReadBeam(szExport, hLattice, nBeam, "bBeamStartRounded: beam index (", true,
                     [](SBeam& o) { return o.bStartRounded != 0; });
}

bool bBeamEndRounded(const char* szExport, void* hLattice, uint32_t nBeam)
{
    return tReadBeam(szExport, hLattice, nBeam, "bBeamEndRounded: beam index (", true,
                     [](SBeam& o) { return o.bEndRounded != 0; });
}

// ---- Queries ----

uint32_t nNearestNode(const char* szExport, void* hLattice, TY3Vector<float> vecPosition)
{
    // The search runs only when there is at least one node. An empty lattice answers nNone without
    // an error set here, since the question was valid and there is just nothing to find.
    return tRead(szExport, hLattice, nNone,
                 [&](CLattice& o)
                 { return o.m_aNodes.empty() ? nNone : uint32_t(o.nNearestNode(vecPosition)); });
}

float fInterpolatedRadius(const char* szExport, void* hLattice, TY3Vector<float> vecPosition,
                          float fInfluence)
{
    // Without nodes there is nothing to interpolate from, so 0 is answered without calling the
    // lattice. The normal and extra forms below do the same with a zero vector.
    return tRead(szExport, hLattice, 0.0f,
                 [&](CLattice& o)
                 { return o.m_aNodes.empty() ? 0.0f : o.fInterpolatedRadius(vecPosition, fInfluence); });
}

TY3Vector<float> vecInterpolatedNormal(const char* szExport, void* hLattice, TY3Vector<float> vecPosition,
                                       float fInfluence)
{
    return tRead(szExport, hLattice, vecZero,
                 [&](CLattice& o)
                 { return o.m_aNodes.empty() ? vecZero : o.vecInterpolatedNormal(vecPosition, fInfluence); });
}

TY3Vector<float> vecInterpolatedExtra(const char* szExport, void* hLattice, TY3Vector<float> vecPosition,
                                      float fInfluence)
{
    return tRead(szExport, hLattice, vecZero,
                 [&](CLattice& o)
                 { return o.m_aNodes.empty() ? vecZero : o.vecInterpolatedExtra(vecPosition, fInfluence); });
}

float fVoronoiDistance(const char* szExport, void* hLattice, TY3Vector<float> vecPosition, float fRadius)
{
    // FLT_MAX stands for infinitely far, both for an empty lattice and for a failed call. An app
    // that takes the smallest of several distances is then not misled, as it would be by 0.
    return tRead(szExport, hLattice, FLT_MAX,
                 [&](CLattice& o)
                 { return o.m_aNodes.empty() ? FLT_MAX : o.fVoronoiDistance(vecPosition, fRadius); });
}

} // namespace
} // namespace LatticeBodies

// These names have to be in place before the include below reads them, and the bodies have to be
// declared above it.
#define KV_FLAT_LIST "Utilities/LatticeExports.inc"
#define KV_FLAT_BODIES LatticeBodies
#include "Utilities/FlatDefine.inc"
