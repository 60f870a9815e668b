// The lattice voxelizer: a transformed copy of the lattice in voxel units, per-beam records
// (thin ends thickened, beams that contain one end sphere collapsed, boxes, outline lines of
// large beams, cone slopes), then a sweep over the field's layers that hands each layer and
// the primitives reaching it to a task on the pool.
#include "Voxelization/LatticeVoxelization.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "LatticeInstance/Lattice.h"
#include "LatticeVoxelizationShared.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/RunReport.h"
#include "SliceTasks.h"
#include "VoxelDrawing/VoxelFactories.h"
#include "VoxelizationRun.h"

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{

using namespace LatticeVoxelization;
using TVec = TY3Vector<float>;
using SRecord = Voxelization::SBeamExtraData;

using Voxelization::CVoxelizationRun;
using Voxelization::szLog;
// Box volume, in cubic voxels, above which outlines are worth building: a cube of 62 voxels
// (238328) stays below it, one of 63 (250047) passes.
constexpr float fOutlineVolume = 250000.0f;

void SetWarning(const QString& strText)
{
    YReportWarning(strText);
}

// Half-extents of one end: a cube for a rounded end, the box of the end disc (perpendicular to
// d) for a flat one.
TVec vecEndExtent(float r, bool bRounded, const TVec& d, float fLengthSqr)
{
    // A beam without length has no direction to set a disc against, so it gets the cube too and
    // the division below is avoided.
    if (bRounded || !(fLengthSqr > 0))
        return {r, r, r};
    // A disc reaches r * sqrt(1 - n * n) along an axis, where n is that component of its unit
    // normal. For d = (3, 0, 4) and r = 5 the half-extents are 4, 5 and 3.
    return {r * std::sqrt((d.y * d.y + d.z * d.z) / fLengthSqr),
            r * std::sqrt((d.x * d.x + d.z * d.z) / fLengthSqr),
            r * std::sqrt((d.x * d.x + d.y * d.y) / fLengthSqr)};
}

float fLargest(const TVec& v)
{
    return std::max(v.x, std::max(v.y, v.z));
}

// The line through (ua, va) and (ub, vb) as u(v) = a (b v + c).
void SetLine(float* p, float ua, float va, float ub, float vb)
{
    // Needs va and vb to differ. Through (0, 0) and (10, 5) the factors are -0.2, -10 and 0, and v
    // = 2.5 gives u = 5. With ua equal to ub the middle factor is 0 and u is constant.
    p[0] = -1.0f / (vb - va);
    p[1] = ua - ub;
    p[2] = va * ub - vb * ua;
}

// An absolute tolerance, meant for coordinates in voxels.
bool bEqual(float a, float b)
{
    return std::fabs(a - b) < 0.000001f;
}

// Four lines bounding the projection of both end squares on the (u, v) plane: lines 0 and 1
// bound u from below, 2 and 3 from above.
void BuildOutline(float* pa, float uA, float vA, float eA, float uB, float vB, float eB)
{
    // P becomes the end that reaches lowest in u, Q the other one. The cases below then need to
    // tell apart only how the v ranges lie to each other.
    const bool bAFirst = uA - eA <= uB - eB;
    const float Pu = bAFirst ? uA : uB, Pv = bAFirst ? vA : vB, Pe = bAFirst ? eA : eB;
    const float Qu = bAFirst ? uB : uA, Qv = bAFirst ? vB : vA, Qe = bAFirst ? eB : eA;
    const float Pul = Pu - Pe, Puh = Pu + Pe, Pvl = Pv - Pe, Pvh = Pv + Pe;
    const float Qul = Qu - Qe, Quh = Qu + Qe, Qvl = Qv - Qe, Qvh = Qv + Qe;
    // Lines that no case sets keep fNoLine in their first factor, which is how fLowBound and
    // fHighBound know that they are absent.
    std::fill_n(pa, 12, fNoLine);
    float* L0 = pa;
    float* L1 = pa + 3;
    float* L2 = pa + 6;
    float* L3 = pa + 9;
    // Start with constant bounds at the low edge of P and the high edge of Q. Both extents must be
    // above zero, or the two v values of a line would coincide.
    SetLine(L0, Pul, Pvl, Pul, Pvh);
    SetLine(L2, Quh, Qvl, Quh, Qvh);
    // With equal v ranges no corner is cut off and the constant bounds are all there is to gain.
    if (bEqual(Pvh, Qvh) && bEqual(Pvl, Qvl))
        return;
    // P reaches beyond Q on both sides in u, so the upper bound moves out to P and no slanted line
    // is added.
    if (Puh > Quh)
        SetLine(L2, Puh, Pvl, Puh, Pvh);
    else if (bEqual(Pvh, Qvh))
    {
        if (Qvl > Pvl)
            SetLine(L3, Puh, Pvl, Quh, Qvl);
        else
            SetLine(L1, Pul, Pvl, Qul, Qvl);
    }
    else if (bEqual(Pvl, Qvl))
    {
        // The same with the lower edges level: the slanted line joins the upper corners, on the
        // high side of u if Q is the smaller end and on the low side if it is the larger.
        if (Pvh > Qvh)
            SetLine(L3, Puh, Pvh, Quh, Qvh);
        else
            SetLine(L1, Pul, Pvh, Qul, Qvh);
    }
    else if (Qvl > Pvl && Pvh > Qvh)
    {
        // Q lies within the v range of P, so the shape tapers towards high u and needs both upper
        // lines slanted. That gives up the constant bound at Quh, which the users of the outline
        // make good by clamping to the box.
        SetLine(L2, Puh, Pvh, Quh, Qvh);
        SetLine(L3, Puh, Pvl, Quh, Qvl);
    }
    else if (Pvl > Qvl && Qvh > Pvh)
    {
        // The shape widens towards Q, so here both lower lines are slanted and the constant bound
        // at Pul is left to the box.
        SetLine(L0, Pul, Pvh, Qul, Qvh);
        SetLine(L1, Pul, Pvl, Qul, Qvl);
    }
    else if (Qvl > Pvl)
    {
        // Q is shifted towards high v: its upper left side is bounded from below in u, its lower
        // right side from above.
        SetLine(L1, Pul, Pvh, Qul, Qvh);
        SetLine(L3, Puh, Pvl, Quh, Qvl);
    }
    else
    {
        // Q is shifted towards low v, the mirror of the case before.
        SetLine(L1, Pul, Pvl, Qul, Qvl);
        SetLine(L3, Puh, Pvh, Quh, Qvh);
    }
}

// Builds the record of beam i of the voxel-space copy, adjusting the copy's beam; false when
// the beam is too thin to be voxelized.
bool bPrepareBeam(CLattice& oLattice, uint32_t i, float fVoxelsPerUnit, SRecord& o)
{
    // The records are sorted later on, so each has to remember its beam.
    o.nBeam = int32_t(i);
    CLattice::SBeam& oBeam = oLattice.m_aBeams[i];
    // One end at or above the threshold is enough to keep the beam; its thin end is thickened
    // further down.
    if (oBeam.fStartRadius < fRadiusThreshold && oBeam.fEndRadius < fRadiusThreshold)
    {
        o.bSkip = true;
        return false;
    }
    const CLattice::SNode& oA = oLattice.m_aNodes[oBeam.nStartNode];
    const CLattice::SNode& oB = oLattice.m_aNodes[oBeam.nEndNode];
    o.vecDirection = oB.vecPosition - oA.vecPosition;
    o.fLengthSqr = o.vecDirection.rLengthSqr();
    o.fLength = o.fLengthSqr > 0.000001f ? std::sqrt(o.fLengthSqr) : 0;
    const float fNodeRadiusA = oA.fRadius, fNodeRadiusB = oB.fRadius;

    // References, so that the changes below land in the voxel-space copy that the layer tasks read
    // their radii from.
    float& rA = oBeam.fStartRadius;
    float& rB = oBeam.fEndRadius;
    // A rounded end swallows the beam when its radius covers the length plus the other radius:
    // with length 3 and radii 2 and 5, 5 >= 3 + 2 holds. The test runs before thin ends are
    // thickened and so sees the radii as given.
    if ((oBeam.bEndRounded && rB >= o.fLength + rA) || (oBeam.bStartRounded && rA >= o.fLength + rB))
    {
        // One end sphere contains the whole beam: a sphere. The beam's own end moves onto the
        // other node, so the beams that share its nodes stay where they are.
        if (rA > rB)
        {
            oBeam.nEndNode = oBeam.nStartNode;
            rB = rA;
        }
        else
        {
            oBeam.nStartNode = oBeam.nEndNode;
            rA = rB;
        }
        // Zero direction and length make the layer task skip the projection. The radius kept is
        // the larger of the two, which the first test has shown to reach the threshold, so
        // returning before the thickening is fine.
        oBeam.bStartRounded = oBeam.bEndRounded = 1;
        o.vecDirection = TVec(0, 0, 0);
        o.fLengthSqr = o.fLength = 0;
        const CLattice::SNode& oCentre = oLattice.m_aNodes[oBeam.nStartNode];
        const float r = std::max(rA, oCentre.fRadius);
        o.oBox.IncludePoint(oCentre.vecPosition - TVec(r, r, r));
        o.oBox.IncludePoint(oCentre.vecPosition + TVec(r, r, r));
        return true;
    }
    // A thin end gets the threshold radius and becomes rounded: radii 0.8 and 3 turn into 1.35 and
    // 3. This has to come before the box, which depends on both the radius and the roundness.
    for (auto [pr, pbRounded] : {std::pair{&rA, &oBeam.bStartRounded}, std::pair{&rB, &oBeam.bEndRounded}})
        if (*pr < fRadiusThreshold)
        {
            *pr = fRadiusThreshold;
            *pbRounded = 1;
        }
    if (o.fLength > 0)
        o.vecUnitDirection = o.vecDirection / o.fLength;

    // The box from the node radii, at least as large as the beam's own end radii (a thickened
    // end or a beam wider than its node is not clipped).
    const TVec vecExtentA =
        vecEndExtent(std::max(fNodeRadiusA, rA), oBeam.bStartRounded != 0, o.vecDirection, o.fLengthSqr);
    const TVec vecExtentB =
        vecEndExtent(std::max(fNodeRadiusB, rB), oBeam.bEndRounded != 0, o.vecDirection, o.fLengthSqr);
    o.oBox.IncludePoint(oA.vecPosition - vecExtentA);
    o.oBox.IncludePoint(oA.vecPosition + vecExtentA);
    o.oBox.IncludePoint(oB.vecPosition - vecExtentB);
    o.oBox.IncludePoint(oB.vecPosition + vecExtentB);

    const TVec vecSize = o.oBox.vecSize();
    // The outlines treat each end as a square, so the largest half-extent is taken to cover the
    // end in all three projections.
    const float eA = fLargest(vecExtentA), eB = fLargest(vecExtentB);
    // Outlines are built just for beams with a large box whose two ends both have a half-extent of
    // at least one model unit. Smaller ones are narrowed by their box alone.
    o.bHasOutlines = o.oBox.bIsValid() && vecSize.x * vecSize.y * vecSize.z > fOutlineVolume &&
                     eA >= fVoxelsPerUnit && eB >= fVoxelsPerUnit;
    if (o.bHasOutlines)
    {
        const TVec &a = oA.vecPosition, &b = oB.vecPosition;
        // The first coordinate is bounded as a function of the second: x over y, x over z, then y
        // over z. The layer task uses the first two to narrow rows and the third to pick them.
        BuildOutline(o.aOutlineXY, a.x, a.y, eA, b.x, b.y, eB);
        BuildOutline(o.aOutlineXZ, a.x, a.z, eA, b.x, b.z, eB);
        BuildOutline(o.aOutlineYZ, a.y, a.z, eA, b.y, b.z, eB);
    }

    if (fNodeRadiusA != fNodeRadiusB && o.fLengthSqr > 0)
    {
        // Divided by the squared length because it goes with a dot product against the
        // unnormalised direction. Node radii 2 and 6 over length 10 give 0.04; at the far end the
        // dot product is 100 and the change in radius 4.
        o.fRadiusSlope = (fNodeRadiusB - fNodeRadiusA) / o.fLengthSqr;
        const bool bRoundA = oBeam.bStartRounded != 0, bRoundB = oBeam.bEndRounded != 0;
        if (!bRoundA && !bRoundB)
        {
            // The factor is the cosine of the cone's half angle, which turns a radius measured
            // across the axis into the distance to the slanted surface. Radii 2 and 5 over length
            // 4 are scaled by 4 / 5 to 1.6 and 4. The box is already built from the unscaled,
            // larger radii.
            const float fScale = o.fLength / std::sqrt((rB - rA) * (rB - rA) + o.fLengthSqr);
            rA *= fScale;
            rB *= fScale;
        }
        else if (bRoundA && !bRoundB)
        {
            if (rB >= fRadiusThreshold)
                rB = fTangentConeRadius(rA, rB, o.fLength);
        }
        else if (bRoundB && !bRoundA)
        {
            if (rA >= fRadiusThreshold)
                rA = fTangentConeRadius(rB, rA, o.fLength);
        }
    }
    return true;
}

} // namespace

