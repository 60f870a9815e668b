// What the flat interface's test app needs of C++ beside the engine's exports, loaded into
// the engine process next to the app: structures sent back and forth by value, handles the
// engine's families do not make (empty ones, second shares, progress objects), and engine
// state the app cannot reach otherwise. Test code only; never shipped.

#include "Runtime/ActionProgress.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Broadcaster.h"
#include "Runtime/Environment.h"
#include "Runtime/LogFile.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

#include <QCoreApplication>
#include <QImage>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#define FLAT_TEST extern "C" __attribute__((visibility("default")))

using namespace Kv::FlatInterface;

namespace
{

// The tags around each structure: scalars before and after it must arrive where they were
// put, so a structure that takes the wrong registers or stack slots shows.
constexpr int iTagBefore = 7;
constexpr float fTagAfter = 0.5f;

// Each field gets its position + 1 added (the matrix's kind 100): the caller checks every
// field of the answer, so fields swapped or dropped on either way show.
template <class T> void Bump(T& t, int& iField)
{
    t = T(t + T(++iField));
}

template <class TVector> void BumpVector2(TVector& vec, int& iField)
{
    Bump(vec.x, iField);
    Bump(vec.y, iField);
}

template <class TVector> void BumpVector3(TVector& vec, int& iField)
{
    Bump(vec.x, iField);
    Bump(vec.y, iField);
    Bump(vec.z, iField);
}

// A result that shows the tags were wrong: every field zero.
template <class T> T oChecked(int iBefore, float fAfter, T oAnswer)
{
    return iBefore == iTagBefore && fAfter == fTagAfter ? oAnswer : T{};
}

struct SVariableWatch : IYReceiver
{
    void ReceiveMessage(YBroadcaster::EMessage, YBroadcaster*) override { ++nMessages; }
    std::atomic<int> nMessages{0};
};

std::mutex s_oWatchMutex;
std::map<QString, SVariableWatch*> s_mapWatches; // never freed: receivers for the process

} // namespace

FLAT_TEST TY2Vector<float> FlatTest_vec2(int iBefore, TY2Vector<float> vec, float fAfter)
{
    int i = 0;
    BumpVector2(vec, i);
    return oChecked(iBefore, fAfter, vec);
}

FLAT_TEST TY2IntVector<int> FlatTest_vec2Int(int iBefore, TY2IntVector<int> vec, float fAfter)
{
    int i = 0;
    BumpVector2(vec, i);
    return oChecked(iBefore, fAfter, vec);
}

FLAT_TEST TY3Vector<float> FlatTest_vec3(int iBefore, TY3Vector<float> vec, float fAfter)
{
    int i = 0;
    BumpVector3(vec, i);
    return oChecked(iBefore, fAfter, vec);
}

FLAT_TEST TY3Vector<double> FlatTest_vec3Double(int iBefore, TY3Vector<double> vec, float fAfter)
{
    int i = 0;
    BumpVector3(vec, i);
    return oChecked(iBefore, fAfter, vec);
}

FLAT_TEST TY3IntVector<int> FlatTest_vec3Int(int iBefore, TY3IntVector<int> vec, float fAfter)
{
    int i = 0;
    BumpVector3(vec, i);
    return oChecked(iBefore, fAfter, vec);
}

FLAT_TEST TYIntegerBox<int> FlatTest_oIntegerBox(int iBefore, TYIntegerBox<int> o, float fAfter)
{
    int i = 0;
    BumpVector3(o.vecMin, i);
    BumpVector3(o.vecMax, i);
    return oChecked(iBefore, fAfter, o);
}

FLAT_TEST TYIntegerRect<int> FlatTest_oIntegerRect(int iBefore, TYIntegerRect<int> o, float fAfter)
{
    int i = 0;
    BumpVector2(o.vecMin, i);
    BumpVector2(o.vecMax, i);
    return oChecked(iBefore, fAfter, o);
}

FLAT_TEST TYAxisAlignedBox<float> FlatTest_oBox(int iBefore, TYAxisAlignedBox<float> o, float fAfter)
{
    int i = 0;
    BumpVector3(o.vecMin, i);
    BumpVector3(o.vecMax, i);
    return oChecked(iBefore, fAfter, o);
}

