#include "Executors/WebServiceBaseUrl.h"

namespace Kv
{

namespace
{

// The one place the address is written; made when the library loads.
const QString strServiceBaseUrl = QStringLiteral("https://api.plexacore.com");

} // namespace

QString strWebServiceBaseUrl()
{
    return strServiceBaseUrl;
}

} // namespace Kv
