/*
 * Implements the flat calls that create kinematic points and the objects they are set up with, and
 * that change a point through its handle. Creation goes through pCallHandle, which is given a
 * function making the shared object. Changes go through CallOn, which is given the point's handle
 * and a function to run on the point. Settings that need a second object resolve that handle as
 * well, inside the call on the point. A caller therefore creates the point and the argument object
 * first and then joins them with a setter.
 */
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
    // The point is resolved first and the argument inside its call. If the argument handle yields
    // no TArgument, fnBody is skipped and the point keeps its setting. As the function is
    // noexcept, an exception that got past CallOn would end the program.
    CallOn<CKinematicPoint>(szExport, hPoint,
                            [&](CKinematicPoint& o)
                            {
                                // The local shared pointer keeps the argument alive until fnBody
                                // returns, even if its handle is released meanwhile.
                                if (const std::shared_ptr<TArgument> poArgument =
                                        poObjectOf<TArgument>(szExport, hArgument))
                                    fnBody(o, *poArgument);
                            });
}
// The three axes are passed on as given, with no normalising or orthogonality check at this level.
void* SimulationCoordinateSystemNew(const char* szExport, TY3Vector<double> vecAxis0,
                                    TY3Vector<double> vecAxis1, TY3Vector<double> vecAxis2)
{
    return pCallHandle(
        szExport,
        [&] { return std::make_shared<CSimulationCoordinateSystem>(vecAxis0, vecAxis1, vecAxis2); });
}

void* KinematicPointNew(const char* szExport, const char* szId, TY3Vector<double> vecLocation,
                        const char* szInterfacePath)
{
    return pCallHandle(szExport,
                       [&]
                       {
                           // A null id or path becomes an empty string, so the constructor gets a
                           // valid pointer in either case. The strings outlive the constructor
                           // call that reads their c_str().
                           const std::string strId = strBytesFromApi(szId);
                           const std::string strPath = strBytesFromApi(szInterfacePath);
                           return std::make_shared<CKinematicPoint>(strId.c_str(), vecLocation,
                                                                    strPath.c_str());
                       });
}

void SetCoordinateSystem(const char* szExport, void* hPoint, void* hSystem)
{
    CallOnPointWith<CSimulationCoordinateSystem>(
        szExport, hPoint, hSystem,
        [](CKinematicPoint& o, const CSimulationCoordinateSystem& oSystem)
        { o.SetCoordinateSystem(oSystem); });
}

// Sets a fixed value for one axis, with iComponent 0 to 2 passed on unaltered. The variant below
// takes an elastic support for the same direction instead.
void SetDisplacement(const char* szExport, void* hPoint, double dValue, int iComponent)
{
    CallOn<CKinematicPoint>(szExport, hPoint,
                            [&](CKinematicPoint& o) { o.SetDisplacement(dValue, iComponent); });
}

// CElasticSupport decides both which handles are accepted and which SetDisplacement overload runs.
void SetDisplacement2(const char* szExport, void* hPoint, void* hSupport, int iComponent)
{
    CallOnPointWith<CElasticSupport>(szExport, hPoint, hSupport,
                                     [&](CKinematicPoint& o, const CElasticSupport& oSupport)
                                     { o.SetDisplacement(oSupport, iComponent); });
}

void UnsetDisplacement(const char* szExport, void* hPoint, int iComponent)
{
    CallOn<CKinematicPoint>(szExport, hPoint, [&](CKinematicPoint& o) { o.UnsetDisplacement(iComponent); });
}

void SetRotation(const char* szExport, void* hPoint, double dValue, int iComponent)
{
    CallOn<CKinematicPoint>(szExport, hPoint, [&](CKinematicPoint& o) { o.SetRotation(dValue, iComponent); });
}

// Same path as SetDisplacement2, for the rotation about an axis.
void SetRotation2(const char* szExport, void* hPoint, void* hSupport, int iComponent)
{
    CallOnPointWith<CElasticSupport>(szExport, hPoint, hSupport,
                                     [&](CKinematicPoint& o, const CElasticSupport& oSupport)
                                     { o.SetRotation(oSupport, iComponent); });
}

void UnsetRotation(const char* szExport, void* hPoint, int iComponent)
{
    CallOn<CKinematicPoint>(szExport, hPoint, [&](CKinematicPoint& o) { o.UnsetRotation(iComponent); });
}

void SetForce(const char* szExport, void* hPoint, double dValue, int iComponent)
{
    CallOn<CKinematicPoint>(szExport, hPoint, [&](CKinematicPoint& o) { o.SetForce(dValue, iComponent); });
}

// Hands over all three components in one call, where SetForce changes a single one.
void SetForce2(const char* szExport, void* hPoint, TY3Vector<double> vecForce)
{
    CallOn<CKinematicPoint>(szExport, hPoint, [&](CKinematicPoint& o) { o.SetForce(vecForce); });
}

void SetMoment(const char* szExport, void* hPoint, double dValue, int iComponent)
{
    CallOn<CKinematicPoint>(szExport, hPoint, [&](CKinematicPoint& o) { o.SetMoment(dValue, iComponent); });
}

void SetMoment2(const char* szExport, void* hPoint, TY3Vector<double> vecMoment)
{
    CallOn<CKinematicPoint>(szExport, hPoint, [&](CKinematicPoint& o) { o.SetMoment(vecMoment); });
}

void SetMethod(const char* szExport, void* hPoint, void* hPenaltyMethod)
{
    CallOnPointWith<CPenaltyMethod>(szExport, hPoint, hPenaltyMethod,
                                    [](CKinematicPoint& o, const CPenaltyMethod& oMethod)
                                    { o.SetMethod(oMethod); });
}

// Needs a name of its own: both method handles are void*, so an overload of SetMethod would have
// the same signature. The template argument tells the two methods apart, and a handle that yields
// no CNitscheMethod leaves the point's method as it was.
void SetMethod2(const char* szExport, void* hPoint, void* hNitscheMethod)
{
    CallOnPointWith<CNitscheMethod>(szExport, hPoint, hNitscheMethod,
                                    [](CKinematicPoint& o, const CNitscheMethod& oMethod)
                                    { o.SetMethod(oMethod); });
}

// The support is an object of its own, so one handle can serve several directions or points.
void* ElasticSupportNew(const char* szExport, double dValue, double dStiffness)
{
    return pCallHandle(szExport, [&] { return std::make_shared<CElasticSupport>(dValue, dStiffness); });
}

void* PenaltyMethodNew(const char* szExport, double dFactor)
{
    return pCallHandle(szExport, [&] { return std::make_shared<CPenaltyMethod>(dFactor); });
}

void* NitscheMethodNew(const char* szExport, double dFactor)
{
    return pCallHandle(szExport, [&] { return std::make_shared<CNitscheMethod>(dFactor); });
}

} // namespace

// Has to follow the functions above, since the included code can only use names already declared,
// and the list must be defined before the include that reads it.
#define KV_FLAT_LIST "Simulation/FlatInterface/KinematicPointExports.inc"
#include "Utilities/FlatDefine.inc"
