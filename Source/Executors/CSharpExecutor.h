#pragma once

// The bridge into the apps' managed code. The .NET runtime is hosted in the engine process;
// every call from the engine into an app goes through the one managed entry function of the
// app's assembly, with a call block of six pointers (receiver class, method, argument kinds,
// and the float, int and text arguments). Each executor object also keeps a queue of
// commands for the app and drains it on a worker thread of its own, at most one at a time.
//
// Locks: m_oQueueMutex guards the queue; it is never held while managed code runs, so
// managed code may queue further commands on the same object. The host's loader is written
// once at start-up, before any worker thread exists, and only read afterwards; the entry
// function is atomic, because an app's reload binds a new one while workers call the old.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>

class YCommand;

class CSharpExecutor
{
public:
    // The managed entry function: int (argument block, size of the block in bytes).
    using FEntryPoint = int (*)(void* pArguments, int iSize);
    // The host's load-assembly-and-get-function-pointer delegate.
    using FLoadAssembly = int (*)(const char* szAssemblyPath, const char* szTypeName,
                                  const char* szMethodName, const char* szDelegateTypeName, void* pReserved,
                                  void** ppDelegate);

    // The block every managed call receives; texts are NUL-terminated UTF-8.
    struct SCallBlock
    {
        const char* szClass = nullptr;
        const char* szMethod = nullptr;
        const char* szTypes = nullptr;
        float* pfFloats = nullptr;
        int32_t* piInts = nullptr;
        char** ppszStrings = nullptr;
    };
    static_assert(sizeof(SCallBlock) == 48);

    CSharpExecutor();
    // Commands still queued are dropped.
    ~CSharpExecutor();
    CSharpExecutor(const CSharpExecutor&) = delete;
    CSharpExecutor& operator=(const CSharpExecutor&) = delete;

    // Loads the .NET host and its assembly loader; ends the process with exit code 1 after
    // a "Fatal Error" log line when that fails. Called first thing at start-up.
    static void LoadDotnetDLL();
    // LoadDotnetDLL without ending the process: false after the "Fatal Error" line. The
    // runtime starts once per process; a second successful call keeps the first loader.
    static bool bLoadDotnetHost(const QString& strHostLibrary, const QString& strRuntimeConfig);
    // The host library to load: the newest version (numeric order) under the program
    // folder's "NetCore/host/fxr", else under the machine's .NET root ($DOTNET_ROOT,
    // /usr/share/dotnet, /usr/lib/dotnet); empty when there is none.
    static QString strFindHostLibrary();
    // The newest "<root>/host/fxr/<version>/libhostfxr.so" by numeric version order; empty
    // when there is none.
    static QString strNewestHostLibraryUnder(const QString& strRoot);
    // The runtime configuration the host starts the runtime with.
    static QString strRuntimeConfigPath();
    static bool bHostLoaded() { return m_fnLoadAssembly != nullptr; }

    // Binds the managed entry function "Korvane.EntryPoint.CallMethod" of the assembly "Main"
    // at the path; logs when that fails, and the entry function bound before (if any) stays.
    // True when bound. With copies on, the runtime loads a private copy of the assembly's
    // folder, made for this load, never the files themselves.
    static bool SetDllPath(const QString& strAssemblyPath);
    // Whether assemblies load from private copies (off unless switched on). The interactive
    // program switches it on: an app's author may rebuild the app's bin/ while the app runs
    // (the runtime reads an assembly through a mapping of its file, which a rebuild would
    // change under it), then have the app reload and bind the new build beside the old one.
    static void SetLoadFromCopies(bool bCopies) { m_bLoadFromCopies = bCopies; }
    // Makes the app folder the asset root (with bRequireUI it must hold a UI.xml) and binds
    // the entry function from its first "bin/*.dll" by name. False, after a log line, when
    // the host is not loaded, the app is not such a folder (packages are not opened yet), no
    // assembly is found or the assembly does not bind.
    static bool bLoadCSharpAssembly(const QString& strAppPath, bool bRequireUI);

    // Calls the managed method the command names, on the calling thread; nothing when no
    // entry function is bound. A result other than 0 is logged. True when the app answered 0.
    bool CallCSharpMethod(const YCommand& oCommand);
    void CallSimpleCSMethod(const char* szClass, const char* szMethod, int iValue);
    void CallSimpleCSMethod(const char* szClass, const char* szMethod, float fValue);

    // The text as a NUL-terminated UTF-8 block that the receiver frees with
    // Kv::Platform::TaskMemFree.
    static char* strHeapAllocate(const QString& strText);

    // Appends a copy of the command; when the queue was empty, starts a detached worker
    // thread that drains it.
    void QueueCommand(const YCommand& oCommand);
    // Appends a copy of the command; true when the queue now holds exactly that command.
    bool bAppendCommand(const YCommand& oCommand);
    // Starts a detached thread running CSharpThreadFn.
    void StartWorker();
    // Waits until the worker has run every queued command, at most iTimeoutMs; true when the
    // queue is empty. An owner that goes away calls it first: the worker uses the object.
    bool bWaitForQueue(int iTimeoutMs);

    // Fills the block's three arrays from the command's arguments by their kinds (test
    // hook and the call's own marshalling); FreeArguments releases them.
    static void MarshalArguments(const YCommand& oCommand, const QByteArray& oTypes, SCallBlock& oBlock);
    static void FreeArguments(SCallBlock& oBlock);

    // The entry function to call instead of an app's; tests stand in for managed code.
    static void SetEntryPoint(FEntryPoint fnEntry) { m_fnHelper = fnEntry; }
    // The host's assembly loader to use instead of the runtime's; tests stand in for it.
    static void SetAssemblyLoader(FLoadAssembly fnLoad) { m_fnLoadAssembly = fnLoad; }

protected:
    // Runs the queued commands in order, oldest first, until the queue is empty; each stays
    // queued while it runs, so no second worker starts meanwhile.
    void CSharpThreadFn();

private:
    // A call with one int or one float argument.
    static void CallOneValue(const char* szClass, const char* szMethod, const char* szType, float* pfValue,
                             int32_t* piValue);

    std::list<YCommand> m_aQueue; // guarded by m_oQueueMutex
    std::recursive_mutex m_oQueueMutex;

    static FLoadAssembly m_fnLoadAssembly;
    // Replaced by a reload on the GUI thread while worker threads call through it.
    static std::atomic<FEntryPoint> m_fnHelper;
    static std::atomic<bool> m_bLoadFromCopies;
};
