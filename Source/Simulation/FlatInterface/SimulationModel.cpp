/*
 * Carries out the flat calls on simulation models and on the model that pairs an electric with a
 * magnetic one. A call receives its export name and an opaque handle, has a shared wrapper find
 * the object behind the handle, and runs a small lambda on it; the fallback given to the wrapper
 * stands in for a result when there is no object. A second object passed by handle is looked up
 * inside that lambda, so the model is resolved first and the argument after it. New objects are
 * built in shared pointers and go out as handles.
 */
#include "Simulation/FlatInterface/SimulationModel.h"

#include "Runtime/Error.h"
#include "Simulation/FlatInterface/SimulationArguments.h"
#include "Simulation/SimulationCoupling.h"
#include "Simulation/SimulationModel.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace
{
// The handle's object as T for an export of h's family; the fallback after "<export>: invalid
// handle" when the argument handle is null, empty or of another class.
template <class T, class TResult, class FBody>
TResult tWithArgument(const char* szExport, void* hArgument, TResult tFallback, FBody&& fnBody)
{
    // TResult is deduced from tFallback alone, so a fallback of -1 makes the whole call return int
    // and the body's result is converted to that type. A caller that needs another type has to
    // spell it in the fallback.
    const std::shared_ptr<T> poArgument = poObjectOf<T>(szExport, hArgument);
    // poObjectOf received the export name and has reported the bad handle by now, so no second
    // message is set here.
    if (!poArgument)
        return tFallback;
    // The local shared pointer owns a share of the argument until the body returns, which keeps
    // the reference valid for the whole call. The body must not store that reference; the callers
    // here pass it straight to a model method.
    return fnBody(*poArgument);
}
// There is no existing object to look up, so this goes through pCallHandle and needs no handle or
// fallback. The same holds for the multiphysics model below.
void* SimulationModelNew(const char* szExport)
{
    return pCallHandle(szExport, [] { return std::make_shared<CSimulationModel>(); });
}

// False comes back both when the handle yields no model and when the model itself answers false;
// the two cases differ only in the error that was reported.
bool bLoadModelFromFile(const char* szExport, void* hModel, const char* szPath)
{
    return tCallOn<CSimulationModel>(szExport, hModel, false,
                                     [&](CSimulationModel& o)
                                     { return o.bLoadModelFromFile(strBytesFromApi(szPath)); });
}

// The class name is part of this function's name because the multiphysics model has a dump with
// the same parameters, and two equal signatures cannot share this namespace.
void SimulationModelDumpToJson(const char* szExport, void* hModel, const char* szPath)
{
    CallOn<CSimulationModel>(szExport, hModel,
                             [&](CSimulationModel& o) { o.DumpToJson(strBytesFromApi(szPath)); });
}

// The caller's 32-bit number becomes the enumeration before the model sees it; eGetAnalysisType
// makes the opposite conversion.
void setAnalysisType(const char* szExport, void* hModel, std::int32_t eType)
{
    CallOn<CSimulationModel>(szExport, hModel,
                             [&](CSimulationModel& o)
                             { o.setAnalysisType(eFromApi<quenta::io::AnalysisType>(eType)); });
}

std::int32_t eGetAnalysisType(const char* szExport, void* hModel)
{
    // The fallback is cast to the same 32-bit type as the lambda's result, so both paths give one
    // return type. A bad handle reads as INVALID rather than as a real analysis type.
    return tCallOn<CSimulationModel>(szExport, hModel, std::int32_t(quenta::io::AnalysisType::INVALID),
                                     [](CSimulationModel& o) { return std::int32_t(o.eGetAnalysisType()); });
}

void SetSimulationDomain(const char* szExport, void* hModel, void* hDomain)
{
    CallOn<CSimulationModel>(szExport, hModel,
                             [&](CSimulationModel& o)
                             {
                                 // The helper always returns something, while this setter has
                                 // nothing to return. The 0 therefore serves as both fallback and
                                 // dummy result, and it is dropped; it tells nothing about
                                 // success.
                                 tWithArgument<CSimulationDomain>(szExport, hDomain, 0,
                                                                  [&](const CSimulationDomain& oDomain)
                                                                  {
                                                                      o.SetSimulationDomain(oDomain);
                                                                      return 0;
                                                                  });
                             });
}

int iAddSimulationDomain(const char* szExport, void* hModel, void* hDomain)
{
    // The outer -1 answers for a bad model handle and the inner -1 for a bad domain handle. With
    // both valid, the caller gets the model's own number unchanged.
    return tCallOn<CSimulationModel>(szExport, hModel, -1,
                                     [&](CSimulationModel& o)
                                     {
                                         return tWithArgument<CSimulationDomain>(
                                             szExport, hDomain, -1,
                                             [&](const CSimulationDomain& oDomain)
                                             { return o.iAddSimulationDomain(oDomain); });
                                     });
}

int nGetNumberOfDomains(const char* szExport, void* hModel)
{
    // A bad handle counts as zero domains, so a caller's loop over the count simply does not run.
    return tCallOn<CSimulationModel>(szExport, hModel, 0,
                                     [](CSimulationModel& o) { return o.nGetNumberOfDomains(); });
}

void* oGetSimulationDomain(const char* szExport, void* hModel)
{
    // The domain is copied into a new shared object, so edits made through the returned handle do
    // not reach the model. To apply them, the caller has to set or add the domain again.
    return pCallHandleOn<CSimulationModel>(
        szExport, hModel,
        [](CSimulationModel& o) { return std::make_shared<CSimulationDomain>(o.oGetSimulationDomain()); });
}

// This is the indexed form of the getter above. The index goes to the model as it came, so the
// model decides which values it accepts.
void* oGetSimulationDomain2(const char* szExport, void* hModel, int iIndex)
{
    return pCallHandleOn<CSimulationModel>(
        szExport, hModel,
        [&](CSimulationModel& o)
        { return std::make_shared<CSimulationDomain>(o.oGetSimulationDomain(iIndex)); });
}

void ClearDomains(const char* szExport, void* hModel)
{
    CallOn<CSimulationModel>(szExport, hModel, [](CSimulationModel& o) { o.ClearDomains(); });
}

int iAddBoundaryCondition(const char* szExport, void* hModel, void* hCondition)
{
    return tCallOn<CSimulationModel>(szExport, hModel, -1,
                                     [&](CSimulationModel& o)
                                     {
                                         // The lookup asks for this exact class, so a handle to a
                                         // domain or a source term passed here ends in -1 and
                                         // leaves the model's conditions as they were.
                                         return tWithArgument<CSimulationBoundaryCondition>(
                                             szExport, hCondition, -1,
                                             [&](const CSimulationBoundaryCondition& oCondition)
                                             { return o.iAddBoundaryCondition(oCondition); });
                                     });
}

int nGetNumberOfBoundaryConditions(const char* szExport, void* hModel)
{
    return tCallOn<CSimulationModel>(szExport, hModel, 0,
                                     [](CSimulationModel& o) { return o.nGetNumberOfBoundaryConditions(); });
}

void* oGetBoundaryCondition(const char* szExport, void* hModel, int iIndex)
{
    // As with domains, changing the returned condition changes a copy; the model keeps its own.
    return pCallHandleOn<CSimulationModel>(
        szExport, hModel,
        [&](CSimulationModel& o)
        { return std::make_shared<CSimulationBoundaryCondition>(o.oGetBoundaryCondition(iIndex)); });
}

void ClearBoundaryConditions(const char* szExport, void* hModel)
{
    CallOn<CSimulationModel>(szExport, hModel, [](CSimulationModel& o) { o.ClearBoundaryConditions(); });
}

int iAddSourceTerm(const char* szExport, void* hModel, void* hTerm)
{
    return tCallOn<CSimulationModel>(szExport, hModel, -1,
                                     [&](CSimulationModel& o)
                                     {
                                         // The term is looked up with poPeekObject instead of
                                         // tWithArgument because a missing term has its own
                                         // message here, without the export name.
                                         const auto poTerm = poPeekObject<CSimulationSourceTerm>(hTerm);
                                         if (!poTerm)
                                         {
                                             YSetError(
                                                 QStringLiteral("An internal error occurred while setting "
                                                                "source term. Term is null."));
                                             // The same -1 as for a bad model handle, so callers
                                             // test one value for both failures.
                                             return -1;
                                         }
                                         return o.iAddSourceTerm(*poTerm);
                                     });
}

int iGetNumberOfSourceTerms(const char* szExport, void* hModel)
{
    return tCallOn<CSimulationModel>(szExport, hModel, 0,
                                     [](CSimulationModel& o) { return o.iGetNumberOfSourceTerms(); });
}

void ClearSourceTerms(const char* szExport, void* hModel)
{
    CallOn<CSimulationModel>(szExport, hModel, [](CSimulationModel& o) { o.ClearSourceTerms(); });
}

int iAddCoupling(const char* szExport, void* hModel, void* hCoupling)
{
    return tCallOn<CSimulationModel>(szExport, hModel, -1,
                                     [&](CSimulationModel& o)
                                     {
                                         // Only the coupling is looked up. The domains it names
                                         // are plain id texts inside it, and nothing here compares
                                         // them with the model's domains.
                                         return tWithArgument<CSimulationCoupling>(
                                             szExport, hCoupling, -1,
                                             [&](const CSimulationCoupling& oCoupling)
                                             { return o.iAddCoupling(oCoupling); });
                                     });
}

int iGetNumberOfCouplings(const char* szExport, void* hModel)
{
    return tCallOn<CSimulationModel>(szExport, hModel, 0,
                                     [](CSimulationModel& o) { return o.iGetNumberOfCouplings(); });
}

void* oGetCoupling(const char* szExport, void* hModel, int iIndex)
{
    // The lambda captures by reference because it needs iIndex; the getters without an index
    // capture nothing.
    return pCallHandleOn<CSimulationModel>(
        szExport, hModel,
        [&](CSimulationModel& o) { return std::make_shared<CSimulationCoupling>(o.oGetCoupling(iIndex)); });
}

void ClearCouplings(const char* szExport, void* hModel)
{
    CallOn<CSimulationModel>(szExport, hModel, [](CSimulationModel& o) { o.ClearCouplings(); });
}

int iAddKinematicPoint(const char* szExport, void* hModel, void* hPoint)
{
    // Either handle being bad gives -1, as for the other add calls, and the point is then not
    // copied at all.
    return tCallOn<CSimulationModel>(szExport, hModel, -1,
                                     [&](CSimulationModel& o)
                                     {
                                         // The point is copied whole (record and direction settings): the
                                         // model's copy is written out from it, the app's point stays as it
                                         // was.
                                         return tWithArgument<CKinematicPoint>(
                                             szExport, hPoint, -1,
                                             [&](const CKinematicPoint& oPoint)
                                             { return o.iAddKinematicPoint(CKinematicPoint(oPoint)); });
                                     });
}

void SetDiscretization(const char* szExport, void* hModel, void* hDiscretization)
{
    CallOn<CSimulationModel>(szExport, hModel,
                             [&](CSimulationModel& o)
                             {
                                 // The same dummy 0 as in SetSimulationDomain: the helper needs a
                                 // result and this setter drops it.
                                 tWithArgument<CSimulationDiscretization>(
                                     szExport, hDiscretization, 0,
                                     [&](const CSimulationDiscretization& oDisc)
                                     {
                                         o.SetDiscretization(oDisc);
                                         return 0;
                                     });
                             });
}

void* oGetDiscretization(const char* szExport, void* hModel)
{
    // The settings are read from the model into a fresh object, so the handle stays usable
    // whatever is later set on the model.
    return pCallHandleOn<CSimulationModel>(
        szExport, hModel,
        [](CSimulationModel& o)
        { return std::make_shared<CSimulationDiscretization>(o.oGetDiscretization()); });
}

void SetSolver(const char* szExport, void* hModel, void* hSolver)
{
    CallOn<CSimulationModel>(szExport, hModel,
                             [&](CSimulationModel& o)
                             {
                                 // With a bad solver handle the body is skipped and the model
                                 // keeps the solver settings it had.
                                 tWithArgument<CSimulationSolver>(szExport, hSolver, 0,
                                                                  [&](const CSimulationSolver& oSolver)
                                                                  {
                                                                      o.SetSolver(oSolver);
                                                                      return 0;
                                                                  });
                             });
}

void SetGravity(const char* szExport, void* hModel, TY3Vector<double> vecGravity)
{
    CallOn<CSimulationModel>(szExport, hModel, [&](CSimulationModel& o) { o.SetGravity(vecGravity); });
}

TY3Vector<double> vecGetGravity(const char* szExport, void* hModel)
{
    // A bad handle reads as zero gravity, which is also a legitimate setting; the reported error
    // is what tells them apart.
    return tCallOn<CSimulationModel>(szExport, hModel, TY3Vector<double>(0, 0, 0),
                                     [](CSimulationModel& o) { return o.vecGetGravity(); });
}

void SetInertiaRelief(const char* szExport, void* hModel, bool bOn)
{
    CallOn<CSimulationModel>(szExport, hModel, [&](CSimulationModel& o) { o.SetInertiaRelief(bOn); });
}

void AddPostProcessingField(const char* szExport, void* hModel, std::int32_t eField)
{
    // One field is passed per call, so a caller wanting several results calls this once for each.
    CallOn<CSimulationModel>(szExport, hModel,
                             [&](CSimulationModel& o)
                             { o.AddPostProcessingField(eFromApi<quenta::io::Field>(eField)); });
}

void ClearPostProcessingFields(const char* szExport, void* hModel)
{
    CallOn<CSimulationModel>(szExport, hModel, [](CSimulationModel& o) { o.ClearPostProcessingFields(); });
}

void SetPostprocessingGeometry(const char* szExport, void* hModel, const char* szPath)
{
    CallOn<CSimulationModel>(
        szExport, hModel, [&](CSimulationModel& o) { o.SetPostprocessingGeometry(strBytesFromApi(szPath)); });
}

void* SimulationMultiphysicsModelNew(const char* szExport)
{
    return pCallHandle(szExport, [] { return std::make_shared<CSimulationMultiphysicsModel>(); });
}

void SetMagnetostatics(const char* szExport, void* hModel, void* hElectric, void* hMagnetic)
{
    CallOn<CSimulationMultiphysicsModel>(
        szExport, hModel,
        [&](CSimulationMultiphysicsModel& o)
        {
            // Both models are looked up before anything is set, so a failure on either side leaves
            // the pair untouched. The electric one is tested first: if both are missing, only its
            // message is set.
            const auto poElectric = poPeekObject<CSimulationModel>(hElectric);
            if (!poElectric)
            {
                YSetError(QStringLiteral(
                    "An internal error occurred when setting the electric model: the model is null"));
                return;
            }
            const auto poMagnetic = poPeekObject<CSimulationModel>(hMagnetic);
            if (!poMagnetic)
            {
                YSetError(QStringLiteral(
                    "An internal error occurred when setting the magnetic model: the model is null"));
                return;
            }
            // The two share one class, so the compiler cannot notice swapped arguments. The order
            // is electric, then magnetic.
            o.SetMagnetostatics(*poElectric, *poMagnetic);
        });
}

void SimulationMultiphysicsModelDumpToJson(const char* szExport, void* hModel, const char* szPath)
{
    CallOn<CSimulationMultiphysicsModel>(
        szExport, hModel, [&](CSimulationMultiphysicsModel& o) { o.DumpToJson(strBytesFromApi(szPath)); });
}

} // namespace

// The macro names the export list that the include below it works through. It has to come after
// the namespace, since the functions there have internal linkage and must already be declared
// where they are used.
#define KV_FLAT_LIST "Simulation/FlatInterface/SimulationModelExports.inc"
#include "Utilities/FlatDefine.inc"
