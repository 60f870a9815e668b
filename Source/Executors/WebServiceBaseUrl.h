#pragma once

// The base address of the web service that apps' network requests go to. Fixed for the
// process: set when the library loads, never changed.

#include <QString>

namespace Kv
{

// A copy of the address (no trailing separator).
QString strWebServiceBaseUrl();

} // namespace Kv
