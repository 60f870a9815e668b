/*
 * Lets apps put assemblies, densities, lattices and maps into CCSharpOperandCache under a key and
 * fetch them again in later calls. The store exports share bStore, which resolves the handle to
 * the expected type first, and the get exports share pGet, which wraps the fetched object in a
 * handle. The cache is reached through static functions, so no cache handle is passed.
 */
#include "Utilities/OperandCache.h"

#include "CustomShapers/CSharpOperandCache.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "UVMap/UVMap.h"
#include "Utilities/Handle.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace OperandCacheBodies
{
namespace
{

// The key goes to the store as the app's bytes; a null object is refused there.
template <class T, class FStore>
bool bStore(const char* szExport, const char* szKey, void* hObject, FStore fnStore)
{
    // False covers both a handle that gave no object and a store that refused, so the app can't
    // tell the two apart from the result.
    return tCall(szExport, false,
                 [&]
                 {
                     // The template type decides which objects are accepted. When the handle gives
                     // none, the && stops before fnStore and the cache isn't touched.
                     std::shared_ptr<T> po = poObjectOf<T>(szExport, hObject);
                     return po && fnStore(szKey, std::move(po));
                 });
}

template <class FGet> void* pGet(const char* szExport, bool* pbFound, FGet fnGet)
{
    // Cleared before the lookup, so that the flag doesn't keep an old true if the getter is never
    // reached or fails early. The app may pass null when it doesn't want the flag.
    if (pbFound)
        *pbFound = false;
    return pCallHandle(szExport, fnGet);
}

bool bContains(const char* szExport, const char* szKey)
{
    return tCall(szExport, false, [&] { return CCSharpOperandCache::bContains(szKey); });
}

bool bStoreAssembly(const char* szExport, const char* szKey, void* hAssembly)
{
    return bStore<CAssemblyInstance>(szExport, szKey, hAssembly, CCSharpOperandCache::bStoreAssembly);
}

bool bStoreDensity(const char* szExport, const char* szKey, void* hDensity)
{
    return bStore<CDensityInstance>(szExport, szKey, hDensity, CCSharpOperandCache::bStoreDensity);
}

bool bStoreLattice(const char* szExport, const char* szKey, void* hLattice)
{
    return bStore<CLatticeInstance>(szExport, szKey, hLattice, CCSharpOperandCache::bStoreLattice);
}

bool bStoreMap(const char* szExport, const char* szKey, void* hMap)
{
    return bStore<CUVMap>(szExport, szKey, hMap, CCSharpOperandCache::bStoreMap);
}

void* oGetAssembly(const char* szExport, const char* szKey, bool* pbFound)
{
    // The same pointer goes on to the cache's getter, which runs after pGet has cleared the flag
    // and has to cope with null itself.
    return pGet(szExport, pbFound, [&] { return CCSharpOperandCache::oGetAssembly(szKey, pbFound); });
}

void* oGetDensity(const char* szExport, const char* szKey, bool* pbFound)
{
    return pGet(szExport, pbFound, [&] { return CCSharpOperandCache::oGetDensity(szKey, pbFound); });
}

void* oGetLattice(const char* szExport, const char* szKey, bool* pbFound)
{
    return pGet(szExport, pbFound, [&] { return CCSharpOperandCache::oGetLattice(szKey, pbFound); });
}

void* oGetMap(const char* szExport, const char* szKey, bool* pbFound)
{
    return pGet(szExport, pbFound, [&] { return CCSharpOperandCache::oGetMap(szKey, pbFound); });
}

} // namespace
} // namespace OperandCacheBodies

#define KV_FLAT_LIST "Utilities/OperandCacheExports.inc"
#define KV_FLAT_BODIES OperandCacheBodies
#include "Utilities/FlatDefine.inc"
