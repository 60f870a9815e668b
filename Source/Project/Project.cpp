#include "Project/Project.h"

#include "Runtime/Command.h"

#include <thread>

namespace Kv
{

CProject& CProject::oGlobal()
{
    static CProject s_oProject;
    return s_oProject;
}

CProject::CProject()
{
    SetProperty("VoxelsPerUnit", QString::asprintf("%g", double(m_oRecipe.m_oVoxelSize.m_fVoxelsPerUnit)));
    RegisterWithBudget();
}

CProject::~CProject()
{
    m_oRecipeProgress.m_bStop = true;
    while (m_bRecipeThreadRunning)
        std::this_thread::yield();
    WaitUntilIdle();
    UnregisterFromBudget();
}

void CProject::SetProperty(const QString& strKey, const QString& strValue)
{
    m_mapProperties[strKey.toLower()] = strValue;
}

QString CProject::strGetProperty(const QString& strKey, const QString& strDefault) const
{
    const auto it = m_mapProperties.find(strKey.toLower());
    return it == m_mapProperties.end() ? strDefault : it->second;
}

double CProject::dGetProperty(const QString& strKey, double dDefault) const
{
    const auto it = m_mapProperties.find(strKey.toLower());
    if (it == m_mapProperties.end())
        return dDefault;
    bool bOk = false;
    const double d = it->second.toDouble(&bOk);
    return bOk ? d : dDefault;
}

bool CProject::bGetProperty(const QString& strKey, bool bDefault) const
{
    const auto it = m_mapProperties.find(strKey.toLower());
    if (it == m_mapProperties.end() || it->second.isEmpty())
        return bDefault;
    return it->second.compare("false", Qt::CaseInsensitive) != 0 && it->second != QLatin1String("0");
}

void CProject::SetVoxelsPerUnit(float fVoxelsPerUnit)
{
    SetProperty("VoxelsPerUnit", QString::asprintf("%g", double(fVoxelsPerUnit)));
    // Under the recipe's write lock, so that a recipe copy being made never sees half a size.
    YReadWriteMutex::CWriteLock oWrite(m_oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
    std::lock_guard oGuard(oWrite);
    m_oRecipe.m_oVoxelSize = CVoxelSize(fVoxelsPerUnit);
}

float CProject::fVoxelsPerUnit() const
{
    return float(dGetProperty("VoxelsPerUnit", 0.0));
}

CVoxelSize CProject::oVoxelSize() const
{
    YReadWriteMutex::CReadLock oRead(m_oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    return m_oRecipe.m_oVoxelSize;
}

void CProject::SetRecipe(const QString& strRecipe, const QByteArray& oCustomData, bool bTemporary)
{
    DoAction(std::make_shared<CSetRecipeAction>(&m_oRecipe, strRecipe, &oCustomData, nullptr), 200,
             bTemporary);
}

void CProject::SetRecipe(const QString& strRecipe, std::list<YCommand>* poCommands, bool bTemporary)
{
    DoAction(std::make_shared<CSetRecipeAction>(&m_oRecipe, strRecipe, nullptr, poCommands), 200, bTemporary);
}

// The app's progress display comes with the app host; until then progress is not shown.
void CProject::DisplayProgress(const QString&, float, std::atomic<bool>*) {}

void CProject::HideProgress() {}

} // namespace Kv
