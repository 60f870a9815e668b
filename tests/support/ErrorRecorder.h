#pragma once

// Records every error reported through YSetError while it lives, in order: lets a test
// count reports, which the last-error texts cannot.

#include "Runtime/Broadcaster.h"

#include <QStringList>

namespace TestSupport
{

class CErrorRecorder : public IYReceiver
{
public:
    CErrorRecorder();
    ~CErrorRecorder() override;
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender) override;

    QStringList astrErrors;
};

} // namespace TestSupport
