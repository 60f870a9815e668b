/*
 * Builds the record of a solve with the hardware thread count already filled in, and turns a
 * record into nested JSON.
 */
#include "Simulation/SimulationAnalytics.h"

#include <QString>

#include <thread>

namespace Kv::Simulation
{
SAnalyticsContainer::SAnalyticsContainer() : n_cores(std::int32_t(std::thread::hardware_concurrency())) {}

QJsonObject oToQJson(const SAnalyticsContainer& oRecord)
{
    QJsonObject oModel;
    oModel["type"] = QString::fromStdString(oRecord.type);
    oModel["num_domains"] = oRecord.num_domains;
    QJsonObject oSimulation;
    oSimulation["n_cores"] = oRecord.n_cores;
    oSimulation["elapsed"] = oRecord.elapsed;
    oSimulation["dofs"] = oRecord.dofs;
    // The insertion stores the object's present content, so the model must be complete before this
    // line.
    oSimulation["model"] = oModel;
    QJsonObject oRoot;
    oRoot["simulation"] = oSimulation;
    return oRoot;
}
} // namespace Kv::Simulation
