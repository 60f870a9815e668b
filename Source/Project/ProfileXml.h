#pragma once

// What the readers of printer and material profiles share.

#include <QLatin1String>
#include <QStringView>

namespace Kv
{

// Whether a profile's element or attribute name is sz: profiles write names in any case.
inline bool bIsProfileName(QStringView str, const char* sz)
{
    return str.compare(QLatin1String(sz), Qt::CaseInsensitive) == 0;
}

} // namespace Kv
