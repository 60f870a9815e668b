#include "Startup/ArgumentManager.h"

#include "Platform/Process.h"
#include "Startup/AppWorkflowUtilities.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace Kv
{

CArgumentManager* CArgumentManager::m_poGlobal = nullptr;

CArgumentManager::CArgumentManager(int, char*[]) : CArgumentManager(strProcessCommandLine()) {}

CArgumentManager::CArgumentManager(const QString& strCommandLine)
{
    m_poGlobal = this;
    FixQuotesForWindows(strCommandLine);
    ReadFlags();
}

CArgumentManager::~CArgumentManager()
{
    if (m_poGlobal == this)
        m_poGlobal = nullptr;
}

QString CArgumentManager::strProcessCommandLine()
{
    QStringList astrParts;
    for (const std::string& strArgument : Platform::astrCommandLine())
    {
        const QString str = QString::fromStdString(strArgument);
        const bool bQuote = str.isEmpty() || str.contains(QRegularExpression("\\s"));
        astrParts << (bQuote ? '"' + str + '"' : str);
    }
    return astrParts.join(' ');
}

void CArgumentManager::FixQuotesForWindows(const QString& strCommandLine)
{
    bool bInsideQuotes = strCommandLine.startsWith('"');
    const QStringList astrPieces = strCommandLine.split('"', Qt::SkipEmptyParts);
    for (const QString& strPiece : astrPieces)
    {
        if (bInsideQuotes)
            m_astrArguments << strPiece;
        else
            m_astrArguments << strPiece.split(QRegularExpression("\\s"), Qt::SkipEmptyParts);
        bInsideQuotes = !bInsideQuotes;
    }
}

void CArgumentManager::ReadFlags()
{
    for (int i = 0; i < m_astrArguments.size(); ++i)
    {
        const QString& strArgument = m_astrArguments[i];
        if (!strArgument.startsWith('-'))
            continue;
        const QString strName = strArgument.mid(1).toLower();
        if (i + 1 < m_astrArguments.size() && !m_astrArguments[i + 1].startsWith('-'))
            m_mapFlags.insert(strName, m_astrArguments[i + 1]);
        else
            m_mapFlags.insert(strName, QString());
    }
}

void CArgumentManager::ProcessInputArguments()
{
    // The log folder is where the log goes, never what the run opens.
    int iLogPathValue = -1;
    for (int i = 1; i + 1 < m_astrArguments.size(); ++i)
        if (m_astrArguments[i].startsWith('-') &&
            m_astrArguments[i].mid(1).toLower() == QLatin1String("logpath") &&
            !m_astrArguments[i + 1].startsWith('-'))
            iLogPathValue = i + 1;

    for (int i = 1; i < m_astrArguments.size(); ++i)
    {
        const QString& strArgument = m_astrArguments[i];
        if (strArgument.startsWith('-') || i == iLogPathValue)
            continue;
        const QFileInfo oInfo(strArgument);
        if (oInfo.isDir() && oInfo.isReadable())
        {
            m_eInputType = eInputAppFolder;
            m_strApp = strArgument;
            return;
        }
        if (strArgument.endsWith(".kvapp", Qt::CaseInsensitive))
        {
            m_eInputType = eInputAppPackage;
            m_strApp = strArgument;
            return;
        }
        if (strArgument.endsWith(".kvscript", Qt::CaseInsensitive))
        {
            m_eInputType = eInputScript;
            m_strFile = strArgument;
            return;
        }
        if (strArgument.endsWith(".kzd", Qt::CaseInsensitive))
        {
            m_eInputType = eInputVoxelFile;
            m_strApp = CAppWorkflowUtilities::strGetAppFromResources("Quillon");
            m_strFile = strArgument;
            return;
        }
    }
    m_eInputType = eInputAppPackage;
    m_strApp = CAppWorkflowUtilities::strGetAppFromResources("Marrow");
    m_strFile.clear();
}

bool CArgumentManager::bFlagExists(const QString& strName) const
{
    return m_mapFlags.contains(strName.toLower());
}

bool CArgumentManager::bFlagHasValue(const QString& strName) const
{
    return !m_mapFlags.value(strName.toLower()).isEmpty();
}

QString CArgumentManager::strGetFlag(const char* szName) const
{
    return m_mapFlags.value(QString::fromUtf8(szName).toLower());
}

bool CArgumentManager::bIsInternalMode() const
{
    return bFlagExists("makedoc") || bFlagExists("makeshaperapi") || bFlagExists("makeshaperdatabase");
}

} // namespace Kv
