#pragma once

// One finite cell analysis as apps assemble it: a thin owner of a simulation model record that
// the engine edits in place and hands unchanged to the solver and to model files. Everything an
// operation reports goes through the engine's error report and log, never through exceptions.

#include "Math/IntVector3.h"
#include "Math/Vector3.h"
#include "Simulation/SimulationBoundaryCondition.h"
#include "Simulation/SimulationCoupling.h"
#include "Simulation/SimulationDiscretization.h"
#include "Simulation/SimulationDomain.h"
#include "Simulation/SimulationSourceTerm.h"
#include "quenta/io/model.h"

#include <map>
#include <memory>
#include <string>

namespace Kv
{
class CSimulationSolution;

class CSimulationModel
{
public:
    // The record's defaults, an unset (invalid) analysis type, and one postprocessing entity of
    // kind domain with no name and no fields.
    CSimulationModel();
    CSimulationModel(const CSimulationModel&) = default;

    // Linear elastic, magnetostatic, thermal and electrical; others are reported and ignored.
    void setAnalysisType(quenta::io::AnalysisType eType);
    quenta::io::AnalysisType eGetAnalysisType() const { return m_oModel.type; }
    void SetDiscretization(const CSimulationDiscretization& oDiscretization);
    CSimulationDiscretization oGetDiscretization() const;
    void SetSolver(const CSimulationSolver& oSolver);
    void SetGravity(const TY3Vector<double>& vecGravity);
    TY3Vector<double> vecGetGravity() const;
    void SetInertiaRelief(bool bOn);

    // These act on the first postprocessing entity; a model without one (loaded from a file)
    // reports and changes nothing.
    void AddPostProcessingField(quenta::io::Field eField);
    void ClearPostProcessingFields();
    void SetPostprocessingGeometry(const std::string& strPath);

    int iAddSimulationDomain(const CSimulationDomain& oDomain);
    void SetSimulationDomain(const CSimulationDomain& oDomain);
    int nGetNumberOfDomains() const { return int(m_oModel.domains.size()); }
    void ClearDomains() { m_oModel.domains.clear(); }
    CSimulationDomain oGetSimulationDomain(int i) const;
    CSimulationDomain oGetSimulationDomain() const;

    int iAddBoundaryCondition(const CSimulationBoundaryCondition& oCondition);
    int nGetNumberOfBoundaryConditions() const { return int(m_oModel.boundary_conditions.size()); }
    void ClearBoundaryConditions() { m_oModel.boundary_conditions.clear(); }
    CSimulationBoundaryCondition oGetBoundaryCondition(int i) const;

    int iAddSourceTerm(const CSimulationSourceTerm& oTerm);
    int iGetNumberOfSourceTerms() const;
    void ClearSourceTerms() { m_oModel.source_term.reset(); }

    int iAddCoupling(const CSimulationCoupling& oCoupling);
    int iGetNumberOfCouplings() const { return int(m_oModel.couplings.size()); }
    void ClearCouplings() { m_oModel.couplings.clear(); }
    CSimulationCoupling oGetCoupling(int i) const;

    int iAddKinematicPoint(CKinematicPoint oPoint);

    // Model files. A failed write is logged and reported; a load replaces the whole record by
    // the file's, validated as a solve would validate it, or returns false and keeps the model.
    void DumpToJson(std::string strPath);
    bool bLoadModelFromFile(std::string strPath);

    // Solves and lets the model's postprocessing entities write their outputs.
    bool bExecuteSimulation();
    // Solves; an empty pointer when the simulation core cannot be set up, else a solution handle
    // that is invalid when the solve failed.
    std::shared_ptr<CSimulationSolution> oSolve();

    const quenta::io::Model& oRecord() const { return m_oModel; }

private:
    quenta::io::PostprocessingEntity* poFirstEntity();

    quenta::io::Model m_oModel;
};

// An electro-magnetostatic pair: a steady-current analysis whose currents drive a magnetostatic
// one.
class CSimulationMultiphysicsModel
{
public:
    CSimulationMultiphysicsModel();
    CSimulationMultiphysicsModel(const CSimulationMultiphysicsModel&) = default;
    virtual ~CSimulationMultiphysicsModel() = default;

    // Copies of both records; the first must be electrical, the second magnetostatic.
    void SetMagnetostatics(CSimulationModel& oElectric, CSimulationModel& oMagnetic);
    void DumpToJson(const std::string& strPath);
    // Both solutions under their analysis types (electrical 4, magnetostatic 2), or an empty
    // map with the reason in the error report.
    std::map<quenta::io::AnalysisType, std::shared_ptr<CSimulationSolution>> oSolve();

    const quenta::io::MultiPhysicsModel& oRecord() const { return m_oModel; }

private:
    quenta::io::MultiPhysicsModel m_oModel;
};
} // namespace Kv