// Gives null for a lattice without nodes, when nothing is thick enough, when no window results, on
// abort and when memory runs out. The source lattice is const; thickening, collapsing and sorting
// work on the transformed copy.
std::shared_ptr<CDensityField> oVoxelizeLattice(const CLattice& oSource,
                                                const TY44Matrix<float>& matObjectToWorld, float fBias,
                                                const CVoxelSize& oVoxelSize, IYActionProgress* poProgress,
                                                TYIntegerBox<int>* poWindowBox)
{
    if (oSource.m_aNodes.empty())
        return {};
    CVoxelizationRun oRun(poProgress);
    oRun.NextStep(0.05f);

    const float fVoxelsPerUnit = oVoxelSize.m_fVoxelsPerUnit;
    // The scale stands on the left, so it is applied after the object-to-world transform and the
    // copy ends up in voxel units.
    const std::shared_ptr<CLattice> poLattice =
        oSource.poTransformed(Voxelization::matUniformScale(fVoxelsPerUnit) * matObjectToWorld);
    CLattice& oLattice = *poLattice;
    // The bias in voxels: 0.1 model units at 20 voxels per unit are 2 voxels.
    const float fS = fBias * fVoxelsPerUnit;
    const float fW = fReach(fS);
    const QString strThreshold = QString::number(double(fRadiusThreshold), 'g', 6);

    TYAxisAlignedBox<float> oGeometry;
    auto paRecords = std::make_shared<std::vector<SRecord>>();
    // Without beams the nodes themselves are voxelized as spheres; with beams they serve only as
    // end points.
    const bool bNodes = oLattice.m_aBeams.empty();
    if (bNodes)
    {
        size_t nSmall = 0;
        for (CLattice::SNode& oNode : oLattice.m_aNodes)
            if (oNode.fRadius < fRadiusThreshold)
            {
                // Thin nodes stay in the list and are marked with this bit, which bFlagged tests
                // when layers are filled.
                oNode.nFlags |= 4;
                ++nSmall;
            }
        if (nSmall == oLattice.m_aNodes.size())
        {
            YSetError(
                QStringLiteral("All nodes in this lattice are to small to be voxelized. Radius threshold is "
                               "%1 voxels.")
                    .arg(strThreshold));
            return {};
        }
        if (nSmall > 0)
            SetWarning(
                QStringLiteral("%1 lattice nodes below minimum size threshold of %2 voxels. These nodes "
                               "were not voxelized.")
                    .arg(nSmall)
                    .arg(strThreshold));
        // Sorting the nodes changes their indices, which is allowed only because there are no
        // beams to refer to them. The layer sweep depends on this order of lowest points.
        std::sort(oLattice.m_aNodes.begin(), oLattice.m_aNodes.end(),
                  [](const CLattice::SNode& a, const CLattice::SNode& b)
                  { return a.vecPosition.z - a.fRadius < b.vecPosition.z - b.fRadius; });
        oGeometry = oLattice.oBBox();
    }
    else
    {
        // One record per beam, skipped ones included, so that comparing nSkipped with the size
        // tells whether anything is left.
        paRecords->resize(oLattice.m_aBeams.size());
        size_t nSkipped = 0;
        for (uint32_t i = 0; i < oLattice.m_aBeams.size(); ++i)
        {
            SRecord& o = (*paRecords)[i];
            if (!bPrepareBeam(oLattice, i, fVoxelsPerUnit, o))
                ++nSkipped;
            else if (o.oBox.bIsValid())
                oGeometry.Include(o.oBox);
        }
        if (nSkipped == paRecords->size())
        {
            YSetError(
                QStringLiteral("All beams in this lattice are to small to be voxelized. Radius threshold %1 "
                               "voxels")
                    .arg(strThreshold));
            return {};
        }
        if (nSkipped > 0)
        {
            const QString strWarning =
                QStringLiteral("%1 lattice beams below minimum size threshold of %2 voxels. "
                               "These beams were not voxelized.")
                    .arg(nSkipped)
                    .arg(strThreshold);
            YLogFile::poGlobal()->Log(szLog, "%s", strWarning.toUtf8().constData());
            SetWarning(strWarning);
        }
        // Only the records move; the beams stay in place and are reached through nBeam.
        std::sort(paRecords->begin(), paRecords->end(),
                  [](const SRecord& a, const SRecord& b) { return a.oBox.vecMin.z < b.oBox.vecMin.z; });
    }
    oRun.LogStep("Lattice preprocessing: %d ms");

    std::shared_ptr<CDensityField> poField;
    if (oGeometry.bIsValid())
    {
        TYIntegerBox<int> oBox;
        if (!CVoxelizationRun::bWindow(oGeometry, fW, poWindowBox, oBox))
            return {};
        poField = std::make_shared<CDensityField>(oBox, oVoxelSize);
        // Must be set before the first task is queued, because the layer tasks derive their reach
        // and band from it.
        poField->m_fVoxelizationBias = fS;
        oRun.NextStep(0.9f);

        YThreadPool* poPool = YThreadPool::poGlobal();
        const TYIntegerBox<int> oWindow = poField->oDataWindow();
        const int zMin = oWindow.vecMin.z, zMax = oWindow.vecMax.z;
        const size_t nElements = bNodes ? oLattice.m_aNodes.size() : paRecords->size();
        // The three lambdas give nodes and beam records one face, so a single sweep serves both
        // modes.
        auto fBottom = [&](size_t i)
        {
            return bNodes ? oLattice.m_aNodes[i].vecPosition.z - oLattice.m_aNodes[i].fRadius
                          : (*paRecords)[i].oBox.vecMin.z;
        };
        auto fTop = [&](size_t i)
        {
            return bNodes ? oLattice.m_aNodes[i].vecPosition.z + oLattice.m_aNodes[i].fRadius
                          : (*paRecords)[i].oBox.vecMax.z;
        };
        auto bFlagged = [&](size_t i)
        { return bNodes ? (oLattice.m_aNodes[i].nFlags & 4) != 0 : (*paRecords)[i].bSkip; };
        std::vector<uint32_t> anActive;
        size_t nCursor = 0;
        for (int z = zMin; z < zMax; ++z)
        {
            if (poProgress && poProgress->bAbortAction())
            {
                // Queued tasks hold plain pointers to the run, the field and the lattice, which
                // die with this function, so it must not return before they are done.
                poPool->WaitForWork(false);
                return {};
            }
            // The heights from which a primitive still touches this layer. Without bias, layer 4
            // has its centre at 4.5 and takes in about 2.77 to 6.23.
            const float fLow = float(z) + 0.5f - fW, fHigh = float(z) + 0.5f + fW;
            std::erase_if(anActive, [&](uint32_t i) { return fTop(i) < fLow; });
            // The elements are sorted by their lowest point, so the cursor stops at the first that
            // starts above the reach and resumes there for the next layer.
            for (; nCursor < nElements && !(fBottom(nCursor) > fHigh); ++nCursor)
                if (fTop(nCursor) >= fLow && !bFlagged(nCursor))
                    anActive.push_back(uint32_t(nCursor));
            // Each task gets its own copy, because anActive goes on changing for the layers that
            // follow.
            auto panIndices = std::make_shared<std::vector<uint32_t>>(anActive);
            // The null record list is what tells the task to work in node mode, with panIndices
            // then holding node indices.
            poPool->AddSynchronousWork(&Voxelization::VoxelizeLatticeSliceThreadFn, &oRun, poField.get(),
                                       static_cast<const CLattice*>(poLattice.get()), panIndices,
                                       bNodes ? std::shared_ptr<std::vector<SRecord>>() : paRecords, z,
                                       oRun.poProgress());
            // Reported on layers divisible by 16, within the share from 0.05 to 0.95: layer 32 of
            // 0 to 64 gives 0.5. It counts layers handed out, not layers finished.
            if ((z & 15) == 0 && poProgress)
                poProgress->ActionProgress(0.05f + 0.9f * float(z - zMin) / float(zMax - zMin));
        }
        // The status is complete, and the field fit to be read, only after the last task has
        // ended.
        poPool->WaitForWork(false);
        if (oRun.bOutOfMemory())
            return {};
        // Aborted tasks leave their layers unwritten, so a partly filled field is dropped here.
        if (poProgress && poProgress->bAbortAction())
            return {};
    }
    oRun.LogStep("Lattice beams: %d ms");
    oRun.NextStep(0.05f);
    // No primitive had a valid box, so no field was made.
    if (!poField)
        return {};
    // Shrinking would drop a given window box, which the result must include.
    poField->Simplify(oRun.poProgress(), !(poWindowBox && !poWindowBox->bIsEmpty()));
    oRun.LogStep("Field optimization: %d ms");
    return poField;
}

} // namespace Kv
