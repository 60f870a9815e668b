/*
 * Collects the texts of three global variables into one JSON build report. Each change arrives in
 * ReceiveMessage, which works out the kind from the sender, then logs and stores a message or
 * files a property under its prefix. oReport copies the collection under the mutex, and bWrite
 * saves that copy with the mutex free, because its own failure report comes back through
 * ReceiveMessage, which takes the same mutex.
 */
#include "Runtime/JSONSidecar.h"

#include "Runtime/AppEnvironment.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/SafeSaveFile.h"

#include <QJsonDocument>

#include <cstdio>

namespace
{

// The position is the kind that ReceiveMessage tests: 0 error, 1 warning, 2 info. Reordering the
// names would misfile messages.
const char* const aszMessageVariables[] = {"Error", "Warning", "Info"};

// Made when the library is loaded; never destroyed, so late errors at exit still land.
const bool s_bSidecarMade = (CJSONSidecar::oInstance(), true);

// Text that parses wholly as a number is stored as one, so "007" becomes 7; "12 mm" and empty text
// stay strings.
QJsonValue oPropertyValue(const QString& strText)
{
    bool bOk = false;
    const double d = strText.toDouble(&bOk);
    return bOk ? QJsonValue(d) : QJsonValue(strText);
}

} // namespace

CJSONSidecar::CJSONSidecar()
{
    for (const char* sz : aszMessageVariables)
        YEnvironment::oGlobal().poVariable(QLatin1String(sz), true)->AddReceiver(this);
}

CJSONSidecar::~CJSONSidecar()
{
    DisconnectAll();
}

CJSONSidecar& CJSONSidecar::oInstance()
{
    static CJSONSidecar* s_po = new CJSONSidecar;
    return *s_po;
}

void CJSONSidecar::ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender)
{
    if (eMessage != YBroadcaster::eValueChanged || !poSender)
        return;
    YEnvironment& oGlobal = YEnvironment::oGlobal();
    // The sender is matched by identity, not by name. The match is also what the cast to YVariable
    // below relies on; any other sender is ignored.
    int iKind = -1;
    for (int n = 0; n < 3; ++n)
        if (oGlobal.poFindVariable(QLatin1String(aszMessageVariables[n])).get() == poSender)
            iKind = n;
    if (iKind < 0)
        return;
    const QString strText = static_cast<YVariable*>(poSender)->strValue(0);
    if (iKind == 0)
    {
        // Passed through "%s" so that a '%' in the message is not read as a format.
        YLogFile::poGlobal()->Log("Error", "%s", strText.toUtf8().constData());
        m_bHasErrors = true;
        std::lock_guard oLock(m_oMutex);
        m_aErrors.append(strText);
        return;
    }
    if (iKind == 1)
    {
        YLogFile::poGlobal()->Log("Warning", "%s", strText.toUtf8().constData());
        std::lock_guard oLock(m_oMutex);
        m_aWarnings.append(strText);
        return;
    }
    // An info text with ":=" is a property and is not logged. "Mesh.Volume := 12.5" splits at the
    // first ":=" and puts the number 12.5 under "Volume" in the mesh object, replacing an earlier
    // value; a key with none of the four prefixes is dropped.
    const int nAssign = strText.indexOf(QLatin1String(":="));
    if (nAssign >= 0)
    {
        QString strKey = strText.left(nAssign).trimmed();
        const QString strValue = strText.mid(nAssign + 2).trimmed();
        std::lock_guard oLock(m_oMutex);
        const std::pair<const char*, QJsonObject*> aKinds[] = {
            {"Mesh.", &m_oMeshProperties},
            {"Lattice.", &m_oLatticeProperties},
            {"VoxelField.", &m_oVoxelFieldProperties},
            {"Map.", &m_oMapProperties},
        };
        for (const auto& [szPrefix, poObject] : aKinds)
            if (strKey.startsWith(QLatin1String(szPrefix)))
            {
                poObject->insert(strKey.mid(int(qstrlen(szPrefix))), oPropertyValue(strValue));
                break;
            }
        return;
    }
    {
        std::lock_guard oLock(m_oMutex);
        // Only a direct repeat is dropped: A, A, B, A is kept as A, B, A. An empty text arriving
        // first equals the empty default and is dropped too.
        const QString strLast = m_aInfos.isEmpty() ? QString() : m_aInfos.last().toString();
        if (strText == strLast)
            return;
        m_aInfos.append(strText);
    }
    YLogFile::poGlobal()->Log("Info", "%s", strText.toUtf8().constData());
}

QJsonObject CJSONSidecar::oReport(bool bVerbose) const
{
    QJsonObject o;
    o.insert(QStringLiteral("Build"), YAppEnvironment::oGlobal().strBuildNumber());
    std::lock_guard oLock(m_oMutex);
    if (bVerbose)
    {
        o.insert(QStringLiteral("Errors"), m_aErrors);
        o.insert(QStringLiteral("Warnings"), m_aWarnings);
        o.insert(QStringLiteral("Info"), m_aInfos);
    }
    const std::pair<const char*, const QJsonObject*> aKinds[] = {
        {"MeshProperties", &m_oMeshProperties},
        {"LatticeProperties", &m_oLatticeProperties},
        {"VoxelFieldProperties", &m_oVoxelFieldProperties},
        {"MapProperties", &m_oMapProperties},
    };
    for (const auto& [szKey, poObject] : aKinds)
        if (bVerbose || !poObject->isEmpty())
            o.insert(QLatin1String(szKey), *poObject);
    return o;
}

bool CJSONSidecar::bWrite(const QString& strPath, bool bVerbose)
{
    const QByteArray ab = QJsonDocument(oReport(bVerbose)).toJson(QJsonDocument::Indented);
    YSafeSaveFile oFile(strPath);
    if (!oFile.bOpen())
    {
        std::printf("ERROR: Failed to open %s for writing.\n", strPath.toUtf8().constData());
        std::fflush(stdout);
        return false;
    }
    // The commit runs only after a complete write, so a failed write never replaces the earlier
    // report.
    if (oFile.bWrite(ab) && oFile.bCommit())
        return true;
    // Run outside the sidecar's lock: the error comes back to this sidecar as a message.
    YSetError(QStringLiteral("Cannot write the build report \"%1\": %2; the previous file is unchanged")
                  .arg(strPath, oFile.strError()));
    return false;
}

void CJSONSidecar::Clear()
{
    std::lock_guard oLock(m_oMutex);
    m_aErrors = QJsonArray();
    m_aWarnings = QJsonArray();
    m_aInfos = QJsonArray();
    m_oMeshProperties = QJsonObject();
    m_oLatticeProperties = QJsonObject();
    m_oVoxelFieldProperties = QJsonObject();
    m_oMapProperties = QJsonObject();
}
