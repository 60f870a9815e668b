#pragma once

// What the project needs of the app's managed code: a call on the calling thread, and a queue
// for the project's own commands to the app. The executors install both when the library
// loads; the project knows no executor.

class YCommand;

namespace Kv::AppCalls
{

// Calls the app's managed method the command names, on the calling thread; true when the
// app answered 0.
using FCall = bool (*)(const YCommand& oCommand);
// Hands a command of the project to the app: queued for the queue's own worker (bHere false),
// or run on the calling thread after the commands queued before it (bHere true).
using FSend = void (*)(const YCommand& oCommand, bool bHere);

void Install(FCall fnCall, FSend fnSend);

// Through the installed calls; before they are installed nothing is called (bCall answers
// false).
bool bCall(const YCommand& oCommand);
void Send(const YCommand& oCommand, bool bHere);

} // namespace Kv::AppCalls
