/*
 * Subscribes to the global "Error" variable and appends its text at each value-changed message,
 * until destruction disconnects it.
 */
#include "support/ErrorRecorder.h"

#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

namespace TestSupport
{

CErrorRecorder::CErrorRecorder()
{
    YEnvironment::oGlobal().poVariable(QStringLiteral("Error"), true)->AddReceiver(this);
}

CErrorRecorder::~CErrorRecorder()
{
    DisconnectAll();
}

void CErrorRecorder::ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender)
{
    // The cast holds because the constructor subscribes to nothing but a variable.
    if (eMessage == YBroadcaster::eValueChanged)
        astrErrors << static_cast<YVariable*>(poSender)->strValue(0);
}

} // namespace TestSupport
