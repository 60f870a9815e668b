/*
 * Tells app code whether the user asked to abort an engine operation, by asking the progress
 * object behind the handle; false is the fallback when the handle gives none.
 */
#include "Utilities/ActionProgress.h"

#include "Utilities/Handle.h"

using namespace Kv::FlatInterface;

namespace ActionProgressBodies
{
namespace
{

bool bAbortAction(const char* szExport, void* pProgress)
{
    return tCallOn<IYActionProgress>(szExport, pProgress, false,
                                     [](IYActionProgress& oProgress) { return oProgress.bAbortAction(); });
}

} // namespace
} // namespace ActionProgressBodies

#define KV_FLAT_LIST "Utilities/ActionProgressExports.inc"
#define KV_FLAT_BODIES ActionProgressBodies
#include "Utilities/FlatDefine.inc"
