#pragma once

// Name and version of the operating system, as the start-up banner and the scripting
// interface report them.

#include <QString>

namespace Kv::Platform
{

// The platform's own name: "Linux".
QString strOSName();

// The distribution's name, a blank, and the kernel's major, minor and micro version
// joined by "." (for example "Debian GNU/Linux 6.1.0").
QString strOSVersion();

// The version part of strOSVersion built from a kernel release text such as
// "6.1.0-27-amd64": the first three numbers, missing ones as 0.
QString strVersionTriple(const QString& strKernelRelease);

} // namespace Kv::Platform
