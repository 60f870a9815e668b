#include "Project/AppCalls.h"

#include <atomic>

namespace Kv::AppCalls
{

namespace
{

// Installed once while the library loads, read from any thread.
std::atomic<FCall> s_fnAppCall{nullptr};
std::atomic<FSend> s_fnAppSend{nullptr};

} // namespace

void Install(FCall fnCall, FSend fnSend)
{
    s_fnAppCall = fnCall;
    s_fnAppSend = fnSend;
}

bool bCall(const YCommand& oCommand)
{
    const FCall fn = s_fnAppCall.load();
    return fn && fn(oCommand);
}

void Send(const YCommand& oCommand, bool bHere)
{
    if (const FSend fn = s_fnAppSend.load())
        fn(oCommand, bHere);
}

} // namespace Kv::AppCalls
