#pragma once

#include "DensityField/GradientRepair/RowWrites.h"

#include <cstddef>
#include <span>

namespace Kv::GradientRepair
{

// A row's rescaled voxels of one sweep, looked up at columns that move in one direction from
// call to call: each lookup steps on from where the last one stopped.
class CWriteCursor
{
public:
    CWriteCursor() = default;
    // The writes a, made by a sweep in the direction iListDir (x rising for +1), looked up at
    // columns moving in the direction iDir.
    CWriteCursor(std::span<const SWrite> a, int iListDir, int iDir)
        : m_pt(a.data()), m_i(iListDir == iDir ? 0 : ptrdiff_t(a.size()) - 1),
          m_iEnd(iListDir == iDir ? ptrdiff_t(a.size()) : -1), m_iStep(iListDir == iDir ? 1 : -1),
          m_iDir(iDir)
    {
    }
    // Whether the row has a write at x, and then its value in t.
    bool bAt(int x, TDensity& t)
    {
        while (m_i != m_iEnd && (m_pt[m_i].x - x) * m_iDir < 0)
            m_i += m_iStep;
        if (m_i == m_iEnd || m_pt[m_i].x != x)
            return false;
        t = m_pt[m_i].t;
        return true;
    }

private:
    const SWrite* m_pt = nullptr;
    ptrdiff_t m_i = 0, m_iEnd = 0, m_iStep = 1;
    int m_iDir = 1;
};

} // namespace Kv::GradientRepair
