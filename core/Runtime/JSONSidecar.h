#pragma once

// The build report: listens to the global variables "Error", "Warning" and "Info", logs and
// collects their messages and the property lines "Kind.Key:=value", and writes it all as a
// JSON report beside a build's output.
//
// The collection is guarded by the sidecar's own mutex, held only while it is read or
// changed; logging happens outside it.

#include "Runtime/Broadcaster.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <mutex>

class CJSONSidecar : public IYReceiver
{
public:
    // Registers with "Error", "Warning" and "Info" of the global environment (made when
    // absent).
    CJSONSidecar();
    ~CJSONSidecar() override;

    // The one instance of the process, made when the engine library is loaded.
    static CJSONSidecar& oInstance();

    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender) override;

    // The report as JSON; "Build" always, the message arrays only when verbose, each
    // property object when it has entries or when verbose.
    QJsonObject oReport(bool bVerbose) const;
    // Writes the report (beside the file, then renamed over it). False, with a line on the
    // standard output, when the file cannot be opened; false with YSetError giving the
    // cause when a write fails (the earlier file then stays as it was).
    bool bWrite(const QString& strPath, bool bVerbose);
    // Empties the messages and properties; the has-errors flag stays.
    void Clear();
    // Whether any error arrived during the run.
    bool bHasErrors() const { return m_bHasErrors; }

private:
    // Guards everything below except m_bHasErrors.
    mutable std::mutex m_oMutex;
    QJsonArray m_aErrors;
    QJsonArray m_aWarnings;
    QJsonArray m_aInfos;
    QJsonObject m_oMeshProperties;
    QJsonObject m_oLatticeProperties;
    QJsonObject m_oVoxelFieldProperties;
    QJsonObject m_oMapProperties;
    std::atomic<bool> m_bHasErrors{false};
};
