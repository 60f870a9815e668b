#include "Project/Project.h"

namespace Kv
{

CProject& CProject::oGlobal()
{
    static CProject s_oProject;
    return s_oProject;
}

CProject::CProject() : m_oVoxelSize(1.0f) {}

CVoxelSize CProject::oVoxelSize() const
{
    std::lock_guard oGuard(m_oLock);
    return m_oVoxelSize;
}

void CProject::SetVoxelSize(const CVoxelSize& oVoxelSize)
{
    std::lock_guard oGuard(m_oLock);
    m_oVoxelSize = oVoxelSize;
}

} // namespace Kv
