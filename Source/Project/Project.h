#pragma once

// The project the application works on: its settings that the engine's operations read.

#include "DensityField/VoxelSize.h"

#include <mutex>

namespace Kv
{

class CProject
{
public:
    // The process-wide project, built on first use.
    static CProject& oGlobal();

    CProject();
    CProject(const CProject&) = delete;
    CProject& operator=(const CProject&) = delete;

    // The project's voxel size; readable from any thread.
    CVoxelSize oVoxelSize() const;
    void SetVoxelSize(const CVoxelSize& oVoxelSize);

private:
    mutable std::mutex m_oLock; // guards m_oVoxelSize
    CVoxelSize m_oVoxelSize;
};

} // namespace Kv
