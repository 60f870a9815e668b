#include "Simulation/FlatInterface/SimulationParts.h"

#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Error.h"
#include "Simulation/FlatInterface/SimulationArguments.h"
#include "Simulation/SimulationBoundaryCondition.h"
#include "Simulation/SimulationCoupling.h"
#include "Simulation/SimulationDiscretization.h"
#include "Simulation/SimulationDomain.h"
#include "Simulation/SimulationMaterial.h"
#include "Simulation/SimulationSourceTerm.h"

#include <vector>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace
{
// A member call whose argument is another handle's object: nothing happens after
// "<export>: invalid handle" for either handle.
template <class T, class TArgument, class FBody>
void CallOnWith(const char* szExport, void* hObject, void* hArgument, FBody&& fnBody) noexcept
{
    CallOn<T>(szExport, hObject,
              [&](T& o)
              {
                  if (const std::shared_ptr<TArgument> poArgument = poObjectOf<TArgument>(szExport, hArgument))
                      fnBody(o, poArgument);
              });
}

// A new handle on a copy of the handle's object; no handle after an invalid one.
template <class T> void* pCopyOf(const char* szExport, void* hObject) noexcept
{
    return pCallHandleOn<T>(szExport, hObject, [](T& o) { return std::make_shared<T>(o); });
}
} // namespace

// Domain.

void* SimulationDomain_SimulationDomain()
{
    return pCallHandle("SimulationDomain_SimulationDomain", [] { return std::make_shared<CSimulationDomain>(); });
}

void* SimulationDomain_SimulationDomain2(void* hDomain)
{
    return pCopyOf<CSimulationDomain>("SimulationDomain_SimulationDomain2", hDomain);
}

void SimulationDomain_SetGeometryPath(void* hDomain, const char* szPath)
{
    CallOn<CSimulationDomain>("SimulationDomain_SetGeometryPath", hDomain,
                              [&](CSimulationDomain& o) { o.SetGeometryPath(strBytesFromApi(szPath)); });
}

char* SimulationDomain_strGetGeometryPath(void* hDomain)
{
    return szCallTextOn<CSimulationDomain>("SimulationDomain_strGetGeometryPath", hDomain,
                                           [](CSimulationDomain& o) { return o.strGetGeometryPath(); });
}

char* SimulationDomain_strGetDomainId(void* hDomain)
{
    return szCallTextOn<CSimulationDomain>("SimulationDomain_strGetDomainId", hDomain,
                                           [](CSimulationDomain& o) { return o.strGetDomainId(); });
}

void SimulationDomain_SetDensityField(void* hDomain, void* hField, const char* szId)
{
    CallOnWith<CSimulationDomain, CDensityInstance>(
        "SimulationDomain_SetDensityField", hDomain, hField,
        [&](CSimulationDomain& o, const std::shared_ptr<CDensityInstance>& poField)
        { o.SetDensityField(poField, strBytesFromApi(szId)); });
}

void SimulationDomain_SetSegmentationGeometry(void* hDomain, void* hField)
{
    CallOnWith<CSimulationDomain, CDensityInstance>(
        "SimulationDomain_SetSegmentationGeometry", hDomain, hField,
        [](CSimulationDomain& o, const std::shared_ptr<CDensityInstance>& poField) { o.SetSegmentationGeometry(poField); });
}

void SimulationDomain_SetSegmentationGeometry2(void* hDomain, const char* szPath)
{
    CallOn<CSimulationDomain>("SimulationDomain_SetSegmentationGeometry2", hDomain,
                              [&](CSimulationDomain& o) { o.SetSegmentationGeometry(strBytesFromApi(szPath)); });
}

void SimulationDomain_SetDomainMaterial(void* hDomain, void* hMaterial)
{
    CallOnWith<CSimulationDomain, CSimulationMaterial>(
        "SimulationDomain_SetDomainMaterial", hDomain, hMaterial,
        [](CSimulationDomain& o, const std::shared_ptr<CSimulationMaterial>& poMaterial)
        { o.SetDomainMaterial(*poMaterial); });
}

void* SimulationDomain_oGetDomainMaterial(void* hDomain)
{
    return pCallHandleOn<CSimulationDomain>("SimulationDomain_oGetDomainMaterial", hDomain,
                                            [](CSimulationDomain& o)
                                            { return std::make_shared<CSimulationMaterial>(o.oGetDomainMaterial()); });
}

// Material.

