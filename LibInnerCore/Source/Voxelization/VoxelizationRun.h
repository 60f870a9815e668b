#pragma once

// The frame that every voxelization (a solid, a lattice, a point cloud, an assembly) runs
// in: its progress as a sequence of weighted steps over the caller's, the timing log of those
// steps, the window of its result, and the state its layer tasks share: the mode, whether to
// look for self-intersections, and the status they leave. Each entry point keeps only its own
// steps.

#include "Math/AxisAlignedBox.h"
#include "Math/IntegerBox.h"
#include "Math/Matrix44.h"
#include "VoxelizationShared.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstdint>

namespace Kv
{
class CDensityField;
}

namespace Kv::Voxelization
{

// A uniform scale by f: model units to voxels (f voxels per unit) and back (1 / f).
TY44Matrix<float> matUniformScale(float f);

// How a mesh layer is written: from closed outlines, as an open surface's shell, or as the
// distance shell that the fuzzy fill later decides.
enum EVoxelizationMode : int32_t
{
    eVoxelizeWatertight = 0,
    eVoxelizeOpenSurface = 1,
    eVoxelizeFuzzy = 2
};

// What a layer task leaves in the run.
enum EVoxelizationStatus : int32_t
{
    eVoxelizationGoing = 0,
    eSelfIntersectionFound = 1,
    eVoxelizationOutOfMemory = 2
};

class CVoxelizationRun
{
public:
    // Starts the timer. No step is open until NextStep.
    explicit CVoxelizationRun(IYActionProgress* poCaller) : m_oProgress(poCaller) { m_oTimer.start(); }
    CVoxelizationRun(const CVoxelizationRun&) = delete;
    CVoxelizationRun& operator=(const CVoxelizationRun&) = delete;

    // The run's progress: what its steps and tasks report to and ask for abort.
    CStepProgress& oProgress() { return m_oProgress; }
    IYActionProgress* poProgress() { return &m_oProgress; }
    // Ends the current step and opens one of the given weight.
    void NextStep(float fWeight) { m_oProgress.NextStep(fWeight); }
    bool bAborted() const { return m_oProgress.bAbortAction(); }

    // Logs szFormat (one "%d") with the milliseconds since the last restart and restarts.
    void LogStep(const char* szFormat);
    // The same, leaving the timer running.
    void LogElapsed(const char* szFormat);
    // Logs a plain line under the voxelization's category.
    static void Log(const char* szLine);
    QElapsedTimer& oTimer() { return m_oTimer; }

    // The result window: the voxels of oBox widened by fMargin (floor of the minimum, ceiling
    // of the maximum plus one), grown to hold poWindowBox when that is given and not empty.
    // False when the window is not a sane data window.
    static bool bWindow(const TYAxisAlignedBox<float>& oBox, float fMargin,
                        const TYIntegerBox<int>* poWindowBox, TYIntegerBox<int>& oWindow);
    // The status the layer tasks leave (any of them may set it; the first to fail wins only
    // in that later tasks see it and stop), and whether a watertight layer looks for
    // self-intersections.
    EVoxelizationStatus eStatus() const
    {
        return EVoxelizationStatus(m_iStatus.load(std::memory_order_relaxed));
    }
    void SetStatus(EVoxelizationStatus e) { m_iStatus.store(e, std::memory_order_relaxed); }
    bool bDetectSelfIntersections() const { return m_bDetectSelfIntersections; }
    void SetDetectSelfIntersections(bool b) { m_bDetectSelfIntersections = b; }
    // After the layer tasks: true, with "Voxelization: Out of memory" reported, when one of
    // them could not have its memory.
    bool bOutOfMemory() const;
    // The test seam's answer for one allocation.
    static bool bMayAllocate(EVoxelizationAllocation eSite) { return Voxelization::bMayAllocate(eSite); }

private:
    CStepProgress m_oProgress;
    QElapsedTimer m_oTimer;
    std::atomic<int32_t> m_iStatus{eVoxelizationGoing};
    bool m_bDetectSelfIntersections = false;
};

} // namespace Kv::Voxelization
