/*
 * Builds up and reads back the record of one analysis, and pairs two such records for a coupled
 * one. Setters write straight into the record; the add methods append to its lists and return the
 * new entry's index, which the indexed getters take back. Bad requests go to YSetError and yield a
 * fallback such as -1, a zero vector or a default object. Source terms take a longer path: they
 * share one variant, so a new term is merged into a copy under the guard and stored when all has
 * worked. The coupled model accepts its two halves once their analysis types are set.
 */
#include "Simulation/SimulationModel.h"

#include "Runtime/Error.h"
#include "Simulation/SimulationGuard.h"

#include <stdexcept>

namespace Kv
{
namespace
{
using namespace quenta::io;

const char* const s_szNotLocated = "Error: variant does not contain a vector of source terms";

// The length of the located list of source terms; a uniform value throws.
std::size_t nLocatedTerms(const SourceTerms& oTerms)
{
    // Two variants are nested here: the outer one picks the kind of source, and within each kind
    // alternative 1 is the list of located terms. The list type is derived from the visited kind,
    // so one lambda serves all kinds.
    return std::visit(
        [](const auto& oKind) -> std::size_t
        {
            using TList = std::variant_alternative_t<1, std::decay_t<decltype(oKind)>>;
            const auto* poList = std::get_if<TList>(&oKind);
            if (!poList)
                throw std::runtime_error(s_szNotLocated);
            return poList->size();
        },
        oTerms);
}

// Appends the located terms of the addition to those of the same kind in the target.
void MergeSourceTerms(SourceTerms& oTarget, const SourceTerms& oAddition)
{
    // Both sides must hold the same kind, because the std::get below asks the addition for the
    // target's kind. Checking first gives a message that names the cause instead of a bare variant
    // error.
    if (oTarget.index() != oAddition.index())
        throw std::runtime_error("Cannot append source term: incompatible types encountered.");
    std::visit(
        [&oAddition](auto& oKind)
        {
            using TKind = std::decay_t<decltype(oKind)>;
            using TList = std::variant_alternative_t<1, TKind>;
            auto* poTarget = std::get_if<TList>(&oKind);
            const auto* poAddition = std::get_if<TList>(&std::get<TKind>(oAddition));
            // Both lists are looked up before anything is inserted, so a uniform value on either
            // side throws with the target unchanged.
            if (!poTarget || !poAddition)
                throw std::runtime_error(s_szNotLocated);
            poTarget->insert(poTarget->end(), poAddition->begin(), poAddition->end());
        },
        oTarget);
}

CSimulationDomain oEmptyDomain()
{
    return CSimulationDomain();
}
} // namespace

CSimulationModel::CSimulationModel()
{
    // The record leaves the type for the app to choose; until then it is invalid, and a solve
    // refuses it.
    m_oModel.type = AnalysisType::INVALID;
    // This is the entity that poFirstEntity later hands to the postprocessing setters; without it
    // they would report an error on a new model.
    PostprocessingEntity oEntity;
    oEntity.name.clear();
    oEntity.fields.clear();
    oEntity.definition = DomainPostprocessing{};
    m_oModel.postprocessing_entities.push_back(std::move(oEntity));
}

void CSimulationModel::setAnalysisType(AnalysisType eType)
{
    // The accepted types are listed one by one, so a type added to the enumeration stays refused
    // until it gets a case here. EIGENVALUE and INVALID take the default branch, and the type set
    // before is kept.
    switch (eType)
    {
    case AnalysisType::LINEAR_ELASTIC:
    case AnalysisType::MAGNETO_STATIC:
    case AnalysisType::THERMAL:
    case AnalysisType::ELECTRICAL:
        m_oModel.type = eType;
        return;
    default:
        YSetError("Error: this analysis type is not allowed.");
    }
}

void CSimulationModel::SetDiscretization(const CSimulationDiscretization& oDiscretization)
{
    m_oModel.discretization = oDiscretization.oRecord();
}

CSimulationDiscretization CSimulationModel::oGetDiscretization() const
{
    return CSimulationDiscretization(m_oModel.discretization);
}

void CSimulationModel::SetSolver(const CSimulationSolver& oSolver)
{
    m_oModel.solver = oSolver.oRecord();
}

void CSimulationModel::SetGravity(const TY3Vector<double>& vecGravity)
{
    m_oModel.gravity = ConstantSource(std::array<double, 3>{vecGravity.x, vecGravity.y, vecGravity.z});
}

TY3Vector<double> CSimulationModel::vecGetGravity() const
{
    if (!m_oModel.gravity)
        return TY3Vector<double>(0, 0, 0);
    // The optional gravity holds a variant, and just its plain number array can be returned as a
    // vector. Unset gravity gives (0, 0, 0) without an error, while the other form gives the same
    // vector with one.
    const auto* paValues = std::get_if<std::array<double, 3>>(&*m_oModel.gravity);
    if (!paValues)
    {
        YSetError("Gravity vector contains formulas, which are currently unsupported");
        return TY3Vector<double>(0, 0, 0);
    }
    return TY3Vector<double>((*paValues)[0], (*paValues)[1], (*paValues)[2]);
}

void CSimulationModel::SetInertiaRelief(bool bOn)
{
    // The presence of the optional is the switch itself, so turning it off means emptying it.
    if (bOn)
        m_oModel.inertia_relief = InertiaRelief{};
    else
        m_oModel.inertia_relief.reset();
}

PostprocessingEntity* CSimulationModel::poFirstEntity()
{
    if (m_oModel.postprocessing_entities.empty())
    {
        YSetError("The simulation model has no postprocessing entity.");
        return nullptr;
    }
    // The pointer leads into the vector and holds until the list of entities changes, so callers
    // use it at once and don't keep it.
    return &m_oModel.postprocessing_entities.front();
}

void CSimulationModel::AddPostProcessingField(Field eField)
{
    // Fields are appended without a check for duplicates: adding the same field twice lists it
    // twice.
    if (auto* poEntity = poFirstEntity())
        poEntity->fields.push_back(eField);
}

void CSimulationModel::ClearPostProcessingFields()
{
    if (auto* poEntity = poFirstEntity())
        poEntity->fields.clear();
}

void CSimulationModel::SetPostprocessingGeometry(const std::string& strPath)
{
    // Replaces what the entity is evaluated on; its name and the fields added so far stay.
    if (auto* poEntity = poFirstEntity())
        poEntity->definition = GeometryPathPostprocessing{strPath};
}

int CSimulationModel::iAddSimulationDomain(const CSimulationDomain& oDomain)
{
    m_oModel.domains.push_back(oDomain.oRecord());
    // The index is the position in the list, so the first domain gets 0. Indices handed out
    // earlier lose their meaning after ClearDomains or SetSimulationDomain.
    return int(m_oModel.domains.size()) - 1;
}

void CSimulationModel::SetSimulationDomain(const CSimulationDomain& oDomain)
{
    m_oModel.domains.clear();
    m_oModel.domains.push_back(oDomain.oRecord());
}

CSimulationDomain CSimulationModel::oGetSimulationDomain(int i) const
{
    // The size is cast to int so that the comparison stays signed and a negative index is caught
    // before the cast to size_t below. With two domains, 0 and 1 pass, while -1 and 2 are
    // reported.
    if (i < 0 || i >= int(m_oModel.domains.size()))
    {
        YSetError("An error occurred in oGetSimulationDomain:the requested domain with index " + QString::number(i) +
                  " is out of bounds (the total number of specified domains is " +
                  QString::number(m_oModel.domains.size()) + ")");
        return oEmptyDomain();
    }
    return CSimulationDomain(m_oModel.domains[std::size_t(i)]);
}

CSimulationDomain CSimulationModel::oGetSimulationDomain() const
{
    if (m_oModel.domains.empty())
    {
        YSetError("An error occurred oGetSimulationDomain: there is no domain defined yet.");
        return oEmptyDomain();
    }
    return CSimulationDomain(m_oModel.domains.front());
}

int CSimulationModel::iAddBoundaryCondition(const CSimulationBoundaryCondition& oCondition)
{
    m_oModel.boundary_conditions.push_back(oCondition.oRecord());
    return int(m_oModel.boundary_conditions.size()) - 1;
}

CSimulationBoundaryCondition CSimulationModel::oGetBoundaryCondition(int i) const
{
    if (i < 0 || i >= int(m_oModel.boundary_conditions.size()))
    {
        // Reported like the other getters (the fallback alone would pass for a real condition).
        YSetError("Cannot get boundary condition at " + QString::number(i) +
                  ". The requested index is larger than the number of all boundary conditions specified for this "
                  "model.");
        return CSimulationBoundaryCondition();
    }
    return CSimulationBoundaryCondition(m_oModel.boundary_conditions[std::size_t(i)]);
}

int CSimulationModel::iAddSourceTerm(const CSimulationSourceTerm& oTerm)
{
    // An unset term would otherwise become a body force of (0, 0, 0).
    if (oTerm.eGetType() == SourceTermType::INVALID)
    {
        YSetError("Failed to add source term to simulation: the source term has no value.");
        return -1;
    }
    // Stays -1 unless the whole merge succeeds, which is also what callers get on failure.
    int iResult = -1;
    const bool bDone = Simulation::bGuarded(
        [&]
        {
            SourceTerms oAddition = oTerm.oCreateSourceTerms();
            // The merge works on a copy and the member is assigned last, so a throw on the way
            // leaves the stored terms as they were. With two terms stored and one added, the
            // merged list has 3 entries and the result is 2. A uniform value is refused even as
            // the first term, because nLocatedTerms throws before the assignment.
            std::optional<SourceTerms> oMerged = m_oModel.source_term;
            if (!oMerged)
                oMerged = std::move(oAddition);
            else
                MergeSourceTerms(*oMerged, oAddition);
            iResult = int(nLocatedTerms(*oMerged)) - 1;
            m_oModel.source_term = std::move(oMerged);
        });
    if (!bDone)
    {
        YSetError("Failed to add source term to simulation.");
        return -1;
    }
    return iResult;
}

int CSimulationModel::iGetNumberOfSourceTerms() const
{
    // No source term at all is a valid state and counts as 0; -1 is kept for a stored value that
    // has no list to count.
    if (!m_oModel.source_term)
        return 0;
    int iCount = -1;
    if (!Simulation::bGuarded([&] { iCount = int(nLocatedTerms(*m_oModel.source_term)); }))
    {
        YSetError("Failed to get number of source terms.");
        return -1;
    }
    return iCount;
}

int CSimulationModel::iAddCoupling(const CSimulationCoupling& oCoupling)
{
    m_oModel.couplings.push_back(oCoupling.get_coupling());
    return int(m_oModel.couplings.size()) - 1;
}

CSimulationCoupling CSimulationModel::oGetCoupling(int i) const
{
    if (i < 0 || i >= int(m_oModel.couplings.size()))
    {
        YSetError("Cannot get coupling at " + QString::number(i) + ". The requested index is larger than the number " +
                  "of all couplings specified for this model.");
        return CSimulationCoupling();
    }
    return CSimulationCoupling(m_oModel.couplings[std::size_t(i)]);
}

int CSimulationModel::iAddKinematicPoint(CKinematicPoint oPoint)
{
    m_oModel.rbe2.push_back(Rbe2Definition(oPoint));
    return int(m_oModel.rbe2.size()) - 1;
}

CSimulationMultiphysicsModel::CSimulationMultiphysicsModel()
{
    m_oModel.type = MultiPhysicsType::MULTIPHYSICS;
    ElectroMagnetoStatics oPair;
    // Neither half starts with the type SetMagnetostatics asks for; that method replaces the whole
    // pair.
    oPair.steady_currents_model.type = AnalysisType::LINEAR_ELASTIC;
    oPair.magnetostatic_model.type = AnalysisType::LINEAR_ELASTIC;
    m_oModel.problem = std::move(oPair);
}

void CSimulationMultiphysicsModel::SetMagnetostatics(CSimulationModel& oElectric, CSimulationModel& oMagnetic)
{
    // Both types are checked before anything is written, so a refused call keeps the former pair.
    // A new CSimulationModel has the type INVALID, so setAnalysisType must come before this call.
    if (oElectric.eGetAnalysisType() != AnalysisType::ELECTRICAL)
    {
        YSetError("Cannot create electromagnetic simulation: the first argument needs to be an electric model");
        return;
    }
    if (oMagnetic.eGetAnalysisType() != AnalysisType::MAGNETO_STATIC)
    {
        YSetError("Cannot create electromagnetic simulation: the second argument needs to be magnetic model");
        return;
    }
    m_oModel.type = MultiPhysicsType::MULTIPHYSICS;
    m_oModel.problem = ElectroMagnetoStatics{oElectric.oRecord(), oMagnetic.oRecord()};
}
} // namespace Kv
