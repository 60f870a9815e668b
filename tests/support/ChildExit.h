#pragma once

// The end of a death test's child: it leaves without unwinding, so the temporary folder it
// made is removed first, or it stays behind in the system's temporary folder.

#include <QTemporaryDir>

#include <cstdlib>

namespace TestSupport
{

[[noreturn]] inline void ExitRemoving(QTemporaryDir& oDir, int iCode)
{
    oDir.remove();
    std::_Exit(iCode);
}

} // namespace TestSupport
