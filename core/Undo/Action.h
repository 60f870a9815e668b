#pragma once

// A change the user makes to the project. The undo stack runs it on a thread of its own:
// Prepare does the work that may be abandoned (reading inputs, asking for an abort),
// Perform applies the change and Restore takes it back. Actions are shared: the stack,
// complex actions and the caller hold references.

#include <QString>

#include <atomic>
#include <cstdint>

class IYActionProgress;

class YAction
{
public:
    explicit YAction(const QString& strName) : m_strName(strName) {}
    virtual ~YAction() = default;
    YAction(const YAction&) = delete;
    YAction& operator=(const YAction&) = delete;

    // False keeps the action out of the history.
    virtual bool bUndoable() const { return true; }
    virtual void Prepare(IYActionProgress* poProgress);
    virtual void Perform(IYActionProgress* poProgress);
    virtual void Restore(IYActionProgress* poProgress);
    // Estimated bytes the action keeps alive; what the memory budget weighs.
    virtual uint64_t lnApproxRAMUsage() const;

    const QString& strName() const { return m_strName; }

    // A temporary step blocks Undo and marks where PurgeRedoSteps cuts. Set by the stack
    // when the action is run, read by it from other threads.
    bool bTemporary() const { return m_bTemporary; }
    void SetTemporary(bool bTemporary) { m_bTemporary = bTemporary; }

private:
    QString m_strName;
    std::atomic<bool> m_bTemporary{false};
};
