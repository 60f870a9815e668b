/*
 * Decides by a link's scheme whether it goes straight to QDesktopServices or first through the
 * confirmation hook, which SetUrlConfirmation stores and bOpenURL fetches before asking. An
 * invalid link takes the hook's path as well, since bIsPlainWebUrl also demands a valid URL.
 */
#include "Executors/UrlOpening.h"

#include "Concurrency/InstalledHook.h"
#include "Runtime/LogFile.h"

#include <QDesktopServices>

namespace Kv
{

namespace
{

TInstalledHook<FUrlConfirmation> s_oConfirm;

} // namespace

void SetUrlConfirmation(FUrlConfirmation fnConfirm)
{
    s_oConfirm.Set(std::move(fnConfirm));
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
        const FUrlConfirmation fnConfirm = s_oConfirm.fnGet();
        // Asked without the lock: the question waits for the user.
        if (!fnConfirm || !fnConfirm(oUrl))
        {
            // The user part of the address, which can carry a password, is kept out of the log.
            YLogFile::poGlobal()->LogText("Info", QStringLiteral("Not opened (not confirmed): ") +
                                                      oUrl.toDisplayString(QUrl::RemoveUserInfo));
            return false;
        }
    }
    return QDesktopServices::openUrl(oUrl);
}

} // namespace Kv
