/*
 * Manages what a recipe shares and what it keeps to itself when it is copied, read and run.
 * Returns are reached through guard objects whose lifetime is the lock's lifetime, and the step
 * list is handed out as a copy made under the content lock. Material overrides pass through one
 * map with lower-cased keys. The current step position tells which step is active and whether
 * later steps still mention an operand's name.
 */
#include "Framework/Recipe.h"

#include "Framework/RecipeStep.h"

#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Runtime/XmlText.h"

#include <algorithm>
#include <mutex>

namespace Kv
{

CRecipe::CReadAccessReturns::CReadAccessReturns(CRecipe* poRecipe, const char* pszFile, int iLine)
    : m_poRecipe(poRecipe), m_oReadLock(poRecipe->m_oReturnsMutex, pszFile, iLine)
{
    m_oReadLock.lock();
}

CRecipe::CReadAccessReturns::~CReadAccessReturns()
{
    m_oReadLock.unlock();
}

// The base constructor has already taken the read lock when the write lock is requested, so the
// lock must support this upgrade within one thread.
CRecipe::CWriteAccessReturns::CWriteAccessReturns(CRecipe* poRecipe, const char* pszFile, int iLine)
    : CReadAccessReturns(poRecipe, pszFile, iLine), m_oWriteLock(poRecipe->m_oReturnsMutex, pszFile, iLine)
{
    m_oWriteLock.lock();
}

CRecipe::CWriteAccessReturns::~CWriteAccessReturns()
{
    // This body runs before the base destructor, so the write lock is released while the read lock
    // is still held.
    m_oWriteLock.unlock();
}

void CRecipe::CWriteAccessReturns::SetReturn(std::size_t nIndex, std::shared_ptr<IOperand> poOperand)
{
    COperandVector& oReturns = m_poRecipe->m_oReturns;
    // Storing at index 2 in empty returns makes three entries, of which 0 and 1 are null, so
    // readers must expect null entries.
    if (oReturns.size() <= nIndex)
        oReturns.resize(nIndex + 1);
    oReturns[nIndex] = std::move(poOperand);
}

CRecipe::CRecipe()
    : m_iCurrentStep(iEndOfSteps), m_pbAbort(std::make_shared<std::atomic<bool>>(false)), m_oVoxelSize(10.0f)
{
}

CRecipe::CRecipe(const QString& strName, float fVoxelsPerUnit)
    : m_strName(strName), m_pbAbort(std::make_shared<std::atomic<bool>>(false)), m_oVoxelSize(fVoxelsPerUnit)
{
}

// Members not listed here take their default initializers, so the copy starts at iNoStep with no
// operands, returns or run report. A new member that belongs to the content must be added both
// here and in the assignment.
CRecipe::CRecipe(const CRecipe& oOther)
    : m_strName(oOther.m_strName), m_oSteps(oOther.m_oSteps), m_oCustomData(oOther.m_oCustomData),
      m_pbAbort(oOther.m_pbAbort), m_oVoxelSize(oOther.m_oVoxelSize),
      m_oMaterialOverrides(oOther.m_oMaterialOverrides)
{
}

// The abort flag is deliberately not assigned: copies made earlier from this recipe keep sharing
// its flag and can still be stopped through it.
CRecipe& CRecipe::operator=(const CRecipe& oOther)
{
    if (this == &oOther)
        return *this;
    m_strName = oOther.m_strName;
    m_oSteps = oOther.m_oSteps;
    m_oCustomData = oOther.m_oCustomData;
    m_oVoxelSize = oOther.m_oVoxelSize;
    m_oMaterialOverrides = oOther.m_oMaterialOverrides;
    return *this;
}

CRecipe::~CRecipe() = default;

CRecipe::TStepList CRecipe::aCopySteps()
{
    YReadWriteMutex::CReadLock oRead(m_oRecipeMutex, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    // The returned vector is copied before the guard is destroyed, so the copy is complete when
    // the lock is released. The step objects themselves remain shared.
    return m_oSteps;
}

std::shared_ptr<CRecipe::CWriteAccessReturns> CRecipe::poWriteReturns(const char* pszFile, int iLine)
{
    return std::make_shared<CWriteAccessReturns>(this, pszFile, iLine);
}

std::shared_ptr<CRecipe::CReadAccessReturns> CRecipe::poReadReturns(const char* pszFile, int iLine)
{
    return std::make_shared<CReadAccessReturns>(this, pszFile, iLine);
}

void CRecipe::OverrideMaterialProperty(const QString& strKey, const QString& strValue)
{
    if (const QString strError = strYXmlKeyValueError("OverrideMaterialProperty", strKey, strValue);
        !strError.isEmpty())
    {
        YSetError(strError);
        return;
    }
    // Storing, removing and looking up all lower-case the key, so "Density" and "density" reach
    // the same entry.
    if (strValue.isEmpty())
        m_oMaterialOverrides.erase(strKey.toLower());
    else
        m_oMaterialOverrides[strKey.toLower()] = strValue;
}

void CRecipe::ClearOverriddenProperty(const QString& strKey)
{
    m_oMaterialOverrides.erase(strKey.toLower());
}

QString CRecipe::strOverriddenProperty(const QString& strKey, const QString& strDefault) const
{
    const auto it = m_oMaterialOverrides.find(strKey.toLower());
    return it == m_oMaterialOverrides.end() ? strDefault : it->second;
}

std::shared_ptr<CRecipeStep> CRecipe::poCurrentStep() const
{
    // The negative test comes first because iNoStep would turn into a huge index when converted to
    // std::size_t; iEndOfSteps fails the upper test.
    if (m_iCurrentStep < 0 || m_iCurrentStep >= int64_t(m_oSteps.size()))
        return {};
    return m_oSteps[std::size_t(m_iCurrentStep)];
}

bool CRecipe::bIsNeededLater(const QString& strName) const
{
    if (strName.startsWith(QLatin1String("__")))
        return true;
    if (m_iCurrentStep < 0 || m_iCurrentStep >= int64_t(m_oSteps.size()))
        return false;
    // The search starts after the current step, whose own arguments therefore do not count: at
    // step 2 of 5 it looks at steps 3 and 4, counting from 0. At the last step the loop does not
    // run and the answer is false.
    for (std::size_t n = std::size_t(m_iCurrentStep) + 1; n < m_oSteps.size(); ++n)
        for (const QString& strArgument : m_oSteps[n]->oCommand().astrArguments())
            if (strArgument.compare(strName, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

} // namespace Kv
