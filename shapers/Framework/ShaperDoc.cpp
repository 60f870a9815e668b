/*
 * Turns the registered shapers into one document by filling text templates. strMakeDoc takes a
 * single sorted snapshot of the registry and replaces each section placeholder with the entries of
 * one kind. Each entry is expanded by strMakeDocEntry, which creates a shaper to ask for its
 * return types, signature and description.
 */
#include "Framework/Shaper.h"

namespace Kv
{

namespace
{

// The entries of every shaper registered with kind eType, in sorted registration order.
QString strDocEntries(const std::vector<IShaper::CFactory*>& apoSorted, EShaperType eType,
                      const QString& strEntryTemplate)
{
    QString strEntries;
    // Only the name is passed on, so the entry text comes from the registration that the registry
    // lookup gives for that name.
    for (const IShaper::CFactory* poFactory : apoSorted)
        if (poFactory->eType() == eType)
            strEntries += IShaper::CFactory::strMakeDocEntry(poFactory->strName(), strEntryTemplate);
    return strEntries;
}

} // namespace

QString IShaper::CFactory::strDefaultDocTemplate()
{
    return QStringLiteral("## Filters\n$Filters\n## Outputs\n$Outputs\n## Patterns\n$Patterns\n");
}

QString IShaper::CFactory::strDefaultDocEntryTemplate(EShaperType eType)
{
    switch (eType)
    {
    case SHAPER_TYPE_FILTER:
        return QStringLiteral("### $Name\n`$Returns = $Name($Signature)`\n\n$Description\n");
    case SHAPER_TYPE_OUTPUT:
    case SHAPER_TYPE_PATTERN:
        return QStringLiteral("### $Name\n`$Name($Signature)`\n\n$Description\n");
    }
    // A kind outside the cases has no default entry; strMakeDocEntry then returns empty text for
    // it.
    return {};
}

QString IShaper::CFactory::strMakeDoc(const QString& strDocument, const QString& strFilterEntry,
                                      const QString& strOutputEntry, const QString& strPatternEntry)
{
    // An empty document stays empty. An empty entry template is different: it selects the default
    // for its kind.
    if (strDocument.isEmpty())
        return {};
    const std::vector<CFactory*> apoSorted = oRegistry().apoSortedRegistrations();
    QString strResult = strDocument;
    const struct
    {
        const char* szPlaceholder;
        EShaperType eType;
        const QString& strEntry;
    } aSections[] = {{"$Filters", SHAPER_TYPE_FILTER, strFilterEntry},
                     {"$Outputs", SHAPER_TYPE_OUTPUT, strOutputEntry},
                     {"$Patterns", SHAPER_TYPE_PATTERN, strPatternEntry}};
    // The sections are filled one after another in the same text, so "$Outputs" inside an inserted
    // filter description is expanded as well.
    for (const auto& o : aSections)
    {
        const QString strPlaceholder = QLatin1String(o.szPlaceholder);
        // The check spares the work for a section the document does not use, since every entry
        // creates a shaper.
        if (strResult.contains(strPlaceholder))
            strResult.replace(strPlaceholder, strDocEntries(apoSorted, o.eType, o.strEntry));
    }
    return strResult;
}

QString IShaper::CFactory::strMakeDocEntry(const QString& strName, const QString& strEntryTemplate)
{
    const CFactory* poFactory = oRegistry().poFind(strName);
    if (!poFactory)
        return {};
    QString strEntry =
        strEntryTemplate.isEmpty() ? strDefaultDocEntryTemplate(poFactory->eType()) : strEntryTemplate;
    if (strEntry.isEmpty())
        return {};
    const std::shared_ptr<IShaper> poShaper = poFactory->pxCreateShaper();
    if (!poShaper)
        return {};
    // In this order: a placeholder inside a text inserted earlier is replaced too.
    strEntry.replace(QLatin1String("$Name"), poFactory->strName());
    strEntry.replace(QLatin1String("$Returns"), poShaper->strReturnTypes());
    strEntry.replace(QLatin1String("$Signature"), poShaper->strSignature());
    strEntry.replace(QLatin1String("$Description"), poShaper->strDescription());
    return strEntry;
}

} // namespace Kv
