#pragma once

// Progress of long operations: the interface every operation reports to, a pass-through
// with its own abort flag, and a mapper from a sub-step's progress to the whole's.

#include <QString>

class IYActionProgress
{
public:
    // Fraction done, 0 to 1.
    virtual void ActionProgress(float fFraction) = 0;
    // True when the operation is to stop.
    virtual bool bAbortAction() const = 0;
    virtual void SetProgressText(const QString& strText) { (void)strText; }

protected:
    // Owned by whoever made it (usually on the stack); never deleted through the interface.
    ~IYActionProgress() = default;
};

// Passes everything to the parent; without one it swallows progress and answers its own
// abort flag.
class YDummyProgress : public IYActionProgress
{
public:
    explicit YDummyProgress(IYActionProgress* poParent = nullptr) : m_poParent(poParent) {}
    virtual ~YDummyProgress() = default;

    void ActionProgress(float fFraction) override;
    bool bAbortAction() const override;
    void SetProgressText(const QString& strText) override;

    void SetAbort(bool bAbort) { m_bAbort = bAbort; }

private:
    IYActionProgress* m_poParent;
    bool m_bAbort = false;
};

// Maps a sub-step's fraction x to (x * weight + base) / total for the parent: the owner sets
// base (work done), weight (this step's share) and total (all work) before each step.
class YComplexProgress : public IYActionProgress
{
public:
    explicit YComplexProgress(IYActionProgress* poParent = nullptr) : m_poParent(poParent) {}
    virtual ~YComplexProgress() = default;

    void ActionProgress(float fFraction) override;
    bool bAbortAction() const override;
    void SetProgressText(const QString& strText) override;

    void SetTotal(float f) { m_fTotal = f; }
    void SetBase(float f) { m_fBase = f; }
    void SetWeight(float f) { m_fWeight = f; }
    float fTotal() const { return m_fTotal; }
    float fBase() const { return m_fBase; }
    float fWeight() const { return m_fWeight; }

private:
    IYActionProgress* m_poParent;
    float m_fTotal = 1.0f;
    float m_fBase = 0.0f;
    float m_fWeight = 0.0f;
};
