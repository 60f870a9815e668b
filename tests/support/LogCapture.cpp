/*
 * Collects the global log's lines in a static list through a plain callback, which has no object
 * to carry state. The one mutex covers the list and the active flag, as lines may come from other
 * threads.
 */
#include "support/LogCapture.h"

#include "Runtime/LogFile.h"

#include <gtest/gtest.h>

#include <mutex>

namespace TestSupport
{

namespace
{

std::mutex s_oLock; // guards s_aLines and s_bActive
std::vector<std::string> s_aLines;
bool s_bActive = false;

void Collect(const char* psz)
{
    std::lock_guard o(s_oLock);
    s_aLines.emplace_back(psz);
}

} // namespace

CLogCapture::CLogCapture()
{
    {
        std::lock_guard o(s_oLock);
        EXPECT_FALSE(s_bActive) << "two log captures at once";
        s_bActive = true;
        s_aLines.clear();
    }
    // Hooked up last, so that no line arrives before the old ones are cleared.
    YLogFile::poGlobal()->SetCallback(&Collect);
}

CLogCapture::~CLogCapture()
{
    // Unhooked before the lock is taken and the list emptied, so later lines go elsewhere.
    YLogFile::poGlobal()->SetCallback(nullptr);
    std::lock_guard o(s_oLock);
    s_bActive = false;
    s_aLines.clear();
}

std::vector<std::string> CLogCapture::aLines() const
{
    std::lock_guard o(s_oLock);
    return s_aLines;
}

std::vector<std::string> CLogCapture::aTexts(const std::string& strCategory) const
{
    // The log pads the category to twelve characters inside the brackets.
    std::string strHead = "[" + strCategory;
    // "Mesh" becomes "[Mesh" padded to 13 characters, then "] ", a head of 15; longer categories
    // are not cut.
    if (strHead.size() < 13)
        strHead.resize(13, ' ');
    strHead += "] ";
    std::vector<std::string> a;
    // aLines() locks and returns a copy, so this function must not hold the lock itself.
    for (const std::string& str : aLines())
        if (str.rfind(strHead, 0) == 0)
            a.push_back(str.substr(strHead.size()));
    return a;
}

void CLogCapture::Clear()
{
    std::lock_guard o(s_oLock);
    s_aLines.clear();
}

} // namespace TestSupport
