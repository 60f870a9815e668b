// Solving models: the version line, the simulation libraries' log in the engine log, the timed
// solve inside the guard, and the analytics record of each run.

#include "Runtime/Error.h"
#include "Simulation/SimulationAnalytics.h"
#include "Simulation/SimulationGuard.h"
#include "Simulation/SimulationModel.h"
#include "Simulation/SimulationNames.h"
#include "Simulation/SimulationSolution.h"
#include "quenta/io/model_checks.h"
#include "quenta/run/electro_magnetostatics.h"
#include "quenta/run/log_callbacks.h"
#include "quenta/run/simulation.h"
#include "quenta_build_id.h"

#include <chrono>
#include <mutex>
#include <stdexcept>

namespace Kv
{
namespace
{
// Connects the simulation libraries' loggers to the engine log, once per process. A failed
// registration leaves it undone, so the next call tries again.
void setup_quenta_logger()
{
    static std::mutex s_oMutex;
    static bool s_bDone = false;
    std::lock_guard<std::mutex> oLock(s_oMutex);
    if (s_bDone)
        return;
    quenta::run::register_user_log_callback([](const std::string& str) { Simulation::LogText("Simulation", str); });
    quenta::run::register_dev_log_callback([](const std::string& str) { Simulation::LogText("SimulationDev", str); });
    s_bDone = true;
}

// The version line and the log set-up common to every run; false when the simulation core
// cannot be set up.
bool bPrepareRun()
{
    Simulation::LogSimulation(std::string("Running libsim version ") + QUENTA_BUILD_ID);
    return Simulation::bGuarded(setup_quenta_logger);
}

std::int32_t iElapsedMilliseconds(std::chrono::steady_clock::time_point oStart)
{
    const auto nNanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - oStart).count();
    return std::int32_t(nNanoseconds / 1000000);
}

Simulation::SAnalyticsContainer oAnalyticsOf(const quenta::io::Model& oModel)
{
    Simulation::SAnalyticsContainer oRecord;
    oRecord.num_domains = std::int32_t(oModel.domains.size());
    oRecord.type = Simulation::strAnalysisTypeName(oModel.type);
    return oRecord;
}
} // namespace

bool CSimulationModel::bExecuteSimulation()
{
    if (!bPrepareRun())
    {
        Simulation::LogSimulation("Could not initialize simulation core");
        return false;
    }
    Simulation::SAnalyticsContainer oAnalytics = oAnalyticsOf(m_oModel);
    const auto oStart = std::chrono::steady_clock::now();
    const bool bDone = Simulation::bGuarded(
        [&]
        {
            std::shared_ptr<quenta::io::AbsSolution<3>> poSolution = quenta::run::solve<3>(m_oModel);
            if (!poSolution)
                throw std::runtime_error("Solve produced empty solution");
            oAnalytics.dofs = std::int32_t(poSolution->num_dofs());
            poSolution->make_postprocessing();
        });
    oAnalytics.elapsed = iElapsedMilliseconds(oStart);
    Simulation::LogSimulation(bDone ? "Simulation successful" : "Simulation failed");
    // A failed simulation is an error of the run, as the coupled solve reports it.
    if (!bDone)
        YSetError("Simulation failed");
    return bDone;
}

std::shared_ptr<CSimulationSolution> CSimulationModel::oSolve()
{
    if (!bPrepareRun())
    {
        Simulation::LogSimulation("Could not initialize simulation core");
        return nullptr;
    }
    Simulation::SAnalyticsContainer oAnalytics = oAnalyticsOf(m_oModel);
    const auto oStart = std::chrono::steady_clock::now();
    std::shared_ptr<quenta::io::AbsSolution<3>> poSolution;
    const bool bDone = Simulation::bGuarded([&] { poSolution = quenta::run::solve<3>(m_oModel); });
    oAnalytics.elapsed = iElapsedMilliseconds(oStart);
    if (!bDone || !poSolution)
    {
        Simulation::LogSimulation("Simulation failed");
        YSetError("Simulation failed");
        return std::make_shared<CSimulationSolution>();
    }
    oAnalytics.dofs = std::int32_t(poSolution->num_dofs());
    Simulation::LogSimulation("Simulation successful");
    return std::make_shared<CSimulationSolution>(std::move(poSolution));
}

std::map<quenta::io::AnalysisType, std::shared_ptr<CSimulationSolution>> CSimulationMultiphysicsModel::oSolve()
{
    std::map<quenta::io::AnalysisType, std::shared_ptr<CSimulationSolution>> mapResult;
    if (!bPrepareRun())
    {
        YSetError("Could not initialize simulation core");
        return mapResult;
    }
    const auto* poPair = std::get_if<quenta::io::ElectroMagnetoStatics>(&m_oModel.problem);
    if (!poPair)
    {
        YSetError("Unexpected multiphysics model type encountered.");
        return mapResult;
    }
    quenta::io::ElectroMagnetoStatics oPair{poPair->steady_currents_model, poPair->magnetostatic_model};
    Simulation::SAnalyticsContainer oAnalytics;
    oAnalytics.num_domains = std::int32_t(oPair.steady_currents_model.domains.size());
    oAnalytics.type = "electromagnetic";
    const auto oStart = std::chrono::steady_clock::now();
    std::map<quenta::io::AnalysisType, std::shared_ptr<CSimulationSolution>> mapSolved;
    const bool bDone = Simulation::bGuarded(
        [&]
        {
            // The pair's solver lays out the magnetostatic grid before it solves that model, so its
            // cell counts must be known then: a model built here (not read from a pair's file,
            // whose models are completed on reading) may leave them to the simulation.
            quenta::io::set_defaults(oPair.magnetostatic_model);
            auto [poSteady, poMagnetic] = quenta::run::solve(oPair);
            if (!poSteady || !poMagnetic)
                throw std::runtime_error("Solving failed: solution returned was empty.");
            oAnalytics.dofs = std::int32_t(poMagnetic->num_dofs());
            mapSolved[quenta::io::AnalysisType::ELECTRICAL] = std::make_shared<CSimulationSolution>(poSteady);
            mapSolved[quenta::io::AnalysisType::MAGNETO_STATIC] = std::make_shared<CSimulationSolution>(poMagnetic);
        });
    oAnalytics.elapsed = iElapsedMilliseconds(oStart);
    if (!bDone)
    {
        YSetError("Simulation failed");
        return mapResult;
    }
    Simulation::LogSimulation("Simulation successful");
    return mapSolved;
}
} // namespace Kv
