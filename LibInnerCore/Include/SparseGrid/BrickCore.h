#pragma once

// The state every brick of a sparse grid keeps, whatever its grains: the grain array
// while it has grains (else its constant grain stands for all of them), its read-write
// lock, its fresh, changed and statistics flags, the box of voxels that differ from 0 and
// its memory figure. TStats holds the statistics a value type adds (an empty struct for
// none).

#include "Concurrency/ReadWriteMutex.h"
#include "Math/IntegerBox.h"
#include "SparseGrid/GrainAllocator.h"
#include "SparseGrid/GridLayout.h"

#include <cstdint>

namespace Kv
{

template <typename TGrain, typename TStats> class TBrickCore : public TStats, public Grid::SShape
{
public:
    using CGrain = TGrain;
    using TValue = typename TGrain::TValue;

    TBrickCore() = default;
    TBrickCore(const TBrickCore&) = delete;
    TBrickCore& operator=(const TBrickCore&) = delete;

    bool bHasGrains() const { return m_paGrains != nullptr; }
    const TValue& tConstant() const { return m_oConstantGrain.tConstant(); }
    // Grain g, or the constant grain while the brick is constant.
    TGrain& oGrain(uint32_t nGrain) { return m_paGrains ? m_paGrains[nGrain] : m_oConstantGrain; }
    const TGrain& oGrain(uint32_t nGrain) const { return m_paGrains ? m_paGrains[nGrain] : m_oConstantGrain; }

    // The brick's state, kept by the grid and read here, as the grain's; changed: written
    // since it was last saved or looked at. The memory figure is current after Simplify.
    bool bFresh() const { return m_bFresh; }
    bool bStatisticsValid() const { return m_bStatisticsValid; }
    bool bChanged() const { return m_bChanged; }
    const TYIntegerBox<unsigned short int>& oOccupiedBox() const { return m_oOccupiedBox; }
    uint64_t nMemoryBytes() const { return m_nMemoryBytes; }
    CGrainAllocator* poAllocator() const { return m_poAllocator; }
    // The grain array while the brick has grains, else nullptr.
    TGrain* paGrains() const { return m_paGrains; }
    // The brick's read-write lock.
    YReadWriteMutex& oLock() const { return m_oLock; }
    // For writers that change grains directly: the next Simplify looks again.
    void InvalidateStatistics() { m_bStatisticsValid = false; }
    void MarkChanged() { m_bChanged = true; }
    // Test seam: the flags that writers and Simplify keep, set, so that a test can start
    // from a state it cannot reach through writes alone.
    void SetFlagsForTest(bool bChanged, bool bStatisticsValid)
    {
        m_bChanged = bChanged;
        m_bStatisticsValid = bStatisticsValid;
    }

protected:
    ~TBrickCore() = default;

    uint64_t m_nMemoryBytes = 0;
    CGrainAllocator* m_poAllocator = nullptr;
    TGrain* m_paGrains = nullptr;
    TGrain m_oConstantGrain;
    TYIntegerBox<unsigned short int> m_oOccupiedBox;
    bool m_bChanged = false;
    bool m_bStatisticsValid = true;
    bool m_bFresh = true;
    mutable YReadWriteMutex m_oLock;
};

} // namespace Kv
