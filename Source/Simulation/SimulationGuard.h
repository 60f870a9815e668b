#pragma once

// The one border between the engine and the simulation libraries, which throw inside: work that
// calls into them runs guarded, and whatever it throws becomes a line in the engine log under
// "Simulation" (the exception's text as it stands, never as a format) and a failed step.

#include <QString>

#include <functional>
#include <string>

namespace Kv::Simulation
{
// Runs the work; true when it completed, false (and the cause logged) when it threw anything.
bool bGuarded(const std::function<void()>& fnWork);

// Writes a text as it stands to the engine log under the category.
void LogText(const char* szCategory, const std::string& strText);
void LogSimulation(const std::string& strText);

// Generated ids: a new random UUID, 36 lower-case hexadecimal characters in 8-4-4-4-12 groups,
// or with braces (38 characters).
std::string strNewId();
std::string strNewBracedId();
} // namespace Kv::Simulation
