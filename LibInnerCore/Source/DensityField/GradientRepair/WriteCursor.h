#pragma once

#include "DensityField/GradientRepair/RowWrites.h"

#include <span>

namespace Kv::GradientRepair
{

// A row's rescaled voxels of one sweep, looked up at columns that move in the direction iDir
// (+1 x rising) from call to call: each lookup steps on from where the last one stopped.
// bAlong tells whether the writes lie in the order the columns move (those of the sweep that
// looks them up) or against it (the forward sweep's, looked up by the backward one). Both are
// fixed per sweep, so that a step is one compare and one pointer move.
template <int iDir, bool bAlong> class TWriteCursor
{
public:
    TWriteCursor() = default;
    explicit TWriteCursor(std::span<const SWrite> a)
        : m_p(bAlong ? a.data() : a.data() + a.size()), m_pEnd(bAlong ? a.data() + a.size() : a.data())
    {
    }
    // Whether the row has a write at x, and then its value in t.
    bool bAt(int x, TDensity& t)
    {
        // Against the order, the cursor stands just after the write it looks at.
        constexpr ptrdiff_t iAt = bAlong ? 0 : -1, iStep = bAlong ? 1 : -1;
        while (m_p != m_pEnd && (iDir > 0 ? m_p[iAt].x < x : m_p[iAt].x > x))
            m_p += iStep;
        if (m_p == m_pEnd || m_p[iAt].x != x)
            return false;
        t = m_p[iAt].t;
        return true;
    }

private:
    const SWrite* m_p = nullptr;
    const SWrite* m_pEnd = nullptr;
};

} // namespace Kv::GradientRepair
