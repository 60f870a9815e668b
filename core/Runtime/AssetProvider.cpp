#include "Runtime/AssetProvider.h"

#include <mutex>

namespace
{

// Built on first use: the UI library installs its registrar while the engine library
// loads, in an order between files that the language leaves open.
struct SRegistrar
{
    std::mutex oMutex; // guards fn
    TYAssetProviderRegistrar fn;
};

SRegistrar& oRegistrar()
{
    static SRegistrar s_o;
    return s_o;
}

} // namespace

void YSetAssetProviderRegistrar(TYAssetProviderRegistrar fnRegistrar)
{
    std::lock_guard oLock(oRegistrar().oMutex);
    oRegistrar().fn = std::move(fnRegistrar);
}

bool bYAddAssetProvider(std::shared_ptr<IYAssetProvider> poProvider)
{
    if (!poProvider)
        return false;
    TYAssetProviderRegistrar fn;
    {
        std::lock_guard oLock(oRegistrar().oMutex);
        fn = oRegistrar().fn;
    }
    if (!fn)
        return false;
    fn(std::move(poProvider));
    return true;
}
