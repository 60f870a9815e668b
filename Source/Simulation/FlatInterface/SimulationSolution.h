#pragma once

// The flat interface's solving and solution families: solving a model, and the solution an app
// queries (values at points, ranges, domain integrals), stores as a solution file, reopens and
// writes as VTK files, with the results of its kinematic points. Solving runs in the calling
// thread and may take long. Arrays are the caller's memory, read or written during the call only:
// points are three 32-bit floats each, values 32-bit floats, fields the model records' 32-bit
// field values.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

// A new solution handle; it holds no object when the simulation could not be set up, and an
// invalid solution when the solve failed.
KV_API void* SimulationModel_oSolve(void* hModel);
// Solves and writes the model's own outputs without keeping the solution.
KV_API bool SimulationModel_bExecuteSimulation(void* hModel);
// Writes each analysis type and a new solution handle (the caller's) into entry i of the caller's
// arrays, in ascending analysis type; the caller sizes both for every analysis of the model.
KV_API void SimulationMultiphysicsModel_oSolve(void* hModel, std::int32_t* aeTypes, void** ahSolutions);

// Reads a solution file (the path's UTF-8 bytes name it). A missing or unreadable file is
// reported and gives no handle.
KV_API void* SimulationSolution_SimulationSolution(const char* szPath);
KV_API bool SimulationSolution_bIsValid(void* hSolution);
KV_API void SimulationSolution_ToFile(void* hSolution, const char* szPath);
KV_API float SimulationSolution_fEvaluate(void* hSolution, std::int32_t eField, int iComponent,
                                          TY3Vector<float> vecPoint);
// values[0..count-1] are written only when every point was evaluated.
KV_API void SimulationSolution_aEvaluate(void* hSolution, std::int32_t eField, int iComponent, const float* afPoints,
                                         unsigned int nCount, float* afValues);
KV_API float SimulationSolution_fMinValue(void* hSolution, std::int32_t eField, int iComponent);
KV_API float SimulationSolution_fMaxValue(void* hSolution, std::int32_t eField, int iComponent);
KV_API float SimulationSolution_fComputeDomainIntegral(void* hSolution, std::int32_t eField, int iComponent);
// The fields on the surface of the STL file at the geometry path.
KV_API void SimulationSolution_WriteToVTK(void* hSolution, const char* szGeometryPath, const char* szOutput,
                                          const std::int32_t* aeFields, unsigned int nCount);
// The fields on the analysis grid.
KV_API void SimulationSolution_WriteToVTK2(void* hSolution, const char* szOutput, const std::int32_t* aeFields,
                                           unsigned int nCount);
KV_API void* SimulationSolution_oKinematicPoint(void* hSolution, const char* szId);

KV_API TY3Vector<double> KinematicPointSolution_vecDisplacement(void* hPoint);
KV_API TY3Vector<double> KinematicPointSolution_vecRotation(void* hPoint);
