#include "Simulation/FlatInterface/KinematicPoint.h"

#include "Simulation/FlatInterface/SimulationArguments.h"
#include "Simulation/SimulationCoupling.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace
{
// A setting of the point that takes another handle's object (copied by the point).
template <class TArgument, class FBody>
void CallOnPointWith(const char* szExport, void* hPoint, void* hArgument, FBody&& fnBody) noexcept
{
    CallOn<CKinematicPoint>(szExport, hPoint,
                            [&](CKinematicPoint& o)
                            {
                                if (const std::shared_ptr<TArgument> poArgument = poObjectOf<TArgument>(szExport, hArgument))
                                    fnBody(o, *poArgument);
                            });
}
} // namespace

void* SimulationCoordinateSystem_SimulationCoordinateSystem(TY3Vector<double> vecAxis0, TY3Vector<double> vecAxis1,
                                                            TY3Vector<double> vecAxis2)
{
    return pCallHandle("SimulationCoordinateSystem_SimulationCoordinateSystem",
                       [&] { return std::make_shared<CSimulationCoordinateSystem>(vecAxis0, vecAxis1, vecAxis2); });
}

void* KinematicPoint_KinematicPoint(const char* szId, TY3Vector<double> vecLocation, const char* szInterfacePath)
{
    return pCallHandle("KinematicPoint_KinematicPoint",
                       [&]
                       {
                           const std::string strId = strBytesFromApi(szId);
                           const std::string strPath = strBytesFromApi(szInterfacePath);
                           return std::make_shared<CKinematicPoint>(strId.c_str(), vecLocation, strPath.c_str());
                       });
}

void KinematicPoint_SetCoordinateSystem(void* hPoint, void* hSystem)
{
    CallOnPointWith<CSimulationCoordinateSystem>("KinematicPoint_SetCoordinateSystem", hPoint, hSystem,
                                                 [](CKinematicPoint& o, const CSimulationCoordinateSystem& oSystem)
                                                 { o.SetCoordinateSystem(oSystem); });
}

void KinematicPoint_SetDisplacement(void* hPoint, double dValue, int iComponent)
{
    CallOn<CKinematicPoint>("KinematicPoint_SetDisplacement", hPoint,
                            [&](CKinematicPoint& o) { o.SetDisplacement(dValue, iComponent); });
}

void KinematicPoint_SetDisplacement2(void* hPoint, void* hSupport, int iComponent)
{
    CallOnPointWith<CElasticSupport>("KinematicPoint_SetDisplacement2", hPoint, hSupport,
                                     [&](CKinematicPoint& o, const CElasticSupport& oSupport)
                                     { o.SetDisplacement(oSupport, iComponent); });
}

void KinematicPoint_UnsetDisplacement(void* hPoint, int iComponent)
{
    CallOn<CKinematicPoint>("KinematicPoint_UnsetDisplacement", hPoint,
                            [&](CKinematicPoint& o) { o.UnsetDisplacement(iComponent); });
}

void KinematicPoint_SetRotation(void* hPoint, double dValue, int iComponent)
{
    CallOn<CKinematicPoint>("KinematicPoint_SetRotation", hPoint,
                            [&](CKinematicPoint& o) { o.SetRotation(dValue, iComponent); });
}

void KinematicPoint_SetRotation2(void* hPoint, void* hSupport, int iComponent)
{
    CallOnPointWith<CElasticSupport>("KinematicPoint_SetRotation2", hPoint, hSupport,
                                     [&](CKinematicPoint& o, const CElasticSupport& oSupport)
                                     { o.SetRotation(oSupport, iComponent); });
}

void KinematicPoint_UnsetRotation(void* hPoint, int iComponent)
{
    CallOn<CKinematicPoint>("KinematicPoint_UnsetRotation", hPoint,
                            [&](CKinematicPoint& o) { o.UnsetRotation(iComponent); });
}

void KinematicPoint_SetForce(void* hPoint, double dValue, int iComponent)
{
    CallOn<CKinematicPoint>("KinematicPoint_SetForce", hPoint,
                            [&](CKinematicPoint& o) { o.SetForce(dValue, iComponent); });
}

void KinematicPoint_SetForce2(void* hPoint, TY3Vector<double> vecForce)
{
    CallOn<CKinematicPoint>("KinematicPoint_SetForce2", hPoint, [&](CKinematicPoint& o) { o.SetForce(vecForce); });
}

void KinematicPoint_SetMoment(void* hPoint, double dValue, int iComponent)
{
    CallOn<CKinematicPoint>("KinematicPoint_SetMoment", hPoint,
                            [&](CKinematicPoint& o) { o.SetMoment(dValue, iComponent); });
}

void KinematicPoint_SetMoment2(void* hPoint, TY3Vector<double> vecMoment)
{
    CallOn<CKinematicPoint>("KinematicPoint_SetMoment2", hPoint, [&](CKinematicPoint& o) { o.SetMoment(vecMoment); });
}

void KinematicPoint_SetMethod(void* hPoint, void* hPenaltyMethod)
{
    CallOnPointWith<CPenaltyMethod>("KinematicPoint_SetMethod", hPoint, hPenaltyMethod,
                                    [](CKinematicPoint& o, const CPenaltyMethod& oMethod) { o.SetMethod(oMethod); });
}

void KinematicPoint_SetMethod2(void* hPoint, void* hNitscheMethod)
{
    CallOnPointWith<CNitscheMethod>("KinematicPoint_SetMethod2", hPoint, hNitscheMethod,
                                    [](CKinematicPoint& o, const CNitscheMethod& oMethod) { o.SetMethod(oMethod); });
}

void* ElasticSupport_ElasticSupport(double dValue, double dStiffness)
{
    return pCallHandle("ElasticSupport_ElasticSupport",
                       [&] { return std::make_shared<CElasticSupport>(dValue, dStiffness); });
}

void* PenaltyMethod_PenaltyMethod(double dFactor)
{
    return pCallHandle("PenaltyMethod_PenaltyMethod", [&] { return std::make_shared<CPenaltyMethod>(dFactor); });
}

void* NitscheMethod_NitscheMethod(double dFactor)
{
    return pCallHandle("NitscheMethod_NitscheMethod", [&] { return std::make_shared<CNitscheMethod>(dFactor); });
}
