#pragma once

// The flat interface's family of process-wide services (no handles): what app code asks of
// the engine as a whole. The conventions of every export are in FlatInterface.h. The
// exports that reach the user interface's objects (file dialogs, the asset manager) live
// with the user interface (LibYUI/Source/FlatInterface/APIUserInterface.cpp).

#include "Utilities/FlatInterface.h"

namespace Kv
{
// Whether apps' wrappers turn a reported error into a managed exception; initially true.
// Apps read and set it through API_bExceptionsEnabled and API_SetExceptionsEnabled; the
// engine itself never reads it.
extern __attribute__((visibility("default"))) bool g_bAPIExceptionsEnabled;
} // namespace Kv

// The engine's answer to a network request, on a thread of its choosing.
using FAPINetworkReply = void (*)(bool bSuccess, const char* szReply);

#define KV_FLAT_LIST "Utilities/APIExports.inc"
#include "Utilities/FlatDeclare.inc"
