/*
 * Works out the folders the program uses from the executable path and the user's base locations,
 * and creates the per-user ones. The base locations are gathered first and handed to the
 * constructor, which renames old folders before it makes new ones; the per-app subfolders follow
 * once the app's name is known. Folders that cannot be created leave a warning in a list that
 * astrTakeWarnings empties.
 */
#include "Runtime/AppEnvironment.h"

#include "Runtime/BuildNumber.h"
#include "Runtime/SafeName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace
{

QString strFirst(QStandardPaths::StandardLocation e)
{
    // Qt puts the user's own writable folder first where it can determine one; the shared folders
    // after it are ignored.
    const QStringList astr = QStandardPaths::standardLocations(e);
    return astr.isEmpty() ? QString() : astr.first();
}

QString strCoreFolder(const QString& strBase)
{
    return strBase + QLatin1Char('/') + QLatin1String(szYCoreFolderName);
}

// The folder of the earlier product name, beside the new one, gets the new name. Fails
// quietly when there is none or the new one exists.
void MigrateOldFolder(const QString& strNewFolder)
{
    const QFileInfo oNew(strNewFolder);
    const QString strOld = oNew.absolutePath() + QStringLiteral("/Vellum");
    // An existing new folder wins, so the two are never merged. For /u/AppData/PlexaCore the
    // folder looked for is /u/AppData/Vellum.
    if (oNew.exists() || !QFileInfo(strOld).isDir())
        return;
    QDir().rename(strOld, strNewFolder);
}

} // namespace

YAppEnvironment::SUserLocations YAppEnvironment::oSystemUserLocations()
{
    const QByteArray abRoot = qgetenv("PLEXA_USER_ROOT");
    if (!abRoot.isEmpty())
    {
        // Cleaning drops a trailing slash: /tmp/u/ becomes /tmp/u, and the settings base
        // /tmp/u/AppData.
        const QString strRoot = QDir::cleanPath(QString::fromLocal8Bit(abRoot));
        return {strRoot + QStringLiteral("/AppData"), strRoot + QStringLiteral("/Documents"),
                strRoot + QStringLiteral("/AppLocalData")};
    }
    // Qt builds the two app data locations from these names, so they must be set before the
    // locations are queried below. Names the host has already set are kept.
    if (QCoreApplication::organizationName().isEmpty())
        QCoreApplication::setOrganizationName(QStringLiteral("Plexa"));
    if (QCoreApplication::applicationName().isEmpty())
        QCoreApplication::setApplicationName(QStringLiteral("PlexaCore"));
    return {strFirst(QStandardPaths::AppDataLocation), strFirst(QStandardPaths::DocumentsLocation),
            strFirst(QStandardPaths::AppLocalDataLocation)};
}

QString YAppEnvironment::strProgramFolderOf(const QString& strExecutablePath)
{
    // C:\Plexa\bin\app.exe gives C:/Plexa/bin; a bare file name without any slash gives an empty
    // string.
    QString str = strExecutablePath;
    str.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int n = str.lastIndexOf(QLatin1Char('/'));
    return n < 0 ? QString() : str.left(n);
}

// Members are initialised in the order the class declares them, not the order written here. The
// program folder must therefore stay declared above the folders built from it.
YAppEnvironment::YAppEnvironment(const QString& strExecutablePath, const SUserLocations& oUser)
    : m_strExecutablePath(strExecutablePath), m_strProgramFolder(strProgramFolderOf(strExecutablePath)),
      m_strConfigFolder(m_strProgramFolder + QStringLiteral("/Resources/config")),
      m_strResourcesFolder(m_strProgramFolder + QStringLiteral("/Resources")),
      m_strShadersFolder(m_strProgramFolder + QStringLiteral("/Resources/Shaders")),
      m_strFilesFolder(m_strProgramFolder + QStringLiteral("/Resources/Files")),
      m_strTranslationsFolder(m_strProgramFolder + QStringLiteral("/translations")),
      m_strCoreSettingsFolder(strCoreFolder(oUser.strAppData)),
      m_strCoreDocumentsFolder(strCoreFolder(oUser.strDocuments)),
      m_strBuildNumber(QString::fromLatin1(BUILD_NUMBER)),
      m_strLogsFolder(strCoreFolder(oUser.strAppLocalData))
{
    // Renaming has to come before the folders are created, because a new folder that already
    // exists stops the migration.
    for (const QString& str : {m_strCoreSettingsFolder, m_strCoreDocumentsFolder, m_strLogsFolder})
        MigrateOldFolder(str);
    const std::pair<const QString*, const char*> aFolders[] = {
        {&m_strCoreSettingsFolder, "Couldn't create the settings folder: "},
        {&m_strCoreDocumentsFolder, "Couldn't create the documents folder: "},
        {&m_strLogsFolder, "Couldn't create the logs folder: "},
    };
    // mkpath also succeeds when the folder is already there, so only a real failure adds a
    // warning. No lock is needed, as no other thread can know the object yet.
    for (const auto& [pstrFolder, szWarning] : aFolders)
        if (!QDir().mkpath(*pstrFolder))
            m_astrWarnings.push_back(QLatin1String(szWarning) + *pstrFolder);
}

QString YAppEnvironment::strAppPath() const
{
    // The getters of guarded strings return a copy made under the lock; a reference would be read
    // after the lock is gone.
    std::lock_guard oLock(m_oMutex);
    return m_strAppPath;
}

void YAppEnvironment::SetAppPath(const QString& strPath)
{
    std::lock_guard oLock(m_oMutex);
    m_strAppPath = strPath;
}

QString YAppEnvironment::strAppSettingsFolder() const
{
    std::lock_guard oLock(m_oMutex);
    return m_strAppSettingsFolder;
}

QString YAppEnvironment::strAppDocumentsFolder() const
{
    std::lock_guard oLock(m_oMutex);
    return m_strAppDocumentsFolder;
}

QString YAppEnvironment::strSafeAppName(const std::string& strAppName)
{
    return strYSafePathComponent(QString::fromStdString(strAppName), QStringLiteral("Development"));
}

void YAppEnvironment::SetAppFolder(QString& strMember, const QString& strCoreFolder,
                                   const std::string& strAppName, const char* szWarning)
{
    const QString strFolder = strCoreFolder + QDir::separator() + strSafeAppName(strAppName);
    {
        // The callers pass the guarded member by reference without reading it, so the lock is
        // first needed here. The path is stored before the folder is made and stays set when that
        // fails.
        std::lock_guard oLock(m_oMutex);
        strMember = strFolder;
    }
    // Disk access runs without the lock, so a slow drive does not hold up the getters.
    if (QDir().mkpath(strFolder))
        return;
    std::lock_guard oLock(m_oMutex);
    m_astrWarnings.push_back(QLatin1String(szWarning) + strFolder);
}

void YAppEnvironment::SetAppSettingsFolder(const std::string& strAppName)
{
    SetAppFolder(m_strAppSettingsFolder, m_strCoreSettingsFolder, strAppName,
                 "Couldn't create the settings folder: ");
}

void YAppEnvironment::SetAppDocumentsFolder(const std::string& strAppName)
{
    SetAppFolder(m_strAppDocumentsFolder, m_strCoreDocumentsFolder, strAppName,
                 "Couldn't create the documents folder: ");
}

std::vector<QString> YAppEnvironment::astrTakeWarnings()
{
    std::lock_guard oLock(m_oMutex);
    // Taking and emptying happen under one lock, so each warning is handed out once even when two
    // threads ask.
    return std::exchange(m_astrWarnings, {});
}
