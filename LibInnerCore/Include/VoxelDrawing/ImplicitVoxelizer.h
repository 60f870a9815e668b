#pragma once

// Turns implicit functions into densities. Two jobs:
// - the grain job of the pattern-to-field generation (bEvaluateGrain);
// - the voxelizer of a signed distance function that an app evaluates: the engine lays
//   sample positions out in a work area, calls the app back with a work slot, and the app
//   pulls positions (nGetWork) and pushes distances (Return) until nothing is left. Bricks,
//   grains, tiles and blocks are classified from coarse samples with a margin of their
//   diagonal; only what the surface may cross is evaluated per voxel.
//
// Distances are positive outside, negative inside, in units. A distance x becomes the
// density (diag - x) * 32767.5 / diag + 0.5, limited to 0..65535: the surface is 0x8000 and
// the ramp spans one voxel diagonal to each side. In the 2D and slice modes the callback
// answers the distance within the plane of the position's height, and a distance above
// 1000 means that the cross-section there is empty.
//
// The work area is process-wide: voxelizations are serialised by one lock (a second caller
// waits). Slot i belongs to pool worker i; the stages on the calling thread use slot 0.

#include "DensityField/FieldAccessors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Kv
{

struct SImplicitPatternContext;

class CImplicitVoxelizer
{
public:
    // Called with a work slot, on the thread that owns the slot; several workers may be in
    // it at once, each with its own slot.
    using FCallback = std::function<void(int)>;
    // Called with the height in units of each layer about to be sampled.
    using FProgress = std::function<void(float)>;

    // Fills the target grain (opened for writing) with min(pattern, source voxel) at every
    // voxel of the grain whose first voxel is at vecOrigin (global indices). The pattern is
    // sampled at voxel centres of the global project's voxel size; empty source voxels stay 0
    // unevaluated. False, with *pbSuccess cleared, when no block can be had. Each call writes
    // one target grain.
    static bool bEvaluateGrain(const CDensityField::CGrain& oSource,
                               CDensityField::CWriteAccessor::COpenGrain& oTarget,
                               const TY3IntVector<int>& vecOrigin, bool* pbSuccess,
                               const SImplicitPatternContext& oContext);
    // bEvaluateGrain for every grain of the input that holds anything but 0, into the same
    // grain of the output (same window), on the pool; each task writes only its own grain,
    // which nobody reads meanwhile. False, after "Implicit Pattern: Out of memory", when a
    // block cannot be had.
    static bool bEvaluateField(const CDensityField& oInput, CDensityField& oOutput,
                               const SImplicitPatternContext& oContext);

    // A new field over the box from 3D distances, from in-plane distances (the shape is
    // rebuilt from three neighbouring layers and closed at top and bottom), or layer by
    // layer from in-plane distances with progress reports. Empty after reporting an error
    // (out of memory; a callback that left positions of the brick stage or of the 2D mode
    // unanswered).
    static std::shared_ptr<CDensityField> oVoxelize3D(const FCallback& fnCallback,
                                                      const TYIntegerBox<int>& oBox,
                                                      const std::shared_ptr<CVoxelSize>& poVoxelSize);
    static std::shared_ptr<CDensityField> oVoxelize2D(const FCallback& fnCallback,
                                                      const TYIntegerBox<int>& oBox,
                                                      const std::shared_ptr<CVoxelSize>& poVoxelSize);
    static std::shared_ptr<CDensityField> oVoxelizeSlices(const FCallback& fnCallback,
                                                          const FProgress& fnProgress,
                                                          const TYIntegerBox<int>& oBox,
                                                          const std::shared_ptr<CVoxelSize>& poVoxelSize);

    // The last min(capacity, pending) pending positions of the slot, without taking them;
    // 0 (with an error) for a slot outside the work area.
    static unsigned nGetWork(int iSlot, TY3Vector<float>* pvecOut, unsigned nCapacity);
    // Answers the last min(count, pending) pending positions and takes them; refuses a slot
    // outside the work area.
    static void Return(int iSlot, const float* pfDistances, unsigned nCount);

private:
    struct SRun;
    static void ThreadFn3D(SRun& oRun, uint32_t nBrick, TY3IntVector<int> vecFirstVoxel);
    static void ThreadFn2D(SRun& oRun, uint32_t nBrick, TY3IntVector<int> vecFirstVoxel);
    static bool VoxelizeSlice(SRun& oRun, TZSlice<float>& oSlice, float fHeight);
    static void ThreadFnSlices(SRun& oRun, TZSlice<float>& oSlice, int iTileX, int iTileY, float fHeight);
    // Sets the slot's pending count, calls back, and answers how many stayed unanswered.
    static uint32_t nCallBack(SRun& oRun, int iSlot, uint32_t nCount);
    static void Release();

    static std::shared_ptr<CDensityField> m_poResult;
    static std::vector<TY3Vector<float>> m_oWhere;
    static std::vector<float> m_oDistances;
    static std::vector<uint32_t> m_oThreadWork;
    static std::vector<int32_t> m_oThreadBase;
};

} // namespace Kv
