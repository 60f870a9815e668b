// The gradient repair: densities near the surface rescaled so that one voxel step changes
// the density by the profile's 18918 (32767.5 / sqrt 3). A forward and a backward sweep
// each carry the rescaled values outward from the voxel next to the surface.
//
// A voxel's new value depends on the rescaled values of the neighbours the sweep has
// passed: the one before it in its row, and the same voxel of the rows before it in y and
// in z. Rows on one anti-diagonal of the (y, z) plane therefore depend only on rows of the
// diagonal before, and run in parallel, a diagonal after another; every voxel sees the
// same neighbours as in one pass in scan order, so the result does not depend on the
// number of threads.

#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "DensityField/FieldTransforms.h"

#include "Concurrency/ForEachItem.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace Kv
{

namespace
{
constexpr double dIdealStep = 18918.0;

bool bSameSide(int a, int b)
{
    return (a >= 0x8000) == (b >= 0x8000);
}

// One sweep; iDir +1 forward (candidates behind), -1 backward (candidates ahead).
class CSweep
{
public:
    CSweep(const CDensityField& oSource, CDensityField& oCopy, int iDir)
        : m_oSource(oSource), m_oCopy(oCopy), m_iDir(iDir), m_B(oSource.oBoundingBox())
    {
        // The voxels visited, as in one pass in scan order: forward from min + 1 to max - 1,
        // backward from max - 2 down to min.
        m_iStartX = iDir > 0 ? m_B.vecMin.x + 1 : m_B.vecMax.x - 2;
        m_iStartY = iDir > 0 ? m_B.vecMin.y + 1 : m_B.vecMax.y - 2;
        m_iStartZ = iDir > 0 ? m_B.vecMin.z + 1 : m_B.vecMax.z - 2;
        m_nX = std::max(0, m_B.vecMax.x - m_B.vecMin.x - 1);
        m_nY = std::max(0, m_B.vecMax.y - m_B.vecMin.y - 1);
        m_nZ = std::max(0, m_B.vecMax.z - m_B.vecMin.z - 1);
        // Rows are read whole over the box grown by one voxel along x.
        m_iRowX0 = m_B.vecMin.x - 1;
        m_nRow = m_B.vecMax.x - m_B.vecMin.x + 2;
    }

    bool bRun()
    {
        if (m_nX == 0 || m_nY == 0 || m_nZ == 0)
            return true;
        std::atomic<bool> bFailed{false};
        for (int d = 0; d <= m_nY + m_nZ - 2 && !bFailed; ++d)
        {
            const int a0 = std::max(0, d - (m_nZ - 1)), a1 = std::min(d, m_nY - 1);
            YForEachItem(*YThreadPool::poGlobal(), uint32_t(a1 - a0 + 1),
                         [&](uint32_t nItem)
                         {
                             const int a = a0 + int(nItem);
                             try
                             {
                                 if (!bRow(m_iStartY + m_iDir * a, m_iStartZ + m_iDir * (d - a)))
                                     bFailed = true;
                             }
                             catch (const std::bad_alloc&)
                             {
                                 bFailed = true;
                             }
                         });
        }
        return !bFailed;
    }

private:
    // Scratch rows of one thread, kept between rows.
    struct SRows
    {
        // The source's row, the rows before and after it in y, and before and after in z.
        std::vector<TDensity> atSource, atSourceYBack, atSourceYAhead, atSourceZBack, atSourceZAhead;
        // The copy's row (rescaled in place) and its rows before it in y and z.
        std::vector<TDensity> atCopy, atCopyYBack, atCopyZBack;
        // The x of the voxels rescaled, written to the copy once the row is done, so that
        // the brick is held only for the writes.
        std::vector<int> aiWritten;
    };

    bool bRow(int y, int z)
    {
        thread_local SRows s_oRows;
        SRows& r = s_oRows;
        const size_t n = size_t(m_nRow);
        r.aiWritten.reserve(n);
        for (auto* pa : {&r.atSource, &r.atSourceYBack, &r.atSourceYAhead, &r.atSourceZBack,
                         &r.atSourceZAhead, &r.atCopy, &r.atCopyYBack, &r.atCopyZBack})
            pa->resize(n);
        {
            CDensityField::CReadAccessor oSource(m_oSource);
            oSource.GetRow({m_iRowX0, y, z}, m_nRow, r.atSource.data());
            oSource.GetRow({m_iRowX0, y - m_iDir, z}, m_nRow, r.atSourceYBack.data());
            oSource.GetRow({m_iRowX0, y + m_iDir, z}, m_nRow, r.atSourceYAhead.data());
            oSource.GetRow({m_iRowX0, y, z - m_iDir}, m_nRow, r.atSourceZBack.data());
            oSource.GetRow({m_iRowX0, y, z + m_iDir}, m_nRow, r.atSourceZAhead.data());
            CDensityField::CReadAccessor oCopy(m_oCopy);
            oCopy.GetRow({m_iRowX0, y, z}, m_nRow, r.atCopy.data());
            oCopy.GetRow({m_iRowX0, y - m_iDir, z}, m_nRow, r.atCopyYBack.data());
            oCopy.GetRow({m_iRowX0, y, z - m_iDir}, m_nRow, r.atCopyZBack.data());
        }
        const TYIntegerBox<int> w = m_oCopy.oDataWindow();
        const bool bRowInWindow = y >= w.vecMin.y && y < w.vecMax.y && z >= w.vecMin.z && z < w.vecMax.z;
        r.aiWritten.clear();
        for (int k = 0, x = m_iStartX; k < m_nX; ++k, x += m_iDir)
        {
            const size_t i = size_t(x - m_iRowX0);
            const int h = r.atSource[i];
            // Candidates: the neighbours the sweep has passed, x, then y, then z.
            const int aiBack[3] = {r.atSource[i - m_iDir], r.atSourceYBack[i], r.atSourceZBack[i]};
            int iPick = 0;
            for (int c = 1; c < 3; ++c)
                if (std::abs(h - aiBack[c]) > std::abs(h - aiBack[iPick]))
                    iPick = c;
            const int m = aiBack[iPick];
            if (m == h || (h >= 0x8000 && m > h) || (h < 0x8000 && m < h))
                continue;
            const int iDiff = std::abs(h - m);
            const int aiAhead[3] = {r.atSource[i + m_iDir], r.atSourceYAhead[i], r.atSourceZAhead[i]};
            bool bSteepest = true;
            for (int c = 0; c < 3 && bSteepest; ++c)
            {
                const int iAhead = std::abs(h - aiAhead[c]);
                bSteepest = m_iDir > 0 ? iDiff >= iAhead : iDiff > iAhead;
            }
            if (!bSteepest)
                continue;
            const double g =
                std::sqrt(double(h - aiBack[0]) * (h - aiBack[0]) + double(h - aiBack[1]) * (h - aiBack[1]) +
                          double(h - aiBack[2]) * (h - aiBack[2]));
            double dNew;
            if (bSameSide(h, m))
            {
                const TDensity atCopyBack[3] = {r.atCopy[i - m_iDir], r.atCopyYBack[i], r.atCopyZBack[i]};
                dNew = double(h - m) * dIdealStep / g + double(atCopyBack[iPick]);
            }
            else
                dNew = double(h - 32767) * dIdealStep / g + 32767.0;
            if (!bRowInWindow || x < w.vecMin.x || x >= w.vecMax.x)
                continue;
            r.atCopy[i] = (TDensity)std::clamp(std::floor(dNew + 0.5), 0.0, 65535.0);
            r.aiWritten.push_back(x);
        }
        CDensityField::CWriteAccessor oWrite(m_oCopy);
        for (int x : r.aiWritten)
            if (!oWrite.bSetValue({x, y, z}, r.atCopy[size_t(x - m_iRowX0)]))
                return false;
        return true;
    }

    const CDensityField& m_oSource;
    CDensityField& m_oCopy;
    const int m_iDir;
    const TYIntegerBox<int> m_B;
    int m_iStartX, m_iStartY, m_iStartZ;
    int m_nX, m_nY, m_nZ;
    int m_iRowX0, m_nRow;
};
} // namespace

std::shared_ptr<CDensityField> FieldTransforms::poFixedGradientsCopy(const CDensityField& oField)
{
    std::shared_ptr<CDensityField> poCopy;
    try
    {
        poCopy = std::make_shared<CDensityField>(oField);
        const TYIntegerBox<int> B = oField.oBoundingBox();
        if (!(B.vecMax.x > B.vecMin.x && B.vecMax.y > B.vecMin.y && B.vecMax.z > B.vecMin.z))
            return poCopy;
        if (!CSweep(oField, *poCopy, 1).bRun() || !CSweep(oField, *poCopy, -1).bRun())
            return nullptr;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    return poCopy;
}

std::shared_ptr<CDensityField> CDensityField::poFixedGradientsCopy() const
{
    return FieldTransforms::poFixedGradientsCopy(*this);
}

} // namespace Kv
