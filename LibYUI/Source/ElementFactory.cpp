/*
 * Builds elements from UI XML: each factory enters itself in a shared list when constructed, and
 * creation walks that list until one returns an element.
 */
#include "ElementFactory.h"

#include <QXmlStreamReader>

YElement::CFactory::CFactory()
{
    poFactories()->push_back(this);
}

std::list<YElement::CFactory*>* YElement::CFactory::poFactories()
{
    static std::list<CFactory*> s_oFactories;
    return &s_oFactories;
}

std::shared_ptr<YElement> YElement::CFactory::poCreate(QXmlStreamReader& oReader, YElement* poParent)
{
    for (CFactory* poFactory : *poFactories())
        if (std::shared_ptr<YElement> po = poFactory->poCreateElement(oReader, poParent))
            return po;
    return nullptr;
}

std::shared_ptr<YElement> YElement::CFactory::poCreateFromXml(const QString& strXml, YElement* poParent)
{
    QXmlStreamReader oReader(strXml);
    // Moves the reader onto the first start element, where the factories expect it.
    if (!oReader.readNextStartElement())
        return nullptr;
    return poCreate(oReader, poParent);
}
