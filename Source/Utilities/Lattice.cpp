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

namespace
{

using SNode = CLattice::SNode;
using SBeam = CLattice::SBeam;

const TY3Vector<float> vecZero(0, 0, 0);
constexpr uint32_t nNone = 0xFFFFFFFFu;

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
                                 o.MakeContentWritable();
                                 fn(*o.poLattice());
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
                                 if (!bIndexInRange(nNode, o.poLattice()->m_aNodes.size(), szName))
                                     return;
                                 o.MakeContentWritable();
                                 fn(o.poLattice()->m_aNodes[nNode]);
                             });
}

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
                     return bIndexInRange(nBeam, o.m_aBeams.size(), szName) ? TResult(fn(o.m_aBeams[nBeam]))
                                                                            : tFallback;
                 });
}

} // namespace

// ---- Making ----

void* Lattice_Lattice()
{
    return pCallHandle("Lattice_Lattice", [] { return poNewInstance(std::make_shared<CLattice>()); });
}

void* Lattice_Lattice2(const char* szPath)
{
    return pCallHandle("Lattice_Lattice2",
                       [&]
                       {
                           std::shared_ptr<CLattice> poLattice = CLattice::poLoadFromFile(strFromApi(szPath));
                           return poNewInstance(poLattice ? std::move(poLattice)
                                                          : std::make_shared<CLattice>());
                       });
}

void* Lattice_Lattice3(void* hLattice)
{
    return pCallHandleOn<CLatticeInstance>(
        "Lattice_Lattice3", hLattice,
        [](CLatticeInstance& o) { return poNewInstance(std::make_shared<CLattice>(*o.poLattice())); });
}

void* Lattice_oAsGeometry(void* hLattice)
{
    return Assembly_oAsGeometry(hLattice);
}

// ---- Editing ----

void Lattice_AddNode(void* hLattice, TY3Vector<float> vecPosition, float fRadius)
{
    Edit("Lattice_AddNode", hLattice, [&](CLattice& o) { o.AddNode(vecPosition, fRadius); });
}

void Lattice_AddBeam(void* hLattice, TY3Vector<float> vecStart, float fStartRadius, TY3Vector<float> vecEnd,
                     float fEndRadius, bool bStartRounded, bool bEndRounded)
{
    Edit("Lattice_AddBeam", hLattice,
         [&](CLattice& o)
         { o.AddBeam(vecStart, fStartRadius, vecEnd, fEndRadius, bStartRounded, bEndRounded); });
}

void Lattice_Reserve(void* hLattice, uint32_t nCount)
{
    Edit("Lattice_Reserve", hLattice,
         [&](CLattice& o)
         {
             o.m_aNodes.reserve(2 * size_t(nCount));
             o.m_aBeams.reserve(nCount);
         });
}

void Lattice_ReserveNodes(void* hLattice, uint32_t nCount)
{
    Edit("Lattice_ReserveNodes", hLattice, [&](CLattice& o) { o.m_aNodes.reserve(nCount); });
}

void Lattice_SetPenDirection(void* hLattice, TY3Vector<float> vecDirection)
{
    Edit("Lattice_SetPenDirection", hLattice,
         [&](CLattice& o) { o.m_vecPenDirection = vecDirection.vecNormalized(); });
}

void Lattice_RotatePen(void* hLattice, TY3Vector<float> vecAxis, float fDegrees)
{
    Edit("Lattice_RotatePen", hLattice, [&](CLattice& o) { o.RotatePen(vecAxis, fDegrees); });
}

void Lattice_MovePen(void* hLattice, float fDistance)
{
    Edit("Lattice_MovePen", hLattice,
         [&](CLattice& o) { o.m_vecPenPosition = o.m_vecPenPosition + o.m_vecPenDirection * fDistance; });
}

void Lattice_Draw(void* hLattice, float fDistance, float fRadius)
{
    Edit("Lattice_Draw", hLattice,
         [&](CLattice& o) { o.DrawTo(o.m_vecPenPosition + o.m_vecPenDirection * fDistance, fRadius); });
}

void Lattice_SetRadius(void* hLattice, float fRadius)
{
    Edit("Lattice_SetRadius", hLattice, [&](CLattice& o) { o.SetRadius(fRadius); });
}

