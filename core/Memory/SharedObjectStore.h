#pragma once

// Gives each distinct shared object (an assembly, a lattice, a solid, a density field)
// one identifier while a set of instances is written or read, and keeps the objects alive
// under their identifiers for as long as the store lives. A store belongs to one save or
// one load on one thread and takes no lock.

#include <QUuid>

#include <map>
#include <memory>

class YSharedObjectStore
{
public:
    class CItemBase
    {
    public:
        virtual ~CItemBase() = default;
    };

    template <class T> class TItem : public CItemBase
    {
    public:
        explicit TItem(std::shared_ptr<T> poObject) : m_poObject(std::move(poObject)) {}
        const std::shared_ptr<T>& poObject() const { return m_poObject; }

    private:
        std::shared_ptr<T> m_poObject;
    };

    YSharedObjectStore() = default;
    YSharedObjectStore(const YSharedObjectStore&) = delete;
    YSharedObjectStore& operator=(const YSharedObjectStore&) = delete;
    // Releases the stored objects (the items, declared last, go first), then the map.
    ~YSharedObjectStore() = default;

    // The identifier of the object: the one it already has in this store (*pbAlreadyStored
    // true, poIdentifier ignored), else *poIdentifier or a new random one. An object stored
    // under an identifier in use replaces the item there. The reference stays valid while
    // the store lives.
    template <class T>
    const QUuid& oStoreObject(std::shared_ptr<T> poObject, const QUuid* poIdentifier = nullptr,
                              bool* pbAlreadyStored = nullptr)
    {
        const void* pAddress = poObject.get();
        auto it = m_aIdentifiers.find(pAddress);
        if (it != m_aIdentifiers.end())
        {
            if (pbAlreadyStored)
                *pbAlreadyStored = true;
            return it->second;
        }
        const QUuid oIdentifier = poIdentifier ? *poIdentifier : QUuid::createUuid();
        it = m_aIdentifiers.emplace(pAddress, oIdentifier).first;
        m_aItems[oIdentifier] = std::make_unique<TItem<T>>(std::move(poObject));
        if (pbAlreadyStored)
            *pbAlreadyStored = false;
        return it->second;
    }

    // The object under the identifier when it is a T; empty otherwise.
    template <class T> std::shared_ptr<T> poGetObject(const QUuid& oIdentifier) const
    {
        auto it = m_aItems.find(oIdentifier);
        if (it == m_aItems.end())
            return {};
        if (auto* poItem = dynamic_cast<const TItem<T>*>(it->second.get()))
            return poItem->poObject();
        return {};
    }

private:
    std::map<const void*, QUuid> m_aIdentifiers;
    std::map<QUuid, std::unique_ptr<CItemBase>> m_aItems;
};
