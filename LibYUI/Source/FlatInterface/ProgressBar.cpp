/*
 * Finds a progress bar by its path and sets or reads its progress, each in one call on the main
 * thread.
 */
#include "FlatInterface/ProgressBar.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/ProgressBar.h"

using namespace Kv::FlatInterface;

namespace ProgressBarBodies
{
namespace
{

void* New(const char* szExport, const char* szPath)
{
    return pLookup<YProgressBar>(szExport, szPath);
}

void SetProgress(const char* szExport, void* pProgressBar, double dProgress)
{
    // The number is handed on as given; this body does no limiting of its own.
    UICallOn<YProgressBar>(szExport, pProgressBar, [&](YProgressBar& o) { o.SetProgress(dProgress); });
}

double dProgress(const char* szExport, void* pProgressBar)
{
    // The fallback 0.0 is also what a bar at its start reports, so the value alone does not show
    // that the handle was good.
    return tUICallOn<YProgressBar>(szExport, pProgressBar, 0.0,
                                   [](YProgressBar& o) { return o.dProgress(); });
}

} // namespace
} // namespace ProgressBarBodies

#define KV_FLAT_LIST "FlatInterface/ProgressBarExports.inc"
#define KV_FLAT_BODIES ProgressBarBodies
#include "Utilities/FlatDefine.inc"
