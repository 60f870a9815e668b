/*
 * Grows branching paths from seed points and turns them into tapered beams. A run copies its
 * arguments into members, makes one branch per seed node, then repeats passes until no branch
 * moves, the pass limit is reached or there are too many branches. In a pass, pool workers steer
 * and split active branches against a fixed snapshot of points; the calling thread then appends
 * the new branches and moves the branches on. New branches go at the end of the vector, so a child
 * stands after its parent, which the taper calculation relies on. Last, the paths get radii, are
 * thinned and become beams.
 */
#include "Lattice/Shrubbery.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Runtime/ValueText.h"
#include "Runtime/Variable.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <numbers>

namespace Kv
{

namespace
{

KV_REGISTER_SHAPER(CShrubbery, "GrowFromPoints", SHAPER_TYPE_FILTER);

using V3 = TY3Vector<float>;

// Passes allowed per step length across the bounding volume: branches curve, but none can
// stay inside for many times the straight way across.
constexpr float fPassesPerCrossing = 4.0f;

} // namespace

TShaperParameterList CShrubbery::aGetReturns()
{
    return {std::make_shared<CLatticeParameter>(QString())};
}

QString CShrubbery::strDescription()
{
    return YTr("Grows a plant-like structure from points in the lattice `latPoints`, until it fills the "
               "volume "
               "specified by `denBoundingVolume`.") +
           strParameterLines();
}

void CShrubbery::TakeArguments(const CCall& oCall)
{
    m_poGrowFrom = oCall[m_poGrowFromArgument];
    m_poBoundingVolume = oCall[m_poBoundingVolumeArgument];
    m_poPoints = oCall[m_poPointsArgument];
    m_fBaseRadius = oCall[m_fBaseDiameter] / 2;
    m_fTipRadius = oCall[m_fTipDiameter] / 2;
    m_fBaseStiffness = oCall[m_fBaseStiffnessArgument];
    m_fStiffnessFalloff = oCall[m_fStiffnessFalloffArgument];
    m_fMinBranchingDistance = oCall[m_fMinBranchingDistanceArgument];
    m_fSubBranchAngle = oCall[m_fSubBranchAngleArgument] * std::numbers::pi_v<float> / 180;
    m_iSubBranches = oCall[m_iSubBranchesArgument];
    m_bContinueMainBranch = oCall[m_bContinueMainBranchArgument];
    // Read from m_poGrowFrom, so it must follow that assignment. bSolidAt uses this scale for
    // whichever field it is given.
    m_fVoxelsPerUnit = m_poGrowFrom->poField()->oVoxelSize().m_fVoxelsPerUnit;
}

// Solid at the tip's voxel (centres at half a voxel); outside the data window nothing is,
// whatever the field's border holds.
bool CShrubbery::bSolidAt(const CDensityField& oField, const V3& vecTip) const
{
    // At 10 voxels per unit, 1.23 gives 12.3 - 0.5 = 11.8, which rounds to voxel 12, the one
    // spanning 1.2 to 1.3.
    const auto nVoxel = [this](float f) { return double(m_fVoxelsPerUnit) * double(f) - 0.5; };
    const double adVoxel[3] = {nVoxel(vecTip.x), nVoxel(vecTip.y), nVoxel(vecTip.z)};
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    TY3IntVector<int> vecVoxel;
    for (int k = 0; k < 3; ++k)
    {
        const double d = std::round(adVoxel[k]);
        // Checked as a double before the cast, so a huge coordinate can't overflow the int; the
        // negated form also turns NaN away. The window's upper bound is exclusive.
        if (!(d >= double(oWindow.vecMin[k]) && d < double(oWindow.vecMax[k])))
            return false;
        vecVoxel[k] = int(d);
    }
    return oField.tGetValue(vecVoxel) >= 32768;
}

// Takes the snapshot that the workers read, so it has to run before any of them start. A branch
// without nodes counts with its tip, which lets seeds repel each other in the very first pass.
void CShrubbery::CollectPoints()
{
    m_aPoints.clear();
    for (size_t k = 0; k < m_aBranches.size(); ++k)
    {
        const SBranch& o = m_aBranches[k];
        if (o.aNodes.empty())
            m_aPoints.push_back({o.vecTip, k});
        else
            for (const SBranch::SNode& n : o.aNodes)
                m_aPoints.push_back({n.vecPosition, k});
    }
}

void CShrubbery::VisionThreadFn(std::vector<SBranch>::iterator itBranch)
{
    // This reference and the iterator stay valid because m_aBranches does not grow while workers
    // run; new branches wait in m_aWaiting.
    SBranch& B = *itBranch;
    const size_t nOwn = size_t(itBranch - m_aBranches.begin());
    if (!bSolidAt(*m_poBoundingVolume->poField(), B.vecTip) || bSolidAt(*m_poGrowFrom->poField(), B.vecTip))
    {
        B.bActive = false;
        return;
    }

    // Repulsion by every other branch's points, each by the inverse square of its distance.
    V3 R(0, 0, 0);
    float fMinSqr = FLT_MAX;
    for (const SPoint& p : m_aPoints)
    {
        if (p.nBranch == nOwn)
            continue;
        const V3 d = B.vecTip - p.vecPosition;
        // The floor avoids a division by zero for coincident points, which then add no push but
        // count as 0.001 away.
        const float fSqr = std::max(d.rLengthSqr(), 1e-6f);
        fMinSqr = std::min(fMinSqr, fSqr);
        // Dividing by the cubed distance leaves a unit direction times the inverse square: at
        // distance 2 the term has length 2 / (4 * 2) = 0.25.
        R += d / (fSqr * std::sqrt(fSqr));
    }
    // With no other branch around, the distance stays at FLT_MAX, so a lone branch counts as
    // having room to split.
    const float m = fMinSqr == FLT_MAX ? FLT_MAX : std::sqrt(fMinSqr);
    // A net push against the current direction ends the branch; a push at a right angle, or none,
    // lets it go on.
    if (R.rDot(B.vecDirection) < 0)
    {
        B.bActive = false;
        return;
    }
    // A sum close to zero is left as it is, since normalizing it would blow up noise into a
    // full-strength direction.
    if (std::fabs(R.x) > 1e-6f || std::fabs(R.y) > 1e-6f || std::fabs(R.z) > 1e-6f)
        R.rNormalize();
    // The unit push competes with the old direction, weighted by stiffness. With base stiffness 2
    // and falloff 0.5, a seed's weights in successive passes are 2, 1 and 0.5.
    const V3 n = (R + B.vecDirection * (B.fStiffnessFactor * m_fBaseStiffness)).vecNormalized();
    B.vecDirection = n;

    if (m_iSubBranches <= 1 || !(m > m_fMinBranchingDistance))
        return;
    // P1 and P2 span the plane perpendicular to n. The cross product with Z vanishes when n runs
    // along Z, so the X and Y axes serve there.
    V3 P1(1, 0, 0), P2(0, 1, 0);
    if (!(std::fabs(n.z) > 0.999999f))
    {
        P1 = n.vecCross(V3(0, 0, 1)).vecNormalized();
        P2 = n.vecCross(P1).vecNormalized();
    }
    // Children are spread evenly around n, 4 of them 90 degrees apart. Sine and cosine tilt each
    // one from n: at 45 degrees it goes 0.707 along n and 0.707 sideways, keeping unit length.
    const float fStep = 2 * std::numbers::pi_v<float> / float(m_iSubBranches);
    const float fSin = std::sin(m_fSubBranchAngle), fCos = std::cos(m_fSubBranchAngle);
    std::lock_guard<std::mutex> oLock(m_oWaitingMutex);
    float phi = 0;
    // The loop stops only once the total is already over nMaxBranches, so the same test in
    // bGrowPass is sure to see the excess and report it.
    for (int i = 0; i < m_iSubBranches; ++i, phi += fStep)
    {
        // Past the branch budget the run fails as a whole; no need to file more.
        if (m_aWaiting.size() + m_aBranches.size() > nMaxBranches)
            break;
        SBranch oChild;
        oChild.vecTip = B.vecTip;
        oChild.vecDirection = (P1 * std::cos(phi) + P2 * std::sin(phi)) * fSin + n * fCos;
        oChild.iParent = int32_t(nOwn);
        oChild.iParentNode = int64_t(B.aNodes.size()) - 1;
        m_aWaiting.push_back({nOwn, std::move(oChild)});
        ++B.nChildren;
    }
    if (!m_bContinueMainBranch)
        B.bActive = false;
}

void CShrubbery::GetEndPositions(const std::vector<SBranch>& aBranches, bool bContinueMainBranch,
                                 std::vector<float>& af0, std::vector<float>& af1)
{
    const size_t n = aBranches.size();
    // Children follow their parents: one sweep back gathers the nodes above each branch.
    std::vector<uint32_t> anMaxAbove(n, 0);
    // Going backwards, a branch's own count is final before it is added to its parent's.
    for (size_t k = n; k-- > 0;)
    {
        const SBranch& o = aBranches[k];
        if (o.iParent < 0)
            continue;
        const SBranch& oParent = aBranches[size_t(o.iParent)];
        // Only children that start at the parent's last node prolong its path; those from earlier
        // nodes leave its taper alone.
        if (o.iParentNode + 1 == int64_t(oParent.aNodes.size()))
            anMaxAbove[size_t(o.iParent)] =
                std::max(anMaxAbove[size_t(o.iParent)], anMaxAbove[k] + uint32_t(o.aNodes.size()));
    }
    af0.assign(n, 0.0f);
    af1.assign(n, 1.0f);
    for (size_t k = 0; k < n; ++k)
    {
        const SBranch& o = aBranches[k];
        float t0 = 0;
        if (o.iParent >= 0)
        {
            const size_t p = size_t(o.iParent);
            // Treating the parent as having at least 2 nodes keeps the divisor at 1 or more.
            const float e = float(std::max<size_t>(aBranches[p].aNodes.size(), 2) - 1);
            // A child from node 5 of an 11-node parent starts at 5 / 10 = 0.5 of the parent's
            // range. An iParentNode of -1 is clamped to 0, the parent's start.
            const float f = std::clamp(float(o.iParentNode) / e, 0.0f, 1.0f);
            t0 = (1 - f) * af0[p] + f * af1[p];
        }
        float t1 = 1;
        if (!bContinueMainBranch && anMaxAbove[k] != 0)
        {
            // A root with 10 nodes and at most 5 above it ends at 10 / 15 = 0.667. A child at its
            // last node starts at 0.667 and, with nothing above, ends at 1.
            const float c = float(o.aNodes.size()) / float(o.aNodes.size() + anMaxAbove[k]);
            t1 = (1 - c) * t0 + c;
        }
        // Stored before any child is reached, as children read their parent's range in this same
        // forward sweep.
        af0[k] = t0;
        af1[k] = t1;
    }
}

void CShrubbery::SeedBranches()
{
    const CLattice& oSeeds = *m_poPoints->poLattice();
    m_aBranches.clear();
    m_aBranches.reserve(oSeeds.m_aNodes.size());
    for (const CLattice::SNode& o : oSeeds.m_aNodes)
    {
        SBranch b;
        b.vecTip = o.vecPosition;
        b.vecDirection = o.vecNormal;
        m_aBranches.push_back(std::move(b));
    }
}

// Nothing moves farther than the bounding volume lets it: the passes are bounded by its
// diagonal over the step.
int64_t CShrubbery::nMaxPasses(float fStep) const
{
    const CDensityField& oVolume = *m_poBoundingVolume->poField();
    const TYIntegerBox<int> oWindow = oVolume.oDataWindow();
    double dDiagonalSqr = 0;
    for (int k = 0; k < 3; ++k)
        dDiagonalSqr += std::pow(double(oWindow.vecMax[k]) - double(oWindow.vecMin[k]), 2);
    const double dDiagonal = std::sqrt(dDiagonalSqr) * double(oVolume.oVoxelSize().m_fVoxelSize);
    // A diagonal of 50 and a step of 0.5 give 50 / 0.5 * 4 + 2 = 402 passes. The cap below keeps
    // the cast in range when the step is tiny.
    const double dPasses = std::ceil(dDiagonal / double(fStep) * double(fPassesPerCrossing)) + 2;
    return int64_t(std::min(dPasses, 1e7));
}

// One pass: every active branch looks around (on the pool), the new sub-branches join, and
// every branch steps on. False, after the message, when there would be too many branches.
bool CShrubbery::bGrowPass(float fStep, bool& bAdvanced)
{
    YThreadPool* poPool = YThreadPool::poGlobal();
    CollectPoints();
    for (auto it = m_aBranches.begin(); it != m_aBranches.end(); ++it)
        if (it->bActive)
            poPool->AddSynchronousWork([this, it] { VisionThreadFn(it); });
    // The workers hold iterators into m_aBranches, so all must be done before the appends below
    // can reallocate it.
    poPool->WaitForWork(false);

    // Sub-branches join in the order of their parents, as a run on one thread would file
    // them, whichever worker came first.
    std::stable_sort(m_aWaiting.begin(), m_aWaiting.end(),
                     [](const SWaiting& a, const SWaiting& b) { return a.nParent < b.nParent; });
    if (m_aBranches.size() + m_aWaiting.size() > nMaxBranches)
    {
        YSetError(
            YTr("GrowFromPoints: too many branches; raise fMinBranchingDistance or lower iSubBranches."));
        // Emptied on failure too, so that a later run doesn't start with leftover branches.
        m_aWaiting.clear();
        return false;
    }
    // Appending keeps children behind their parents, as GetEndPositions requires. The newcomers
    // also take their first step in this pass, before they have looked around.
    for (SWaiting& o : m_aWaiting)
        m_aBranches.push_back(std::move(o.oBranch));
    m_aWaiting.clear();

    bAdvanced = false;
    for (SBranch& b : m_aBranches)
    {
        if (!b.bActive)
        {
            // A branch stopped before it had any node is revived once, with its tip as first node.
            // A seed lying in the solid it grows from can thus step out; a branch that already has
            // nodes stays stopped.
            if (!b.aNodes.empty())
                continue;
            b.bActive = true;
            b.aNodes.push_back({b.vecTip, 0});
        }
        // A branch with no direction would stay where it is for ever.
        if (b.vecDirection.x == 0 && b.vecDirection.y == 0 && b.vecDirection.z == 0)
        {
            b.bActive = false;
            continue;
        }
        b.vecTip += b.vecDirection * fStep;
        b.fStiffnessFactor *= m_fStiffnessFalloff;
        // The radius is a placeholder until poBranchLattice knows the whole path.
        b.aNodes.push_back({b.vecTip, 0});
        bAdvanced = true;
    }
    return true;
}

// The branches as beams, their radii running from the base radius to the tip radius.
std::shared_ptr<CLattice> CShrubbery::poBranchLattice(float fVoxel)
{
    std::vector<float> af0, af1;
    GetEndPositions(m_aBranches, m_bContinueMainBranch, af0, af1);
    // Squared because AddBranchBeams compares squared distances: a tenth of a voxel, so 0.01 for a
    // voxel size of 0.1.
    const float fThinSqr = (0.1f * fVoxel) * (0.1f * fVoxel);
    auto poLattice = std::make_shared<CLattice>();
    poLattice->m_strIntent = QStringLiteral("support");
    for (size_t k = 0; k < m_aBranches.size(); ++k)
    {
        std::vector<SBranch::SNode>& a = m_aBranches[k].aNodes;
        const size_t L = a.size();
        // A single node makes no beam, and skipping it also keeps L - 1 below from being zero.
        if (L < 2)
            continue;
        // With radii 0.5 at the base and 0.1 at the tip, a parameter of 0.667 gives about 0.233.
        const float r0 = (1 - af0[k]) * m_fBaseRadius + af0[k] * m_fTipRadius;
        const float r1 = (1 - af1[k]) * m_fBaseRadius + af1[k] * m_fTipRadius;
        for (size_t i = 0; i < L; ++i)
        {
            const float t = float(i) / float(L - 1);
            // Radii are set by node number before thinning, so the nodes that remain keep their
            // place in the taper.
            a[i].fRadius = (1 - t) * r0 + t * r1;
        }
        AddBranchBeams(*poLattice, a, fThinSqr);
    }
    poLattice->InvalidateCaches();
    return poLattice;
}

// One branch's nodes, less those that lie on the line between their kept neighbours, as a
// chain of beams.
void CShrubbery::AddBranchBeams(CLattice& oLattice, const std::vector<SBranch::SNode>& a, float fThinSqr)
{
    const size_t L = a.size();
    // Needs at least one node, which the caller's length check ensures. The first and last nodes
    // are kept whatever their position.
    std::vector<SBranch::SNode> aKept{a.front()};
    for (size_t i = 1; i + 1 < L; ++i)
    {
        const V3 P = aKept.back().vecPosition;
        const V3 s = a[i + 1].vecPosition - P, w = a[i].vecPosition - P;
        V3 vecProj(0, 0, 0);
        // When the two ends nearly coincide the projection stays at P, and the node is judged by
        // its distance from P.
        if (s.rLengthSqr() > 1e-6f)
            vecProj = s * std::clamp(w.rDot(s) / s.rLengthSqr(), 0.0f, 1.0f);
        if (!((w - vecProj).rLengthSqr() < fThinSqr))
            aKept.push_back(a[i]);
    }
    aKept.push_back(a.back());

    // All branches share one lattice, so beam indices are offset: 4 kept nodes starting at 10 give
    // beams 10-11, 11-12 and 12-13. Each branch adds its own nodes and shares none with its
    // parent.
    const uint32_t nFirst = uint32_t(oLattice.m_aNodes.size());
    for (const SBranch::SNode& o : aKept)
    {
        CLattice::SNode oNode;
        oNode.vecPosition = o.vecPosition;
        oNode.fRadius = o.fRadius;
        oLattice.m_aNodes.push_back(oNode);
    }
    for (uint32_t i = 0; i + 1 < uint32_t(aKept.size()); ++i)
    {
        CLattice::SBeam oBeam;
        oBeam.nStartNode = nFirst + i;
        oBeam.nEndNode = nFirst + i + 1;
        oBeam.fStartRadius = aKept[i].fRadius;
        oBeam.fEndRadius = aKept[i + 1].fRadius;
        oLattice.m_aBeams.push_back(oBeam);
    }
}

bool CShrubbery::bRun(const CCall& oCall, IYActionProgress*)
{
    // Comes first, since the later steps read the members it fills.
    TakeArguments(oCall);
    const CDensityField& oGrowFrom = *m_poGrowFrom->poField();
    const float fStep = 3 * oGrowFrom.oVoxelSize().m_fVoxelDiagonal;
    SeedBranches();
    const int64_t nPasses = nMaxPasses(fStep);
    // Starts true so that the first pass runs; afterwards each pass reports whether any branch
    // moved.
    bool bAdvanced = true;
    for (int64_t nPass = 0; bAdvanced && nPass < nPasses; ++nPass)
        if (!bGrowPass(fStep, bAdvanced))
            return false;
    oCall.bAssignReturn(
        0, std::make_shared<CLatticeInstance>(poBranchLattice(oGrowFrom.oVoxelSize().m_fVoxelSize)), true);
    return true;
}

} // namespace Kv
