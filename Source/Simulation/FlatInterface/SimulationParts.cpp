/*
 * Carries out the flat calls on the pieces a simulation model is put together from: domains,
 * materials, boundary conditions, source terms, couplings, discretisations and solvers. A call
 * finds the object behind its handle through a shared wrapper and forwards to one method of it,
 * after turning texts and enumeration numbers into the types that method takes. Calls with a
 * second handle go through CallOnWith, and copying constructors go through pCopyOf. The pieces are
 * independent objects here; no call in this code touches a model.
 */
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
    // The target object is resolved first and the argument inside the lambda, so a bad target is
    // reported before the argument is looked at. The function is noexcept: an exception escaping
    // from it would end the program.
    CallOn<T>(szExport, hObject,
              [&](T& o)
              {
                  // The body gets the shared pointer and not a plain reference, which leaves the
                  // choice to each caller: density fields are passed on as shared pointers, while
                  // a material is dereferenced.
                  if (const std::shared_ptr<TArgument> poArgument =
                          poObjectOf<TArgument>(szExport, hArgument))
                      fnBody(o, poArgument);
              });
}

// A new handle on a copy of the handle's object; no handle after an invalid one.
template <class T> void* pCopyOf(const char* szExport, void* hObject) noexcept
{
    // The copy is made by T's copy constructor, so that constructor decides how deep it goes. A
    // type whose copying is disabled would not compile here.
    return pCallHandleOn<T>(szExport, hObject, [](T& o) { return std::make_shared<T>(o); });
}
} // namespace

// Domain.

