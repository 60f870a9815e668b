/*
 * Runs the engine's voxelizer over a distance function that the app evaluates and wraps the result
 * in a new density instance. The three voxelize exports share pVoxelize, which checks the
 * arguments and adapts the app's work callback, and differ only in the engine function they run.
 * While such a call is under way, the app's callback comes back in through nGetWork and Return,
 * which take no handle, only the slot number it was given. The voxelize call does not return until
 * the engine function has finished.
 */
#include "Utilities/ImplicitVoxelizer.h"

#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Error.h"
#include "SparseGrid/VoxelSize.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"
#include "VoxelDrawing/ImplicitVoxelizer.h"

#include <functional>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace ImplicitVoxelizerBodies
{
namespace
{

// The engine serialises voxelizations itself (its work area is process-wide); the result
// goes into a new density instance, or an empty handle when the voxelizer reported a failure.
void* pVoxelize(const char* szExport, FVoxelizerWork fnWork, void* hVoxelSize,
                const std::function<std::shared_ptr<CDensityField>(
                    const CImplicitVoxelizer::FCallback&, const std::shared_ptr<CVoxelSize>&)>& fnRun)
{
    return pCallHandle(
        szExport,
        [&]() -> std::shared_ptr<CDensityInstance>
        {
            // The voxel size is looked up before the callback is checked, so with both missing the
            // callback is not reported. Either way the engine is never started.
            std::shared_ptr<CVoxelSize> poSize = poObjectOf<CVoxelSize>(szExport, hVoxelSize);
            if (!poSize)
                return nullptr;
            if (!fnWork)
            {
                YSetError(QString::fromUtf8(szExport) + QStringLiteral(": no work callback given"));
                return nullptr;
            }
            // The function pointer is captured by value, so the callable the engine gets does not
            // depend on this frame's variables.
            std::shared_ptr<CDensityField> poField = fnRun([fnWork](int iSlot) { fnWork(iSlot); }, poSize);
            if (!poField)
                return nullptr;
            return std::make_shared<CDensityInstance>(std::move(poField), nullptr);
        });
}

void* oVoxelize3D(const char* szExport, FVoxelizerWork fnWork, TYIntegerBox<int> oBox, void* hVoxelSize)
{
    return pVoxelize(szExport, fnWork, hVoxelSize,
                     [&](const CImplicitVoxelizer::FCallback& fn, const std::shared_ptr<CVoxelSize>& poSize)
                     { return CImplicitVoxelizer::oVoxelize3D(fn, oBox, poSize); });
}

void* oVoxelize2D(const char* szExport, FVoxelizerWork fnWork, TYIntegerBox<int> oBox, void* hVoxelSize)
{
    return pVoxelize(szExport, fnWork, hVoxelSize,
                     [&](const CImplicitVoxelizer::FCallback& fn, const std::shared_ptr<CVoxelSize>& poSize)
                     { return CImplicitVoxelizer::oVoxelize2D(fn, oBox, poSize); });
}

// An empty FProgress stands for no progress function; wrapping a null pointer would give a
// callable that looks usable and crashes when called.
void* oVoxelizeSlices(const char* szExport, FVoxelizerWork fnWork, FVoxelizerProgress fnProgress,
                      TYIntegerBox<int> oBox, void* hVoxelSize)
{
    return pVoxelize(szExport, fnWork, hVoxelSize,
                     [&](const CImplicitVoxelizer::FCallback& fn, const std::shared_ptr<CVoxelSize>& poSize)
                     {
                         // Without a progress function the progress goes nowhere.
                         CImplicitVoxelizer::FProgress fnReport;
                         if (fnProgress)
                             fnReport = [fnProgress](float f) { fnProgress(f); };
                         return CImplicitVoxelizer::oVoxelizeSlices(fn, fnReport, oBox, poSize);
                     });
}

uint32_t nGetWork(const char* szExport, int iSlot, TY3Vector<float>* pvecBuffer, uint32_t nCapacity)
{
    return tCall(szExport, 0u,
                 [&]() -> uint32_t
                 {
                     // Capacity is tested before the buffer, so a null buffer with capacity 0 is
                     // no error. A null buffer with room claimed answers 0 too, but sets an error,
                     // so a loop that ends on 0 ends in both cases.
                     if (nCapacity == 0)
                         return 0;
                     if (!pvecBuffer)
                     {
                         YSetError(QLatin1String(szExport) + QStringLiteral(": no buffer given"));
                         return 0;
                     }
                     return CImplicitVoxelizer::nGetWork(iSlot, pvecBuffer, nCapacity);
                 });
}

void Return(const char* szExport, int iSlot, const float* pfDistances, uint32_t nCount)
{
    Call(szExport,
         [&]
         {
             // An empty answer is accepted whatever the pointer is; only a count above 0 needs
             // distances behind it.
             if (nCount == 0)
                 return;
             if (!pfDistances)
             {
                 YSetError(QLatin1String(szExport) + QStringLiteral(": no distances given"));
                 return;
             }
             CImplicitVoxelizer::Return(iSlot, pfDistances, nCount);
         });
}

} // namespace
} // namespace ImplicitVoxelizerBodies

// The list and the namespace have to be named before the include that uses them.
#define KV_FLAT_LIST "Utilities/ImplicitVoxelizerExports.inc"
#define KV_FLAT_BODIES ImplicitVoxelizerBodies
#include "Utilities/FlatDefine.inc"
