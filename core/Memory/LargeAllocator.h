#pragma once

// A holder of large memory that it could give back (undo history, cached operands, stored
// objects). Holders register with the memory budget while they live; the budget asks them
// to free memory when the process is over its allocation limit.

#include <cstdint>

class IYLargeAllocator
{
public:
    // Joins nothing yet: see RegisterWithBudget.
    IYLargeAllocator();
    virtual ~IYLargeAllocator();
    IYLargeAllocator(const IYLargeAllocator&) = delete;
    IYLargeAllocator& operator=(const IYLargeAllocator&) = delete;

    // Memory the holder could give up now. Must be 0 once it can free nothing more.
    virtual uint64_t lnExpendableRAMUsage() = 0;
    // Memory the holder must keep.
    virtual uint64_t lnEssentialRAMUsage() = 0;
    // Frees one piece of expendable memory; true when something was freed.
    virtual bool bReleaseExpendable() = 0;
    // Weight of the holder's claim on its memory: a larger value means it is asked later.
    virtual float fRelativePriority() const = 0;

    // The budget may call the four operations above from any thread that runs a check,
    // without any lock of its own: each holder guards its own data, and takes only locks
    // that are never held while calling out (checks are entered with holders' locks held).

protected:
    // A check may run on another thread at any moment, so a holder joins the budget only
    // once it is complete and leaves it before it starts to come apart: the most derived
    // class calls RegisterWithBudget last in its constructor and UnregisterFromBudget
    // first in its destructor. Registered holders are asked in registration order.
    void RegisterWithBudget();
    // Leaves the budget and waits until no running check still uses this holder. Calling
    // it more than once is harmless; the base destructor calls it as a backstop.
    void UnregisterFromBudget();

private:
    bool m_bRegistered = false;
};
