#pragma once

// A JSON object kept in a file: the user's Settings.json. Read once when built, written back
// by bSave (the process-wide store is saved at exit).
//
// The object is guarded by the store's own mutex, held only for the copy or change itself;
// nothing that logs or calls out runs under it (the log reads the store on every call).

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <mutex>

class YSettingsFile
{
public:
    // Reads the file: JSON text when the path ends in ".json" (any case), else Qt's binary
    // JSON. A missing, unreadable or malformed file, or one that holds no object, gives an
    // empty store.
    explicit YSettingsFile(const QString& strPath);
    YSettingsFile(const YSettingsFile&) = delete;
    YSettingsFile& operator=(const YSettingsFile&) = delete;
    // Saves (see bSave).
    ~YSettingsFile();

    const QString& strPath() const { return m_strPath; }

    // A copy of the whole object.
    QJsonObject oObject() const;
    QJsonValue oValue(const QString& strKey) const;
    void SetValue(const QString& strKey, const QJsonValue& oValue);
    // The value of strKey inside the object strObject; when that key is missing, oDefault is
    // stored there (the object created when needed) and answered. One step under the lock.
    QJsonValue oValueOrInsert(const QString& strObject, const QString& strKey, const QJsonValue& oDefault);

    // Writes the object when something was changed since it was read and it is not empty:
    // beside the file, then renamed over it. A file that existed but did not load as an
    // object is first kept as "<path>.unreadable-<time>"; when that fails nothing is written.
    // True when the file is as the store says (also when there was nothing to write); else
    // false with YSetError giving the cause, and the file as it was.
    bool bSave();
    // The same save without the error report: the cause, or empty when the file is as the
    // store says. The save at process exit uses it, when the error report can no longer run.
    QString strSave();

private:
    const QString m_strPath;
    // Guards everything below.
    mutable std::mutex m_oMutex;
    QJsonObject m_oObject;
    bool m_bChanged = false;
    // The file existed but gave no object: it must not be overwritten unseen.
    bool m_bUnreadable = false;
};
