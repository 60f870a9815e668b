/*
 * Carries the process from its entry to its exit code in one straight sequence that can end early.
 * Execute supplies the real machine and build; iExecute takes the same settings from its caller.
 * The runtime and the .NET host come up first, then the log banner and the processor check, and
 * only then the arguments. In internal mode a generator flag ends the run there; otherwise the
 * arguments and the executor pass to UIDelegation.
 */
#include "Startup/EntryPoint.h"

#include "Concurrency/ThreadPool.h"
#include "Executors/CSharpExecutor.h"
#include "Executors/TerminalEcho.h"
#include "Project/UIDelegation.h"
#include "Runtime/BuildNumber.h"
#include "Runtime/Error.h"
#include "Runtime/JSONSidecar.h"
#include "Runtime/LogFile.h"
#include "Runtime/RuntimeStart.h"
#include "Runtime/Translation.h"
#include "Simd/CPUInfo.h"
#include "Simd/SystemInfo.h"
#include "Startup/ArgumentManager.h"
#include "Startup/NonInteractiveExecutor.h"
#include "Startup/RunDelegation.h"

#include <cstring>
#include <memory>
#include <thread>

namespace Kv::EntryPoint
{

namespace
{

// Also the fallback in iExecute when SStartup carries no mode, so a null szBuildMode still starts
// a desktop run.
const char szDefaultBuildMode[] = "Desktop";

void WriteBanner(const char* szProgram, const char* szMode, const YCPUInfo& oCPU)
{
    YLogFile* poLog = YLogFile::poGlobal();
    poLog->Log("Build", "exe=%s | compiled=%s %s", szProgram, __DATE__, __TIME__);
    poLog->Log("PlexaCore", "Build:        %s", BUILD_NUMBER);
    poLog->Log("PlexaCore", "Mode:         %s", szMode);
    poLog->Log("PlexaCore", "%s",
               ("Platform:     " + YSystemInfo::oGlobal().strOSName()).toUtf8().constData());
    poLog->Log("PlexaCore", "%s",
               ("OS:           " + YSystemInfo::oGlobal().strOSVersion()).toUtf8().constData());
    poLog->Log("PlexaCore", "%s", ("CPU:          " + oCPU.strBrand()).toUtf8().constData());
    poLog->Log("PlexaCore", "%s",
               ("CPU features: " + oCPU.strFeatures(15, QString(38, ' '))).toUtf8().constData());
    poLog->Log("PlexaCore", "SIMD width:   %d", int(oCPU.iSIMDWidth));
    poLog->Log("PlexaCore", "CPU threads:  %d", int(std::thread::hardware_concurrency()));
    // Shifting by 20 divides by 1048576 and drops the remainder, so 17179869184 is logged as
    // 16384; narrowing to int comes after the shift.
    poLog->Log("PlexaCore", "RAM size:     %d MB", int(YSystemInfo::oGlobal().lnTotalRAM() >> 20));
}

// The build mode counts as desktop in any of its three spellings, compared whole.
bool bIsDesktopMode(const char* szMode)
{
    for (const char* sz : {"desktop", "Desktop", "DESKTOP"})
        if (std::strcmp(szMode, sz) == 0)
            return true;
    return false;
}

} // namespace

SStartup oDefaultStartup()
{
    SStartup o;
    o.fnLoadHost = &CSharpExecutor::LoadDotnetDLL;
    o.poCPU = &YCPUInfo::oGlobal();
    o.szBuildMode = szDefaultBuildMode;
    return o;
}

int Execute(int argc, char* argv[])
{
    return iExecute(argc, argv, oDefaultStartup());
}

int iExecute(int argc, char* argv[], const SStartup& oStartup)
{
    // Errors of the whole run are collected from here on.
    CJSONSidecar::oInstance();
    YStartRuntime();
    if (oStartup.fnLoadHost)
        oStartup.fnLoadHost();
    const YCPUInfo& oCPU = oStartup.poCPU ? *oStartup.poCPU : YCPUInfo::oGlobal();
    const char* szMode = oStartup.szBuildMode ? oStartup.szBuildMode : szDefaultBuildMode;
    WriteBanner(argc > 0 ? argv[0] : "", szMode, oCPU);
    // The banner is already written, so the log of a refused machine still shows its processor and
    // features.
    if (!oCPU.bDetected(YCPUInfo::sse3))
    {
        YLogFile::poGlobal()->Log("Fatal Error",
                                  "SSE3 CPU instruction set extension required but not detected.");
        return iExitNoSSE3;
    }
    // Compares addresses, not contents: only the process-wide object is limited, and a processor
    // description put in by a test stays as given.
    if (&oCPU == &YCPUInfo::oGlobal())
        YCPUInfo::oGlobal().LimitToLevel(0);
    YThreadPool::MarkMainThread();

    // A given text replaces argv for parsing only; delegateRunUI still receives argc and argv for
    // the Qt application object.
    auto poArguments = oStartup.pstrCommandLine
                           ? std::make_shared<CArgumentManager>(*oStartup.pstrCommandLine)
                           : std::make_shared<CArgumentManager>(argc, argv);
    auto poExecutor = std::make_shared<CNonInteractiveExecutor>();
    poArguments->ProcessInputArguments();
    // Without a window the terminal is where the user looks.
    if (poArguments->bIsInternalMode() || !UIDelegation::bIsInteractiveRun(*poArguments))
        TerminalEcho::Install();

    // Table order decides when several flags are given: with makedoc and makeshaperapi both
    // present, only makedoc runs. Internal mode without one of these flags goes on to an ordinary
    // run.
    if (poArguments->bIsInternalMode())
    {
        struct SGenerator
        {
            const char* szFlag;
            int (CNonInteractiveExecutor::*pfnRun)(const QString&);
        };
        for (const SGenerator& o :
             {SGenerator{"makedoc", &CNonInteractiveExecutor::iMakeDoc},
              SGenerator{"makeshaperdatabase", &CNonInteractiveExecutor::iMakeShaperDatabase},
              SGenerator{"makeshaperapi", &CNonInteractiveExecutor::iMakeShaperAPI}})
        {
            if (!poArguments->bFlagExists(o.szFlag))
                continue;
            if (!poArguments->bFlagHasValue(o.szFlag))
            {
                YSetError(o.szFlag + YTr(" requires at least an output file name."));
                return iExitGeneratorWithoutValue;
            }
            return ((*poExecutor).*o.pfnRun)(poArguments->strGetFlag(o.szFlag));
        }
    }

    // Only reported, and the run goes on; a windowless run that would return 0 then returns 1,
    // because delegateRunUI checks for collected errors.
    if (poArguments->bFlagExists("logpath") && !poArguments->bFlagHasValue("logpath"))
        YSetError(YTr("logpath requires a path, pointing to where the log should be moved."));

    // Generators have returned above, so they work in any build mode; other modes end here with a
    // successful exit code.
    if (!bIsDesktopMode(szMode))
        return 0;
    return UIDelegation::delegateRunUI(argc, argv, poArguments, std::move(poExecutor));
}

} // namespace Kv::EntryPoint