namespace
{

void* SimulationDomainNew(const char* szExport)
{
    // The domain starts out default-constructed; its geometry, density field and material are
    // given by separate calls on the new handle.
    return pCallHandle(szExport, [] { return std::make_shared<CSimulationDomain>(); });
}

void* SimulationDomainNew2(const char* szExport, void* hDomain)
{
    // The suffix 2 marks the second form of a name. Flat functions with different parameters get
    // different names, and here the second form copies an existing domain.
    return pCopyOf<CSimulationDomain>(szExport, hDomain);
}

void SetGeometryPath(const char* szExport, void* hDomain, const char* szPath)
{
    // The path reaches the domain as bytes; nothing at this level opens the file or checks that it
    // exists.
    CallOn<CSimulationDomain>(szExport, hDomain,
                              [&](CSimulationDomain& o) { o.SetGeometryPath(strBytesFromApi(szPath)); });
}

char* strGetGeometryPath(const char* szExport, void* hDomain)
{
    // szCallTextOn turns the domain's text into the char pointer that crosses the interface, so
    // the lambda can return an ordinary string value and need not care about its lifetime.
    return szCallTextOn<CSimulationDomain>(szExport, hDomain,
                                           [](CSimulationDomain& o) { return o.strGetGeometryPath(); });
}

char* strGetDomainId(const char* szExport, void* hDomain)
{
    return szCallTextOn<CSimulationDomain>(szExport, hDomain,
                                           [](CSimulationDomain& o) { return o.strGetDomainId(); });
}

void SetDensityField(const char* szExport, void* hDomain, void* hField, const char* szId)
{
    // The field is handed over as a shared pointer, so the domain is able to hold on to it after
    // the caller gives up its own handle. The id text travels in the same call as the field.
    CallOnWith<CSimulationDomain, CDensityInstance>(
        szExport, hDomain, hField,
        [&](CSimulationDomain& o, const std::shared_ptr<CDensityInstance>& poField)
        { o.SetDensityField(poField, strBytesFromApi(szId)); });
}

void SetSegmentationGeometry(const char* szExport, void* hDomain, void* hField)
{
    // A segmentation can come from a density field, as here, or from a file path in the second
    // form. Both lead to the same method name, and the argument's type selects the overload.
    CallOnWith<CSimulationDomain, CDensityInstance>(
        szExport, hDomain, hField,
        [](CSimulationDomain& o, const std::shared_ptr<CDensityInstance>& poField)
        { o.SetSegmentationGeometry(poField); });
}

void SetSegmentationGeometry2(const char* szExport, void* hDomain, const char* szPath)
{
    // No second object is involved, so plain CallOn is enough; only the domain handle can be
    // invalid.
    CallOn<CSimulationDomain>(
        szExport, hDomain, [&](CSimulationDomain& o) { o.SetSegmentationGeometry(strBytesFromApi(szPath)); });
}

void SetDomainMaterial(const char* szExport, void* hDomain, void* hMaterial)
{
    // The material is passed as an object and not as a shared pointer, in contrast to the density
    // fields above.
    CallOnWith<CSimulationDomain, CSimulationMaterial>(
        szExport, hDomain, hMaterial,
        [](CSimulationDomain& o, const std::shared_ptr<CSimulationMaterial>& poMaterial)
        { o.SetDomainMaterial(*poMaterial); });
}

void* oGetDomainMaterial(const char* szExport, void* hDomain)
{
    // The result is a new material object. Changing it does not change the domain until it is
    // given back through SetDomainMaterial.
    return pCallHandleOn<CSimulationDomain>(
        szExport, hDomain,
        [](CSimulationDomain& o) { return std::make_shared<CSimulationMaterial>(o.oGetDomainMaterial()); });
}

// Material.

void* SimulationMaterialNew(const char* szExport)
{
    return pCallHandle(szExport, [] { return std::make_shared<CSimulationMaterial>(); });
}

void* SimulationMaterialNew2(const char* szExport, void* hMaterial)
{
    return pCopyOf<CSimulationMaterial>(szExport, hMaterial);
}

void SetLinearElastic(const char* szExport, void* hMaterial, double dE, double dNu, double dRho)
{
    // The three numbers are all doubles, so a swapped order compiles without complaint. Keep dE,
    // dNu, dRho in step with the method's parameters.
    CallOn<CSimulationMaterial>(szExport, hMaterial,
                                [&](CSimulationMaterial& o) { o.SetLinearElastic(dE, dNu, dRho); });
}

void SetHeatConduction(const char* szExport, void* hMaterial, double dKappa, double dRho)
{
    // This form passes dRho as well; the second form below leaves it out and calls the overload
    // with one number.
    CallOn<CSimulationMaterial>(szExport, hMaterial,
                                [&](CSimulationMaterial& o) { o.SetHeatConduction(dKappa, dRho); });
}

void SetHeatConduction2(const char* szExport, void* hMaterial, double dKappa)
{
    CallOn<CSimulationMaterial>(szExport, hMaterial,
                                [&](CSimulationMaterial& o) { o.SetHeatConduction(dKappa); });
}

void SetMagnetoStatic(const char* szExport, void* hMaterial, double dMu)
{
    CallOn<CSimulationMaterial>(szExport, hMaterial,
                                [&](CSimulationMaterial& o) { o.SetMagnetoStatic(dMu); });
}

void SetSteadyCurrent(const char* szExport, void* hMaterial, double dConductivity)
{
    // Like the other material setters, this hands the number on as it came, so any limit on its
    // range is the material's business.
    CallOn<CSimulationMaterial>(szExport, hMaterial,
                                [&](CSimulationMaterial& o) { o.SetSteadyCurrent(dConductivity); });
}

std::int32_t SimulationMaterialeGetType(const char* szExport, void* hMaterial)
{
    // The -1 for a bad handle is cast to 32 bits so that it has the same type as the lambda's
    // result. The class name in the function's name keeps it apart from the type getters of
    // conditions and source terms, which have the same parameters.
    return tCallOn<CSimulationMaterial>(szExport, hMaterial, std::int32_t(-1),
                                        [](CSimulationMaterial& o) { return std::int32_t(o.eGetType()); });
}

// Boundary condition: each kind has a number setter and a formula setter ("2").

void* SimulationBoundaryConditionNew(const char* szExport)
{
    return pCallHandle(szExport, [] { return std::make_shared<CSimulationBoundaryCondition>(); });
}

void* SimulationBoundaryConditionNew2(const char* szExport, void* hCondition)
{
    return pCopyOf<CSimulationBoundaryCondition>(szExport, hCondition);
}

// One use makes two functions. For example, SetTotalForce gives SetTotalForce with a double and
// SetTotalForce2 with a text, and both call the method SetTotalForce, where the argument's type
// selects the overload. Kind must therefore be the exact name of a method that accepts both a
// number and a text.
#define KV_CONDITION_SETTERS(Kind)                                                                           \
    void Kind(const char* szExport, void* hCondition, double d)                                              \
    {                                                                                                        \
        CallOn<CSimulationBoundaryCondition>(szExport, hCondition,                                           \
                                             [&](CSimulationBoundaryCondition& o) { o.Kind(d); });           \
    }                                                                                                        \
    void Kind##2(const char* szExport, void* hCondition, const char* szFormula)                              \
    {                                                                                                        \
        CallOn<CSimulationBoundaryCondition>(szExport, hCondition,                                           \
                                             [&](CSimulationBoundaryCondition& o)                            \
                                             { o.Kind(strBytesFromApi(szFormula)); });                       \
    }

// These ten uses define twenty functions. A kind added here needs both overloads in the condition
// class, otherwise the generated code does not compile.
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

void SetElasticSupport(const char* szExport, void* hCondition, double dValue, double dStiffness)
{
    // Written out by hand because of the second number, which the macro's single-argument form
    // cannot carry.
    CallOn<CSimulationBoundaryCondition>(szExport, hCondition,
                                         [&](CSimulationBoundaryCondition& o)
                                         { o.SetElasticSupport(dValue, dStiffness); });
}

void SetElasticSupport2(const char* szExport, void* hCondition, const char* szFormula, double dStiffness)
{
    // Only the value may be a formula; the stiffness remains a number in both forms.
    CallOn<CSimulationBoundaryCondition>(szExport, hCondition,
                                         [&](CSimulationBoundaryCondition& o)
                                         { o.SetElasticSupport(strBytesFromApi(szFormula), dStiffness); });
}

void SetPressureDensity(const char* szExport, void* hCondition, double d)
{
    // This kind stands outside the macro because it has a number form only, and the macro would
    // also define a formula form.
    CallOn<CSimulationBoundaryCondition>(szExport, hCondition,
                                         [&](CSimulationBoundaryCondition& o) { o.SetPressureDensity(d); });
}

void SimulationBoundaryConditionSetComponent(const char* szExport, void* hCondition, int iComponent)
{
    // Source terms have a component setter with the same parameters, so both functions carry their
    // class name; without it the second would be a redefinition.
    CallOn<CSimulationBoundaryCondition>(
        szExport, hCondition, [&](CSimulationBoundaryCondition& o) { o.SetComponent(iComponent); });
}

int iGetComponent(const char* szExport, void* hCondition)
{
    // The fallback is 0 here, not the -1 that the type getter below uses, so a result of 0 does
    // not by itself prove that the handle was good.
    return tCallOn<CSimulationBoundaryCondition>(
        szExport, hCondition, 0, [](CSimulationBoundaryCondition& o) { return o.iGetComponent(); });
}

std::int32_t SimulationBoundaryConditioneGetType(const char* szExport, void* hCondition)
{
    return tCallOn<CSimulationBoundaryCondition>(szExport, hCondition, std::int32_t(-1),
                                                 [](CSimulationBoundaryCondition& o)
                                                 { return std::int32_t(o.eGetType()); });
}

void SetOnFace(const char* szExport, void* hCondition, std::int32_t eFace)
{
    // The face arrives as a 32-bit number and is converted to the enumeration before the condition
    // receives it.
    CallOn<CSimulationBoundaryCondition>(szExport, hCondition,
                                         [&](CSimulationBoundaryCondition& o) {
                                             o.SetOnFace(eFromApi<quenta::io::BoundaryConditionFace>(eFace));
                                         });
}

void SetOnGeometry(const char* szExport, void* hCondition, const char* szPath)
{
    // A condition can be placed by face, by geometry path, by density field or by a seed point,
    // each with its own call. This one takes the path as bytes and reads nothing itself.
    CallOn<CSimulationBoundaryCondition>(szExport, hCondition,
                                         [&](CSimulationBoundaryCondition& o)
                                         { o.SetOnGeometry(strBytesFromApi(szPath)); });
}

void SimulationBoundaryConditionSetOnDensityField(const char* szExport, void* hCondition, void* hField)
{
    // Both the condition and the field must be valid; if one is not, the condition keeps its
    // present placement.
    CallOnWith<CSimulationBoundaryCondition, CDensityInstance>(
        szExport, hCondition, hField,
        [](CSimulationBoundaryCondition& o, const std::shared_ptr<CDensityInstance>& poField)
        { o.SetOnDensityField(poField); });
}

void SetOnExternalRegionSurface(const char* szExport, void* hCondition, TY3Vector<double> vecSeed)
{
    // The seed comes in by value, so the caller's vector need not outlive the call.
    CallOn<CSimulationBoundaryCondition>(szExport, hCondition,
                                         [&](CSimulationBoundaryCondition& o)
                                         { o.SetOnExternalRegionSurface(vecSeed); });
}

void SetOnExternalRegionSurface2(const char* szExport, void* hCondition, TY3Vector<double> vecSeed,
                                 void* hField)
{
    // The lambda captures by reference because it needs vecSeed besides the two objects. The field
    // is required in this form: a null field handle counts as invalid and does not fall back to
    // the form without a field.
    CallOnWith<CSimulationBoundaryCondition, CDensityInstance>(
        szExport, hCondition, hField,
        [&](CSimulationBoundaryCondition& o, const std::shared_ptr<CDensityInstance>& poField)
        { o.SetOnExternalRegionSurface(vecSeed, poField); });
}

// Source term.

void* SimulationSourceTermNew(const char* szExport)
{
    return pCallHandle(szExport, [] { return std::make_shared<CSimulationSourceTerm>(); });
}

void SetCurrentDensity(const char* szExport, void* hTerm, double d)
{
    CallOn<CSimulationSourceTerm>(szExport, hTerm, [&](CSimulationSourceTerm& o) { o.SetCurrentDensity(d); });
}

void SetCurrentDensity2(const char* szExport, void* hTerm, const char* szFormula)
{
    // The formula counterpart of the setter above. The text is passed on without being parsed
    // here.
    CallOn<CSimulationSourceTerm>(
        szExport, hTerm, [&](CSimulationSourceTerm& o) { o.SetCurrentDensity(strBytesFromApi(szFormula)); });
}

void SimulationSourceTermSetComponent(const char* szExport, void* hTerm, int iComponent)
{
    // The component is forwarded unchanged, in the same way as for boundary conditions.
    CallOn<CSimulationSourceTerm>(szExport, hTerm,
                                  [&](CSimulationSourceTerm& o) { o.SetComponent(iComponent); });
}

void SimulationSourceTermSetOnDensityField(const char* szExport, void* hTerm, void* hField)
{
    // The field is passed on as a shared pointer, which allows the term to share it with the
    // caller's handle instead of duplicating it.
    CallOnWith<CSimulationSourceTerm, CDensityInstance>(
        szExport, hTerm, hField,
        [](CSimulationSourceTerm& o, const std::shared_ptr<CDensityInstance>& poField)
        { o.SetOnDensityField(poField); });
}

std::int32_t SimulationSourceTermeGetType(const char* szExport, void* hTerm)
{
    // As for materials and conditions, -1 stands for a handle without a source term.
    return tCallOn<CSimulationSourceTerm>(szExport, hTerm, std::int32_t(-1),
                                          [](CSimulationSourceTerm& o)
                                          { return std::int32_t(o.eGetType()); });
}

// Coupling.

void* SimulationCouplingNew(const char* szExport)
{
    return pCallHandle(szExport, [] { return std::make_shared<CSimulationCoupling>(); });
}

void ResetDefaultCoupling(const char* szExport, void* hCoupling)
{
    // This resets an existing coupling in place, so handles already given out for it stay valid
    // and see the reset object.
    CallOn<CSimulationCoupling>(szExport, hCoupling,
                                [](CSimulationCoupling& o) { o.ResetDefaultCoupling(); });
}

void SetDomains(const char* szExport, void* hCoupling, const char* szFirst, const char* szSecond)
{
    // Domains are named by id text and not by handle, so neither is looked up here and an unknown
    // id raises no error in this call. The order of the two ids matters: the first goes to the
    // first side.
    CallOn<CSimulationCoupling>(szExport, hCoupling,
                                [&](CSimulationCoupling& o)
                                { o.SetDomains(strBytesFromApi(szFirst), strBytesFromApi(szSecond)); });
}

void SetFirstDomain(const char* szExport, void* hCoupling, const char* szId)
{
    // Replaces one side only; SetDomains is the call that passes both together.
    CallOn<CSimulationCoupling>(szExport, hCoupling,
                                [&](CSimulationCoupling& o) { o.SetFirstDomain(strBytesFromApi(szId)); });
}

void SetSecondDomain(const char* szExport, void* hCoupling, const char* szId)
{
    CallOn<CSimulationCoupling>(szExport, hCoupling,
                                [&](CSimulationCoupling& o) { o.SetSecondDomain(strBytesFromApi(szId)); });
}

char* strGetFirstDomain(const char* szExport, void* hCoupling)
{
    return szCallTextOn<CSimulationCoupling>(szExport, hCoupling,
                                             [](CSimulationCoupling& o) { return o.strGetFirstDomain(); });
}

char* strGetSecondDomain(const char* szExport, void* hCoupling)
{
    return szCallTextOn<CSimulationCoupling>(szExport, hCoupling,
                                             [](CSimulationCoupling& o) { return o.strGetSecondDomain(); });
}

void SetCouplingSurface(const char* szExport, void* hCoupling, const char* szPath)
{
    // Takes a path as bytes, like the geometry setters; the text getter below gives back what the
    // coupling holds.
    CallOn<CSimulationCoupling>(
        szExport, hCoupling, [&](CSimulationCoupling& o) { o.SetCouplingSurface(strBytesFromApi(szPath)); });
}

char* strGetCouplingSurface(const char* szExport, void* hCoupling)
{
    return szCallTextOn<CSimulationCoupling>(
        szExport, hCoupling, [](CSimulationCoupling& o) { return o.strGetCouplingSurface(); });
}

int iAddCouplingField(const char* szExport, void* hCoupling, int iField)
{
    // The number goes to the coupling as a full int. SetCouplingFields differs in this: it cuts
    // each number to one byte first.
    return tCallOn<CSimulationCoupling>(szExport, hCoupling, -1,
                                        [&](CSimulationCoupling& o) { return o.iAddCouplingField(iField); });
}

int iGetCouplingField(const char* szExport, void* hCoupling, int iIndex)
{
    // The fallback of -1 lies outside the range 0 to 255 of the values SetCouplingFields passes
    // on.
    return tCallOn<CSimulationCoupling>(szExport, hCoupling, -1,
                                        [&](CSimulationCoupling& o) { return o.iGetCouplingField(iIndex); });
}

int iGetNumberOfCouplingFields(const char* szExport, void* hCoupling)
{
    return tCallOn<CSimulationCoupling>(
        szExport, hCoupling, 0, [](CSimulationCoupling& o) { return o.iGetNumberOfCouplingFields(); });
}

void SetCouplingFields(const char* szExport, void* hCoupling, const std::int32_t* aiFields,
                       unsigned int nCount)
{
    // Plain Call is used and the handle is resolved by hand, because each kind of bad input has
    // its own message. The checks run in order and the first failure returns, so one message is
    // set and the coupling keeps its fields.
    Call(szExport,
         [&]
         {
             if (!hCoupling)
                 return YSetError(
                     QStringLiteral("An internal error occurred when setting coupling fields, the "
                                    "instance pointer is zero."));
             // By now the handle is known not to be null, so an empty result means that it holds
             // no coupling.
             const auto poCoupling = poPeekObject<CSimulationCoupling>(hCoupling);
             if (!poCoupling)
                 return YSetError(QStringLiteral(
                     "An internal error occurred when setting coupling fields, instance is zero."));
             // The array is tested whatever the count is, so a null array is an error even with
             // nCount 0. A non-null array with nCount 0 passes and hands over an empty list.
             if (!aiFields)
                 return YSetError(
                     QStringLiteral("An internal error occurred when setting coupling fields, invalid "
                                    "field array was passed."));
             // The caller's numbers are copied into a vector of the call's own, sized up front, so
             // the array is read only during this call. The caller must provide at least nCount
             // entries, as the length cannot be checked here.
             std::vector<unsigned char> anFields(nCount);
             // Each number keeps only its lowest eight bits. Going through the unsigned type makes
             // this well defined for negative numbers as well: 1 stays 1, 258 (0x102) becomes 2,
             // and -1 becomes 255.
             for (unsigned int i = 0; i < nCount; ++i)
                 anFields[i] = static_cast<unsigned char>(std::uint32_t(aiFields[i]) & 0xffu);
             // The whole list is passed in one call after the conversion is complete, so the
             // coupling never sees a partly filled one.
             poCoupling->SetCouplingFields(anFields);
         });
}

// Discretisation and solver.

void* SimulationDiscretizationNew(const char* szExport)
{
    return pCallHandle(szExport, [] { return std::make_shared<CSimulationDiscretization>(); });
}

void* SimulationDiscretizationNew2(const char* szExport, void* hDiscretization)
{
    // Gives an independent starting point for a variant: settings changed on the copy leave the
    // first discretisation alone.
    return pCopyOf<CSimulationDiscretization>(szExport, hDiscretization);
}

void SetNumberOfElements(const char* szExport, void* hDiscretization, TY3IntVector<int> vecCount)
{
    CallOn<CSimulationDiscretization>(szExport, hDiscretization,
                                      [&](CSimulationDiscretization& o) { o.SetNumberOfElements(vecCount); });
}

TY3IntVector<int> vecGetNumberOfElements(const char* szExport, void* hDiscretization)
{
    // A bad handle gives a count of 0 in all three directions, so code that divides by these
    // counts has to test them first.
    return tCallOn<CSimulationDiscretization>(szExport, hDiscretization, TY3IntVector<int>(0, 0, 0),
                                              [](CSimulationDiscretization& o)
                                              { return o.vecGetNumberOfElements(); });
}

void SetNumberOfVoxelsPerElement(const char* szExport, void* hDiscretization, TY3IntVector<int> vecCount)
{
    // A separate setting from the element count above; neither call adjusts the other at this
    // level.
    CallOn<CSimulationDiscretization>(szExport, hDiscretization,
                                      [&](CSimulationDiscretization& o)
                                      { o.SetNumberOfVoxelsPerElement(vecCount); });
}

TY3IntVector<int> vecGetNumberOfVoxelsPerElement(const char* szExport, void* hDiscretization)
{
    return tCallOn<CSimulationDiscretization>(szExport, hDiscretization, TY3IntVector<int>(0, 0, 0),
                                              [](CSimulationDiscretization& o)
                                              { return o.vecGetNumberOfVoxelsPerElement(); });
}

void* SimulationSolverNew(const char* szExport)
{
    return pCallHandle(szExport, [] { return std::make_shared<CSimulationSolver>(); });
}

void* SimulationSolverNew2(const char* szExport, void* hSolver)
{
    return pCopyOf<CSimulationSolver>(szExport, hSolver);
}

void SetConjugateGradient(const char* szExport, void* hSolver, double dTolerance, int iMaxIterations)
{
    // The tolerance and the iteration limit are passed together, so changing one means giving the
    // other again.
    CallOn<CSimulationSolver>(
        szExport, hSolver, [&](CSimulationSolver& o) { o.SetConjugateGradient(dTolerance, iMaxIterations); });
}

void SetPardiso(const char* szExport, void* hSolver)
{
    // Takes no settings, so there is nothing to capture or convert.
    CallOn<CSimulationSolver>(szExport, hSolver, [](CSimulationSolver& o) { o.SetPardiso(); });
}

} // namespace

// The list for this family is named here and processed by the shared include. Keep both lines
// after the last function, because names in an unnamed namespace cannot be reached from another
// source file.
#define KV_FLAT_LIST "Simulation/FlatInterface/SimulationPartsExports.inc"
#include "Utilities/FlatDefine.inc"
