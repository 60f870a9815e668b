/*
 * Registers Echo as the log's line observer, which sorts each line by its text: error and warning
 * lines go to stderr whatever their source, other lines reach stdout only when their source is
 * App, and the rest are not echoed.
 */
#include "Executors/TerminalEcho.h"

#include "Runtime/LogFile.h"

#include <QString>

#include <cstdio>

namespace Kv::TerminalEcho
{

namespace
{

// Categories are cut to 12 characters: "Request Error" is logged as "Request Erro".
bool bNamesErrorOrWarning(const QString& str)
{
    return str.contains(QLatin1String("erro"), Qt::CaseInsensitive) ||
           str.contains(QLatin1String("warn"), Qt::CaseInsensitive);
}

// One write per line, so that lines of several threads never interleave.
void WriteLine(std::FILE* pFile, const QString& strLine)
{
    QByteArray ab = strLine.toUtf8();
    if (!ab.endsWith('\n'))
        ab += '\n';
    std::fwrite(ab.constData(), 1, size_t(ab.size()), pFile);
    std::fflush(pFile);
}

void Echo(const QString& strLine, YLogFile::ESource eSource)
{
    if (bIsErrorOrWarning(strLine))
        WriteLine(stderr, strLine);
    else if (eSource == YLogFile::ESource::App)
        WriteLine(stdout, strLine);
}

} // namespace

bool bIsErrorOrWarning(const QString& strLine)
{
    const int iOpen = strLine.indexOf(QLatin1Char('['));
    // The closing mark includes its space, and a line without both marks never counts as an error
    // or warning.
    const int iClose = iOpen < 0 ? -1 : strLine.indexOf(QLatin1String("] "), iOpen);
    if (iClose < 0)
        return false;
    if (bNamesErrorOrWarning(strLine.mid(iOpen + 1, iClose - iOpen - 1)))
        return true;
    // Skips the two characters of "] ", so the message must begin with the word itself: "[Info] No
    // error" is not reported.
    const QStringView oMessage = QStringView(strLine).mid(iClose + 2);
    return oMessage.startsWith(QLatin1String("error"), Qt::CaseInsensitive) ||
           oMessage.startsWith(QLatin1String("warning"), Qt::CaseInsensitive);
}

void Install()
{
    YLogFile::poGlobal()->SetLineObserver(&Echo);
}

} // namespace Kv::TerminalEcho
