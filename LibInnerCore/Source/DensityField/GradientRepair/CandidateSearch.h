#pragma once

#include "DensityField/DensityField.h"
#include "DensityField/GradientRepair/GrainRows.h"

#include <cstdint>
#include <memory>

namespace Kv::GradientRepair
{

class CActiveGrains;
class CRowWrites;

// Finds which voxels each sweep of the repair rescales in the source's box, from which neighbour
// and by what step, and keeps them in oWrites, their values left for the sweeps. nRepair tells
// this repair's source rows from those a thread kept from another one. The search goes in tasks,
// a row of grains of the window's grid (16 x 16 rows) each, independent of each other: the
// forward sweep runs a block of rows as soon as the tasks of its rows and the rows before them
// are done.
class CRescaledVoxelSearch
{
public:
    CRescaledVoxelSearch(const CDensityField& oSource, CRowWrites& oWrites, CActiveGrains& oActive,
                         uint64_t nRepair);
    ~CRescaledVoxelSearch();
    // The tasks: the rows of grains of the source's grid that the box's rows fall in.
    const SGrainRows& oTasks() const;
    // Searches the rows of task nTask; false when memory ran out.
    bool bSearch(uint32_t nTask);
    // Every task, in parallel; false when memory ran out.
    bool bSearchAll();

private:
    struct SSearch;
    std::unique_ptr<SSearch> m_poSearch;
};

} // namespace Kv::GradientRepair
