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
    const std::shared_ptr<T> poArgument = poObjectOf<T>(szExport, hArgument);
    if (!poArgument)
        return tFallback;
    return fnBody(*poArgument);
}
} // namespace

void* SimulationModel_SimulationModel()
{
    return pCallHandle("SimulationModel_SimulationModel", [] { return std::make_shared<CSimulationModel>(); });
}

bool SimulationModel_bLoadModelFromFile(void* hModel, const char* szPath)
{
    return tCallOn<CSimulationModel>("SimulationModel_bLoadModelFromFile", hModel, false,
                                     [&](CSimulationModel& o) { return o.bLoadModelFromFile(strBytesFromApi(szPath)); });
}

void SimulationModel_DumpToJson(void* hModel, const char* szPath)
{
    CallOn<CSimulationModel>("SimulationModel_DumpToJson", hModel,
                             [&](CSimulationModel& o) { o.DumpToJson(strBytesFromApi(szPath)); });
}

void SimulationModel_setAnalysisType(void* hModel, std::int32_t eType)
{
    CallOn<CSimulationModel>("SimulationModel_setAnalysisType", hModel, [&](CSimulationModel& o)
                             { o.setAnalysisType(eFromApi<quenta::io::AnalysisType>(eType)); });
}

std::int32_t SimulationModel_eGetAnalysisType(void* hModel)
{
    return tCallOn<CSimulationModel>("SimulationModel_eGetAnalysisType", hModel,
                                     std::int32_t(quenta::io::AnalysisType::INVALID),
                                     [](CSimulationModel& o) { return std::int32_t(o.eGetAnalysisType()); });
}

void SimulationModel_SetSimulationDomain(void* hModel, void* hDomain)
{
    static constexpr const char* szExport = "SimulationModel_SetSimulationDomain";
    CallOn<CSimulationModel>(szExport, hModel,
                             [&](CSimulationModel& o)
                             {
                                 tWithArgument<CSimulationDomain>(szExport, hDomain, 0,
                                                                  [&](const CSimulationDomain& oDomain)
                                                                  {
                                                                      o.SetSimulationDomain(oDomain);
                                                                      return 0;
                                                                  });
                             });
}

int SimulationModel_iAddSimulationDomain(void* hModel, void* hDomain)
{
    static constexpr const char* szExport = "SimulationModel_iAddSimulationDomain";
    return tCallOn<CSimulationModel>(
        szExport, hModel, -1,
        [&](CSimulationModel& o)
        {
            return tWithArgument<CSimulationDomain>(szExport, hDomain, -1, [&](const CSimulationDomain& oDomain)
                                                    { return o.iAddSimulationDomain(oDomain); });
        });
}

int SimulationModel_nGetNumberOfDomains(void* hModel)
{
    return tCallOn<CSimulationModel>("SimulationModel_nGetNumberOfDomains", hModel, 0,
                                     [](CSimulationModel& o) { return o.nGetNumberOfDomains(); });
}

void* SimulationModel_oGetSimulationDomain(void* hModel)
{
    return pCallHandleOn<CSimulationModel>("SimulationModel_oGetSimulationDomain", hModel,
                                           [](CSimulationModel& o)
                                           { return std::make_shared<CSimulationDomain>(o.oGetSimulationDomain()); });
}

void* SimulationModel_oGetSimulationDomain2(void* hModel, int iIndex)
{
    return pCallHandleOn<CSimulationModel>(
        "SimulationModel_oGetSimulationDomain2", hModel,
        [&](CSimulationModel& o) { return std::make_shared<CSimulationDomain>(o.oGetSimulationDomain(iIndex)); });
}

void SimulationModel_ClearDomains(void* hModel)
{
    CallOn<CSimulationModel>("SimulationModel_ClearDomains", hModel, [](CSimulationModel& o) { o.ClearDomains(); });
}

int SimulationModel_iAddBoundaryCondition(void* hModel, void* hCondition)
{
    static constexpr const char* szExport = "SimulationModel_iAddBoundaryCondition";
    return tCallOn<CSimulationModel>(szExport, hModel, -1,
                                     [&](CSimulationModel& o)
                                     {
                                         return tWithArgument<CSimulationBoundaryCondition>(
                                             szExport, hCondition, -1, [&](const CSimulationBoundaryCondition& oCondition)
                                             { return o.iAddBoundaryCondition(oCondition); });
                                     });
}