void* SimulationMaterial_SimulationMaterial()
{
    return pCallHandle("SimulationMaterial_SimulationMaterial", [] { return std::make_shared<CSimulationMaterial>(); });
}

void* SimulationMaterial_SimulationMaterial2(void* hMaterial)
{
    return pCopyOf<CSimulationMaterial>("SimulationMaterial_SimulationMaterial2", hMaterial);
}

void SimulationMaterial_SetLinearElastic(void* hMaterial, double dE, double dNu, double dRho)
{
    CallOn<CSimulationMaterial>("SimulationMaterial_SetLinearElastic", hMaterial,
                                [&](CSimulationMaterial& o) { o.SetLinearElastic(dE, dNu, dRho); });
}

void SimulationMaterial_SetHeatConduction(void* hMaterial, double dKappa, double dRho)
{
    CallOn<CSimulationMaterial>("SimulationMaterial_SetHeatConduction", hMaterial,
                                [&](CSimulationMaterial& o) { o.SetHeatConduction(dKappa, dRho); });
}

void SimulationMaterial_SetHeatConduction2(void* hMaterial, double dKappa)
{
    CallOn<CSimulationMaterial>("SimulationMaterial_SetHeatConduction2", hMaterial,
                                [&](CSimulationMaterial& o) { o.SetHeatConduction(dKappa); });
}

void SimulationMaterial_SetMagnetoStatic(void* hMaterial, double dMu)
{
    CallOn<CSimulationMaterial>("SimulationMaterial_SetMagnetoStatic", hMaterial,
                                [&](CSimulationMaterial& o) { o.SetMagnetoStatic(dMu); });
}

void SimulationMaterial_SetSteadyCurrent(void* hMaterial, double dConductivity)
{
    CallOn<CSimulationMaterial>("SimulationMaterial_SetSteadyCurrent", hMaterial,
                                [&](CSimulationMaterial& o) { o.SetSteadyCurrent(dConductivity); });
}

std::int32_t SimulationMaterial_eGetType(void* hMaterial)
{
    return tCallOn<CSimulationMaterial>("SimulationMaterial_eGetType", hMaterial, std::int32_t(-1),
                                        [](CSimulationMaterial& o) { return std::int32_t(o.eGetType()); });
}

// Boundary condition: each kind has a number setter and a formula setter ("2").

void* SimulationBoundaryCondition_SimulationBoundaryCondition()
{
    return pCallHandle("SimulationBoundaryCondition_SimulationBoundaryCondition",
                       [] { return std::make_shared<CSimulationBoundaryCondition>(); });
}

void* SimulationBoundaryCondition_SimulationBoundaryCondition2(void* hCondition)
{
    return pCopyOf<CSimulationBoundaryCondition>("SimulationBoundaryCondition_SimulationBoundaryCondition2", hCondition);
}

#define KV_CONDITION_SETTERS(Kind)                                                                                   \
    void SimulationBoundaryCondition_##Kind(void* hCondition, double d)                                              \
    {                                                                                                                \
        CallOn<CSimulationBoundaryCondition>("SimulationBoundaryCondition_" #Kind, hCondition,                       \
                                             [&](CSimulationBoundaryCondition& o) { o.Kind(d); });                   \
    }                                                                                                                \
    void SimulationBoundaryCondition_##Kind##2(void* hCondition, const char* szFormula)                              \
    {                                                                                                                \
        CallOn<CSimulationBoundaryCondition>("SimulationBoundaryCondition_" #Kind "2", hCondition,                   \
                                             [&](CSimulationBoundaryCondition& o)                                    \
                                             { o.Kind(strBytesFromApi(szFormula)); });                               \
    }

KV_CONDITION_SETTERS(SetFixedDisplacement)
KV_CONDITION_SETTERS(SetFixedTemperature)
KV_CONDITION_SETTERS(SetFixedElectricPotential)
KV_CONDITION_SETTERS(SetFixedMagneticPotential)
KV_CONDITION_SETTERS(SetForcePerUnitVolume)
KV_CONDITION_SETTERS(SetNormalCurrentDensity)
KV_CONDITION_SETTERS(SetNormalFluxPerUnitArea)
KV_CONDITION_SETTERS(SetTotalForce)
KV_CONDITION_SETTERS(SetTotalNormalCurrent)
KV_CONDITION_SETTERS(SetTotalNormalFlux)

#undef KV_CONDITION_SETTERS

