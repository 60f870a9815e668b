/*
 * Loads a JSON object from a file, serves copies of its values under a mutex and writes it back
 * when it was changed. Changes set m_bChanged, which strSave checks before it touches the disk.
 * bSave, which the destructor also runs, is strSave followed by the error report.
 */
#include "Runtime/SettingsFile.h"

#include "Runtime/Error.h"
#include "Runtime/SafeSaveFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace
{

bool bIsJsonPath(const QString& strPath)
{
    return strPath.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
}

QString strStamp()
{
    // The clock is read once, so date and time cannot fall on two sides of midnight.
    const QDateTime o = QDateTime::currentDateTime();
    const QDate d = o.date();
    const QTime t = o.time();
    return QString::asprintf("%04d%02d%02d-%02d%02d%02d-%03d", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second(), t.msec());
}

// Qt keeps its binary JSON format only behind deprecated calls.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
QJsonDocument oFromBinary(const QByteArray& ab)
{
    return QJsonDocument::fromBinaryData(ab);
}
QByteArray abToBinary(const QJsonDocument& o)
{
    return o.toBinaryData();
}
#pragma GCC diagnostic pop

} // namespace

YSettingsFile::YSettingsFile(const QString& strPath) : m_strPath(strPath)
{
    QFile oFile(strPath);
    // A missing file is not an unreadable one: the store starts empty and a later save has nothing
    // to keep aside.
    if (!oFile.exists())
        return;
    QJsonDocument oDocument;
    if (oFile.open(QIODevice::ReadOnly))
    {
        const QByteArray ab = oFile.readAll();
        oDocument = bIsJsonPath(strPath) ? QJsonDocument::fromJson(ab) : oFromBinary(ab);
    }
    // A file that would not open leaves the document null, so it counts as unreadable just like
    // malformed content.
    if (oDocument.isObject())
        m_oObject = oDocument.object();
    else
        m_bUnreadable = true;
}

YSettingsFile::~YSettingsFile()
{
    bSave();
}

QJsonObject YSettingsFile::oObject() const
{
    std::lock_guard oLock(m_oMutex);
    return m_oObject;
}

QJsonValue YSettingsFile::oValue(const QString& strKey) const
{
    std::lock_guard oLock(m_oMutex);
    return m_oObject.value(strKey);
}

void YSettingsFile::SetValue(const QString& strKey, const QJsonValue& oValue)
{
    std::lock_guard oLock(m_oMutex);
    m_oObject.insert(strKey, oValue);
    m_bChanged = true;
}

QJsonValue YSettingsFile::oValueOrInsert(const QString& strObject, const QString& strKey,
                                         const QJsonValue& oDefault)
{
    std::lock_guard oLock(m_oMutex);
    // A missing entry, or one that is no object, reads as an empty object here.
    QJsonObject oInner = m_oObject.value(strObject).toObject();
    auto it = oInner.constFind(strKey);
    if (it != oInner.constEnd())
        return *it;
    oInner.insert(strKey, oDefault);
    // oInner is a copy, so the changed object has to be put back into the store.
    m_oObject.insert(strObject, oInner);
    m_bChanged = true;
    return oDefault;
}

bool YSettingsFile::bSave()
{
    const QString strError = strSave();
    if (strError.isEmpty())
        return true;
    // Reported outside the store's lock: receivers of the error log, and the log reads the store.
    YSetError(strError);
    return false;
}

QString YSettingsFile::strSave()
{
    QString strError;
    {
        // Held through the write, so that no change can come between the snapshot and the clearing
        // of m_bChanged.
        std::lock_guard oLock(m_oMutex);
        if (!m_bChanged || m_oObject.isEmpty())
            return strError;
        const QString strKept = m_strPath + QStringLiteral(".unreadable-") + strStamp();
        // When the rename fails both flags stay set, and the next save tries it again.
        if (m_bUnreadable && QFileInfo::exists(m_strPath) && !QFile::rename(m_strPath, strKept))
            strError =
                QStringLiteral("Cannot keep the unreadable settings file \"%1\" as \"%2\"; nothing was saved")
                    .arg(m_strPath, strKept);
        else
        {
            // Cleared before the write: if that fails, a retry need not move the file aside a
            // second time.
            m_bUnreadable = false;
            const QJsonDocument oDocument(m_oObject);
            YSafeSaveFile oFile(m_strPath);
            if (oFile.bOpen() &&
                oFile.bWrite(bIsJsonPath(m_strPath) ? oDocument.toJson(QJsonDocument::Indented)
                                                    : abToBinary(oDocument)) &&
                oFile.bCommit())
            {
                // Cleared after the commit, so a failed save stays pending for the next call.
                m_bChanged = false;
                return strError;
            }
            strError =
                QStringLiteral("Cannot save the settings file \"%1\": %2").arg(m_strPath, oFile.strError());
        }
    }
    return strError;
}
