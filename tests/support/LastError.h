#pragma once

// The calling thread's last error, taken: a test reads what one call reported and starts the
// next with none.

#include "Runtime/Error.h"

#include <QString>

namespace TestSupport
{

inline QString strTakeError()
{
    const QString str = strYLastError(true);
    YClearThreadError();
    return str;
}

} // namespace TestSupport
