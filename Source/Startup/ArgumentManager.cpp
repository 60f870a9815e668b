/*
 * Turns a command line into a list of arguments, a map of flags and the choice of what to open.
 * Construction splits the text and fills the flag map; the input is chosen only when
 * ProcessInputArguments is called, and until then the input getters give their defaults. Argument
 * 0 is taken to be the program, so the input search starts at 1.
 */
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
    // The order matters: ReadFlags works on the argument list that FixQuotesForWindows fills.
    m_poGlobal = this;
    FixQuotesForWindows(strCommandLine);
    ReadFlags();
}

CArgumentManager::~CArgumentManager()
{
    // A manager created later may have taken over the pointer; only its current owner clears it.
    if (m_poGlobal == this)
        m_poGlobal = nullptr;
}

QString CArgumentManager::strProcessCommandLine()
{
    QStringList astrParts;
    for (const std::string& strArgument : Platform::astrCommandLine())
    {
        const QString str = QString::fromStdString(strArgument);
        // The text is split again later, so an argument like my app must travel as "my app" to
        // stay in one piece.
        const bool bQuote = str.isEmpty() || str.contains(QRegularExpression("\\s"));
        astrParts << (bQuote ? '"' + str + '"' : str);
    }
    return astrParts.join(' ');
}

void CArgumentManager::FixQuotesForWindows(const QString& strCommandLine)
{
    // Example: PlexaCore "my app" -withoutui has the pieces PlexaCore, my app and -withoutui. The
    // text does not start with a quote, so the first piece is outside, the second inside and kept
    // whole, the third outside again.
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
        // Whatever follows a flag without a leading dash becomes its value, even for a flag that
        // needs none: -withoutui my.kvscript stores my.kvscript under "withoutui". The argument
        // stays in the list, so it can still be chosen as the input. A repeated flag keeps its
        // last value.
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

    // Set in advance because each match returns at once; only running out of arguments resets it
    // below.
    m_bInputGiven = true;
    m_astrPassedOver.clear();
    for (int i = 1; i < m_astrArguments.size(); ++i)
    {
        const QString& strArgument = m_astrArguments[i];
        if (strArgument.startsWith('-') || i == iLogPathValue)
            continue;
        const QFileInfo oInfo(strArgument);
        // Folders are tested before endings, so a readable folder named demo.kvapp opens as an
        // unpacked app. The other kinds go by their ending alone, without checking that the file
        // exists.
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
        // The value of a flag that takes one (the generators' files) was no input either.
        const QString strBefore = m_astrArguments[i - 1].mid(1).toLower();
        // After -makedoc, out.md is left out of the list; after -withoutui, notes.txt is recorded
        // as passed over.
        if (!m_astrArguments[i - 1].startsWith('-') ||
            (strBefore != QLatin1String("makedoc") && strBefore != QLatin1String("makeshaperapi") &&
             strBefore != QLatin1String("makeshaperdatabase")))
            m_astrPassedOver << strArgument;
    }
    m_bInputGiven = false;
    m_eInputType = eInputAppPackage;
    m_strApp = CAppWorkflowUtilities::strGetAppFromResources("Marrow");
    m_strFile.clear();
}

QString CArgumentManager::strUsage()
{
    return QStringLiteral(
        "Usage: PlexaCore <script.kvscript> [-logpath <folder>]\n"
        "       PlexaCore [-withoutui] <app folder or .kvapp package> [-logpath <folder>]\n"
        "       PlexaCore -makedoc <shapers.md> | -makeshaperapi <Shapers.cs> | -makeshaperdatabase "
        "<shapers.json>\n"
        "\n"
        "  <script.kvscript>      runs a command script without a window\n"
        "  <app folder>, .kvapp   runs an app in the main window, or once without one with "
        "-withoutui\n"
        "  -withoutui             no window\n"
        "  -logpath <folder>      writes the run's log into that folder\n"
        "  -makedoc <file>        writes the shaper reference (Markdown)\n"
        "  -makeshaperapi <file>  writes the C# wrapper classes of every shaper\n"
        "  -makeshaperdatabase <file>  writes the shaper database (JSON)\n"
        "\n"
        "From the repository, scripts/run.sh builds the program and passes its arguments on:\n"
        "  scripts/run.sh -withoutui my.kvscript -logpath logs\n"
        "  scripts/run.sh -withoutui examples/apps/hello-ui\n"
        "  scripts/run.sh examples/apps/hello-ui\n");
}

bool CArgumentManager::bFlagExists(const QString& strName) const
{
    return m_mapFlags.contains(strName.toLower());
}

bool CArgumentManager::bFlagHasValue(const QString& strName) const
{
    return !m_mapFlags.value(strName.toLower()).isEmpty();
}

// Gives an empty text both for a missing flag and for one without a value; bFlagExists tells them
// apart.
QString CArgumentManager::strGetFlag(const char* szName) const
{
    return m_mapFlags.value(QString::fromUtf8(szName).toLower());
}

bool CArgumentManager::bIsInternalMode() const
{
    return bFlagExists("makedoc") || bFlagExists("makeshaperapi") || bFlagExists("makeshaperdatabase");
}

} // namespace Kv
