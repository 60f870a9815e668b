#pragma once

// The read-write mutex's clock answers a scripted list of times while this lives, one per
// call, the last one again once the list is used up; the destructor puts back the clock it
// replaced.

#include <cstdint>
#include <initializer_list>

namespace TestSupport
{

class CScriptedClock
{
public:
    CScriptedClock();
    ~CScriptedClock();
    CScriptedClock(const CScriptedClock&) = delete;
    CScriptedClock& operator=(const CScriptedClock&) = delete;

    // Replaces the times still to come.
    void Script(std::initializer_list<int64_t> aiTimes);
};

} // namespace TestSupport
