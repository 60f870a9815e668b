#pragma once

// The registrations an observer of the node editor makes with elements that may outlive it
// (the root, the canvas, buttons, node boxes, rows, editors): kept, so that the observer
// withdraws every one of them before it goes.

#include "Element.h"

#include <QPointer>

#include <vector>

namespace Kv
{

class CObservedElements
{
public:
    explicit CObservedElements(IYElementObserver* poObserver) : m_poObserver(poObserver) {}
    CObservedElements(const CObservedElements&) = delete;
    CObservedElements& operator=(const CObservedElements&) = delete;
    ~CObservedElements() { WithdrawAll(); }

    // Registers the observer with the element (nothing for null).
    void Observe(YElement* poElement)
    {
        if (!poElement)
            return;
        poElement->AddObserver(m_poObserver);
        m_apoElements.push_back(poElement);
    }
    // The root is a widget that its owner may destroy first: it is held by a guarded pointer.
    void ObserveRoot(QObject* poRootObject, YElement* poRoot)
    {
        if (!poRoot)
            return;
        poRoot->AddObserver(m_poObserver);
        m_poRootObject = poRootObject;
        m_poRoot = poRoot;
    }
    // Withdraws from one element (its box or row going away before the observer).
    void Withdraw(YElement* poElement)
    {
        if (!poElement)
            return;
        poElement->RemoveObserver(m_poObserver);
        m_apoElements.erase(std::remove(m_apoElements.begin(), m_apoElements.end(), poElement), m_apoElements.end());
    }
    // The elements observed are held by their observers (or their owners) until this runs.
    void WithdrawAll()
    {
        for (YElement* po : m_apoElements)
            po->RemoveObserver(m_poObserver);
        m_apoElements.clear();
        if (m_poRoot && m_poRootObject)
            m_poRoot->RemoveObserver(m_poObserver);
        m_poRoot = nullptr;
        m_poRootObject.clear();
    }

private:
    IYElementObserver* m_poObserver;
    std::vector<YElement*> m_apoElements;
    QPointer<QObject> m_poRootObject;
    YElement* m_poRoot = nullptr;
};

} // namespace Kv
