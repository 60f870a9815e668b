#include "Undo/NullProgress.h"

#include "Runtime/ActionProgress.h"

YDummyProgress* poYNullProgress()
{
    // Never freed: callers may still report to it while the process shuts down.
    static YDummyProgress* s_poProgress = new YDummyProgress(nullptr);
    return s_poProgress;
}
