/*
 * Passes a warning text to the user by setting one global variable.
 */
#include "UIWarning.h"

#include "Runtime/Environment.h"

void YSetUIWarning(const QString& strWarning)
{
    if (std::shared_ptr<YVariable> poWarning = YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true))
        poWarning->SetValue(strWarning, true, 0);
}
