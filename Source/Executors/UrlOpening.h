#pragma once

// Opening a link with the desktop's default handler for "Application.OpenURL". The link
// text may come from a variable that a script or a file set, and the handler of a scheme
// can start programs: web pages (http, https) and mail (mailto) open at once, anything
// else only after the user agreed.

#include <QString>
#include <QUrl>

#include <functional>

namespace Kv
{

// Asks the user whether to open the link; true to open. Installed by the user interface.
using FUrlConfirmation = std::function<bool(const QUrl& oUrl)>;
void SetUrlConfirmation(FUrlConfirmation fnConfirm);

// Whether the link opens without asking.
bool bIsPlainWebUrl(const QUrl& oUrl);

// Opens the text read as a link in tolerant mode. A link of another scheme is opened only
// when the installed confirmation agrees; without one it is refused, with a log line. True
// when handed to the desktop.
bool bOpenURL(const QString& strUrl);

} // namespace Kv
