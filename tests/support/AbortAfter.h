#pragma once

// A progress sink that lets a run go on for its first n questions and asks it to stop from
// then on. Operations ask from their pool's workers at once, so the count is atomic: a lost
// decrement would let a run finish that the test means to stop.

#include "Runtime/ActionProgress.h"

#include <atomic>

namespace TestSupport
{

class CAbortAfter : public IYActionProgress
{
public:
    explicit CAbortAfter(int nQuestions) : m_nLeft(nQuestions) {}
    void ActionProgress(float) override {}
    bool bAbortAction() const override { return m_nLeft.fetch_sub(1, std::memory_order_relaxed) <= 0; }

private:
    mutable std::atomic<int> m_nLeft;
};

} // namespace TestSupport
