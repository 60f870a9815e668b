/*
 * Swaps a fake memory probe in for the installed one and restores that one on destruction, so
 * nested scopes must end in reverse order.
 */
#include "support/MemoryProbe.h"

namespace TestSupport
{

// m_poProbe is declared first and therefore exists before the swap passes it on.
CScopedMemoryProbe::CScopedMemoryProbe(uint64_t lnTotal, uint64_t lnPrivate)
    : m_poProbe(std::make_shared<CFakeMemoryProbe>(lnTotal, lnPrivate)),
      m_poReplaced(Kv::Platform::poSetMemoryProbe(m_poProbe))
{
}

CScopedMemoryProbe::~CScopedMemoryProbe()
{
    Kv::Platform::poSetMemoryProbe(m_poReplaced);
}

} // namespace TestSupport
