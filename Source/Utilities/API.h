#pragma once

// The flat interface's family of process-wide services (no handles): what app code asks of
// the engine as a whole. The conventions of every export are in FlatInterface.h.

#include "Utilities/FlatInterface.h"

// The base address of the web service that network requests go to.
KV_API char* API_strApiBaseUrl();

// One log line under the category (cut or padded to 12 characters). The text is written as
// it is, except that "%%" stands for "%"; other '%' sequences are kept, never expanded.
KV_API void API_Log(const char* szCategory, const char* szText);
