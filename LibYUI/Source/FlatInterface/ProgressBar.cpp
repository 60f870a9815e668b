#include "FlatInterface/ProgressBar.h"

#include "FlatInterface/UIHandle.h"
#include "Widgets/ProgressBar.h"

using namespace Kv::FlatInterface;

void* ProgressBar_ProgressBar(const char* szPath)
{
    return pLookup<YProgressBar>("ProgressBar_ProgressBar", szPath);
}

void ProgressBar_SetProgress(void* pProgressBar, double dProgress)
{
    UICallOn<YProgressBar>("ProgressBar_SetProgress", pProgressBar,
                           [&](YProgressBar& o) { o.SetProgress(dProgress); });
}

double ProgressBar_dProgress(void* pProgressBar)
{
    return tUICallOn<YProgressBar>("ProgressBar_dProgress", pProgressBar, 0.0,
                                   [](YProgressBar& o) { return o.dProgress(); });
}
