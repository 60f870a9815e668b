#include "Memory/SharedObjectStore.h"

YSharedObjectStore::~YSharedObjectStore()
{
    // Items first: releasing the objects while their addresses are still mapped keeps the
    // order the owners of those objects expect.
    m_aItems.clear();
    m_aIdentifiers.clear();
}