int SimulationModel_nGetNumberOfBoundaryConditions(void* hModel)
{
    return tCallOn<CSimulationModel>("SimulationModel_nGetNumberOfBoundaryConditions", hModel, 0,
                                     [](CSimulationModel& o) { return o.nGetNumberOfBoundaryConditions(); });
}

void* SimulationModel_oGetBoundaryCondition(void* hModel, int iIndex)
{
    return pCallHandleOn<CSimulationModel>("SimulationModel_oGetBoundaryCondition", hModel,
                                           [&](CSimulationModel& o) {
                                               return std::make_shared<CSimulationBoundaryCondition>(
                                                   o.oGetBoundaryCondition(iIndex));
                                           });
}

void SimulationModel_ClearBoundaryConditions(void* hModel)
{
    CallOn<CSimulationModel>("SimulationModel_ClearBoundaryConditions", hModel,
                             [](CSimulationModel& o) { o.ClearBoundaryConditions(); });
}

int SimulationModel_iAddSourceTerm(void* hModel, void* hTerm)
{
    return tCallOn<CSimulationModel>("SimulationModel_iAddSourceTerm", hModel, -1,
                                     [&](CSimulationModel& o)
                                     {
                                         const auto poTerm = poPeekObject<CSimulationSourceTerm>(hTerm);
                                         if (!poTerm)
                                         {
                                             YSetError(QStringLiteral("An internal error occurred while setting "
                                                                      "source term. Term is null."));
                                             return -1;
                                         }
                                         return o.iAddSourceTerm(*poTerm);
                                     });
}

int SimulationModel_iGetNumberOfSourceTerms(void* hModel)
{
    return tCallOn<CSimulationModel>("SimulationModel_iGetNumberOfSourceTerms", hModel, 0,
                                     [](CSimulationModel& o) { return o.iGetNumberOfSourceTerms(); });
}

void SimulationModel_ClearSourceTerms(void* hModel)
{
    CallOn<CSimulationModel>("SimulationModel_ClearSourceTerms", hModel,
                             [](CSimulationModel& o) { o.ClearSourceTerms(); });
}

int SimulationModel_iAddCoupling(void* hModel, void* hCoupling)
{
    static constexpr const char* szExport = "SimulationModel_iAddCoupling";
    return tCallOn<CSimulationModel>(
        szExport, hModel, -1,
        [&](CSimulationModel& o)
        {
            return tWithArgument<CSimulationCoupling>(szExport, hCoupling, -1, [&](const CSimulationCoupling& oCoupling)
                                                      { return o.iAddCoupling(oCoupling); });
        });
}

int SimulationModel_iGetNumberOfCouplings(void* hModel)
{
    return tCallOn<CSimulationModel>("SimulationModel_iGetNumberOfCouplings", hModel, 0,
                                     [](CSimulationModel& o) { return o.iGetNumberOfCouplings(); });
}

void* SimulationModel_oGetCoupling(void* hModel, int iIndex)
{
    return pCallHandleOn<CSimulationModel>("SimulationModel_oGetCoupling", hModel, [&](CSimulationModel& o)
                                           { return std::make_shared<CSimulationCoupling>(o.oGetCoupling(iIndex)); });
}

void SimulationModel_ClearCouplings(void* hModel)
{
    CallOn<CSimulationModel>("SimulationModel_ClearCouplings", hModel, [](CSimulationModel& o) { o.ClearCouplings(); });
}

int SimulationModel_iAddKinematicPoint(void* hModel, void* hPoint)
{
    static constexpr const char* szExport = "SimulationModel_iAddKinematicPoint";
    return tCallOn<CSimulationModel>(
        szExport, hModel, -1,
        [&](CSimulationModel& o)
        {
            // The point is copied whole (record and direction settings): the model's copy is
            // written out from it, the app's point stays as it was.
            return tWithArgument<CKinematicPoint>(szExport, hPoint, -1, [&](const CKinematicPoint& oPoint)
                                                  { return o.iAddKinematicPoint(CKinematicPoint(oPoint)); });
        });
}

