#include "Undo/Action.h"

void YAction::Prepare(IYActionProgress*) {}

void YAction::Perform(IYActionProgress*) {}

void YAction::Restore(IYActionProgress*) {}

uint64_t YAction::lnApproxRAMUsage() const
{
    // The object itself plus the name's allocated characters (none for a name without
    // storage).
    return 24 + 2 * uint64_t(m_strName.capacity());
}
