#pragma once

// The flood fill's contract: the view of one element (brick, grain or voxel) and its
// neighbours that the fill hands to a rule object, and the rule object itself. Marks are
// the rule's vocabulary; the fill only stores and compares them.

#include "DensityField/DensityField.h"
#include "SparseField/SparseField.h"
#include "SparseGrid/Neighborhood.h"

namespace Kv
{

class CDensityField::IFloodFillNeighborhood
{
public:
    int m_nCenterLevel = 0;   // 2 brick, 1 grain, 0 voxel
    int m_nNeighborLevel = 0; // same coding
    unsigned char m_tMark = 0;
    TDensity m_tDensity = 0;
    unsigned int m_nNeighbors = 0; // the neighbourhood's count, or 1 on a single-neighbour view
    unsigned int m_nPass = 0;

    virtual void SetMark(unsigned char tMark) { m_tMark = tMark; }
    virtual void SetDensity(TDensity tDensity) { m_tDensity = tDensity; }
    virtual bool bCenterMaskAllocated() const = 0;
    virtual bool bCenterDensityAllocated() const = 0;
    virtual bool bNeighborMaskAllocated(int i) const = 0;
    virtual bool bNeighborDensityAllocated(int i) const = 0;
    // A brick's or grain's stored constant, or a voxel's value.
    virtual unsigned char tNeighborMask(int i) const = 0;
    virtual TDensity tNeighborDensity(int i) const = 0;

protected:
    ~IFloodFillNeighborhood() = default;
};

class CDensityField::IFloodFillLogic
{
public:
    // Decides the centre (SetMark, SetDensity). False: the centre is decided, offer no
    // further single neighbours. Not used at voxel level.
    virtual bool bDecide(IFloodFillNeighborhood& oView) = 0;
    // 0: nothing to do now; otherwise larger values go first.
    virtual unsigned int nPriority(IFloodFillNeighborhood& oView) = 0;
    virtual bool bAbort() = 0;
    // True when the result cannot depend on the order in which elements are decided: a
    // decision only ever moves a mark one way, and a centre that a set of neighbour marks
    // decides is decided by every larger set. The fill may then decide the grains of all
    // bricks of a sweep at once, in parallel rounds.
    virtual bool bOrderFree() { return false; }

    // A voxel rule that the fill can apply to a whole grain at once, without asking per
    // voxel: a voxel marked 0 whose density is at most tMaxDensity takes tMark once a
    // neighbour holds tMark and, when bUphill, that neighbour is empty (density 0) or less
    // dense than the voxel. Densities stay.
    //
    // With a rim mark (not 0, not with bUphill) every voxel not marked tMark is open below
    // tMaxDensity, not only those marked 0; and once nothing more takes tMark, every voxel
    // marked neither tMark nor tRimMark whose density is above tMaxDensity and at most
    // tRimMaxDensity takes tRimMark when a neighbour holds tMark.
    //
    // A rule whose tMark is 0 decides no voxel in the pass.
    struct SCreepRule
    {
        unsigned char tMark = 0;
        TDensity tMaxDensity = 0;
        bool bUphill = false;
        unsigned char tRimMark = 0;
        TDensity tRimMaxDensity = 0;
        // Set by the fill before it asks: the pass the rule is for.
        unsigned int nPass = 0;
    };
    // True, with the rule, when the logic decides voxels (centre level 0) exactly by it: a
    // voxel that nPriority puts off (0) is one the rule leaves as it is. Bricks and grains
    // are still decided through bDecide and nPriority.
    virtual bool bCreepRule(SCreepRule& oRule)
    {
        (void)oRule;
        return false;
    }

protected:
    ~IFloodFillLogic() = default;
};

namespace FloodFill
{

// The fill of a mark field over the density field: the mask's border value, the outside
// mark, is the seed that the logic lets creep inward over nPasses passes, brick by brick, then
// grain by grain, then voxel by voxel, each level swept by priority. Returns the mask (the one
// given, which must cover the field's data window, or a new one); empty when the logic aborts
// or memory runs out (YSetError), never a partial mask as success. Densities the logic sets
// are written into the field.
std::shared_ptr<TSparseField<unsigned char, unsigned int>>
poFill(CDensityField& oField, CDensityField::IFloodFillLogic* poLogic, ENeighborhood eNeighborhood,
       unsigned int nPasses, unsigned char tOutsideMark,
       std::shared_ptr<TSparseField<unsigned char, unsigned int>> poMask);

} // namespace FloodFill

} // namespace Kv
