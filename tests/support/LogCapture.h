#pragma once

// Takes the global log's lines while it lives, instead of the log file; the destructor
// gives them back to the file. One capture at a time (the log's hook is a plain function).

#include <string>
#include <vector>

namespace TestSupport
{

class CLogCapture
{
public:
    CLogCapture();
    ~CLogCapture();
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    // The lines so far, as the log formats them ("[Category    ] text").
    std::vector<std::string> aLines() const;
    // The texts of the lines of one category, without their "[Category    ] " head.
    std::vector<std::string> aTexts(const std::string& strCategory) const;
    void Clear();
};

} // namespace TestSupport
