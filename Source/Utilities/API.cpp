#include "Utilities/API.h"

#include "Executors/WebServiceBaseUrl.h"
#include "Runtime/LogFile.h"

using namespace Kv::FlatInterface;

char* API_strApiBaseUrl()
{
    return szCallText("API_strApiBaseUrl", [] { return Kv::strWebServiceBaseUrl(); });
}

void API_Log(const char* szCategory, const char* szText)
{
    Call("API_Log",
         [&]
         {
             // Apps write "%%" for a percent sign; the text itself is never used as a format,
             // so a stray conversion cannot read arguments that are not there.
             QString strText = strFromApi(szText);
             strText.replace(QLatin1String("%%"), QLatin1String("%"));
             YLogFile::poGlobal()->LogText(szCategory, strText);
         });
}
