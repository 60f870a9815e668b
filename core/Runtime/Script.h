#pragma once

// A compiled command script: the statements of a script text as commands, in text order,
// and the interface of whoever runs scripts (the user interface's root, which knows where
// each receiver lives).

#include "Runtime/Command.h"

#include <QString>

#include <memory>
#include <vector>

class YEnvironment;

class YScript
{
public:
    YScript() = default;
    explicit YScript(std::vector<std::shared_ptr<YCommand>> apoCommands) : m_apoCommands(std::move(apoCommands)) {}

    // The statements of the text (YCommand::oParseScript: statements that do not compile are
    // reported and left out); a statement without a receiver gets strDefaultReceiver.
    static std::shared_ptr<YScript> poFromText(const QString& strText, const QString& strDefaultReceiver);

    const std::vector<std::shared_ptr<YCommand>>& apoCommands() const { return m_apoCommands; }
    bool bIsEmpty() const { return m_apoCommands.empty(); }

private:
    // Never changes after compilation: scripts are shared while they run.
    std::vector<std::shared_ptr<YCommand>> m_apoCommands;
};

class IYScriptExecutor
{
public:
    // Runs the statements in order; the environment may be null (the global one applies).
    virtual void RunScript(const YScript& oScript, const YEnvironment* poEnvironment) = 0;

protected:
    ~IYScriptExecutor() = default;
};
