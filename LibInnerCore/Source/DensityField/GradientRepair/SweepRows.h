#pragma once

#include "Math/IntegerBox.h"

#include <algorithm>
#include <cstdint>

namespace Kv::GradientRepair
{

// The rows a sweep visits, as one pass in scan order does: forward from min + 1 to max - 1,
// backward from max - 2 down to min, in each axis of the box.
struct SSweepRows
{
    SSweepRows(const TYIntegerBox<int>& B, int iDirection)
        : iDir(iDirection), iSweep(iDirection > 0 ? 0 : 1),
          iStartY(iDirection > 0 ? B.vecMin.y + 1 : B.vecMax.y - 2),
          iStartZ(iDirection > 0 ? B.vecMin.z + 1 : B.vecMax.z - 2),
          iLowX(iDirection > 0 ? B.vecMin.x + 1 : B.vecMin.x), nX(std::max(0, B.vecMax.x - B.vecMin.x - 1)),
          nY(std::max(0, B.vecMax.y - B.vecMin.y - 1)), nZ(std::max(0, B.vecMax.z - B.vecMin.z - 1)),
          iLowY(iDir > 0 ? iStartY : iStartY - nY + 1), iLowZ(iDir > 0 ? iStartZ : iStartZ - nZ + 1),
          nVisitY(bEmpty() ? 0 : uint64_t(nY)), nVisitZ(bEmpty() ? 0 : uint64_t(nZ))
    {
    }
    bool bEmpty() const { return nX == 0 || nY == 0 || nZ == 0; }
    // Whether the sweep visits row (y, z).
    bool bVisits(int y, int z) const
    {
        return uint64_t(int64_t(y) - iLowY) < nVisitY && uint64_t(int64_t(z) - iLowZ) < nVisitZ;
    }

    int iDir;             // +1 forward (candidates behind), -1 backward (candidates ahead)
    int iSweep;           // 0 forward, 1 backward
    int iStartY, iStartZ; // the first row in the sweep's order
    int iLowX;            // the first x of the sweep's range
    int nX, nY, nZ;
    int iLowY, iLowZ;          // the first row in rising y and z
    uint64_t nVisitY, nVisitZ; // the rows visited along y and z, none when the sweep is empty
};

} // namespace Kv::GradientRepair