void SimulationBoundaryCondition_SetElasticSupport(void* hCondition, double dValue, double dStiffness)
{
    CallOn<CSimulationBoundaryCondition>("SimulationBoundaryCondition_SetElasticSupport", hCondition,
                                         [&](CSimulationBoundaryCondition& o) { o.SetElasticSupport(dValue, dStiffness); });
}

void SimulationBoundaryCondition_SetElasticSupport2(void* hCondition, const char* szFormula, double dStiffness)
{
    CallOn<CSimulationBoundaryCondition>("SimulationBoundaryCondition_SetElasticSupport2", hCondition,
                                         [&](CSimulationBoundaryCondition& o)
                                         { o.SetElasticSupport(strBytesFromApi(szFormula), dStiffness); });
}

void SimulationBoundaryCondition_SetPressureDensity(void* hCondition, double d)
{
    CallOn<CSimulationBoundaryCondition>("SimulationBoundaryCondition_SetPressureDensity", hCondition,
                                         [&](CSimulationBoundaryCondition& o) { o.SetPressureDensity(d); });
}

void SimulationBoundaryCondition_SetComponent(void* hCondition, int iComponent)
{
    CallOn<CSimulationBoundaryCondition>("SimulationBoundaryCondition_SetComponent", hCondition,
                                         [&](CSimulationBoundaryCondition& o) { o.SetComponent(iComponent); });
}

int SimulationBoundaryCondition_iGetComponent(void* hCondition)
{
    return tCallOn<CSimulationBoundaryCondition>("SimulationBoundaryCondition_iGetComponent", hCondition, 0,
                                                 [](CSimulationBoundaryCondition& o) { return o.iGetComponent(); });
}

std::int32_t SimulationBoundaryCondition_eGetType(void* hCondition)
{
    return tCallOn<CSimulationBoundaryCondition>("SimulationBoundaryCondition_eGetType", hCondition, std::int32_t(-1),
                                                 [](CSimulationBoundaryCondition& o)
                                                 { return std::int32_t(o.eGetType()); });
}

void SimulationBoundaryCondition_SetOnFace(void* hCondition, std::int32_t eFace)
{
    CallOn<CSimulationBoundaryCondition>("SimulationBoundaryCondition_SetOnFace", hCondition,
                                         [&](CSimulationBoundaryCondition& o)
                                         { o.SetOnFace(eFromApi<quenta::io::BoundaryConditionFace>(eFace)); });
}

void SimulationBoundaryCondition_SetOnGeometry(void* hCondition, const char* szPath)
{
    CallOn<CSimulationBoundaryCondition>("SimulationBoundaryCondition_SetOnGeometry", hCondition,
                                         [&](CSimulationBoundaryCondition& o) { o.SetOnGeometry(strBytesFromApi(szPath)); });
}

void SimulationBoundaryCondition_SetOnDensityField(void* hCondition, void* hField)
{
    CallOnWith<CSimulationBoundaryCondition, CDensityInstance>(
        "SimulationBoundaryCondition_SetOnDensityField", hCondition, hField,
        [](CSimulationBoundaryCondition& o, const std::shared_ptr<CDensityInstance>& poField)
        { o.SetOnDensityField(poField); });
}

void SimulationBoundaryCondition_SetOnExternalRegionSurface(void* hCondition, TY3Vector<double> vecSeed)
{
    CallOn<CSimulationBoundaryCondition>("SimulationBoundaryCondition_SetOnExternalRegionSurface", hCondition,
                                         [&](CSimulationBoundaryCondition& o) { o.SetOnExternalRegionSurface(vecSeed); });
}

void SimulationBoundaryCondition_SetOnExternalRegionSurface2(void* hCondition, TY3Vector<double> vecSeed, void* hField)
{
    CallOnWith<CSimulationBoundaryCondition, CDensityInstance>(
        "SimulationBoundaryCondition_SetOnExternalRegionSurface2", hCondition, hField,
        [&](CSimulationBoundaryCondition& o, const std::shared_ptr<CDensityInstance>& poField)
        { o.SetOnExternalRegionSurface(vecSeed, poField); });
}

// Source term.

void* SimulationSourceTerm_SimulationSourceTerm()
{
    return pCallHandle("SimulationSourceTerm_SimulationSourceTerm",
                       [] { return std::make_shared<CSimulationSourceTerm>(); });
}

void SimulationSourceTerm_SetCurrentDensity(void* hTerm, double d)
{
    CallOn<CSimulationSourceTerm>("SimulationSourceTerm_SetCurrentDensity", hTerm,
                                  [&](CSimulationSourceTerm& o) { o.SetCurrentDensity(d); });
}

