#pragma once

// Where things are: the executable and the resource folders beside it, the per-user folders
// for settings, documents and logs, and the per-app subfolders; plus the build number,
// the interactive flag and the pool's worker count. The settings store (oSettings) hangs
// off it.
//
// Folders fixed at construction are immutable. The app folders and the app path are set by
// the start-up and guarded by m_oMutex. The environment does not log: folders it cannot make
// become warnings that it hands over (astrTakeWarnings) to the runtime's start, which logs
// them once the log is open (Runtime/RuntimeStart.h).

#include "Runtime/CoreName.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class YSettingsFile;

class YAppEnvironment
{
public:
    // The per-user base locations under which the "PlexaCore" folders are made.
    struct SUserLocations
    {
        QString strAppData;      // settings
        QString strDocuments;    // documents
        QString strAppLocalData; // logs
    };

    // The system's locations (QStandardPaths, with the organisation and application names
    // set when the host set none). When the environment variable PLEXA_USER_ROOT is set,
    // its folder stands in for the user's home: <root>/AppData, <root>/Documents,
    // <root>/AppLocalData (tests and portable set-ups use this).
    static SUserLocations oSystemUserLocations();

    // Builds the folders from the executable path and the user locations: derives them,
    // renames the folders of the earlier name "Vellum", creates the core folders. Folders
    // that cannot be made become warnings (astrTakeWarnings).
    YAppEnvironment(const QString& strExecutablePath, const SUserLocations& oUser);
    YAppEnvironment(const YAppEnvironment&) = delete;
    YAppEnvironment& operator=(const YAppEnvironment&) = delete;

    // The process's environment (system locations, this executable). Never destroyed.
    // Defined with the runtime's start (RuntimeStart.cpp).
    static YAppEnvironment& oGlobal();
    // The store read from core settings folder + "/Settings.json", saved at process exit.
    // Defined with the runtime's start (RuntimeStart.cpp).
    static YSettingsFile& oSettings();

    // The program folder of an executable path: backslashes turned into "/", last
    // component removed.
    static QString strProgramFolderOf(const QString& strExecutablePath);

    bool bInteractive() const { return m_bInteractive; }
    void SetInteractive(bool b) { m_bInteractive = b; }
    QString strAppPath() const;
    void SetAppPath(const QString& strPath);

    const QString& strExecutablePath() const { return m_strExecutablePath; }
    const QString& strProgramFolder() const { return m_strProgramFolder; }
    const QString& strConfigFolder() const { return m_strConfigFolder; }
    const QString& strResourcesFolder() const { return m_strResourcesFolder; }
    const QString& strShadersFolder() const { return m_strShadersFolder; }
    const QString& strFilesFolder() const { return m_strFilesFolder; }
    const QString& strTranslationsFolder() const { return m_strTranslationsFolder; }
    const QString& strCoreSettingsFolder() const { return m_strCoreSettingsFolder; }
    QString strAppSettingsFolder() const;
    const QString& strCoreDocumentsFolder() const { return m_strCoreDocumentsFolder; }
    QString strAppDocumentsFolder() const;
    const QString& strBuildNumber() const { return m_strBuildNumber; }
    const QString& strLogsFolder() const { return m_strLogsFolder; }
    int iThreadCount() const { return m_iThreadCount; }
    void SetThreadCount(int i) { m_iThreadCount = i; }

    // Core settings / documents folder + separator + the app's name made one safe path
    // component ("Development" when nothing is left of it); creates the folder, keeping a
    // warning when that fails (astrTakeWarnings).
    void SetAppSettingsFolder(const std::string& strAppName);
    void SetAppDocumentsFolder(const std::string& strAppName);

    // The warnings gathered since the last call ("Couldn't create the ... folder: " and the
    // folder), oldest first; the environment forgets them.
    std::vector<QString> astrTakeWarnings();

    // The app's name as the app folders and the log use it: one safe path component,
    // "Development" when nothing is left of it.
    static QString strSafeAppName(const std::string& strAppName);

private:
    // Sets strMember (guarded by m_oMutex) to strCoreFolder + separator + the safe name and
    // creates the folder, keeping szWarning and the folder when that fails.
    void SetAppFolder(QString& strMember, const QString& strCoreFolder, const std::string& strAppName,
                      const char* szWarning);

    std::atomic<bool> m_bInteractive{false};
    QString m_strAppPath; // guarded by m_oMutex
    const QString m_strExecutablePath;
    const QString m_strProgramFolder;
    const QString m_strConfigFolder;
    const QString m_strResourcesFolder;
    const QString m_strShadersFolder;
    const QString m_strFilesFolder;
    const QString m_strTranslationsFolder;
    QString m_strCoreSettingsFolder;
    QString m_strAppSettingsFolder; // guarded by m_oMutex
    QString m_strCoreDocumentsFolder;
    QString m_strAppDocumentsFolder; // guarded by m_oMutex
    const QString m_strBuildNumber;
    QString m_strLogsFolder;
    std::atomic<int> m_iThreadCount{0};

    mutable std::mutex m_oMutex;
    std::vector<QString> m_astrWarnings; // guarded by m_oMutex
};
