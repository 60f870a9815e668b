// The gradient repair: densities near the surface rescaled so that one voxel step changes
// the density by the profile's 18918 (32767.5 / sqrt 3). A forward and a backward sweep
// each carry the rescaled values outward from the voxel next to the surface.
//
// Which voxels a sweep rescales, from which neighbour and by what step depends on the source
// alone: a search finds them for both sweeps at once, every row in parallel, and keeps them with
// their row in the sweep's order. A row reads five source rows, and the rows of a task read
// each other's: each thread keeps the source rows it read last, by (y, z), grain by grain as
// runs need them, and reads a grain of a row again only when it lost the row. The search goes
// a row of grains (16 x 16 rows) at a time, and the forward sweep takes a block of rows as soon
// as the search is done with its rows and those before them.
//
// Only the values then follow the sweeps: a voxel's new value is its step over the copy's
// value at its neighbour, which the sweep has passed: the one before it in its row, or the
// same voxel of the row before it in y or in z. A block of rows of the (y, z) plane therefore
// depends only on the block before it in y and the one before it in z, and runs as soon as
// both are done, in parallel with any other ready block; every voxel sees the same neighbours
// as in one pass in scan order, so the result does not depend on the number of threads.
//
// A voxel whose passed neighbours all hold its own density is left as it is. In a constant
// grain only the voxels on a face toward another value can differ from a neighbour, so the
// search reads a row over grains with a block and, of a constant grain, over the voxels on
// its faces behind the sweep that meet another value.
//
// The copy's value at a voxel as a sweep reads it is the one the later sweep rescaled there,
// else the earlier one's, else the source's: a row only looks up the voxels it takes a value
// from, walking the kept writes of its neighbours in step with its own columns. The writes go
// into the copy a row of grains at a time, each grain by one task, so no thread waits on
// another's brick lock or reads a brick another one writes: a row of grains goes as soon as
// the backward sweep is done with its rows, by the threads its wavefront leaves idle, and the
// rest once it ends. The sweeps read no field, so the copy may be the source itself
// (bFixGradients).

#include "DensityField/DensityField.h"
#include "DensityField/FieldTransforms.h"
#include "DensityField/GradientRepair/ActiveGrains.h"
#include "DensityField/GradientRepair/CandidateSearch.h"
#include "DensityField/GradientRepair/RowWrites.h"
#include "DensityField/GradientRepair/Sweep.h"

#include <atomic>
#include <memory>
#include <new>

namespace Kv
{

namespace
{
// Numbers the repairs, so that no thread takes another repair's source rows for its own.
std::atomic<uint64_t> s_nRepairs{0};

// The repair of oSource written into oTarget, which holds the same values (the source itself,
// or a copy of it): the search and the sweeps only read the source, and what the sweeps
// rescaled goes in once both are done. False when memory ran out.
bool bRepairInto(const CDensityField& oSource, CDensityField& oTarget)
{
    const TYIntegerBox<int> B = oSource.oBoundingBox();
    if (!(B.vecMax.x > B.vecMin.x && B.vecMax.y > B.vecMin.y && B.vecMax.z > B.vecMin.z))
        return true;
    GradientRepair::CActiveGrains oActive(oSource);
    const uint64_t nRepair = s_nRepairs.fetch_add(1) + 1;
    GradientRepair::CRowWrites oWrites(B, nRepair);
    GradientRepair::CRescaledVoxelSearch oSearch(oSource, oWrites, oActive, nRepair);
    return GradientRepair::bRunSweep(oWrites, B, 1, nullptr, &oSearch) &&
           GradientRepair::bRunSweep(oWrites, B, -1, &oTarget);
}
} // namespace

std::shared_ptr<CDensityField> FieldTransforms::poFixedGradientsCopy(const CDensityField& oField)
{
    std::shared_ptr<CDensityField> poCopy;
    try
    {
        poCopy = std::make_shared<CDensityField>(oField);
        if (!bRepairInto(oField, *poCopy))
            return nullptr;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    return poCopy;
}

bool FieldTransforms::bFixGradients(CDensityField& oField)
{
    try
    {
        if (!bRepairInto(oField, oField))
            return false;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // As a copy made for the repair would hold: the count of voxels above half density is
    // taken again by the next Simplify.
    oField.m_nAboveHalfDensityVoxels = 0;
    oField.m_bGradientsValid = true;
    return true;
}

std::shared_ptr<CDensityField> CDensityField::poFixedGradientsCopy() const
{
    return FieldTransforms::poFixedGradientsCopy(*this);
}

} // namespace Kv
