#pragma once

// The factories that turn UI XML start elements into elements. Every element class that can
// appear in UI XML has one factory object; constructing it appends it to one process-wide
// registry, which is asked in registration order. The factories of the engine are all
// constructed in ElementFactoryList.cpp, so that the order is the order of that one list.

#include "Element.h"

#include <QString>

#include <list>
#include <memory>

class QXmlStreamReader;

class YElement::CFactory
{
public:
    CFactory(const CFactory&) = delete;
    CFactory& operator=(const CFactory&) = delete;

    // The element for the start element the reader stands on, under poParent; empty when
    // the tag is not this factory's (then the reader has not moved). A factory that builds
    // the element consumes it with its children.
    virtual std::shared_ptr<YElement> poCreateElement(QXmlStreamReader& oReader, YElement* poParent) = 0;

    // Asks the registered factories in order; the first element made wins. Empty when every
    // factory declines. The element knows its parent but is not in its child list.
    static std::shared_ptr<YElement> poCreate(QXmlStreamReader& oReader, YElement* poParent);
    // The same for the first start element of a UI XML text; empty when the text holds none.
    static std::shared_ptr<YElement> poCreateFromXml(const QString& strXml, YElement* poParent);

protected:
    // Appends the factory to the registry. Factories are static objects that live as long as
    // the process: the registry holds plain pointers to them.
    CFactory();
    virtual ~CFactory() = default;

    // The registry, made on first use so that it exists before the first factory registers.
    static std::list<CFactory*>* poFactories();
};
