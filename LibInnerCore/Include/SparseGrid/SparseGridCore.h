#pragma once

// The core of every sparse grid: the window of voxels it covers (brick aligned), its
// bricks (x fastest), the border brick whose constant stands for every position outside
// the window, the grain allocator its bricks and grains take their blocks from, the box of
// voxels that differ from 0 and the memory figure (both current after Simplify). The
// density field and the sparse fields of other value types are this core plus their own
// statistics; loops over voxels go through their accessors.

#include "Math/IntVector3.h"
#include "Math/IntegerBox.h"
#include "Math/IntegerRect.h"
#include "SparseGrid/GrainAllocator.h"
#include "SparseGrid/GridLayout.h"

#include <cstdint>

namespace Kv
{

template <typename TBrick> class TSparseGridCore : public Grid::SShape
{
public:
    using TValue = typename TBrick::TValue;

    TSparseGridCore() = default;
    TSparseGridCore(const TSparseGridCore&) = delete;
    TSparseGridCore& operator=(const TSparseGridCore&) = delete;

    TYIntegerBox<int> oDataWindow() const { return m_oDataWindow; }
    // The window's rectangle in x and y.
    const TYIntegerRect<int>& rcDataWindowXY() const { return m_rcDataWindowXY; }
    TYIntegerBox<int> oBoundingBox() const { return m_oBoundingBox; }
    uint64_t nMemoryBytes() const { return m_nMemoryBytes; }
    CGrainAllocator* poAllocator() const { return m_poAllocator; }

    uint32_t nBricks() const { return m_nBricks; }
    uint32_t nBricksX() const { return m_nBricksX; }
    uint32_t nBricksY() const { return m_nBricksY; }
    uint32_t nBricksZ() const { return m_nBricksZ; }
    TBrick& oBrick(uint32_t nBrick) { return m_paBricks[nBrick]; }
    const TBrick& oBrick(uint32_t nBrick) const { return m_paBricks[nBrick]; }
    // The brick that stands for every position outside the window.
    const TBrick& oBorderBrick() const { return m_oBorderBrick; }
    TValue tBorderValue() const { return m_oBorderBrick.tConstant(); }
    // The number of the brick at brick coordinates inside the grid (x fastest).
    uint32_t nBrickNumber(uint32_t bx, uint32_t by, uint32_t bz) const
    {
        return bx + m_nBricksX * (by + m_nBricksY * bz);
    }

    // Test seam: the window (and the brick counts it implies) that a reorder of the brick
    // array leaves to its caller.
    void SetWindowForTest(const TYIntegerBox<int>& oWindow) { SetWindow(oWindow); }

protected:
    ~TSparseGridCore() = default;

    // The window and the brick counts it implies; the brick array stays.
    void SetWindow(const TYIntegerBox<int>& oWindow)
    {
        m_oDataWindow = oWindow;
        m_rcDataWindowXY =
            TYIntegerRect<int>({oWindow.vecMin.x, oWindow.vecMin.y}, {oWindow.vecMax.x, oWindow.vecMax.y});
        m_nBricksX = uint32_t(int64_t(oWindow.vecMax.x) - oWindow.vecMin.x) / Grid::nBrickEdge;
        m_nBricksY = uint32_t(int64_t(oWindow.vecMax.y) - oWindow.vecMin.y) / Grid::nBrickEdge;
        m_nBricksZ = uint32_t(int64_t(oWindow.vecMax.z) - oWindow.vecMin.z) / Grid::nBrickEdge;
        m_nBricks = m_nBricksX * m_nBricksY * m_nBricksZ;
    }

    bool bInWindow(const TY3IntVector<int>& vecPos) const
    {
        return vecPos.x >= m_oDataWindow.vecMin.x && vecPos.x < m_oDataWindow.vecMax.x &&
               vecPos.y >= m_oDataWindow.vecMin.y && vecPos.y < m_oDataWindow.vecMax.y &&
               vecPos.z >= m_oDataWindow.vecMin.z && vecPos.z < m_oDataWindow.vecMax.z;
    }
    // Brick number and local coordinates of a position inside the window.
    uint32_t nBrickOf(const TY3IntVector<int>& vecPos, TY3IntVector<unsigned int>* pvecLocal) const
    {
        const uint32_t rx = uint32_t(vecPos.x) - uint32_t(m_oDataWindow.vecMin.x);
        const uint32_t ry = uint32_t(vecPos.y) - uint32_t(m_oDataWindow.vecMin.y);
        const uint32_t rz = uint32_t(vecPos.z) - uint32_t(m_oDataWindow.vecMin.z);
        if (pvecLocal)
            *pvecLocal = TY3IntVector<unsigned int>(rx & 255, ry & 255, rz & 255);
        return nBrickNumber(rx >> 8, ry >> 8, rz >> 8);
    }
    // The brick at brick coordinates, or the border brick outside the grid (coordinates
    // compared unsigned, so a step below 0 is outside).
    TBrick* poBrickAtCell(uint32_t bx, uint32_t by, uint32_t bz) const
    {
        if (bx >= m_nBricksX || by >= m_nBricksY || bz >= m_nBricksZ)
            return const_cast<TBrick*>(&m_oBorderBrick);
        return &m_paBricks[nBrickNumber(bx, by, bz)];
    }

    CGrainAllocator* m_poAllocator = nullptr;
    TBrick* m_paBricks = nullptr;
    TBrick m_oBorderBrick;
    TYIntegerBox<int> m_oDataWindow;
    TYIntegerBox<int> m_oBoundingBox;
    TYIntegerRect<int> m_rcDataWindowXY;
    uint32_t m_nBricksX = 0;
    uint32_t m_nBricksY = 0;
    uint32_t m_nBricksZ = 0;
    uint32_t m_nBricks = 0;
    uint64_t m_nMemoryBytes = 0;
};

} // namespace Kv
