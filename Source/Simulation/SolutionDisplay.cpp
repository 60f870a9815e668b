// The solution shown on project geometry: colour fields on density instances, coloured preview
// meshes on assemblies, and the colour bar.

#include "Framework/Recipe.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "Mesh/Assembly.h"
#include "Mesh/MeshIOData.h"
#include "Project/Project.h"
#include "Runtime/Error.h"
#include "Simulation/ColorLookupTable.h"
#include "Simulation/ResultDelegation.h"
#include "Simulation/ResultDisplay.h"
#include "Simulation/SimulationGuard.h"
#include "Simulation/SimulationSolution.h"
#include "SparseField/8BitColorField.h"
#include "quenta/fcm/sparse_grid_mesh.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>

namespace Kv
{
namespace
{
// A negative component wraps to a huge index instead of being rejected here: -1 becomes
// 18446744073709551615 with a 64-bit size_t.
std::size_t nDisplayComponent(int iComponent)
{
    return std::size_t(std::int64_t(iComponent));
}

// The element grids of the solution's domains, where the solution is the library's own kind: a
// point outside all of them has no value. Asking first keeps such points away from the
// evaluator, which would log and throw for each of them.
std::vector<quenta::fcm::GridGeometry<3>> aSolutionGrids(const quenta::io::AbsSolution<3>& oSolution)
{
    std::vector<quenta::fcm::GridGeometry<3>> aGrids;
    // For another kind of solution the cast gives null and the list stays empty. The caller reads
    // an empty list as "no grid test possible", not as "every point is outside".
    if (const auto* poSolution = dynamic_cast<const quenta::io::Solution<3>*>(&oSolution))
        for (std::uint64_t i = 0; i < poSolution->data.mesh_assembly.num_grids(); ++i)
            aGrids.push_back(poSolution->data.mesh_assembly.domain(i).grid());
    return aGrids;
}
} // namespace

// Works in stages: check the inputs, fetch the evaluator and the grids, take the range, colour a
// new field, and attach it last. Each failure before that last stage returns early, so the
// instance keeps the colour field it had.
std::optional<std::pair<double, double>>
CSimulationSolution::AttachColorField(quenta::io::Field eField, int iComponent,
                                      const std::shared_ptr<CDensityInstance>& poInstance) const
{
    if (!m_poSolution)
    {
        YSetError("An internal error occured while displaying results. Solution is invalid.");
        return std::nullopt;
    }
    if (!poInstance)
    {
        YSetError("An internal error occured while displaying results. Density instance is invalid.");
        return std::nullopt;
    }
    const std::shared_ptr<CDensityField> poField = poInstance->poField();
    if (!poField)
    {
        YSetError("An internal error occured while displaying results. Density field is invalid.");
        return std::nullopt;
    }

    // Declared outside the guarded block because the voxel function below goes on using both after
    // the block has ended.
    quenta::io::PointEvaluator fnPoint;
    std::vector<quenta::fcm::GridGeometry<3>> aGrids;
    if (!Simulation::bGuarded(
            [&]
            {
                fnPoint = m_poSolution->make_evaluator(eField, nDisplayComponent(iComponent));
                aGrids = aSolutionGrids(*m_poSolution);
            }))
    {
        YSetError("An error occurred when evaluating the solution");
        return std::nullopt;
    }
    const std::pair<double, double> oRange = eval_minmax(eField, iComponent);
    // Narrowed once here and widened again on return, so the caller gets exactly the limits the
    // colours were made with, not the slightly different double values.
    const auto fMin = float(oRange.first);
    const auto fMax = float(oRange.second);

    // Called on the pool's threads: the evaluator keeps its scratch per thread. Failures are
    // counted here and logged once afterwards, never per voxel.
    std::atomic<std::uint64_t> nOutside{0}, nFailed{0};
    const Simulation::FEvaluateVoxel fnVoxel = [&](const std::array<double, 3>& adPoint)
    {
        // Without known grids the test is skipped and the evaluator alone decides. Otherwise a
        // point counts as outside only when no grid contains it; one containing grid is enough.
        if (!aGrids.empty() && std::none_of(aGrids.begin(), aGrids.end(),
                                            [&](const auto& oGrid) { return oGrid.contains(adPoint); }))
        {
            // Relaxed order is enough: the counters are plain tallies that guard no other data,
            // and they are read only after the colouring call has returned.
            nOutside.fetch_add(1, std::memory_order_relaxed);
            return std::numeric_limits<float>::quiet_NaN();
        }
        // Caught per voxel, so one point that cannot be evaluated costs that voxel its value and
        // not the whole colour field.
        try
        {
            return fnPoint(adPoint);
        }
        catch (...)
        {
            nFailed.fetch_add(1, std::memory_order_relaxed);
            return std::numeric_limits<float>::quiet_NaN();
        }
    };
    std::shared_ptr<C8BitColorField> poColors;
    const bool bMade = Simulation::bGuarded(
        [&]
        {
            poColors = Simulation::poMakeColorField(*poField, fMin, fMax, fnVoxel);
            // A null result is turned into an exception so that bMade covers both ways of failing.
            if (!poColors)
                throw std::runtime_error("Out of memory while colouring the density field.");
        });
    if (!bMade)
    {
        YSetError("An internal error occured while displaying results. The colour field could not be made.");
        return std::nullopt;
    }
    if (nOutside > 0 || nFailed > 0)
        Simulation::LogSimulation(
            std::to_string(nOutside.load()) + " voxels lie outside the simulation grid and " +
            std::to_string(nFailed.load()) + " could not be evaluated; they show no value");
    // The one change made to the instance, reached only with a complete colour field.
    poInstance->m_poColorField = std::move(poColors);
    return std::pair<double, double>(double(fMin), double(fMax));
}

// Attaching comes first because it can fail; it has then already reported the reason, and neither
// the project nor the colour bar is touched.
void CSimulationSolution::DisplayResult(quenta::io::Field eField, int iComponent,
                                        const std::shared_ptr<CDensityInstance>& poInstance) const
{
    const std::optional<std::pair<double, double>> oRange = AttachColorField(eField, iComponent, poInstance);
    if (!oRange)
        return;
    {
        // The inner scope drops this function's hold on the recipe's write access before the
        // colour bar is updated.
        CProject& oProject = CProject::oGlobal();
        const std::shared_ptr<CRecipe::CWriteAccessReturns> poReturns =
            oProject.oRecipe().poWriteReturns(__FILE__, __LINE__);
        oProject.UpdateDensityMainResult(poInstance, poReturns);
    }
    // Narrowing to float loses nothing here, as both limits were floats before AttachColorField
    // widened them.
    UIDelegation::delegateUpdateColorbar(eField, iComponent, {float(oRange->first), float(oRange->second)});
}

bool CSimulationSolution::bDisplayResult(quenta::io::Field eField,
                                         const std::shared_ptr<CGeometryInstance>& poGeometry) const
{
    return bDisplayResult(eField, 0, poGeometry);
}

// Sorts the triangles of each solid into one mesh per colour, by the value evaluated for the
// triangle. Every check throws, and bGuarded turns the exception into the false result, so the
// steps below can rely on the earlier ones having succeeded.
bool CSimulationSolution::bDisplayResult(quenta::io::Field eField, int iComponent,
                                         const std::shared_ptr<CGeometryInstance>& poGeometry) const
{
    return Simulation::bGuarded(
        [&]
        {
            if (!m_poSolution)
                throw std::runtime_error("Could not display simulation result: solution is invalid");
            if (!poGeometry)
                throw std::runtime_error("Internal error while displaying result, poGeometry is null.");
            if (poGeometry->eType() != CGeometryInstance::TYPE_ASSEMBLY)
                throw std::runtime_error(
                    "Error while displaying simulation result: poGeometry is not an assembly");
            const auto poInstance = std::dynamic_pointer_cast<CAssemblyInstance>(poGeometry);
            if (!poInstance)
                throw std::runtime_error(
                    "Error while displaying simulation result: converting poGeometry to assembly failed");
            const std::shared_ptr<CAssembly> poAssembly = poInstance->poAssembly();
            if (!poAssembly)
                throw std::runtime_error(
                    "Error while displaying simulation result: could not access assembly");
            // One range for the whole assembly, taken before the loop, so that equal values get
            // the same colour on every solid.
            const std::pair<float, float> oRange =
                m_poSolution->get_range(eField, nDisplayComponent(iComponent));
            // The count 255 is used for the colour table, the mesh list and the intervals below.
            // The three must change together, since a triangle's tag selects its mesh and so its
            // colour.
            const Simulation::ColorLookupTable oTable = Simulation::make_rainbow_lookup_table(255);
            std::vector<std::shared_ptr<CMeshIOData>> apoMeshes;
            apoMeshes.reserve(255);
            // Each slot needs a mesh of its own; filling the vector with copies of one pointer
            // would gather all colours in a single mesh.
            for (int i = 0; i < 255; ++i)
                apoMeshes.push_back(std::make_shared<CMeshIOData>(0, 0));
            const Simulation::FEvaluatePoints fnEvaluate =
                [&](const std::vector<TY3Vector<float>>& avecPoints)
            { return aEvaluate(eField, iComponent, avecPoints); };
            // The same meshes are passed for each solid, so one colour's mesh can gather triangles
            // from several solids.
            for (const std::shared_ptr<CSolid>& poSolid : poAssembly->apoSolids())
            {
                const std::vector<float> afValues = Simulation::oEvaluateAtTriangles(poSolid, fnEvaluate);
                const std::vector<std::uint64_t> anTags =
                    Simulation::find_intervals(oRange.first, oRange.second, 255, afValues);
                Simulation::DivideByTags(poSolid, anTags, apoMeshes);
            }
            // Shown only after every solid has been divided: an exception in the loop leaves both
            // the preview and the colour bar as they were.
            UIDelegation::delegatePreviewColoredMesh(apoMeshes, oTable);
            UIDelegation::delegateUpdateColorbar(eField, iComponent, oRange);
        });
}
} // namespace Kv
