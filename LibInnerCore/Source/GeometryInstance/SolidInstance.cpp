/*
 * Refers to one solid of an assembly instance by its index. The index is checked at each access,
 * since the assembly can change in between.
 */
#include "GeometryInstance/SolidInstance.h"

#include "GeometryInstance/AssemblyInstance.h"
#include "Mesh/Assembly.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

namespace Kv
{

CSolidInstance::CSolidInstance(std::shared_ptr<CAssemblyInstance> poInstance, uint32_t nSolid)
    : m_poInstance(std::move(poInstance)), m_nSolid(nSolid)
{
}

std::shared_ptr<CSolid> CSolidInstance::poSolid() const
{
    if (!m_poInstance || m_nSolid >= m_poInstance->poAssembly()->nSolidCount())
    {
        YSetError(YTr("SolidInstance: solid index (") + QString::number(m_nSolid) + YTr(") out of range"));
        return {};
    }
    return m_poInstance->poAssembly()->apoSolids()[m_nSolid];
}

std::shared_ptr<CSolid> CSolidInstance::poWritableSolid() const
{
    // Must come before the lookup, so that the solid is taken from the assembly as this call
    // leaves it.
    if (m_poInstance)
        m_poInstance->MakeContentWritable();
    return poSolid();
}

} // namespace Kv
