#pragma once

// The flat interface's simulation model families: a model with its domains, boundary conditions,
// source terms, couplings, kinematic points, discretisation, solver, gravity and result fields,
// and the electro-magnetostatic pair. The model holds copies: adding or setting copies the
// handle's object in, and every "o" getter answers a new handle on a new copy.
// Texts are taken as their bytes; enumerations cross as the model records' 32-bit values.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

KV_API void* SimulationModel_SimulationModel();
KV_API bool SimulationModel_bLoadModelFromFile(void* hModel, const char* szPath);
KV_API void SimulationModel_DumpToJson(void* hModel, const char* szPath);
KV_API void SimulationModel_setAnalysisType(void* hModel, std::int32_t eType);
KV_API std::int32_t SimulationModel_eGetAnalysisType(void* hModel);
KV_API void SimulationModel_SetSimulationDomain(void* hModel, void* hDomain);
KV_API int SimulationModel_iAddSimulationDomain(void* hModel, void* hDomain);
KV_API int SimulationModel_nGetNumberOfDomains(void* hModel);
KV_API void* SimulationModel_oGetSimulationDomain(void* hModel);
KV_API void* SimulationModel_oGetSimulationDomain2(void* hModel, int iIndex);
KV_API void SimulationModel_ClearDomains(void* hModel);
KV_API int SimulationModel_iAddBoundaryCondition(void* hModel, void* hCondition);
KV_API int SimulationModel_nGetNumberOfBoundaryConditions(void* hModel);
KV_API void* SimulationModel_oGetBoundaryCondition(void* hModel, int iIndex);
KV_API void SimulationModel_ClearBoundaryConditions(void* hModel);
// -1 with "An internal error occurred while setting source term. Term is null." for a null or
// empty term.
KV_API int SimulationModel_iAddSourceTerm(void* hModel, void* hTerm);
KV_API int SimulationModel_iGetNumberOfSourceTerms(void* hModel);
KV_API void SimulationModel_ClearSourceTerms(void* hModel);
KV_API int SimulationModel_iAddCoupling(void* hModel, void* hCoupling);
KV_API int SimulationModel_iGetNumberOfCouplings(void* hModel);
KV_API void* SimulationModel_oGetCoupling(void* hModel, int iIndex);
KV_API void SimulationModel_ClearCouplings(void* hModel);
// Copies the point's whole rigid body element record.
KV_API int SimulationModel_iAddKinematicPoint(void* hModel, void* hPoint);
KV_API void SimulationModel_SetDiscretization(void* hModel, void* hDiscretization);
KV_API void* SimulationModel_oGetDiscretization(void* hModel);
KV_API void SimulationModel_SetSolver(void* hModel, void* hSolver);
KV_API void SimulationModel_SetGravity(void* hModel, TY3Vector<double> vecGravity);
KV_API TY3Vector<double> SimulationModel_vecGetGravity(void* hModel);
KV_API void SimulationModel_SetInertiaRelief(void* hModel, bool bOn);
KV_API void SimulationModel_AddPostProcessingField(void* hModel, std::int32_t eField);
KV_API void SimulationModel_ClearPostProcessingFields(void* hModel);
KV_API void SimulationModel_SetPostprocessingGeometry(void* hModel, const char* szPath);

KV_API void* SimulationMultiphysicsModel_SimulationMultiphysicsModel();
// A null or empty electric model is reported first (even when the magnetic one is empty too);
// nothing is set then.
KV_API void SimulationMultiphysicsModel_SetMagnetostatics(void* hModel, void* hElectric, void* hMagnetic);
KV_API void SimulationMultiphysicsModel_DumpToJson(void* hModel, const char* szPath);
