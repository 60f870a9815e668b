/*
 * Runs work handed in as a callable and turns what it throws into a log line and a false result,
 * beside small helpers for logging and random ids.
 */
#include "Simulation/SimulationGuard.h"

#include "Runtime/LogFile.h"

#include <QUuid>

#include <exception>

namespace Kv::Simulation
{
bool bGuarded(const std::function<void()>& fnWork)
{
    try
    {
        // Nothing is rolled back on a throw: changes the work had already made stay.
        fnWork();
        return true;
    }
    catch (const std::exception& e)
    {
        LogSimulation(e.what());
    }
    catch (...)
    {
        LogSimulation("An internal error occured");
    }
    return false;
}

void LogText(const char* szCategory, const std::string& strText)
{
    YLogFile::poGlobal()->LogText(szCategory, QString::fromStdString(strText));
}

void LogSimulation(const std::string& strText)
{
    LogText("Simulation", strText);
}

std::string strNewId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

std::string strNewBracedId()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toStdString();
}
} // namespace Kv::Simulation
