// Model files of CSimulationModel and CSimulationMultiphysicsModel.

#include "Runtime/Error.h"
#include "Simulation/SimulationGuard.h"
#include "Simulation/SimulationModel.h"
#include "quenta/io/model_checks.h"
#include "quenta/io/model_file.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace Kv
{
namespace
{
// The parent folders of a model file; failures show when the file is written.
void CreateParentFolders(const std::filesystem::path& oPath)
{
    if (oPath.has_parent_path())
    {
        std::error_code oError;
        std::filesystem::create_directories(oPath.parent_path(), oError);
    }
}
} // namespace

void CSimulationModel::DumpToJson(std::string strPath)
{
    const std::filesystem::path oPath(strPath);
    CreateParentFolders(oPath);
    if (!Simulation::bGuarded([&] { quenta::io::write_file(quenta::io::ModelFile(m_oModel), oPath, 1); }))
    {
        Simulation::LogSimulation("Could not dump simulation to JSON!");
        YSetError("Failed to write simulation to JSON file.");
    }
}

bool CSimulationModel::bLoadModelFromFile(std::string strPath)
{
    quenta::io::Model oLoaded;
    std::string strInvalid;
    const bool bRead = Simulation::bGuarded(
        [&]
        {
            quenta::io::ModelFile oFile = quenta::io::read_file(std::filesystem::path(strPath));
            auto* poModel = std::get_if<quenta::io::Model>(&oFile);
            if (!poModel)
                throw std::runtime_error(
                    "The json file that you were trying to read does not represent a simulation model.");
            oLoaded = std::move(*poModel);
        });
    if (!bRead)
        return false;
    // A file can hold what no solve accepts; it is refused here, where the user can still see
    // which file it was, instead of failing some later step.
    bool bValid = true;
    try
    {
        quenta::io::validate(oLoaded);
    }
    catch (const std::exception& e)
    {
        bValid = false;
        strInvalid = e.what();
    }
    catch (...)
    {
        bValid = false;
        strInvalid = "An internal error occured";
    }
    if (!bValid)
    {
        Simulation::LogSimulation(strInvalid);
        YSetError("The simulation model in " + QString::fromStdString(strPath) +
                  " is not valid: " + QString::fromStdString(strInvalid));
        return false;
    }
    m_oModel = std::move(oLoaded);
    return true;
}

void CSimulationMultiphysicsModel::DumpToJson(const std::string& strPath)
{
    const std::filesystem::path oPath(strPath);
    CreateParentFolders(oPath);
    if (!Simulation::bGuarded([&] { quenta::io::write_file(quenta::io::ModelFile(m_oModel), oPath, 2); }))
        YSetError("Failed to write simulation to JSON file.");
}
} // namespace Kv
