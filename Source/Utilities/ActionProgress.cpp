#include "Utilities/ActionProgress.h"

#include "Utilities/Handle.h"

using namespace Kv::FlatInterface;

bool ActionProgress_bAbortAction(void* pProgress)
{
    return tCallOn<IYActionProgress>("ActionProgress_bAbortAction", pProgress, false,
                                     [](IYActionProgress& oProgress) { return oProgress.bAbortAction(); });
}
