// The project's recipe thread: runs copies of the recipe, so that editing the recipe never
// waits for a run.

#include "Project/Project.h"

#include "GeometryInstance/Operand.h"
#include "Hashing/SHA1.h"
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
    {
        // The previews on show now belong to an earlier run.
        YReadWriteMutex::CWriteLock oWrite(m_oPreviewLock, __FILE__, __LINE__);
        std::lock_guard oPreviewGuard(oWrite);
        m_bPreviewCurrent = false;
    }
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
    // The thread clears the flag before it wakes the waiters, under the done mutex.
    std::unique_lock oLock(*m_poRecipeDoneMutex);
    m_oRecipeDone.wait(oLock, [this] { return !m_bRecipeThreadRunning; });
}

void CProject::RecipeThreadFn() const
{
    m_oRecipeThreadId = std::this_thread::get_id();
    COperandVector oResult;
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
        oResult = poCopy->poReadReturns(__FILE__, __LINE__)->oReturns();
        const char* szHow =
            m_bRestartRequested ? "was restarted" : (*m_oRecipe.m_pbAbort ? "was aborted" : "finished");
        YLogFile::poGlobal()->Log("Recipe", "Recipe thread %s after %d ms", szHow, int(oTimer.elapsed()));

        std::lock_guard oGuard(m_oRecipeThreadMutex);
        m_bRecipeRunning = false;
        if (!(m_bRestartRequested && !*m_oRecipe.m_pbAbort))
            break;
    }
    // A stopped run leaves no result.
    if (m_oRecipeProgress.m_bStop)
        oResult.clear();

    YSHA1 oHash;
    for (const std::shared_ptr<IOperand>& poOperand : oResult)
        if (poOperand)
            for (const std::shared_ptr<IOperand::IItem>& poItem : poOperand->m_apoItems)
                if (poItem)
                {
                    const QByteArray ab = poItem->strContentHash().toUtf8();
                    oHash.AddData(ab.constData(), int(ab.size()));
                }
    const QString strDigest = QString::fromLatin1(oHash.oResult().toHex());
    {
        // An equal digest keeps the former result object: receivers that compare see no
        // change.
        std::lock_guard oGuard(m_oMainResultMutex);
        if (strDigest != m_strResultHash)
        {
            m_poMainResult = std::make_shared<COperandVector>(std::move(oResult));
            m_strResultHash = strDigest;
        }
    }
    {
        YReadWriteMutex::CWriteLock oWrite(m_oPreviewLock, __FILE__, __LINE__);
        std::lock_guard oGuard(oWrite);
        if (!m_oRecipeProgress.m_bStop)
            UpdateClearedPreviewGeometry();
        m_bPreviewClearAll = true;
    }
    m_oRecipeThreadId = std::thread::id();
    const_cast<CProject*>(this)->Broadcast(eRecipeThreadFinished);
    // The mutex is held through a share of its own: once it is released the project may be
    // gone (its destructor waits for the flag under it).
    const std::shared_ptr<std::mutex> poDoneMutex = m_poRecipeDoneMutex;
    std::lock_guard oDone(*poDoneMutex);
    m_bRecipeThreadRunning = false;
    m_oRecipeDone.notify_all();
}

} // namespace Kv
