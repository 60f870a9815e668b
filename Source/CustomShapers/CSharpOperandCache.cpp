/*
 * Keeps copies of an app's geometry objects and UV maps in the global operand cache under names
 * the app chose. The store methods all go through bStore, which puts a duplicate under the
 * prefixed key; the get methods go through poGet, which duplicates the entry again and casts it to
 * the kind asked for. The four kinds share one set of names, so storing a map under a density's
 * name replaces the density.
 */
#include "CustomShapers/CSharpOperandCache.h"

#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "GeometryInstance/OperandCache.h"
#include "UVMap/UVMap.h"

#include <QByteArray>
#include <QString>

namespace Kv
{

namespace
{

// The app's name as its 8-bit bytes, unconverted, behind the apps' prefix.
QString strKey(const char* szName)
{
    // Each byte becomes one character, so a two-byte UTF-8 letter gives two. Storing and finding
    // both build the key here, so the same bytes meet the same entry.
    return QStringLiteral("csapp:") + QString::fromLatin1(QByteArray(szName));
}

bool bStore(const char* szName, const std::shared_ptr<IOperand::IItem>& po)
{
    if (!szName || !*szName || !po)
        return false;
    COperandCache::oGlobal().Replace(strKey(szName), po->pxDuplicate());
    return true;
}

template <class TObject> std::shared_ptr<TObject> poGet(const char* szName, bool* pbFound)
{
    std::shared_ptr<TObject> po;
    // An entry of another class fails the cast: with a lattice stored as "a", asking for a density
    // "a" gives null and false, although bContains("a") is true.
    if (szName && *szName)
        if (const std::shared_ptr<IOperand::IItem> poItem = COperandCache::oGlobal().pxGet(strKey(szName)))
            po = std::dynamic_pointer_cast<TObject>(poItem->pxDuplicate());
    if (pbFound)
        *pbFound = po != nullptr;
    return po;
}

} // namespace

bool CCSharpOperandCache::bContains(const char* szName)
{
    return szName && *szName && COperandCache::oGlobal().pxGet(strKey(szName)) != nullptr;
}

bool CCSharpOperandCache::bStoreAssembly(const char* szName, std::shared_ptr<CAssemblyInstance> po)
{
    return bStore(szName, po);
}

bool CCSharpOperandCache::bStoreDensity(const char* szName, std::shared_ptr<CDensityInstance> po)
{
    return bStore(szName, po);
}

bool CCSharpOperandCache::bStoreLattice(const char* szName, std::shared_ptr<CLatticeInstance> po)
{
    return bStore(szName, po);
}

bool CCSharpOperandCache::bStoreMap(const char* szName, std::shared_ptr<CUVMap> po)
{
    return bStore(szName, po);
}

std::shared_ptr<CAssemblyInstance> CCSharpOperandCache::oGetAssembly(const char* szName, bool* pbFound)
{
    return poGet<CAssemblyInstance>(szName, pbFound);
}

std::shared_ptr<CDensityInstance> CCSharpOperandCache::oGetDensity(const char* szName, bool* pbFound)
{
    return poGet<CDensityInstance>(szName, pbFound);
}

std::shared_ptr<CLatticeInstance> CCSharpOperandCache::oGetLattice(const char* szName, bool* pbFound)
{
    return poGet<CLatticeInstance>(szName, pbFound);
}

std::shared_ptr<CUVMap> CCSharpOperandCache::oGetMap(const char* szName, bool* pbFound)
{
    return poGet<CUVMap>(szName, pbFound);
}

} // namespace Kv
