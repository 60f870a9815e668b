#pragma once

// The flat interface's families of the pieces a simulation model is made of: domains, materials,
// boundary conditions, source terms, couplings, discretisations and solvers. Each handle holds its
// own object: copies ("2" constructors, model getters) never share with their source. Density
// field arguments are DensityField handles; the piece keeps a share of the field.

#include "Math/IntVector3.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

KV_API void* SimulationDomain_SimulationDomain();
KV_API void* SimulationDomain_SimulationDomain2(void* hDomain);
KV_API void SimulationDomain_SetGeometryPath(void* hDomain, const char* szPath);
KV_API char* SimulationDomain_strGetGeometryPath(void* hDomain);
KV_API char* SimulationDomain_strGetDomainId(void* hDomain);
// An empty id is replaced by a new random UUID.
KV_API void SimulationDomain_SetDensityField(void* hDomain, void* hField, const char* szId);
KV_API void SimulationDomain_SetSegmentationGeometry(void* hDomain, void* hField);
KV_API void SimulationDomain_SetSegmentationGeometry2(void* hDomain, const char* szPath);
KV_API void SimulationDomain_SetDomainMaterial(void* hDomain, void* hMaterial);
KV_API void* SimulationDomain_oGetDomainMaterial(void* hDomain);

KV_API void* SimulationMaterial_SimulationMaterial();
KV_API void* SimulationMaterial_SimulationMaterial2(void* hMaterial);
KV_API void SimulationMaterial_SetLinearElastic(void* hMaterial, double dE, double dNu, double dRho);
KV_API void SimulationMaterial_SetHeatConduction(void* hMaterial, double dKappa, double dRho);
KV_API void SimulationMaterial_SetHeatConduction2(void* hMaterial, double dKappa);
KV_API void SimulationMaterial_SetMagnetoStatic(void* hMaterial, double dMu);
KV_API void SimulationMaterial_SetSteadyCurrent(void* hMaterial, double dConductivity);
KV_API std::int32_t SimulationMaterial_eGetType(void* hMaterial);

// Every value setter has a number form and a "2" form whose text the engine keeps as a formula.
KV_API void* SimulationBoundaryCondition_SimulationBoundaryCondition();
KV_API void* SimulationBoundaryCondition_SimulationBoundaryCondition2(void* hCondition);
KV_API void SimulationBoundaryCondition_SetFixedDisplacement(void* hCondition, double d);
KV_API void SimulationBoundaryCondition_SetFixedDisplacement2(void* hCondition, const char* szFormula);
KV_API void SimulationBoundaryCondition_SetFixedTemperature(void* hCondition, double d);
KV_API void SimulationBoundaryCondition_SetFixedTemperature2(void* hCondition, const char* szFormula);
KV_API void SimulationBoundaryCondition_SetFixedElectricPotential(void* hCondition, double d);
KV_API void SimulationBoundaryCondition_SetFixedElectricPotential2(void* hCondition, const char* szFormula);
KV_API void SimulationBoundaryCondition_SetFixedMagneticPotential(void* hCondition, double d);
KV_API void SimulationBoundaryCondition_SetFixedMagneticPotential2(void* hCondition, const char* szFormula);
KV_API void SimulationBoundaryCondition_SetForcePerUnitVolume(void* hCondition, double d);
KV_API void SimulationBoundaryCondition_SetForcePerUnitVolume2(void* hCondition, const char* szFormula);
KV_API void SimulationBoundaryCondition_SetNormalCurrentDensity(void* hCondition, double d);
KV_API void SimulationBoundaryCondition_SetNormalCurrentDensity2(void* hCondition, const char* szFormula);
KV_API void SimulationBoundaryCondition_SetNormalFluxPerUnitArea(void* hCondition, double d);
KV_API void SimulationBoundaryCondition_SetNormalFluxPerUnitArea2(void* hCondition, const char* szFormula);
KV_API void SimulationBoundaryCondition_SetTotalForce(void* hCondition, double d);
KV_API void SimulationBoundaryCondition_SetTotalForce2(void* hCondition, const char* szFormula);
KV_API void SimulationBoundaryCondition_SetTotalNormalCurrent(void* hCondition, double d);
KV_API void SimulationBoundaryCondition_SetTotalNormalCurrent2(void* hCondition, const char* szFormula);
KV_API void SimulationBoundaryCondition_SetTotalNormalFlux(void* hCondition, double d);
KV_API void SimulationBoundaryCondition_SetTotalNormalFlux2(void* hCondition, const char* szFormula);
KV_API void SimulationBoundaryCondition_SetElasticSupport(void* hCondition, double dValue, double dStiffness);
KV_API void SimulationBoundaryCondition_SetElasticSupport2(void* hCondition, const char* szFormula, double dStiffness);
KV_API void SimulationBoundaryCondition_SetPressureDensity(void* hCondition, double d);
KV_API void SimulationBoundaryCondition_SetComponent(void* hCondition, int iComponent);
KV_API int SimulationBoundaryCondition_iGetComponent(void* hCondition);
KV_API std::int32_t SimulationBoundaryCondition_eGetType(void* hCondition);
KV_API void SimulationBoundaryCondition_SetOnFace(void* hCondition, std::int32_t eFace);
KV_API void SimulationBoundaryCondition_SetOnGeometry(void* hCondition, const char* szPath);
KV_API void SimulationBoundaryCondition_SetOnDensityField(void* hCondition, void* hField);
KV_API void SimulationBoundaryCondition_SetOnExternalRegionSurface(void* hCondition, TY3Vector<double> vecSeed);
KV_API void SimulationBoundaryCondition_SetOnExternalRegionSurface2(void* hCondition, TY3Vector<double> vecSeed,
                                                                    void* hField);