void SimulationSourceTerm_SetCurrentDensity2(void* hTerm, const char* szFormula)
{
    CallOn<CSimulationSourceTerm>("SimulationSourceTerm_SetCurrentDensity2", hTerm,
                                  [&](CSimulationSourceTerm& o) { o.SetCurrentDensity(strBytesFromApi(szFormula)); });
}

void SimulationSourceTerm_SetComponent(void* hTerm, int iComponent)
{
    CallOn<CSimulationSourceTerm>("SimulationSourceTerm_SetComponent", hTerm,
                                  [&](CSimulationSourceTerm& o) { o.SetComponent(iComponent); });
}

void SimulationSourceTerm_SetOnDensityField(void* hTerm, void* hField)
{
    CallOnWith<CSimulationSourceTerm, CDensityInstance>(
        "SimulationSourceTerm_SetOnDensityField", hTerm, hField,
        [](CSimulationSourceTerm& o, const std::shared_ptr<CDensityInstance>& poField) { o.SetOnDensityField(poField); });
}

std::int32_t SimulationSourceTerm_eGetType(void* hTerm)
{
    return tCallOn<CSimulationSourceTerm>("SimulationSourceTerm_eGetType", hTerm, std::int32_t(-1),
                                          [](CSimulationSourceTerm& o) { return std::int32_t(o.eGetType()); });
}

// Coupling.

void* SimulationCoupling_SimulationCoupling()
{
    return pCallHandle("SimulationCoupling_SimulationCoupling", [] { return std::make_shared<CSimulationCoupling>(); });
}

void SimulationCoupling_ResetDefaultCoupling(void* hCoupling)
{
    CallOn<CSimulationCoupling>("SimulationCoupling_ResetDefaultCoupling", hCoupling,
                                [](CSimulationCoupling& o) { o.ResetDefaultCoupling(); });
}

void SimulationCoupling_SetDomains(void* hCoupling, const char* szFirst, const char* szSecond)
{
    CallOn<CSimulationCoupling>("SimulationCoupling_SetDomains", hCoupling, [&](CSimulationCoupling& o)
                                { o.SetDomains(strBytesFromApi(szFirst), strBytesFromApi(szSecond)); });
}

void SimulationCoupling_SetFirstDomain(void* hCoupling, const char* szId)
{
    CallOn<CSimulationCoupling>("SimulationCoupling_SetFirstDomain", hCoupling,
                                [&](CSimulationCoupling& o) { o.SetFirstDomain(strBytesFromApi(szId)); });
}

void SimulationCoupling_SetSecondDomain(void* hCoupling, const char* szId)
{
    CallOn<CSimulationCoupling>("SimulationCoupling_SetSecondDomain", hCoupling,
                                [&](CSimulationCoupling& o) { o.SetSecondDomain(strBytesFromApi(szId)); });
}

char* SimulationCoupling_strGetFirstDomain(void* hCoupling)
{
    return szCallTextOn<CSimulationCoupling>("SimulationCoupling_strGetFirstDomain", hCoupling,
                                             [](CSimulationCoupling& o) { return o.strGetFirstDomain(); });
}

char* SimulationCoupling_strGetSecondDomain(void* hCoupling)
{
    return szCallTextOn<CSimulationCoupling>("SimulationCoupling_strGetSecondDomain", hCoupling,
                                             [](CSimulationCoupling& o) { return o.strGetSecondDomain(); });
}

void SimulationCoupling_SetCouplingSurface(void* hCoupling, const char* szPath)
{
    CallOn<CSimulationCoupling>("SimulationCoupling_SetCouplingSurface", hCoupling,
                                [&](CSimulationCoupling& o) { o.SetCouplingSurface(strBytesFromApi(szPath)); });
}

char* SimulationCoupling_strGetCouplingSurface(void* hCoupling)
{
    return szCallTextOn<CSimulationCoupling>("SimulationCoupling_strGetCouplingSurface", hCoupling,
                                             [](CSimulationCoupling& o) { return o.strGetCouplingSurface(); });
}

int SimulationCoupling_iAddCouplingField(void* hCoupling, int iField)
{
    return tCallOn<CSimulationCoupling>("SimulationCoupling_iAddCouplingField", hCoupling, -1,
                                        [&](CSimulationCoupling& o) { return o.iAddCouplingField(iField); });
}

