#pragma once

// The state every grain of a sparse grid keeps, whatever its value type: its block of the
// grid's allocator (SGrainBlock), its constant, whether it is fresh (no value written
// yet), whether its statistics are current, and the box of its voxels that differ from 0.
// The grid's classes read it through the calls; writers outside the grid mark what they
// changed. TStats holds the statistics a value type adds (an empty struct for none).

#include "Math/IntegerBox.h"
#include "SparseGrid/GrainAllocator.h"
#include "SparseGrid/GridLayout.h"

namespace Kv
{

// No statistics beyond the occupied box.
struct SNoStatistics
{
};

template <typename T, typename TStats = SNoStatistics>
class TGrainCore : public SGrainBlock, public TStats, public Grid::SShape
{
public:
    using TValue = T;

    TGrainCore() = default;
    // A grain that takes its blocks from the allocator.
    explicit TGrainCore(CGrainAllocator* poAllocator) : m_poAllocator(poAllocator) {}
    TGrainCore(const TGrainCore&) = delete;
    TGrainCore& operator=(const TGrainCore&) = delete;

    T* pData() const { return static_cast<T*>(m_pData); }
    bool bHasData() const { return m_pData != nullptr; }

    // The value of every voxel while the grain has no block (its mean, after Simplify,
    // while it has one); fresh: no value written yet; the box of voxels that differ from 0,
    // current while the statistics are valid.
    const T& tConstant() const { return m_tConstant; }
    bool bFresh() const { return m_bFresh; }
    bool bStatisticsValid() const { return m_bStatisticsValid; }
    const TYIntegerBox<unsigned char>& oOccupiedBox() const { return m_oOccupiedBox; }
    CGrainAllocator* poAllocator() const { return m_poAllocator; }
    // For writers that change the block's values directly: the next Simplify looks again.
    void InvalidateStatistics() { m_bStatisticsValid = false; }
    // The same for a writer that gave a fresh grain its values itself.
    void MarkWritten()
    {
        m_bFresh = false;
        m_bStatisticsValid = false;
    }

protected:
    ~TGrainCore() = default;

    CGrainAllocator* m_poAllocator = nullptr;
    T m_tConstant{};
    TYIntegerBox<unsigned char> m_oOccupiedBox;
    bool m_bStatisticsValid = true;
    bool m_bFresh = true;
};

} // namespace Kv
