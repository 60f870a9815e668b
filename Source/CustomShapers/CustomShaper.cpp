/*
 * Runs an app's callback as a shaper and holds what the app registered for it. The factory
 * collects the parameter and return lists under its own mutex, and its shapers read them through a
 * pointer back to it, so a later addition also shows in shapers that already exist. A run
 * publishes its arguments, recipe and progress, takes the callback's answer as the result and then
 * asks for a garbage collection.
 */
#include "CustomShapers/CustomShaper.h"

#include "CustomShapers/CustomShaperInterface.h"
#include "Executors/MainExecutor.h"
#include "Runtime/Command.h"

namespace Kv
{

CCustomShaper::CFactory::CFactory(EShaperType eType, const QString& strName, const QString& strDescription,
                                  FBody fnBody)
    : IShaper::CFactory(eType, strName), m_strDescription(strDescription), m_fnBody(fnBody)
{
}

CCustomShaper::CFactory::~CFactory()
{
    oRegistry().Unregister(this);
}

std::shared_ptr<IShaper> CCustomShaper::CFactory::pxCreateShaper() const
{
    return std::make_shared<CCustomShaper>(this);
}

void CCustomShaper::CFactory::AddParameter(std::shared_ptr<CShaperParameter> poParameter)
{
    std::lock_guard oLock(m_oListMutex);
    m_apoParameters.push_back(std::move(poParameter));
}

void CCustomShaper::CFactory::AddReturn(std::shared_ptr<CShaperParameter> poReturn)
{
    std::lock_guard oLock(m_oListMutex);
    m_apoReturns.push_back(std::move(poReturn));
}

TShaperParameterList CCustomShaper::CFactory::aParameters() const
{
    // The list is copied before the lock goes; the parameter objects themselves are shared.
    std::lock_guard oLock(m_oListMutex);
    return m_apoParameters;
}

TShaperParameterList CCustomShaper::CFactory::aReturns() const
{
    std::lock_guard oLock(m_oListMutex);
    return m_apoReturns;
}

bool CCustomShaper::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                   IYActionProgress* poProgress)
{
    bool bResult = false;
    {
        // Output shapers pass false as the last argument, the other kinds true.
        const CCustomShaperInterface::CExecution oExecution(&oArguments, poRecipe, poProgress,
                                                            eType() != SHAPER_TYPE_OUTPUT);
        // Without a body the run fails, since bResult is still false.
        if (const FBody fnBody = m_poFactory->fnBody())
            bResult = fnBody();
    }
    // The app's collector runs later on its own worker thread, never inside the body's
    // thread: the body may still hold objects the recipe thread uses.
    CMainExecutor::poGlobal()->ExecuteCommand(
        YCommand(QStringLiteral("CSharp"), QStringLiteral("CollectGarbage")), nullptr);
    return bResult;
}

} // namespace Kv
