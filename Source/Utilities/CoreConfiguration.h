#pragma once

// The flat interface's set-up family: where log lines go, where Qt finds its plug-ins, and
// the version of the voxel texture format that web viewers read.

#include "Utilities/FlatInterface.h"

// From now on every log line (category in brackets padded to 12, a blank, the message; no
// time) goes to the callback instead of the log file; null goes back to the file. The
// callback is called from whichever thread logs, engine threads included, one line at a
// time per thread; the app keeps it alive for the rest of the process.
using FCoreLoggerCallback = void (*)(const char* szLine);
#define KV_FLAT_LIST "Utilities/CoreConfigurationExports.inc"
#include "Utilities/FlatDeclare.inc"