KV_API void* SimulationSourceTerm_SimulationSourceTerm();
KV_API void SimulationSourceTerm_SetCurrentDensity(void* hTerm, double d);
KV_API void SimulationSourceTerm_SetCurrentDensity2(void* hTerm, const char* szFormula);
KV_API void SimulationSourceTerm_SetComponent(void* hTerm, int iComponent);
KV_API void SimulationSourceTerm_SetOnDensityField(void* hTerm, void* hField);
KV_API std::int32_t SimulationSourceTerm_eGetType(void* hTerm);

KV_API void* SimulationCoupling_SimulationCoupling();
KV_API void SimulationCoupling_ResetDefaultCoupling(void* hCoupling);
KV_API void SimulationCoupling_SetDomains(void* hCoupling, const char* szFirst, const char* szSecond);
KV_API void SimulationCoupling_SetFirstDomain(void* hCoupling, const char* szId);
KV_API void SimulationCoupling_SetSecondDomain(void* hCoupling, const char* szId);
KV_API char* SimulationCoupling_strGetFirstDomain(void* hCoupling);
KV_API char* SimulationCoupling_strGetSecondDomain(void* hCoupling);
KV_API void SimulationCoupling_SetCouplingSurface(void* hCoupling, const char* szPath);
KV_API char* SimulationCoupling_strGetCouplingSurface(void* hCoupling);
KV_API int SimulationCoupling_iAddCouplingField(void* hCoupling, int iField);
KV_API int SimulationCoupling_iGetCouplingField(void* hCoupling, int iIndex);
KV_API int SimulationCoupling_iGetNumberOfCouplingFields(void* hCoupling);
// The whole field list becomes the count values, each cut to its lowest byte (258 gives 2).
KV_API void SimulationCoupling_SetCouplingFields(void* hCoupling, const std::int32_t* aiFields, unsigned int nCount);

KV_API void* SimulationDiscretization_SimulationDiscretization();
KV_API void* SimulationDiscretization_SimulationDiscretization2(void* hDiscretization);
KV_API void SimulationDiscretization_SetNumberOfElements(void* hDiscretization, TY3IntVector<int> vecCount);
KV_API TY3IntVector<int> SimulationDiscretization_vecGetNumberOfElements(void* hDiscretization);
KV_API void SimulationDiscretization_SetNumberOfVoxelsPerElement(void* hDiscretization, TY3IntVector<int> vecCount);
KV_API TY3IntVector<int> SimulationDiscretization_vecGetNumberOfVoxelsPerElement(void* hDiscretization);

KV_API void* SimulationSolver_SimulationSolver();
KV_API void* SimulationSolver_SimulationSolver2(void* hSolver);
KV_API void SimulationSolver_SetConjugateGradient(void* hSolver, double dTolerance, int iMaxIterations);
KV_API void SimulationSolver_SetPardiso(void* hSolver);