void Lattice_Weld(void* hLattice, float fDistance)
{
    Edit("Lattice_Weld", hLattice, [&](CLattice& o) { o.Weld(fDistance); });
}

void Lattice_Prune(void* hLattice)
{
    Edit("Lattice_Prune", hLattice, [](CLattice& o) { o.Prune(); });
}

void Lattice_SetNodePosition(void* hLattice, uint32_t nNode, TY3Vector<float> vecPosition)
{
    CallOn<CLatticeInstance>("Lattice_SetNodePosition", hLattice,
                             [&](CLatticeInstance& o) { o.SetNodePosition(nNode, vecPosition); });
}

void Lattice_SetNodeRadius(void* hLattice, uint32_t nNode, float fRadius)
{
    CallOn<CLatticeInstance>("Lattice_SetNodeRadius", hLattice,
                             [&](CLatticeInstance& o) { o.SetNodeRadius(nNode, fRadius); });
}

void Lattice_SetBeamStartRadius(void* hLattice, uint32_t nBeam, float fRadius)
{
    CallOn<CLatticeInstance>("Lattice_SetBeamStartRadius", hLattice,
                             [&](CLatticeInstance& o) { o.SetBeamStartRadius(nBeam, fRadius); });
}

void Lattice_SetBeamEndRadius(void* hLattice, uint32_t nBeam, float fRadius)
{
    CallOn<CLatticeInstance>("Lattice_SetBeamEndRadius", hLattice,
                             [&](CLatticeInstance& o) { o.SetBeamEndRadius(nBeam, fRadius); });
}

void Lattice_SetNodeNormal(void* hLattice, uint32_t nNode, TY3Vector<float> vecNormal)
{
    EditNode("Lattice_SetNodeNormal", hLattice, nNode, "SetNodeNormal: node index (",
             [&](SNode& o) { o.vecNormal = vecNormal; });
}

void Lattice_SetNodeExtra(void* hLattice, uint32_t nNode, TY3Vector<float> vecExtra)
{
    EditNode("Lattice_SetNodeExtra", hLattice, nNode, "SetNodeExtra: node index (",
             [&](SNode& o) { o.vecExtra = vecExtra; });
}

void Lattice_SetNodeFlags(void* hLattice, uint32_t nNode, uint32_t nFlags)
{
    EditNode("Lattice_SetNodeFlags", hLattice, nNode, "SetNodeFlags: node index (",
             [&](SNode& o) { o.nFlags = nFlags; });
}

void Lattice_SetNodeID(void* hLattice, uint32_t nNode, uint32_t nID)
{
    EditNode("Lattice_SetNodeID", hLattice, nNode, "SetNodeID: node index (",
             [&](SNode& o) { o.nID = int32_t(nID); });
}

// ---- Reading ----

uint32_t Lattice_nNodes(void* hLattice)
{
    return tRead("Lattice_nNodes", hLattice, 0u, [](CLattice& o) { return uint32_t(o.m_aNodes.size()); });
}

uint32_t Lattice_nBeams(void* hLattice)
{
    return tRead("Lattice_nBeams", hLattice, 0u, [](CLattice& o) { return uint32_t(o.m_aBeams.size()); });
}

TY3Vector<float> Lattice_vecNodePosition(void* hLattice, uint32_t nNode)
{
    return tReadNode("Lattice_vecNodePosition", hLattice, nNode, "vecNodePosition: node index (", vecZero,
                     [](SNode& o) { return o.vecPosition; });
}

TY3Vector<float> Lattice_vecNodeNormal(void* hLattice, uint32_t nNode)
{
    return tReadNode("Lattice_vecNodeNormal", hLattice, nNode, "vecNodeNormal: node index (", vecZero,
                     [](SNode& o) { return o.vecNormal; });
}

TY3Vector<float> Lattice_vecNodeExtra(void* hLattice, uint32_t nNode)
{
    return tReadNode("Lattice_vecNodeExtra", hLattice, nNode, "vecNodeExtra: node index (", vecZero,
                     [](SNode& o) { return o.vecExtra; });
}

float Lattice_fNodeRadius(void* hLattice, uint32_t nNode)
{
    return tReadNode("Lattice_fNodeRadius", hLattice, nNode, "fNodeRadius: node index (", 0.0f,
                     [](SNode& o) { return o.fRadius; });
}

