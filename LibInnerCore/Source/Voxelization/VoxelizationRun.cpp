/*
 * Holds what the steps of a voxelization run share: the triangle case table, the allocation gate,
 * progress steps, logging, the result window and the out-of-memory report. The table and the gate
 * are global to the process, while timer and status belong to one run.
 */
#include "VoxelizationRun.h"

#include "DensityField/DensityField.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Simd/VoxelizationKernels.h"

#include <atomic>
#include <cmath>
#include <mutex>

namespace Kv
{

namespace Voxelization
{

namespace
{
std::atomic<FVoxelizationAllocationGate> s_pfnGate{nullptr};
uint8_t s_aCaseTable[YSimd::nTriangleCaseTableBytes];
std::once_flag s_oCaseTableOnce;
} // namespace

// Built on the first call, exactly once even when threads race; the mesh driver calls it before
// queuing layer tasks.
const uint8_t* pCaseTable()
{
    std::call_once(s_oCaseTableOnce, [] { YSimd::BuildTriangleCaseTable(s_aCaseTable); });
    return s_aCaseTable;
}

// With no gate set, every allocation is allowed.
bool bMayAllocate(EVoxelizationAllocation eSite)
{
    const FVoxelizationAllocationGate pfn = s_pfnGate.load(std::memory_order_relaxed);
    return !pfn || pfn(eSite);
}

// The base must advance by the old weight before that is replaced: after a step of 0.05, the next
// starts 0.05 further on.
void CStepProgress::NextStep(float fStepWeight)
{
    SetBase(fBase() + fWeight());
    SetWeight(fStepWeight);
    ActionProgress(0);
}

TY44Matrix<float> matUniformScale(float f)
{
    TY44Matrix<float> mat;
    mat.m[0] = mat.m[5] = mat.m[10] = f;
    mat.iKind = TY44Matrix<float>::nKindScale;
    return mat;
}

// Restarts the timer, so each line shows the time since the last restart; LogElapsed leaves it
// running.
void CVoxelizationRun::LogStep(const char* szFormat)
{
    YLogFile::poGlobal()->Log(szLog, szFormat, int(m_oTimer.restart()));
}

void CVoxelizationRun::LogElapsed(const char* szFormat)
{
    YLogFile::poGlobal()->Log(szLog, szFormat, int(m_oTimer.elapsed()));
}

void CVoxelizationRun::Log(const char* szLine)
{
    YLogFile::poGlobal()->Log(szLog, "%s", szLine);
}

// The upper end is exclusive: a maximum of 5.1 with margin 1.8 gives ceil(6.9) + 1 = 8, so the
// last layer is 7. poWindowBox can only enlarge the window.
bool CVoxelizationRun::bWindow(const TYAxisAlignedBox<float>& o, float fMargin,
                               const TYIntegerBox<int>* poWindowBox, TYIntegerBox<int>& oWindow)
{
    oWindow =
        TYIntegerBox<int>({int(std::floor(o.vecMin.x - fMargin)), int(std::floor(o.vecMin.y - fMargin)),
                           int(std::floor(o.vecMin.z - fMargin))},
                          {int(std::ceil(o.vecMax.x + fMargin)) + 1, int(std::ceil(o.vecMax.y + fMargin)) + 1,
                           int(std::ceil(o.vecMax.z + fMargin)) + 1});
    if (poWindowBox && !poWindowBox->bIsEmpty())
    {
        oWindow.vecMin = oWindow.vecMin.vecComponentMin(poWindowBox->vecMin);
        oWindow.vecMax = oWindow.vecMax.vecComponentMax(poWindowBox->vecMax);
    }
    return CVoxelSize::bIsSaneDataWindow(oWindow);
}

// Also sets the error text when it returns true, so callers need only stop.
bool CVoxelizationRun::bOutOfMemory() const
{
    if (eStatus() != eVoxelizationOutOfMemory)
        return false;
    YSetError(QStringLiteral("Voxelization: Out of memory"));
    return true;
}

} // namespace Voxelization

// Returns the previous gate, so a caller can put it back.
FVoxelizationAllocationGate pfnSetVoxelizationAllocationGate(FVoxelizationAllocationGate pfnGate)
{
    return Voxelization::s_pfnGate.exchange(pfnGate);
}

} // namespace Kv
