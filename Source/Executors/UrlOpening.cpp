#include "Executors/UrlOpening.h"

#include "Runtime/LogFile.h"

#include <QDesktopServices>

#include <mutex>

namespace Kv
{

namespace
{

std::mutex s_oConfirmMutex;
FUrlConfirmation s_fnConfirm; // guarded by s_oConfirmMutex

} // namespace

void SetUrlConfirmation(FUrlConfirmation fnConfirm)
{
    std::lock_guard oGuard(s_oConfirmMutex);
    s_fnConfirm = std::move(fnConfirm);
}

bool bIsPlainWebUrl(const QUrl& oUrl)
{
    const QString strScheme = oUrl.scheme().toLower();
    return oUrl.isValid() && (strScheme == QLatin1String("http") || strScheme == QLatin1String("https") ||
                              strScheme == QLatin1String("mailto"));
}

bool bOpenURL(const QString& strUrl)
{
    const QUrl oUrl(strUrl, QUrl::TolerantMode);
    if (!bIsPlainWebUrl(oUrl))
    {
        FUrlConfirmation fnConfirm;
        {
            std::lock_guard oGuard(s_oConfirmMutex);
            fnConfirm = s_fnConfirm;
        }
        // Asked without the lock: the question waits for the user.
        if (!fnConfirm || !fnConfirm(oUrl))
        {
            YLogFile::poGlobal()->LogText("Info", QStringLiteral("Not opened (not confirmed): ") +
                                                      oUrl.toDisplayString(QUrl::RemoveUserInfo));
            return false;
        }
    }
    return QDesktopServices::openUrl(oUrl);
}

} // namespace Kv
