#include "Lattice/LatticeMerge.h"

#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Math/AABBCalculator.h"
#include "Math/AABBTree.h"
#include "Math/Matrix44.h"
#include "Math/NearestPointSearchGrid.h"
#include "Runtime/Translation.h"

#include <cfloat>
#include <cmath>

namespace Kv
{

namespace
{

KV_REGISTER_SHAPER(CLatticeMerge, "LatticeMerge", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CLatticePrune, "LatticePrune", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CTestLattice, "TestLattice", SHAPER_TYPE_FILTER);

using V3 = TY3Vector<float>;
using TOffsetTree = TYAABBTree<float, V3, V3, TYAxisAlignedBox<float>, TYAABBCalculator3D<float>>;

float fLengthSqr(const V3& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

bool bNearIdentity(const TY44Matrix<float>& mat)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(mat.m[i] - ((i % 5 == 0) ? 1.0f : 0.0f)) >= 1e-6f)
            return false;
    return true;
}

} // namespace

// ---- LatticeMerge ----

TShaperParameterList CLatticeMerge::aGetReturns()
{
    return {std::make_shared<CLatticeParameter>(QString())};
}

QString CLatticeMerge::strDescription()
{
    return YTr(
        "This shaper modifies the lattice `latMovable` so that it connects to `latStatic` if the some nodes "
        "of both lattices are within `fWeldDistance`. Other points of `latMovable` that are within "
        "`fFalloffDistance` of the merged points are also moved, depending on the distance. The two lattices "
        "are then merged into one.");
}

namespace
{

// One merge of a movable lattice onto a static one: the welds found, then the joined lattice.
struct SLatticeMergeRun
{
    SLatticeMergeRun(CLatticeInstance& oS, const CLatticeInstance& oM, float fWeld, float fFalloff)
        : oStaticInstance(oS), oMovableInstance(oM), oStatic(*oS.poLattice()), oMovable(*oM.poLattice()),
          w(fWeld), f(fFalloff), matStatic(oS.matObjectToWorld())
    {
    }

    void FindWelds();
    V3 vecFollowing(const V3& q) const;
    std::shared_ptr<CLattice> poJoin() const;

