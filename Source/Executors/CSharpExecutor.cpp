#include "Executors/CSharpExecutor.h"

#include "Archive/ZipReader.h"
#include "Platform/Process.h"
#include "Runtime/AssetProvider.h"
#include "Runtime/Command.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

CSharpExecutor::FLoadAssembly CSharpExecutor::m_fnLoadAssembly = nullptr;
std::atomic<CSharpExecutor::FEntryPoint> CSharpExecutor::m_fnHelper{nullptr};
std::atomic<bool> CSharpExecutor::m_bLoadFromCopies{false};

CSharpExecutor::CSharpExecutor() = default;

CSharpExecutor::~CSharpExecutor() = default;

namespace
{

// The process's own folder for the assemblies the runtime loads: made on first use with a
// random name under the temporary folder, readable by this user only, and removed with its
// contents when the program ends.
class CPrivateFolder
{
public:
    ~CPrivateFolder()
    {
        if (!m_strPath.isEmpty())
            QDir(m_strPath).removeRecursively();
    }
    static CPrivateFolder& oInstance()
    {
        static CPrivateFolder s_oFolder;
        return s_oFolder;
    }
    const QString& strPath()
    {
        std::lock_guard oGuard(m_oMutex);
        if (m_strPath.isEmpty())
        {
            QByteArray abTemplate = QFile::encodeName(QDir::tempPath() + QStringLiteral("/PlexaCore-XXXXXX"));
            if (mkdtemp(abTemplate.data()))
                m_strPath = QFile::decodeName(abTemplate);
        }
        return m_strPath;
    }
    // A new, empty subfolder ("load-1", "load-2", ...); empty when it cannot be made.
    QString strNewSubfolder()
    {
        const QString strRoot = strPath();
        std::lock_guard oGuard(m_oMutex);
        if (strRoot.isEmpty())
            return {};
        const QString strFolder = strRoot + QStringLiteral("/load-") + QString::number(++m_nLoads);
        return QDir().mkdir(strFolder) ? strFolder : QString();
    }

private:
    std::mutex m_oMutex;
    QString m_strPath;
    int m_nLoads = 0;
};

// A copy of the assembly's folder (its dependencies and their subfolders lie there too) in a
// new subfolder of the private folder; the copy's path of the assembly, empty on failure.
QString strPrivateCopy(const QString& strAssembly)
{
    const QFileInfo oAssembly(strAssembly);
    const QString strTarget = CPrivateFolder::oInstance().strNewSubfolder();
    if (strTarget.isEmpty() || !oAssembly.isFile())
        return {};
    const QDir oSource = oAssembly.absoluteDir();
    for (QDirIterator it(oSource.absolutePath(), QDir::Files | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
    {
        const QString strFile = it.next();
        const QString strCopy = strTarget + QLatin1Char('/') + oSource.relativeFilePath(strFile);
        if (!QDir().mkpath(QFileInfo(strCopy).absolutePath()) || !QFile::copy(strFile, strCopy))
            return {};
    }
    return strTarget + QLatin1Char('/') + oAssembly.fileName();
}

} // namespace

bool CSharpExecutor::SetDllPath(const QString& strAssemblyPath)
{
    if (!m_fnLoadAssembly)
        return false;
    const QByteArray oPath = strAssemblyPath.toUtf8();
    QString strLoaded = strAssemblyPath;
    if (m_bLoadFromCopies)
    {
        strLoaded = strPrivateCopy(strAssemblyPath);
        if (strLoaded.isEmpty())
        {
            YLogFile::poGlobal()->Log("C#Executor", "Loading module %s failed: it could not be copied",
                                      oPath.constData());
            return false;
        }
    }
    void* pEntry = nullptr;
    const int iResult = m_fnLoadAssembly(strLoaded.toUtf8().constData(), "Korvane.EntryPoint, Main",
                                         "CallMethod", nullptr, nullptr, &pEntry);
    if (pEntry)
    {
        m_fnHelper = reinterpret_cast<FEntryPoint>(pEntry);
        return true;
    }
    YLogFile::poGlobal()->Log("C#Executor", "Loading module %s failed with code %d", oPath.constData(),
                              iResult);
    return false;
}

namespace
{

// Writes the package's files of bin/ into the private folder; the path of the assembly
// there, empty when that fails.
QString strExtractAssemblies(const QString& strAssembly)
{
    const QString strFolder = CPrivateFolder::oInstance().strPath();
    if (strFolder.isEmpty())
        return {};
    const QString strTarget = strFolder + QLatin1Char('/') + QFileInfo(strAssembly).fileName();
    if (!bYExtractAsset(strAssembly, strTarget))
        return {};
    // The assembly's own dependencies lie beside it (matches of the resource folder, which
    // the search yields after the package's, are no entries and are passed over).
    for (const QString& strEntry : astrYFindAssets(QStringLiteral("bin/*")))
    {
        const QString strName = QFileInfo(strEntry).fileName();
        if (strEntry != strAssembly && !strName.isEmpty() && YZipReader::bIsSafeEntryName(strName))
            bYExtractAsset(strEntry, strFolder + QLatin1Char('/') + strName);
    }
    return strTarget;
}

} // namespace

bool CSharpExecutor::bLoadCSharpAssembly(const QString& strAppPath, bool bRequireUI)
{
    YLogFile* poLog = YLogFile::poGlobal();
    if (!m_fnLoadAssembly)
    {
        poLog->Log("PlexaCore", "The dotnet dll is not loaded, unable to load C# assembly.");
        return false;
    }
    bool bPackage = false;
    if (!bYSetAssetFolder(strAppPath, bRequireUI))
    {
        // Not a folder app: a signed app package, or nothing that opens.
        QString strWhy;
        if (QFileInfo(strAppPath).isDir() || !bYOpenAssetArchive(strAppPath, &strWhy))
        {
            const QString strText =
                strWhy.isEmpty() ? strAppPath : strAppPath + QStringLiteral(": ") + strWhy;
            poLog->Log("PlexaCore", "Error opening application: %s", qUtf8Printable(strText));
            return false;
        }
        bPackage = true;
    }
    const QString strAssembly = strYFindFirstAsset("bin/*.dll");
    if (strAssembly.isEmpty())
    {
        poLog->Log("PlexaCore", "No C# assembly found.");
        // And where it was looked for, as an error: a run without a window shows it.
        YSetError(QStringLiteral("No C# assembly found: looked for bin/*.dll in ") +
                  (bPackage ? QStringLiteral("the package ") : QString()) +
                  QFileInfo(strAppPath).absoluteFilePath());
        return false;
    }
    if (bPackage)
    {
        const QString strExtracted = strExtractAssemblies(strAssembly);
        if (strExtracted.isEmpty())
        {
            poLog->Log("PlexaCore", "Error opening application: %s: the assembly could not be written out",
                       qUtf8Printable(strAppPath));
            return false;
        }
        return SetDllPath(strExtracted);
    }
    // An assembly that does not bind fails the load, so the run does not go on calling nothing.
    return SetDllPath(QFileInfo(strAppPath).absoluteFilePath() + QDir::separator() + strAssembly);
}

char* CSharpExecutor::strHeapAllocate(const QString& strText)
{
    const QByteArray oBytes = strText.toUtf8();
    char* psz = static_cast<char*>(Kv::Platform::pTaskMemAlloc(std::size_t(oBytes.size()) + 1));
    if (psz)
        std::memcpy(psz, oBytes.constData(), std::size_t(oBytes.size()) + 1);
    return psz;
}

void CSharpExecutor::MarshalArguments(const YCommand& oCommand, const QByteArray& oTypes, SCallBlock& oBlock)
{
    oBlock.pfFloats = nullptr;
    oBlock.piInts = nullptr;
    oBlock.ppszStrings = nullptr;
    if (oTypes.isEmpty())
        return;
    const int nFloats = oTypes.count("float");
    const int nInts = oTypes.count("int");
    const int nStrings = oTypes.count("string");
    if (nFloats > 0)
        oBlock.pfFloats = new float[std::size_t(nFloats)];
    if (nInts > 0)
        oBlock.piInts = new int32_t[std::size_t(nInts)];
    if (nStrings > 0)
        oBlock.ppszStrings = new char*[std::size_t(nStrings)]();

    const QStringList astrKinds = QString::fromUtf8(oTypes).split(',');
    const QStringList& astrArguments = oCommand.astrArguments();
    int iFloat = 0, iInt = 0, iString = 0;
    for (int i = 0; i < astrKinds.size() && i < astrArguments.size(); ++i)
    {
        const QString& strKind = astrKinds[i];
        if (strKind == QLatin1String("float") && iFloat < nFloats)
            oBlock.pfFloats[iFloat++] = astrArguments[i].toFloat();
        else if (strKind == QLatin1String("int") && iInt < nInts)
            oBlock.piInts[iInt++] = astrArguments[i].toInt(nullptr, 10);
        else if (strKind == QLatin1String("string") && iString < nStrings)
            oBlock.ppszStrings[iString++] = strHeapAllocate(astrArguments[i]);
    }
}

void CSharpExecutor::FreeArguments(SCallBlock& oBlock)
{
    // The text pointers were zeroed at allocation, so unfilled ones free as null.
    if (oBlock.ppszStrings)
    {
        const QByteArray oTypes(oBlock.szTypes ? oBlock.szTypes : "");
        const int nStrings = oTypes.count("string");
        for (int i = 0; i < nStrings; ++i)
            Kv::Platform::TaskMemFree(oBlock.ppszStrings[i]);
    }
    delete[] oBlock.pfFloats;
    delete[] oBlock.piInts;
    delete[] oBlock.ppszStrings;
    oBlock.pfFloats = nullptr;
    oBlock.piInts = nullptr;
    oBlock.ppszStrings = nullptr;
}

bool CSharpExecutor::CallCSharpMethod(const YCommand& oCommand)
{
    const FEntryPoint fnEntry = m_fnHelper;
    if (!fnEntry)
        return false;
    const QByteArray oTypes = oCommand.strArgumentTypes().toUtf8();
    const QByteArray oClass = oCommand.strReceiver().toUtf8();
    const QByteArray oMethod = oCommand.strCommand().toUtf8();
    SCallBlock oBlock;
    oBlock.szClass = oClass.constData();
    oBlock.szMethod = oMethod.constData();
    oBlock.szTypes = oTypes.constData();
    MarshalArguments(oCommand, oTypes, oBlock);
    const int iResult = fnEntry(&oBlock, int(sizeof(SCallBlock)));
    FreeArguments(oBlock);
    if (iResult != 0)
        YLogFile::poGlobal()->Log("C#Executor", "Method invocation %s failed with code %d",
                                  oCommand.strToString().toUtf8().constData(), iResult);
    return iResult == 0;
}

void CSharpExecutor::CallSimpleCSMethod(const char* szClass, const char* szMethod, int iValue)
{
    int32_t aiValue[1] = {iValue};
    CallOneValue(szClass, szMethod, "int", nullptr, aiValue);
}

void CSharpExecutor::CallSimpleCSMethod(const char* szClass, const char* szMethod, float fValue)
{
    float afValue[1] = {fValue};
    CallOneValue(szClass, szMethod, "float", afValue, nullptr);
}

void CSharpExecutor::CallOneValue(const char* szClass, const char* szMethod, const char* szType,
                                  float* pfValue, int32_t* piValue)
{
    const FEntryPoint fnEntry = m_fnHelper;
    if (!fnEntry)
        return;
    SCallBlock oBlock;
    oBlock.szClass = szClass;
    oBlock.szMethod = szMethod;
    oBlock.szTypes = szType;
    oBlock.pfFloats = pfValue;
    oBlock.piInts = piValue;
    const int iResult = fnEntry(&oBlock, int(sizeof(SCallBlock)));
    if (iResult != 0)
        YLogFile::poGlobal()->Log("C#Executor", "Method invocation %s.%s failed with code %d", szClass,
                                  szMethod, iResult);
}

bool CSharpExecutor::bAppendCommand(const YCommand& oCommand)
{
    std::lock_guard oGuard(m_oQueueMutex);
    m_aQueue.push_back(oCommand);
    return m_aQueue.size() == 1;
}

void CSharpExecutor::StartWorker()
{
    std::thread([this] { CSharpThreadFn(); }).detach();
}

bool CSharpExecutor::bWaitForQueue(int iTimeoutMs)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs);
    for (;;)
    {
        {
            // The worker holds the mutex from its last check of the queue until it ends.
            std::lock_guard oGuard(m_oQueueMutex);
            if (m_aQueue.empty())
                return true;
        }
        if (std::chrono::steady_clock::now() >= tEnd)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void CSharpExecutor::QueueCommand(const YCommand& oCommand)
{
    // The mutex is held until the worker is started, so a worker that empties the queue
    // meanwhile cannot be mistaken for a running one.
    std::lock_guard oGuard(m_oQueueMutex);
    if (bAppendCommand(oCommand))
        StartWorker();
}

void CSharpExecutor::CSharpThreadFn()
{
    std::unique_lock oLock(m_oQueueMutex);
    while (!m_aQueue.empty())
    {
        const YCommand oFront = m_aQueue.front();
        oLock.unlock();
        CallCSharpMethod(oFront);
        oLock.lock();
        m_aQueue.pop_front();
    }
}
