// Hosting the .NET runtime: the host library (libhostfxr) of the installed runtime, started
// with the runtime configuration in the config folder, yields the loader of app assemblies.

#include "Executors/CSharpExecutor.h"

#include "Runtime/AppEnvironment.h"
#include "Runtime/LogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QVersionNumber>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

namespace
{

// The host library's interface (hostfxr.h of the .NET hosting API).
struct SHostInitParameters
{
    // Set by the caller to sizeof(SHostInitParameters), which tells the library how much of the
    // block it may read.
    std::size_t nSize;
    const char* szHostPath;
    const char* szDotnetRoot;
};
using FHostInitialize = int32_t (*)(const char* szRuntimeConfig, const SHostInitParameters* poParameters,
                                    void** ppHandle);
using FHostGetDelegate = int32_t (*)(void* pHandle, int32_t iType, void** ppDelegate);
using FHostClose = int32_t (*)(void* pHandle);
constexpr int32_t iDelegateLoadAssemblyAndGetFunctionPointer = 5;

const char* const szHostMissing =
    ".NET Core Runtime is needed to start the application, and couldn't be loaded.";

} // namespace

QString CSharpExecutor::strNewestHostLibraryUnder(const QString& strRoot)
{
    // A missing folder gives an empty list, so the loop does not run and the result stays empty.
    const QDir oFxr(strRoot + "/host/fxr");
    QString strBest;
    QVersionNumber oBest;
    for (const QString& strVersion : oFxr.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        const QString strPath = oFxr.filePath(strVersion) + "/libhostfxr.so";
        // Names are compared as numbers because the listing is in text order, where "10.0.0" comes
        // before "9.0.0". A suffix such as "-rc.1" is not part of the parsed number.
        const QVersionNumber oVersion = QVersionNumber::fromString(strVersion);
        // A version folder without the library is passed over. The first one found is taken even
        // if its name does not parse; after that only a strictly higher version replaces it, so on
        // a tie the earlier one stays.
        if (QFileInfo(strPath).isFile() &&
            (strBest.isEmpty() || QVersionNumber::compare(oVersion, oBest) > 0))
        {
            strBest = strPath;
            oBest = oVersion;
        }
    }
    return strBest;
}

QString CSharpExecutor::strFindHostLibrary()
{
    // The order of the roots decides before the version does: a 6.0.0 under the program folder
    // wins over an 8.0.0 under /usr/share/dotnet.
    QStringList astrRoots{YAppEnvironment::oGlobal().strProgramFolder() + "/NetCore"};
    const QString strDotnetRoot = qEnvironmentVariable("DOTNET_ROOT");
    if (!strDotnetRoot.isEmpty())
        astrRoots << strDotnetRoot;
    astrRoots << "/usr/share/dotnet"
              << "/usr/lib/dotnet";
    for (const QString& strRoot : astrRoots)
    {
        const QString strPath = strNewestHostLibraryUnder(strRoot);
        if (!strPath.isEmpty())
            return strPath;
    }
    return {};
}

QString CSharpExecutor::strRuntimeConfigPath()
{
    return YAppEnvironment::oGlobal().strConfigFolder() + "/DotNetLib.runtimeconfig.json";
}

bool CSharpExecutor::bLoadDotnetHost(const QString& strHostLibrary, const QString& strRuntimeConfig)
{
    if (m_fnLoadAssembly)
        return true;
    // The library is never closed again, because the loader taken from it is used for the rest of
    // the process.
    void* pLibrary =
        strHostLibrary.isEmpty() ? nullptr : dlopen(strHostLibrary.toUtf8().constData(), RTLD_NOW);
    auto fnInitialize =
        pLibrary ? reinterpret_cast<FHostInitialize>(dlsym(pLibrary, "hostfxr_initialize_for_runtime_config"))
                 : nullptr;
    auto fnGetDelegate =
        pLibrary ? reinterpret_cast<FHostGetDelegate>(dlsym(pLibrary, "hostfxr_get_runtime_delegate"))
                 : nullptr;
    auto fnClose = pLibrary ? reinterpret_cast<FHostClose>(dlsym(pLibrary, "hostfxr_close")) : nullptr;
    // One test covers an empty path, a library that does not open and a missing function, since
    // each leaves a null pointer here.
    if (!fnInitialize || !fnGetDelegate || !fnClose)
    {
        YLogFile::poGlobal()->Log("Fatal Error", "%s", szHostMissing);
        return false;
    }

    // The runtime's root is three levels above the host library (<root>/host/fxr/<version>).
    QDir oRoot = QFileInfo(strHostLibrary).absoluteDir();
    oRoot.cd("../../..");
    // Both byte arrays are named locals because the parameter block holds bare pointers into them,
    // which must stay valid during fnInitialize.
    const QByteArray oRootPath = oRoot.absolutePath().toUtf8();
    const QByteArray oHostPath = YAppEnvironment::oGlobal().strExecutablePath().toUtf8();
    const SHostInitParameters oParameters{sizeof(SHostInitParameters), oHostPath.constData(),
                                          oRootPath.constData()};

    void* pHandle = nullptr;
    const int32_t iInit = fnInitialize(strRuntimeConfig.toUtf8().constData(), &oParameters, &pHandle);
    if (iInit != 0 || !pHandle)
    {
        std::fprintf(stderr, "Init failed: %#x\n", unsigned(iInit));
        // A failed start can still hand back a handle, which has to be closed too.
        if (pHandle)
            fnClose(pHandle);
    }
    else
    {
        void* pDelegate = nullptr;
        const int32_t iDelegate =
            fnGetDelegate(pHandle, iDelegateLoadAssemblyAndGetFunctionPointer, &pDelegate);
        if (iDelegate != 0 || !pDelegate)
            std::fprintf(stderr, "Get delegate failed: %#x\n", unsigned(iDelegate));
        // Closing the handle releases only the host context; the runtime and the delegate stay
        // usable.
        fnClose(pHandle);
        m_fnLoadAssembly = reinterpret_cast<FLoadAssembly>(pDelegate);
    }
    // Failures of both steps above arrive here with the loader still null, so the log gets one
    // line and the codes go to stderr.
    if (!m_fnLoadAssembly)
    {
        YLogFile::poGlobal()->Log("Fatal Error", "%s", szHostMissing);
        return false;
    }
    return true;
}

void CSharpExecutor::LoadDotnetDLL()
{
    if (!bLoadDotnetHost(strFindHostLibrary(), strRuntimeConfigPath()))
        std::exit(1);
}