    CLatticeInstance& oStaticInstance;
    const CLatticeInstance& oMovableInstance;
    const CLattice& oStatic;
    const CLattice& oMovable;
    const float w, f;
    const TY44Matrix<float> matStatic;
    // Per movable node: its world position and the static node it welds to (zero if none).
    std::vector<V3> avecWorld, avecTarget;
    // The welds' offsets, filed at the welded movable nodes.
    TOffsetTree oOffsets;
};

// Movable nodes within the weld distance of a static node weld to it; the offsets of the
// welds drive the falloff of the others. The movable placement is read once.
void SLatticeMergeRun::FindWelds()
{
    // Static nodes that may be welded to, in world coordinates. A static lattice without
    // nodes has an inverted box, into which nothing is filed. The grid finds only points
    // strictly closer than its cell size, so its cells are made a little larger than the
    // weld distance: a node exactly at the weld distance welds.
    TYNearestPointSearchGrid<float, unsigned int> oGrid(oStaticInstance.oFinalBBox(),
                                                        std::nextafter(w, FLT_MAX));
    for (size_t i = 0; i < oStatic.m_aNodes.size(); ++i)
        if (!(oStatic.m_aNodes[i].nFlags & CLattice::nFlagNeverWeld))
            oGrid.AddPoint(matStatic * oStatic.m_aNodes[i].vecPosition, unsigned(i));

    const TY44Matrix<float> matMovable = oMovableInstance.matObjectToWorld();
    const size_t nMovable = oMovable.m_aNodes.size();
    avecWorld.assign(nMovable, V3(0, 0, 0));
    avecTarget.assign(nMovable, V3(0, 0, 0));
    const float fWeldSqr = w * w;
    for (size_t b = 0; b < nMovable; ++b)
    {
        const V3 q = matMovable * oMovable.m_aNodes[b].vecPosition;
        avecWorld[b] = q;
        const auto* poNearest = oGrid.poFindNearest(q);
        if (poNearest && fWeldSqr >= fLengthSqr(poNearest->vecPosition - q))
        {
            avecTarget[b] = poNearest->vecPosition;
            oOffsets.nInsert(TYAxisAlignedBox<float>(q, q), poNearest->vecPosition - q);
        }
    }
}

// Where an unwelded movable node at q goes: each weld pulls by its offset weighted by e^2,
// normalised by the sum of e; a single weld at distance d moves the node by (1 - d^2/f^2)
// times its offset.
V3 SLatticeMergeRun::vecFollowing(const V3& q) const
{
    const float fFalloffSqr = f * f;
    V3 vecSum(0, 0, 0);
    float fWeights = 0;
    oOffsets.NearestLeafQuery(
        q,
        [&](const TYAxisAlignedBox<float>& oLeaf, const V3& vecOffset)
        {
            const float d2 = fLengthSqr(q - oLeaf.vecMin);
            if (fFalloffSqr > d2)
            {
                const float e = 1 - d2 / fFalloffSqr;
                vecSum = vecSum + (q + vecOffset * e) * e;
                fWeights += e;
            }
            return true;
        },
        fFalloffSqr);
    return std::fabs(fWeights) > 1e-6f ? vecSum * (1.0f / fWeights) : q;
}

// The static lattice in world coordinates, then the movable nodes (welded or following) and
// beams.
std::shared_ptr<CLattice> SLatticeMergeRun::poJoin() const
{
    auto poResult = std::make_shared<CLattice>(oStatic);
    if (!bNearIdentity(matStatic))
    {
        for (CLattice::SNode& oNode : poResult->m_aNodes)
            oNode.vecPosition = matStatic * oNode.vecPosition;
        poResult->InvalidateCaches();
    }
    const size_t nMovable = oMovable.m_aNodes.size();
    const uint32_t s = uint32_t(poResult->m_aNodes.size());
    poResult->m_aNodes.reserve(s + nMovable);
    poResult->m_aBeams.reserve(poResult->m_aBeams.size() + oMovable.m_aBeams.size());
    for (size_t b = 0; b < nMovable; ++b)
    {
        CLattice::SNode oNode = oMovable.m_aNodes[b];
        oNode.vecPosition = fLengthSqr(avecTarget[b]) >= 1e-6f ? avecTarget[b] : vecFollowing(avecWorld[b]);
        poResult->m_aNodes.push_back(oNode);
    }
    for (CLattice::SBeam oBeam : oMovable.m_aBeams)
    {
        oBeam.nStartNode += s;
        oBeam.nEndNode += s;
        poResult->m_aBeams.push_back(oBeam);
    }
    poResult->InvalidateCaches();
    return poResult;
}

} // namespace

bool CLatticeMerge::bRun(const CCall& oCall, IYActionProgress*)
{
    SLatticeMergeRun o(*oCall[m_poStatic], *oCall[m_poMovable], oCall[m_fWeld], oCall[m_fFalloff]);
    o.FindWelds();
    oCall.bAssignReturn(0, std::make_shared<CLatticeInstance>(o.poJoin()), true);
    return true;
}

// ---- LatticePrune ----

TShaperParameterList CLatticePrune::aGetReturns()
{
    return {std::make_shared<CLatticeParameter>(QString())};
}

QString CLatticePrune::strDescription()
{
    return YTr("Trims off all open ended segments from `latInput`.") + strParameterLines();
}

bool CLatticePrune::bRun(const CCall& oCall, IYActionProgress*)
{
    auto poCopy = std::make_shared<CLattice>(*oCall[m_poInput]->poLattice());
    poCopy->Weld(oCall[m_fWeld]);
    poCopy->Prune();
    oCall.bAssignReturn(0, std::make_shared<CLatticeInstance>(poCopy), true);
    return true;
}

// ---- TestLattice ----

TShaperParameterList CTestLattice::aGetReturns()
{
    return {std::make_shared<CLatticeParameter>(QString())};
}

QString CTestLattice::strDescription()
{
    return YTr("Creates a test lattice.");
}

bool CTestLattice::bRun(const CCall& oCall, IYActionProgress*)
{
    oCall.bAssignReturn(0, std::make_shared<CLatticeInstance>(CLattice::poTestLattice()));
    return true;
}

} // namespace Kv