int SimulationCoupling_iGetCouplingField(void* hCoupling, int iIndex)
{
    return tCallOn<CSimulationCoupling>("SimulationCoupling_iGetCouplingField", hCoupling, -1,
                                        [&](CSimulationCoupling& o) { return o.iGetCouplingField(iIndex); });
}

int SimulationCoupling_iGetNumberOfCouplingFields(void* hCoupling)
{
    return tCallOn<CSimulationCoupling>("SimulationCoupling_iGetNumberOfCouplingFields", hCoupling, 0,
                                        [](CSimulationCoupling& o) { return o.iGetNumberOfCouplingFields(); });
}

void SimulationCoupling_SetCouplingFields(void* hCoupling, const std::int32_t* aiFields, unsigned int nCount)
{
    Call("SimulationCoupling_SetCouplingFields",
         [&]
         {
             if (!hCoupling)
                 return YSetError(QStringLiteral("An internal error occurred when setting coupling fields, the "
                                                 "instance pointer is zero."));
             const auto poCoupling = poPeekObject<CSimulationCoupling>(hCoupling);
             if (!poCoupling)
                 return YSetError(
                     QStringLiteral("An internal error occurred when setting coupling fields, instance is zero."));
             if (!aiFields)
                 return YSetError(QStringLiteral("An internal error occurred when setting coupling fields, invalid "
                                                 "field array was passed."));
             std::vector<unsigned char> anFields(nCount);
             for (unsigned int i = 0; i < nCount; ++i)
                 anFields[i] = static_cast<unsigned char>(std::uint32_t(aiFields[i]) & 0xffu);
             poCoupling->SetCouplingFields(anFields);
         });
}

// Discretisation and solver.

void* SimulationDiscretization_SimulationDiscretization()
{
    return pCallHandle("SimulationDiscretization_SimulationDiscretization",
                       [] { return std::make_shared<CSimulationDiscretization>(); });
}

void* SimulationDiscretization_SimulationDiscretization2(void* hDiscretization)
{
    return pCopyOf<CSimulationDiscretization>("SimulationDiscretization_SimulationDiscretization2", hDiscretization);
}

void SimulationDiscretization_SetNumberOfElements(void* hDiscretization, TY3IntVector<int> vecCount)
{
    CallOn<CSimulationDiscretization>("SimulationDiscretization_SetNumberOfElements", hDiscretization,
                                      [&](CSimulationDiscretization& o) { o.SetNumberOfElements(vecCount); });
}

TY3IntVector<int> SimulationDiscretization_vecGetNumberOfElements(void* hDiscretization)
{
    return tCallOn<CSimulationDiscretization>("SimulationDiscretization_vecGetNumberOfElements", hDiscretization,
                                              TY3IntVector<int>(0, 0, 0),
                                              [](CSimulationDiscretization& o) { return o.vecGetNumberOfElements(); });
}

void SimulationDiscretization_SetNumberOfVoxelsPerElement(void* hDiscretization, TY3IntVector<int> vecCount)
{
    CallOn<CSimulationDiscretization>("SimulationDiscretization_SetNumberOfVoxelsPerElement", hDiscretization,
                                      [&](CSimulationDiscretization& o) { o.SetNumberOfVoxelsPerElement(vecCount); });
}

TY3IntVector<int> SimulationDiscretization_vecGetNumberOfVoxelsPerElement(void* hDiscretization)
{
    return tCallOn<CSimulationDiscretization>("SimulationDiscretization_vecGetNumberOfVoxelsPerElement",
                                              hDiscretization, TY3IntVector<int>(0, 0, 0),
                                              [](CSimulationDiscretization& o)
                                              { return o.vecGetNumberOfVoxelsPerElement(); });
}

void* SimulationSolver_SimulationSolver()
{
    return pCallHandle("SimulationSolver_SimulationSolver", [] { return std::make_shared<CSimulationSolver>(); });
}

void* SimulationSolver_SimulationSolver2(void* hSolver)
{
    return pCopyOf<CSimulationSolver>("SimulationSolver_SimulationSolver2", hSolver);
}

void SimulationSolver_SetConjugateGradient(void* hSolver, double dTolerance, int iMaxIterations)
{
    CallOn<CSimulationSolver>("SimulationSolver_SetConjugateGradient", hSolver,
                              [&](CSimulationSolver& o) { o.SetConjugateGradient(dTolerance, iMaxIterations); });
}

void SimulationSolver_SetPardiso(void* hSolver)
{
    CallOn<CSimulationSolver>("SimulationSolver_SetPardiso", hSolver, [](CSimulationSolver& o) { o.SetPardiso(); });
}
