#pragma once

// The flat interface's kinematic points: rigid body elements on an interface surface, each of
// whose six directions (displacement and rotation per axis, components 0 to 2) is free, set,
// elastically supported or loaded, coupled by a penalty or a Nitsche method in their own
// coordinate system. Settings that take another handle copy its object in.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

// The three axes in order, kept as given.
KV_API void* SimulationCoordinateSystem_SimulationCoordinateSystem(TY3Vector<double> vecAxis0,
                                                                   TY3Vector<double> vecAxis1,
                                                                   TY3Vector<double> vecAxis2);

KV_API void* KinematicPoint_KinematicPoint(const char* szId, TY3Vector<double> vecLocation,
                                           const char* szInterfacePath);
KV_API void KinematicPoint_SetCoordinateSystem(void* hPoint, void* hSystem);
KV_API void KinematicPoint_SetDisplacement(void* hPoint, double dValue, int iComponent);
KV_API void KinematicPoint_SetDisplacement2(void* hPoint, void* hSupport, int iComponent);
KV_API void KinematicPoint_UnsetDisplacement(void* hPoint, int iComponent);
KV_API void KinematicPoint_SetRotation(void* hPoint, double dValue, int iComponent);
KV_API void KinematicPoint_SetRotation2(void* hPoint, void* hSupport, int iComponent);
KV_API void KinematicPoint_UnsetRotation(void* hPoint, int iComponent);
KV_API void KinematicPoint_SetForce(void* hPoint, double dValue, int iComponent);
KV_API void KinematicPoint_SetForce2(void* hPoint, TY3Vector<double> vecForce);
KV_API void KinematicPoint_SetMoment(void* hPoint, double dValue, int iComponent);
KV_API void KinematicPoint_SetMoment2(void* hPoint, TY3Vector<double> vecMoment);
KV_API void KinematicPoint_SetMethod(void* hPoint, void* hPenaltyMethod);
KV_API void KinematicPoint_SetMethod2(void* hPoint, void* hNitscheMethod);

KV_API void* ElasticSupport_ElasticSupport(double dValue, double dStiffness);
KV_API void* PenaltyMethod_PenaltyMethod(double dFactor);
KV_API void* NitscheMethod_NitscheMethod(double dFactor);
