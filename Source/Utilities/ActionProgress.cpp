#include "Utilities/ActionProgress.h"

#include "Utilities/Handle.h"

using namespace Kv::FlatInterface;

namespace
{

bool bAbortAction(const char* szExport, void* pProgress)
{
    return tCallOn<IYActionProgress>(szExport, pProgress, false,
                                     [](IYActionProgress& oProgress) { return oProgress.bAbortAction(); });
}

} // namespace

#define KV_FLAT_LIST "Utilities/ActionProgressExports.inc"
#include "Utilities/FlatDefine.inc"
