#include "Math/ColorParser.h"

#include <mutex>

namespace
{

// Built on first use: the toolkit installs its parser while the library loads.
struct SParser
{
    std::mutex oMutex; // guards fn
    TYColorParser fn;
};

SParser& oParser()
{
    static SParser s_o;
    return s_o;
}

} // namespace

void YSetColorParser(TYColorParser fnParser)
{
    std::lock_guard oLock(oParser().oMutex);
    oParser().fn = std::move(fnParser);
}

bool bYParseColor(const QString& strText, const TYColor<float>& clrStart, TYColor<float>* pclrOut)
{
    TYColorParser fn;
    {
        std::lock_guard oLock(oParser().oMutex);
        fn = oParser().fn;
    }
    TYColor<float> clr = clrStart;
    if (!fn || !fn(strText, clrStart, &clr))
        return false;
    *pclrOut = clr;
    return true;
}
