/*
 * Builds the system's display name from the distribution's product name, cut before its release
 * number, and the kernel release reduced to three numbers.
 */
#include "Platform/OSInfo.h"

#include <QRegularExpression>
#include <QSysInfo>

namespace Kv::Platform
{

QString strOSName()
{
    return QStringLiteral("Linux");
}

QString strVersionTriple(const QString& strKernelRelease)
{
    // Anchored at the start with optional later groups: "6.1-rc2" captures 6 and 1, the third
    // group stays empty and its part remains 0, giving "6.1.0".
    static const QRegularExpression s_oNumbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    QRegularExpressionMatch oMatch = s_oNumbers.match(strKernelRelease);
    int aiPart[3] = {0, 0, 0};
    if (oMatch.hasMatch())
        for (int i = 0; i < 3; ++i)
            if (oMatch.capturedLength(i + 1) > 0)
                aiPart[i] = oMatch.captured(i + 1).toInt();
    return QStringLiteral("%1.%2.%3").arg(aiPart[0]).arg(aiPart[1]).arg(aiPart[2]);
}

QString strOSVersion()
{
    // The product name without the distribution's release suffix ("Debian GNU/Linux 12
    // (bookworm)" -> "Debian GNU/Linux"), so that the numbers that follow are the kernel's.
    QString strName = QSysInfo::productType() == QStringLiteral("unknown") ? strOSName()
                                                                            : QSysInfo::prettyProductName();
    // Cuts from the first blank followed by a digit to the end; a name without such a number stays
    // whole.
    static const QRegularExpression s_oRelease(QStringLiteral("\\s+\\d.*$"));
    strName.remove(s_oRelease);
    if (strName.isEmpty())
        strName = strOSName();
    return strName + QLatin1Char(' ') + strVersionTriple(QSysInfo::kernelVersion());
}

} // namespace Kv::Platform