void SimulationModel_SetDiscretization(void* hModel, void* hDiscretization)
{
    static constexpr const char* szExport = "SimulationModel_SetDiscretization";
    CallOn<CSimulationModel>(szExport, hModel,
                             [&](CSimulationModel& o)
                             {
                                 tWithArgument<CSimulationDiscretization>(szExport, hDiscretization, 0,
                                                                          [&](const CSimulationDiscretization& oDisc)
                                                                          {
                                                                              o.SetDiscretization(oDisc);
                                                                              return 0;
                                                                          });
                             });
}

void* SimulationModel_oGetDiscretization(void* hModel)
{
    return pCallHandleOn<CSimulationModel>("SimulationModel_oGetDiscretization", hModel,
                                           [](CSimulationModel& o)
                                           { return std::make_shared<CSimulationDiscretization>(o.oGetDiscretization()); });
}

void SimulationModel_SetSolver(void* hModel, void* hSolver)
{
    static constexpr const char* szExport = "SimulationModel_SetSolver";
    CallOn<CSimulationModel>(szExport, hModel,
                             [&](CSimulationModel& o)
                             {
                                 tWithArgument<CSimulationSolver>(szExport, hSolver, 0,
                                                                  [&](const CSimulationSolver& oSolver)
                                                                  {
                                                                      o.SetSolver(oSolver);
                                                                      return 0;
                                                                  });
                             });
}

void SimulationModel_SetGravity(void* hModel, TY3Vector<double> vecGravity)
{
    CallOn<CSimulationModel>("SimulationModel_SetGravity", hModel,
                             [&](CSimulationModel& o) { o.SetGravity(vecGravity); });
}

TY3Vector<double> SimulationModel_vecGetGravity(void* hModel)
{
    return tCallOn<CSimulationModel>("SimulationModel_vecGetGravity", hModel, TY3Vector<double>(0, 0, 0),
                                     [](CSimulationModel& o) { return o.vecGetGravity(); });
}

void SimulationModel_SetInertiaRelief(void* hModel, bool bOn)
{
    CallOn<CSimulationModel>("SimulationModel_SetInertiaRelief", hModel,
                             [&](CSimulationModel& o) { o.SetInertiaRelief(bOn); });
}

void SimulationModel_AddPostProcessingField(void* hModel, std::int32_t eField)
{
    CallOn<CSimulationModel>("SimulationModel_AddPostProcessingField", hModel, [&](CSimulationModel& o)
                             { o.AddPostProcessingField(eFromApi<quenta::io::Field>(eField)); });
}

void SimulationModel_ClearPostProcessingFields(void* hModel)
{
    CallOn<CSimulationModel>("SimulationModel_ClearPostProcessingFields", hModel,
                             [](CSimulationModel& o) { o.ClearPostProcessingFields(); });
}

void SimulationModel_SetPostprocessingGeometry(void* hModel, const char* szPath)
{
    CallOn<CSimulationModel>("SimulationModel_SetPostprocessingGeometry", hModel,
                             [&](CSimulationModel& o) { o.SetPostprocessingGeometry(strBytesFromApi(szPath)); });
}

void* SimulationMultiphysicsModel_SimulationMultiphysicsModel()
{
    return pCallHandle("SimulationMultiphysicsModel_SimulationMultiphysicsModel",
                       [] { return std::make_shared<CSimulationMultiphysicsModel>(); });
}

void SimulationMultiphysicsModel_SetMagnetostatics(void* hModel, void* hElectric, void* hMagnetic)
{
    CallOn<CSimulationMultiphysicsModel>(
        "SimulationMultiphysicsModel_SetMagnetostatics", hModel,
        [&](CSimulationMultiphysicsModel& o)
        {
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
            o.SetMagnetostatics(*poElectric, *poMagnetic);
        });
}

void SimulationMultiphysicsModel_DumpToJson(void* hModel, const char* szPath)
{
    CallOn<CSimulationMultiphysicsModel>("SimulationMultiphysicsModel_DumpToJson", hModel,
                                         [&](CSimulationMultiphysicsModel& o) { o.DumpToJson(strBytesFromApi(szPath)); });
}