uint32_t Lattice_nNodeFlags(void* hLattice, uint32_t nNode)
{
    return tReadNode("Lattice_nNodeFlags", hLattice, nNode, "nNodeFlags: node index (", 0u,
                     [](SNode& o) { return o.nFlags; });
}

uint32_t Lattice_nNodeID(void* hLattice, uint32_t nNode)
{
    return tReadNode("Lattice_nNodeID", hLattice, nNode, "nNodeID: node index (", nNone,
                     [](SNode& o) { return uint32_t(o.nID); });
}

uint32_t Lattice_nBeamStartNodeIndex(void* hLattice, uint32_t nBeam)
{
    return tReadBeam("Lattice_nBeamStartNodeIndex", hLattice, nBeam, "nBeamStartNodeIndex: beam index (",
                     nNone, [](SBeam& o) { return o.nStartNode; });
}

uint32_t Lattice_nBeamEndNodeIndex(void* hLattice, uint32_t nBeam)
{
    return tReadBeam("Lattice_nBeamEndNodeIndex", hLattice, nBeam, "nBeamEndNodeIndex: beam index (", nNone,
                     [](SBeam& o) { return o.nEndNode; });
}

float Lattice_fBeamStartRadius(void* hLattice, uint32_t nBeam)
{
    return tReadBeam("Lattice_fBeamStartRadius", hLattice, nBeam, "fBeamStartRadius: beam index (", 0.0f,
                     [](SBeam& o) { return o.fStartRadius; });
}

float Lattice_fBeamEndRadius(void* hLattice, uint32_t nBeam)
{
    return tReadBeam("Lattice_fBeamEndRadius", hLattice, nBeam, "fBeamEndRadius: beam index (", 0.0f,
                     [](SBeam& o) { return o.fEndRadius; });
}

bool Lattice_bBeamStartRounded(void* hLattice, uint32_t nBeam)
{
    return tReadBeam("Lattice_bBeamStartRounded", hLattice, nBeam, "bBeamStartRounded: beam index (", true,
                     [](SBeam& o) { return o.bStartRounded != 0; });
}

bool Lattice_bBeamEndRounded(void* hLattice, uint32_t nBeam)
{
    return tReadBeam("Lattice_bBeamEndRounded", hLattice, nBeam, "bBeamEndRounded: beam index (", true,
                     [](SBeam& o) { return o.bEndRounded != 0; });
}

// ---- Queries ----

uint32_t Lattice_nNearestNode(void* hLattice, TY3Vector<float> vecPosition)
{
    return tRead("Lattice_nNearestNode", hLattice, nNone,
                 [&](CLattice& o)
                 { return o.m_aNodes.empty() ? nNone : uint32_t(o.nNearestNode(vecPosition)); });
}

float Lattice_fInterpolatedRadius(void* hLattice, TY3Vector<float> vecPosition, float fInfluence)
{
    return tRead("Lattice_fInterpolatedRadius", hLattice, 0.0f,
                 [&](CLattice& o)
                 { return o.m_aNodes.empty() ? 0.0f : o.fInterpolatedRadius(vecPosition, fInfluence); });
}

TY3Vector<float> Lattice_vecInterpolatedNormal(void* hLattice, TY3Vector<float> vecPosition, float fInfluence)
{
    return tRead("Lattice_vecInterpolatedNormal", hLattice, vecZero,
                 [&](CLattice& o)
                 { return o.m_aNodes.empty() ? vecZero : o.vecInterpolatedNormal(vecPosition, fInfluence); });
}

TY3Vector<float> Lattice_vecInterpolatedExtra(void* hLattice, TY3Vector<float> vecPosition, float fInfluence)
{
    return tRead("Lattice_vecInterpolatedExtra", hLattice, vecZero,
                 [&](CLattice& o)
                 { return o.m_aNodes.empty() ? vecZero : o.vecInterpolatedExtra(vecPosition, fInfluence); });
}

float Lattice_fVoronoiDistance(void* hLattice, TY3Vector<float> vecPosition, float fRadius)
{
    return tRead("Lattice_fVoronoiDistance", hLattice, FLT_MAX,
                 [&](CLattice& o)
                 { return o.m_aNodes.empty() ? FLT_MAX : o.fVoronoiDistance(vecPosition, fRadius); });
}
