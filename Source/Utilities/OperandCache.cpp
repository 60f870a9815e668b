#include "Utilities/OperandCache.h"

#include "CustomShapers/CSharpOperandCache.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "UVMap/UVMap.h"
#include "Utilities/Handle.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace
{

// The key goes to the store as the app's bytes; a null object is refused there.
template <class T, class FStore>
bool bStore(const char* szExport, const char* szKey, void* hObject, FStore fnStore)
{
    return tCall(szExport, false,
                 [&]
                 {
                     std::shared_ptr<T> po = poObjectOf<T>(szExport, hObject);
                     return po && fnStore(szKey, std::move(po));
                 });
}

template <class FGet> void* pGet(const char* szExport, bool* pbFound, FGet fnGet)
{
    if (pbFound)
        *pbFound = false;
    return pCallHandle(szExport, fnGet);
}

} // namespace

bool OperandCache_bContains(const char* szKey)
{
    return tCall("OperandCache_bContains", false, [&] { return CCSharpOperandCache::bContains(szKey); });
}

bool OperandCache_bStoreAssembly(const char* szKey, void* hAssembly)
{
    return bStore<CAssemblyInstance>("OperandCache_bStoreAssembly", szKey, hAssembly,
                                     CCSharpOperandCache::bStoreAssembly);
}

bool OperandCache_bStoreDensity(const char* szKey, void* hDensity)
{
    return bStore<CDensityInstance>("OperandCache_bStoreDensity", szKey, hDensity,
                                    CCSharpOperandCache::bStoreDensity);
}

bool OperandCache_bStoreLattice(const char* szKey, void* hLattice)
{
    return bStore<CLatticeInstance>("OperandCache_bStoreLattice", szKey, hLattice,
                                    CCSharpOperandCache::bStoreLattice);
}

bool OperandCache_bStoreMap(const char* szKey, void* hMap)
{
    return bStore<CUVMap>("OperandCache_bStoreMap", szKey, hMap, CCSharpOperandCache::bStoreMap);
}

void* OperandCache_oGetAssembly(const char* szKey, bool* pbFound)
{
    return pGet("OperandCache_oGetAssembly", pbFound,
                [&] { return CCSharpOperandCache::oGetAssembly(szKey, pbFound); });
}

void* OperandCache_oGetDensity(const char* szKey, bool* pbFound)
{
    return pGet("OperandCache_oGetDensity", pbFound,
                [&] { return CCSharpOperandCache::oGetDensity(szKey, pbFound); });
}

void* OperandCache_oGetLattice(const char* szKey, bool* pbFound)
{
    return pGet("OperandCache_oGetLattice", pbFound,
                [&] { return CCSharpOperandCache::oGetLattice(szKey, pbFound); });
}

void* OperandCache_oGetMap(const char* szKey, bool* pbFound)
{
    return pGet("OperandCache_oGetMap", pbFound,
                [&] { return CCSharpOperandCache::oGetMap(szKey, pbFound); });
}
