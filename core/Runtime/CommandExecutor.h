#pragma once

// An object that takes the commands addressed to it: executors hand it every command whose
// receiver it is, with the environment the command runs in.

class YCommand;
class YEnvironment;

class IYCommandExecutor
{
public:
    // The environment may be null (the global one applies).
    virtual void ExecuteCommand(const YCommand& oCommand, const YEnvironment* poEnvironment) = 0;

protected:
    ~IYCommandExecutor() = default;
};
