/*
 * Solves simulation models and serves the resulting solutions to callers that hold only opaque
 * handles and plain arrays. Each function passes its work as a lambda to one of the shared call
 * helpers together with the export's name, so that failures are reported there instead of leaving
 * through the flat interface. Simple queries let the helper look up the object and name a fallback
 * value. Functions that take arrays look up the object themselves, because they must check the
 * caller's pointers before touching them. A solution comes from a solve or a file, and its handle
 * is then the input of the queries.
 */
#include "Simulation/FlatInterface/SimulationSolution.h"

#include "Runtime/Error.h"
#include "Simulation/FlatInterface/SimulationArguments.h"
#include "Simulation/SimulationGuard.h"
#include "Simulation/SimulationModel.h"
#include "Simulation/SimulationSolution.h"
#include "quenta/io/solution_file.h"

#include <filesystem>
#include <vector>

using namespace Kv;
using namespace Kv::FlatInterface;
using quenta::io::Field;

namespace
{
// The one text of every refused evaluation or VTK call (its spelling is what apps match).
constexpr const char* szCannotEvaluate = "Cannot evaluate solution: an internal error occured";

// Returns nothing, so that a void lambda can report and leave in one return statement.
void ReportCannotEvaluate()
{
    YSetError(QString::fromUtf8(szCannotEvaluate));
}

// The caller must have ruled out a null array. A count of 0 reads nothing and gives an empty list.
std::vector<Field> aeFieldsFromApi(const std::int32_t* aeFields, unsigned int nCount)
{
    std::vector<Field> ae;
    ae.reserve(nCount);
    for (unsigned int i = 0; i < nCount; ++i)
        ae.push_back(eFromApi<Field>(aeFields[i]));
    return ae;
}
void* SimulationModeloSolve(const char* szExport, void* hModel)
{
    return pCallHandleOn<CSimulationModel>(szExport, hModel, [](CSimulationModel& o) { return o.oSolve(); });
}

// The fallback false equals the answer of a failed run, so the result alone does not tell a bad
// handle from a failed simulation.
bool bExecuteSimulation(const char* szExport, void* hModel)
{
    return tCallOn<CSimulationModel>(szExport, hModel, false,
                                     [](CSimulationModel& o) { return o.bExecuteSimulation(); });
}

// Solves all coupled analyses at once and fills two parallel arrays, entry i of both describing
// the same analysis. No array length is passed, so the caller must provide room for as many
// entries as the model has analyses.
void SimulationMultiphysicsModeloSolve(const char* szExport, void* hModel, std::int32_t* aeTypes,
                                       void** ahSolutions)
{
    Call(szExport,
         [&]
         {
             // The checks all run before the solve, so a long computation never starts without a
             // place for its results. A zero handle and a handle that yields no multiphysics model
             // get different messages.
             if (!hModel)
                 return YSetError(QStringLiteral(
                     "An internal error occured when solving. Model instance pointer is zero."));
             const auto poModel = poPeekObject<CSimulationMultiphysicsModel>(hModel);
             if (!poModel)
                 return YSetError(
                     QStringLiteral("An internal error occured when solving. Model instance is zero."));
             if (!aeTypes)
                 return YSetError(
                     QStringLiteral("An internal error occured when solving. Keys array was zero."));
             if (!ahSolutions)
                 return YSetError(
                     QStringLiteral("An internal error occured when solving. Solution array is zero."));
             // The map walks in ascending analysis type. Every handle is made before any entry is
             // written, so a failed allocation leaves the caller's arrays and nothing to free.
             const auto mapSolutions = poModel->oSolve();
             // The boxes own the new handles until release() passes each one to the caller in the
             // writing loop below.
             std::vector<std::unique_ptr<CHandleBox>> apoHandles;
             for (const auto& [eType, poSolution] : mapSolutions)
                 apoHandles.emplace_back(static_cast<CHandleBox*>(pNewHandle(poSolution)));
             // Both loops walk the same unchanged map, so handle i belongs to key i. With analysis
             // types 2 and 5, entry 0 receives type 2 and its solution, entry 1 type 5 and its
             // solution.
             std::size_t i = 0;
             for (const auto& [eType, poSolution] : mapSolutions)
             {
                 aeTypes[i] = std::int32_t(eType);
                 ahSolutions[i] = apoHandles[i].release();
                 ++i;
             }
         });
}

void* New(const char* szExport, const char* szPath)
{
    // A reader failure (a missing, truncated or foreign file) escapes to the border guard, which
    // reports it and answers no handle.
    return pCallHandle(szExport,
                       [&]
                       {
                           return std::make_shared<CSimulationSolution>(
                               quenta::io::make_solution(std::filesystem::path(strBytesFromApi(szPath))));
                       });
}

bool bIsValid(const char* szExport, void* hSolution)
{
    return tCallOn<CSimulationSolution>(szExport, hSolution, false,
                                        [](CSimulationSolution& o) { return o.bIsValid(); });
}

void ToFile(const char* szExport, void* hSolution, const char* szPath)
{
    CallOn<CSimulationSolution>(szExport, hSolution,
                                [&](CSimulationSolution& o) { o.ToFile(strBytesFromApi(szPath)); });
}

// The fallback 0 can also be a true field value, so a caller cannot recognise a failure from the
// number alone.
float fEvaluate(const char* szExport, void* hSolution, std::int32_t eField, int iComponent,
                TY3Vector<float> vecPoint)
{
    return tCallOn<CSimulationSolution>(
        szExport, hSolution, 0.0f,
        [&](CSimulationSolution& o) { return o.fEvaluate(eFromApi<Field>(eField), iComponent, vecPoint); });
}

// Evaluates one field component at many points in one call. The caller's output is written only
// after the whole evaluation has succeeded, so a refused call leaves it as it was.
void aEvaluate(const char* szExport, void* hSolution, std::int32_t eField, int iComponent,
               const float* afPoints, unsigned int nCount, float* afValues)
{
    Call(szExport,
         [&]
         {
             const auto poSolution = poPeekObject<CSimulationSolution>(hSolution);
             // Null arrays are refused even for a count of 0.
             if (!poSolution || !afPoints || !afValues)
                 return ReportCannotEvaluate();
             std::vector<TY3Vector<float>> avecPoints;
             avecPoints.reserve(nCount);
             // The index is widened before the multiplication. In 32 bits, 3 * 1431655766 would
             // wrap to 2 and read the wrong point.
             for (unsigned int i = 0; i < nCount; ++i)
                 avecPoints.emplace_back(afPoints[3 * std::size_t(i)], afPoints[3 * std::size_t(i) + 1],
                                         afPoints[3 * std::size_t(i) + 2]);
             // Declared outside the guarded lambda so that the values outlive it; a failure inside
             // comes back as false in bDone.
             std::vector<float> afResult;
             const bool bDone = Simulation::bGuarded(
                 [&] { afResult = poSolution->aEvaluate(eFromApi<Field>(eField), iComponent, avecPoints); });
             // The size check also bounds the copy below: exactly nCount values go to the caller's
             // array, never more.
             if (!bDone || afResult.size() != avecPoints.size())
                 return ReportCannotEvaluate();
             std::copy(afResult.begin(), afResult.end(), afValues);
         });
}

// Together with fMaxValue this gives the range of one field component. Both fall back to 0, so two
// failed calls look like an empty range at zero.
float fMinValue(const char* szExport, void* hSolution, std::int32_t eField, int iComponent)
{
    return tCallOn<CSimulationSolution>(szExport, hSolution, 0.0f,
                                        [&](CSimulationSolution& o)
                                        { return o.fMinValue(eFromApi<Field>(eField), iComponent); });
}

float fMaxValue(const char* szExport, void* hSolution, std::int32_t eField, int iComponent)
{
    return tCallOn<CSimulationSolution>(szExport, hSolution, 0.0f,
                                        [&](CSimulationSolution& o)
                                        { return o.fMaxValue(eFromApi<Field>(eField), iComponent); });
}

float fComputeDomainIntegral(const char* szExport, void* hSolution, std::int32_t eField, int iComponent)
{
    return tCallOn<CSimulationSolution>(
        szExport, hSolution, 0.0f,
        [&](CSimulationSolution& o)
        { return o.fComputeDomainIntegral(eFromApi<Field>(eField), iComponent); });
}

// Takes the geometry from a file of its own, unlike WriteToVTK2. The field array must not be null,
// even when nCount is 0.
void WriteToVTK(const char* szExport, void* hSolution, const char* szGeometryPath, const char* szOutput,
                const std::int32_t* aeFields, unsigned int nCount)
{
    Call(szExport,
         [&]
         {
             const auto poSolution = poPeekObject<CSimulationSolution>(hSolution);
             if (!poSolution || !aeFields)
                 return ReportCannotEvaluate();
             // The solution reports a failed write itself.
             poSolution->WriteToVTK(strBytesFromApi(szGeometryPath), strBytesFromApi(szOutput),
                                    aeFieldsFromApi(aeFields, nCount));
         });
}

// Without a geometry path the call picks the solution's two-argument overload; the checks are the
// same as above.
void WriteToVTK2(const char* szExport, void* hSolution, const char* szOutput, const std::int32_t* aeFields,
                 unsigned int nCount)
{
    Call(szExport,
         [&]
         {
             const auto poSolution = poPeekObject<CSimulationSolution>(hSolution);
             if (!poSolution || !aeFields)
                 return ReportCannotEvaluate();
             poSolution->WriteToVTK(strBytesFromApi(szOutput), aeFieldsFromApi(aeFields, nCount));
         });
}

// Looks up a point's results by its identifier. The handle made here is the one that
// vecDisplacement and vecRotation expect; they do not take the solution's handle.
void* oKinematicPoint(const char* szExport, void* hSolution, const char* szId)
{
    return pCallHandleOn<CSimulationSolution>(szExport, hSolution,
                                              [&](CSimulationSolution& o)
                                              { return o.oKinematicPoint(strBytesFromApi(szId)); });
}

// A zero vector is both the fallback and a possible result of a point that did not move.
TY3Vector<double> vecDisplacement(const char* szExport, void* hPoint)
{
    return tCallOn<CKinematicPointSolution>(szExport, hPoint, TY3Vector<double>(0, 0, 0),
                                            [](CKinematicPointSolution& o) { return o.vecDisplacement(); });
}

TY3Vector<double> vecRotation(const char* szExport, void* hPoint)
{
    return tCallOn<CKinematicPointSolution>(szExport, hPoint, TY3Vector<double>(0, 0, 0),
                                            [](CKinematicPointSolution& o) { return o.vecRotation(); });
}

} // namespace

// Stands after the namespace, so that the definitions made from the list can name the functions
// above.
#define KV_FLAT_LIST "Simulation/FlatInterface/SimulationSolutionExports.inc"
#include "Utilities/FlatDefine.inc"
