#pragma once

// GrowFromPoints: a plant-like support grown from seed points. Every seed node starts a
// branch along its normal; branches advance in fixed steps through a bounding volume,
// steer away from each other, split into sub-branches where they have room, and stop when
// they leave the volume, meet the solid they grow from or are pushed back. The paths become
// chains of beams tapering from a base to a tip radius.

#include "Framework/Shaper.h"
#include "Framework/ToggleText.h"
#include "Framework/TypedParameters.h"
#include "Framework/VoxelSizeRange.h"
#include "Math/Vector3.h"
#include "Runtime/Translation.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Kv
{

class CDensityField;
class CDensityInstance;
class CLattice;
class CLatticeInstance;

class CShrubbery : public TTypedShaper<CShrubbery>
{
public:
    struct SBranch
    {
        struct SNode
        {
            TY3Vector<float> vecPosition;
            float fRadius = 0;
        };

        TY3Vector<float> vecTip{0, 0, 0};
        TY3Vector<float> vecDirection{0, 0, 0};
        float fStiffnessFactor = 1;
        int32_t iParent = -1;
        // The parent's node count less one when the branch was made: -1 for a branch made
        // before its parent had a node, which then starts at the parent's seed.
        int64_t iParentNode = 0;
        uint32_t nChildren = 0;
        bool bActive = true;
        std::vector<SNode> aNodes;
    };

    // Taper parameters of every branch's first and last node along the whole path from its
    // seed (0 the base radius, 1 the tip radius), in one sweep each way: children follow
    // their parents in the vector. A branch that ends in sub-branches without continuing
    // stops short of the tip by the most nodes that continue it through children starting
    // at its last node.
    static void GetEndPositions(const std::vector<SBranch>& aBranches, bool bContinueMainBranch,
                                std::vector<float>& af0, std::vector<float>& af1);

    // More branches than this end the run with an error rather than exhaust memory.
    static constexpr size_t nMaxBranches = size_t(1) << 18;

    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

    // The steering and branching step of one branch (on a pool worker): reads every
    // branch's tip and nodes, writes only its own direction, children and active flag, and
    // files new branches under the shaper's mutex.
    void VisionThreadFn(std::vector<SBranch>::iterator itBranch);

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    static SFloatEdit oEdit(const char* szName, const QString& strText, float fDefault)
    {
        return SFloatEdit{QLatin1String(szName), strText, fDefault, 1, QString(), 0};
    }
    // The description's lines follow the names: "`fBaseDiameter` and ...".
    static SDocLine oLine(const QString& strText) { return SDocLine{strText, QStringLiteral(" ")}; }

    TParam<CDensityInstance> m_poGrowFromArgument{this, SDensityInput{QStringLiteral("denGrowFrom")}};
    TParam<CLatticeInstance> m_poPointsArgument{this, SLatticeInput{QStringLiteral("latPoints")}};
    TParam<CDensityInstance> m_poBoundingVolumeArgument{this,
                                                        SDensityInput{QStringLiteral("denBoundingVolume")}};
    // Diameters are at least the grow-from field's voxel size.
    CVoxelSizeLength m_fBaseDiameter{
        this, oEdit("fBaseDiameter", YTr("Base diameter"), 0.1f),
        SAtLeastVoxelSize::oOfDensity(m_poGrowFromArgument),
        oLine(YTr(
            "and `fTipDiameter` specify the diameter of the branches at the base and tip respectively."))};
    CVoxelSizeLength m_fTipDiameter{this, oEdit("fTipDiameter", YTr("Tip diameter"), 0.5f),
                                    SAtLeastVoxelSize::oOfDensity(m_poGrowFromArgument)};
    TParam<float> m_fBaseStiffnessArgument{
        this, oEdit("fBaseStiffness", YTr("Base stiffness"), 0.0f),
        oLine(YTr("controls the stiffness of branches just when they are created (with higher values meaning "
                  "stiffer), while `fStiffnessFalloff` specified how quickly the stiffness is reduced as the "
                  "branch grows (e.g. 0.5 = reduction by half after each step)."))};
    // Shown from 0 to 1, accepted up to any size.
    TParam<float> m_fStiffnessFalloffArgument{this, SFloatSlider{QStringLiteral("fStiffnessFalloff"),
                                                                 YTr("Stiffness falloff"), 0.5f, 0.0f, 1.0f,
                                                                 1, QString(), 0}};
    TParam<float> m_fMinBranchingDistanceArgument{
        this, oEdit("fMinBranchingDistance", YTr("Minimum branching distance"), 0.1f),
        oLine(YTr("is the minimum distance between neighbor branches at which branching occurs."))};
    TParam<int> m_iSubBranchesArgument{
        this, SIntEdit{QStringLiteral("iSubBranches"), YTr("Number of sub-branches"), 10, QString(), 0},
        oLine(YTr("is the number of sub-branches created each time branching occurs."))};
    // In degrees.
    TParam<float> m_fSubBranchAngleArgument{
        this,
        SFloatEdit{QStringLiteral("fSubBranchAngle"), YTr("Sub-branch angle"), 45.0f, 1, QString(), 0, 180},
        oLine(YTr("is the angle in degrees of the sub-branches relative to the original growing direction of "
                  "the parent branch."))};
    // Its messages name the shaper "Shrubbery".
    CToggleText m_bContinueMainBranchArgument{
        this, SToggle{QStringLiteral("bContinueMainBranch"), YTr("Continue main branch"), true},
        SToggleText{QStringLiteral("Shrubbery")},
        oLine(YTr("specified whether the main (parent) branch will continue growing after sub-branches are "
                  "created from it."))};

    struct SWaiting
    {
        size_t nParent;
        SBranch oBranch;
    };
    struct SPoint
    {
        TY3Vector<float> vecPosition;
        size_t nBranch;
    };

    bool bSolidAt(const CDensityField& oField, const TY3Vector<float>& vecTip) const;
    void TakeArguments(const CCall& oCall);
    // The steps of one run after TakeArguments, in order.
    void SeedBranches();
    int64_t nMaxPasses(float fStep) const;
    bool bGrowPass(float fStep, bool& bAdvanced);
    std::shared_ptr<CLattice> poBranchLattice(float fVoxel);
    static void AddBranchBeams(CLattice& oLattice, const std::vector<SBranch::SNode>& a, float fThinSqr);
    // The points steering is repelled by: each branch's nodes, or its tip without nodes.
    void CollectPoints();

    std::shared_ptr<CDensityInstance> m_poGrowFrom;
    std::shared_ptr<CDensityInstance> m_poBoundingVolume;
    std::shared_ptr<CLatticeInstance> m_poPoints;
    std::vector<SBranch> m_aBranches;
    std::vector<SWaiting> m_aWaiting;
    std::mutex m_oWaitingMutex;
    std::vector<SPoint> m_aPoints;
    float m_fBaseRadius = 0, m_fTipRadius = 0;
    float m_fBaseStiffness = 0, m_fStiffnessFalloff = 0;
    float m_fMinBranchingDistance = 0;
    float m_fSubBranchAngle = 0;
    int m_iSubBranches = 0;
    bool m_bContinueMainBranch = true;
    float m_fVoxelsPerUnit = 1;
};

} // namespace Kv
