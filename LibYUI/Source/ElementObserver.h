#pragma once

// How other objects follow an element's events (containers, the node editor, script
// callbacks): observers registered with the element, called in registration order.

#include "ElementRect.h"

#include <QString>
#include <Qt>

#include <algorithm>
#include <memory>
#include <vector>

class YElement;
class YScript;

class IYElementObserver
{
public:
    virtual ~IYElementObserver() = default;

    // Every operation does nothing unless an observer overrides it.
    virtual void OnActivated(YElement* /*poElement*/) {}
    virtual void OnSecondaryActivated(YElement* /*poElement*/) {}
    virtual void OnMoved(YElement* /*poElement*/, const TYElementPoint& /*vecTopLeft*/) {}
    virtual void OnHoverEnter(YElement* /*poElement*/) {}
    virtual void OnHoverExit(YElement* /*poElement*/) {}
    virtual void OnWheel(YElement* /*poElement*/, int /*iDelta*/) {}
    virtual void OnDragged(YElement* /*poElement*/, const TYElementPoint& /*vecDelta*/) {}
    virtual void OnKey(YElement* /*poElement*/, bool /*bPressed*/, int /*iKey*/,
                       Qt::KeyboardModifiers /*eModifiers*/, const QString& /*strText*/)
    {
    }
};

class IYElementObservable
{
public:
    virtual ~IYElementObservable() = default;

    // Appends the observer; the element does not own it.
    virtual void AddObserver(IYElementObserver* poObserver) { m_apoObservers.push_back(poObserver); }
    // Takes every registration of the observer out; what observes an element that may
    // outlive it calls this before it goes.
    void RemoveObserver(const IYElementObserver* poObserver)
    {
        m_apoObservers.erase(std::remove(m_apoObservers.begin(), m_apoObservers.end(), poObserver),
                             m_apoObservers.end());
    }
    // A copy of the list: observers may be added while they are being called.
    std::vector<IYElementObserver*> apoObservers() const { return m_apoObservers; }

protected:
    std::vector<IYElementObserver*> m_apoObservers;
};

// Runs an element's hover scripts: the hover-enter script on OnHoverEnter and the
// hover-exit script on OnHoverExit, each with the element as context.
class YElementCallbackObserver : public IYElementObserver
{
public:
    YElementCallbackObserver(YElement* poElement, std::shared_ptr<YScript> poOnEnter,
                             std::shared_ptr<YScript> poOnExit);

    void OnHoverEnter(YElement* poElement) override;
    void OnHoverExit(YElement* poElement) override;

private:
    YElement* m_poElement;
    std::shared_ptr<YScript> m_poOnEnter;
    std::shared_ptr<YScript> m_poOnExit;
};
