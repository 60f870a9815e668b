#pragma once

// Finds the files an app ships with (its assets) by path.

#include <QByteArray>
#include <QString>

#include <mutex>

class YAssetManager
{
public:
    YAssetManager() = default;

    static YAssetManager& oGetInstance();

    // The bytes of the asset at strPath: an absolute path as it is, a relative one below
    // the app's asset folder. Empty when not found; then, when bWarn, the error
    // "oLoadAsset: Asset <path> not found" is reported. The found path goes to
    // pstrFoundPath when given.
    QByteArray oLoadAsset(const QString& strPath, QString* pstrFoundPath = nullptr, bool bWarn = true);

    // The folder relative asset paths are found in. Until one is set, the folder of the
    // app being run (the application environment's app path).
    void SetAssetFolder(const QString& strFolder);
    QString strAssetFolder() const;

private:
    // Guards m_strAssetFolder; never held while reporting.
    mutable std::mutex m_oMutex;
    QString m_strAssetFolder;
};
