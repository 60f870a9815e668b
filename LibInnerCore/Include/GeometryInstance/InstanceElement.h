#pragma once

// Project-file elements of instances over shared content: the content is written once per
// file under the uuid the writer's object store gives it, and every instance element names
// it by that uuid beside its placement attributes.

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"

#include <QUuid>
#include <QXmlStreamReader>

#include <memory>

namespace Kv
{

// Registers the content and writes it the first time this file meets it; false when that
// write fails.
template <class TContent>
bool bStoreContentOnce(CProjectFileWriter& oWriter, const std::shared_ptr<TContent>& poContent, QUuid* poUuid)
{
    bool bStored = false;
    *poUuid = oWriter.oObjectStore().oStoreObject(poContent, nullptr, &bStored);
    return bStored || poContent->bSaveToProjectFile(oWriter, *poUuid);
}

// An instance over the content the attribute names (read before into the reader's store)
// with the element's placement. Empty, and the reader left on the element, without the
// attribute; empty, and the element skipped, for unknown content or a malformed placement.
template <class TInstance, class TContent>
std::shared_ptr<TInstance> poReadInstanceElement(CProjectFileReader& oReader, const QString& strAttribute)
{
    QXmlStreamReader& oXml = oReader.oXml();
    const QXmlStreamAttributes aAttributes = oXml.attributes();
    if (!aAttributes.hasAttribute(strAttribute))
        return {};
    auto poContent =
        oReader.oObjectStore().poGetObject<TContent>(QUuid(aAttributes.value(strAttribute).toString()));
    if (!poContent)
    {
        oXml.skipCurrentElement();
        return {};
    }
    auto poInstance = std::make_shared<TInstance>(std::move(poContent));
    const bool bRead = poInstance->bReadXml(oXml);
    oXml.skipCurrentElement();
    if (!bRead)
        return {};
    return poInstance;
}

} // namespace Kv
