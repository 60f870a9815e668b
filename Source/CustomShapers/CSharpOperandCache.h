#pragma once

// Objects an app keeps across calls, in the engine's operand cache under "csapp:" and the
// app's own name for them. The cache holds and hands out duplicates, so an object the app
// changes after storing or fetching it leaves the stored one as it was. The cache's own
// eviction decides how long an entry lives.

#include <memory>

namespace Kv
{

class CAssemblyInstance;
class CDensityInstance;
class CLatticeInstance;
class CUVMap;

class CCSharpOperandCache
{
public:
    // Whether an object is stored under the name (and marks it most recently used).
    static bool bContains(const char* szName);
    // False for a null or empty name and a null object.
    static bool bStoreAssembly(const char* szName, std::shared_ptr<CAssemblyInstance> po);
    static bool bStoreDensity(const char* szName, std::shared_ptr<CDensityInstance> po);
    static bool bStoreLattice(const char* szName, std::shared_ptr<CLatticeInstance> po);
    static bool bStoreMap(const char* szName, std::shared_ptr<CUVMap> po);
    // A duplicate of the object stored under the name when it is of the kind; *pbFound (may
    // be null) receives whether one came back.
    static std::shared_ptr<CAssemblyInstance> oGetAssembly(const char* szName, bool* pbFound);
    static std::shared_ptr<CDensityInstance> oGetDensity(const char* szName, bool* pbFound);
    static std::shared_ptr<CLatticeInstance> oGetLattice(const char* szName, bool* pbFound);
    static std::shared_ptr<CUVMap> oGetMap(const char* szName, bool* pbFound);
};

} // namespace Kv
