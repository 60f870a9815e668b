#include "Transform/AutoOrientation.h"

#include "Mesh/Assembly.h"

namespace Kv
{

namespace
{

const bool s_bInstalled = []
{
    CAssembly::SetAutoOrientation(&ComputeAutoOrientation);
    return true;
}();

} // namespace

void ComputeAutoOrientation(CAssembly* poAssembly, unsigned nHeuristic)
{
    if (!poAssembly || nHeuristic >= unsigned(nAlignmentHeuristics) || poAssembly->nSolidCount() == 0)
        return;
    const int iHeuristic = int(nHeuristic);
    if (poAssembly->bAlignmentComputed(iHeuristic))
        return;
    // The entry counts as computed from here on, so a failed computation is not retried.
    poAssembly->SetAlignmentRotation(iHeuristic, TY3Vector<float>(0, 0, 0));
    // The searches of the heuristics that turn the assembly (2 to 8) come with the
    // orientation shapers; until then every heuristic keeps the assembly as it stands.
}

} // namespace Kv
