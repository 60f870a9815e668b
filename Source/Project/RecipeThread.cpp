// The project's recipe thread: runs copies of the recipe, so that editing the recipe never
// waits for a run.

#include "Project/Project.h"

#include "Runtime/LogFile.h"

#include <QElapsedTimer>

#include <thread>

namespace Kv
{

void CProject::StartRecipeThread() const
{
    std::lock_guard oGuard(m_oRecipeThreadMutex);
    if (m_bRecipeThreadRunning)
        return;
    *m_oRecipe.m_pbAbort = false;
    m_bRecipeThreadRunning = true;
    const_cast<CProject*>(this)->Broadcast(eRecipeThreadStarted);
    m_oRecipeProgress.m_bStop = false;
    std::thread([this] { RecipeThreadFn(); }).detach();
}

void CProject::StopRecipeThread() const
{
    m_oRecipeProgress.m_bStop = true;
}

void CProject::RestartRecipeThread() const
{
    std::unique_lock oLock(m_oRecipeThreadMutex);
    m_oRecipeProgress.m_bStop = true;
    if (m_bRecipeRunning)
    {
        m_bRestartRequested = true;
        return;
    }
    // The thread takes the mutex to begin a run; wait for its end without holding it.
    oLock.unlock();
    WaitForRecipeThread();
    StartRecipeThread();
}

void CProject::WaitForRecipeThread() const
{
    while (m_bRecipeThreadRunning)
        std::this_thread::yield();
}

void CProject::RecipeThreadFn() const
{
    while (!m_oRecipeProgress.m_bStop)
    {
        {
            std::lock_guard oGuard(m_oRecipeThreadMutex);
            // Re-tested under the mutex: a restart that stopped the thread meanwhile waits
            // for it to end.
            if (m_oRecipeProgress.m_bStop)
                break;
            m_bRestartRequested = false;
            m_bRecipeRunning = true;
        }
        std::shared_ptr<CRecipe> poCopy;
        {
            YReadWriteMutex::CReadLock oRead(m_oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
            std::lock_guard oGuard(oRead);
            poCopy = std::make_shared<CRecipe>(m_oRecipe);
        }
        QElapsedTimer oTimer;
        oTimer.start();
        poCopy->Run(&m_oRecipeProgress);
        const char* szHow =
            m_bRestartRequested ? "was restarted" : (*m_oRecipe.m_pbAbort ? "was aborted" : "finished");
        YLogFile::poGlobal()->Log("Recipe", "Recipe thread %s after %d ms", szHow, int(oTimer.elapsed()));

        std::lock_guard oGuard(m_oRecipeThreadMutex);
        m_bRecipeRunning = false;
        if (!(m_bRestartRequested && !*m_oRecipe.m_pbAbort))
            break;
    }
    const_cast<CProject*>(this)->Broadcast(eRecipeThreadFinished);
    m_bRecipeThreadRunning = false;
}

} // namespace Kv
