/*
 * Implements the flat calls that show a simulation result on a density or geometry instance. Each
 * call passes through tDisplay, which resolves the solution handle, then the instance handle, and
 * only then runs the body with both objects. If either handle fails, the body does not run and the
 * caller gets the fallback value that the export chose.
 */
#include "Simulation/FlatInterface/SimulationDisplay.h"

#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryInstance.h"
#include "Simulation/FlatInterface/SimulationArguments.h"
#include "Simulation/SimulationSolution.h"

using namespace Kv;
using namespace Kv::FlatInterface;
using quenta::io::Field;

namespace
{
// A display call on the solution with another handle's object; the fallback after
// "<export>: invalid handle" for either.
template <class TArgument, class TResult, class FBody>
TResult tDisplay(const char* szExport, void* hSolution, void* hArgument, TResult tFallback,
                 FBody&& fnBody) noexcept
{
    return tCallOn<CSimulationSolution>(szExport, hSolution, tFallback,
                                        [&](CSimulationSolution& o) -> TResult
                                        {
                                            // Resolved inside the call on the solution, so a bad
                                            // solution handle is dealt with before this one is
                                            // looked at. The body receives the shared pointer
                                            // itself and can share ownership of the instance.
                                            const std::shared_ptr<TArgument> poArgument =
                                                poObjectOf<TArgument>(szExport, hArgument);
                                            if (!poArgument)
                                                return tFallback;
                                            return fnBody(o, poArgument);
                                        });
}
// Returns the value range as (first, second), narrowed to float. (0, 0) stands for a failed handle
// as well as for a solution that gives no range.
TY2Vector<float> AttachColorField(const char* szExport, void* hSolution, std::int32_t eField, int iComponent,
                                  void* hField)
{
    return tDisplay<CDensityInstance>(
        szExport, hSolution, hField, TY2Vector<float>(0, 0),
        [&](CSimulationSolution& o, const std::shared_ptr<CDensityInstance>& poField)
        {
            // eFromApi only casts the number; it does not check that it names a Field value.
            const auto oRange = o.AttachColorField(eFromApi<Field>(eField), iComponent, poField);
            return oRange ? TY2Vector<float>(float(oRange->first), float(oRange->second))
                          : TY2Vector<float>(0, 0);
        });
}

void DisplayResult(const char* szExport, void* hSolution, std::int32_t eField, int iComponent, void* hField)
{
    // The 0 is a dummy: tDisplay needs a result type, and this export returns nothing.
    tDisplay<CDensityInstance>(szExport, hSolution, hField, 0,
                               [&](CSimulationSolution& o, const std::shared_ptr<CDensityInstance>& poField)
                               {
                                   o.DisplayResult(eFromApi<Field>(eField), iComponent, poField);
                                   return 0;
                               });
}

bool bDisplayResult(const char* szExport, void* hSolution, std::int32_t eField, int iComponent,
                    void* hGeometry)
{
    return tDisplay<CGeometryInstance>(
        szExport, hSolution, hGeometry, false,
        [&](CSimulationSolution& o, const std::shared_ptr<CGeometryInstance>& poGeometry)
        { return o.bDisplayResult(eFromApi<Field>(eField), iComponent, poGeometry); });
}

// Selects the overload without a component, for showing the field as a whole.
bool bDisplayResult2(const char* szExport, void* hSolution, std::int32_t eField, void* hGeometry)
{
    return tDisplay<CGeometryInstance>(
        szExport, hSolution, hGeometry, false,
        [&](CSimulationSolution& o, const std::shared_ptr<CGeometryInstance>& poGeometry)
        { return o.bDisplayResult(eFromApi<Field>(eField), poGeometry); });
}

} // namespace

// Stays below the functions so that the included code can name them.
#define KV_FLAT_LIST "Simulation/FlatInterface/SimulationDisplayExports.inc"
#include "Utilities/FlatDefine.inc"