FLAT_TEST TYAxisAlignedRect<float> FlatTest_oRect(int iBefore, TYAxisAlignedRect<float> o, float fAfter)
{
    int i = 0;
    BumpVector2(o.vecMin, i);
    BumpVector2(o.vecMax, i);
    return oChecked(iBefore, fAfter, o);
}

FLAT_TEST TY44Matrix<float> FlatTest_mat(int iBefore, TY44Matrix<float> mat, float fAfter)
{
    int i = 0;
    for (float& f : mat.m)
        Bump(f, i);
    mat.iKind += 100;
    if (iBefore != iTagBefore || fAfter != fTagAfter)
    {
        std::memset(mat.m, 0, sizeof(mat.m));
        mat.iKind = 0;
    }
    return mat;
}

// False with the result register's upper bytes set: a caller that reads more than the
// lowest byte takes it for true.
FLAT_TEST __attribute__((naked)) bool FlatTest_bFalseInADirtyRegister()
{
    asm("movl $0x5a5a5a00, %eax\n\tret");
}

// Handles.
FLAT_TEST void* FlatTest_pEmptyImageHandle()
{
    return pNewHandle(std::shared_ptr<QImage>());
}

FLAT_TEST void* FlatTest_pSecondImageHandle(void* pImage)
{
    return pNewHandle(poObjectOf<QImage>("FlatTest_pSecondImageHandle", pImage));
}

FLAT_TEST void* FlatTest_pActionProgress(bool bAbort)
{
    auto poProgress = std::make_shared<YDummyProgress>();
    poProgress->SetAbort(bAbort);
    return pNewHandle(poProgress);
}

// Engine state.
FLAT_TEST bool FlatTest_bVariableExists(const char* szName)
{
    return YEnvironment::oGlobal().poFindVariable(QString::fromUtf8(szName)) != nullptr;
}

// Counts the messages the variable (created when absent) sends from now on.
FLAT_TEST void FlatTest_WatchVariable(const char* szName)
{
    const QString strName = QString::fromUtf8(szName).toLower();
    std::lock_guard oLock(s_oWatchMutex);
    SVariableWatch*& poWatch = s_mapWatches[strName];
    if (!poWatch)
    {
        poWatch = new SVariableWatch;
        YEnvironment::oGlobal().poVariable(strName, true)->AddReceiver(poWatch);
    }
}

FLAT_TEST int FlatTest_nVariableMessages(const char* szName)
{
    std::lock_guard oLock(s_oWatchMutex);
    auto it = s_mapWatches.find(QString::fromUtf8(szName).toLower());
    return it == s_mapWatches.end() ? -1 : it->second->nMessages.load();
}

FLAT_TEST void FlatTest_AddShaperTime(const char* szShaper, int iMilliseconds)
{
    YLogFile::poGlobal()->AddShaperTime(QString::fromUtf8(szShaper), iMilliseconds);
}

// Logs nLines lines "thread <t> line <l>" under "FlatThreads" from each of nThreads new
// engine threads at once, and waits for them. No thread ends before all have logged: the
// runtime may hand an ended thread's managed id to the next native thread that calls in, and
// the callers count the distinct ids.
FLAT_TEST void FlatTest_LogFromThreads(int nThreads, int nLines)
{
    std::atomic<int> nReady{0};
    std::atomic<int> nDone{0};
    std::vector<std::thread> aThreads;
    for (int t = 0; t < nThreads; ++t)
        aThreads.emplace_back(
            [&, t]
            {
                ++nReady;
                while (nReady < nThreads)
                    std::this_thread::yield();
                for (int l = 0; l < nLines; ++l)
                    YLogFile::poGlobal()->LogText("FlatThreads",
                                                  QStringLiteral("thread %1 line %2").arg(t).arg(l));
                ++nDone;
                while (nDone < nThreads)
                    std::this_thread::yield();
            });
    for (std::thread& o : aThreads)
        o.join();
}

FLAT_TEST char* FlatTest_strAppPath()
{
    return szToApi(YAppEnvironment::oGlobal().strAppPath());
}

FLAT_TEST char* FlatTest_strQtLibraryPaths()
{
    return szToApi(QCoreApplication::libraryPaths().join('\n'));
}
