#include "Memory/LargeAllocator.h"

#include "Memory/MemManager.h"
#include "Runtime/AppEnvironment.h"

IYLargeAllocator::IYLargeAllocator()
{
    // The application environment first, so that it outlives the manager and its holders.
    YAppEnvironment::oGlobal();
    YMemManager::CreateGlobal();
}

IYLargeAllocator::~IYLargeAllocator()
{
    UnregisterFromBudget();
}

void IYLargeAllocator::RegisterWithBudget()
{
    if (m_bRegistered)
        return;
    m_bRegistered = true;
    YMemManager::poGlobal()->Register(this);
}

void IYLargeAllocator::UnregisterFromBudget()
{
    if (!m_bRegistered)
        return;
    m_bRegistered = false;
    YMemManager::poGlobal()->Unregister(this);
}
