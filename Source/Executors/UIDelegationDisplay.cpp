// The display hooks the main window installs for code below the user interface.

#include "Executors/UIDelegation.h"

#include <mutex>

namespace UIDelegation
{

namespace
{

// Guards both hooks; never held while one runs.
std::mutex s_oHookMutex;
FShowDensity s_fnShowDensity;
FAddRootElementReceiver s_fnAddRootElementReceiver;

template <class TFunction> TFunction fnCopy(const TFunction& fn)
{
    std::lock_guard oGuard(s_oHookMutex);
    return fn;
}

} // namespace

void SetShowDensity(FShowDensity fnShow)
{
    std::lock_guard oGuard(s_oHookMutex);
    s_fnShowDensity = std::move(fnShow);
}

void delegateShowDensity(const std::shared_ptr<Kv::CDensityInstance>& poInstance)
{
    if (const FShowDensity fn = fnCopy(s_fnShowDensity))
        fn(poInstance);
}

void SetAddRootElementReceiver(FAddRootElementReceiver fnAdd)
{
    std::lock_guard oGuard(s_oHookMutex);
    s_fnAddRootElementReceiver = std::move(fnAdd);
}

void delegateAddYRootElementReceiver(const std::shared_ptr<YVariable>& poVariable)
{
    if (const FAddRootElementReceiver fn = fnCopy(s_fnAddRootElementReceiver))
        fn(poVariable);
}

} // namespace UIDelegation
