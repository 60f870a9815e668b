// The recipe element of project files: written into the manifest of a project file writer,
// read back from a project file reader.

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeStep.h"
#include "GeometryInstance/ItemStorage.h"
#include "GeometryInstance/OperandCache.h"

namespace Kv
{

namespace
{

// Element names match in any case, so "step" and "Step" read alike.
bool bIs(QStringView str, const char* sz)
{
    return str.compare(QLatin1String(sz), Qt::CaseInsensitive) == 0;
}

} // namespace

// The attribute is written straight after the empty element because the stream writer keeps that
// tag open only until the next piece of content.
bool CRecipeStep::bWriteXml(CProjectFileWriter& oWriter) const
{
    oWriter.oXml().writeEmptyElement(QStringLiteral("Step"));
    oWriter.oXml().writeAttribute(QStringLiteral("command"), m_oCommand.strToString());
    return true;
}

std::shared_ptr<CRecipeStep> CRecipeStep::poReadXml(CProjectFileReader& oReader)
{
    QXmlStreamReader& oXml = oReader.oXml();
    const QXmlStreamAttributes oAttributes = oXml.attributes();
    // The attributes are copied before this call, since skipping moves the reader off the element.
    // Skipping ahead of the checks leaves the reader at the step's end on every return, as the
    // caller's loop requires.
    oXml.skipCurrentElement();
    if (!oAttributes.hasAttribute(QLatin1String("command")))
        return {};
    const std::shared_ptr<YCommand> poCommand =
        YCommand::poParse(oAttributes.value(QLatin1String("command")).toString(), QString());
    if (!poCommand)
        return {};
    const std::shared_ptr<IShaper> poShaper = IShaper::CFactory::poCreateByName(poCommand->strCommand());
    const EShaperType eType = poShaper ? poShaper->eType() : EShaperType(0);
    // The private constructor is out of reach for make_shared, hence the plain new. An unknown
    // shaper name still gives a step, with type 0 and a null shaper, so its command survives
    // another save.
    return std::shared_ptr<CRecipeStep>(new CRecipeStep(*poCommand, eType, poShaper));
}

bool CRecipe::bWriteXml(CProjectFileWriter& oWriter) const
{
    QXmlStreamWriter& oXml = oWriter.oXml();
    oXml.writeStartElement(QStringLiteral("Recipe"));
    oXml.writeAttribute(QStringLiteral("name"), m_strName);
    if (!m_oMaterialOverrides.empty())
    {
        oXml.writeEmptyElement(QStringLiteral("MaterialOverrides"));
        // Keys become attribute names, so each must be a valid XML name; the stream writer does
        // not check them.
        for (const auto& [strKey, strValue] : m_oMaterialOverrides)
            oXml.writeAttribute(strKey, strValue);
    }
    oXml.writeStartElement(QStringLiteral("Recipe"));
    for (const std::shared_ptr<CRecipeStep>& poStep : m_oSteps)
        if (!poStep->bWriteXml(oWriter))
            return false;
    // Ends the inner element that holds the steps, so that CustomData and Cache become children of
    // the outer one, where poReadXml looks for them.
    oXml.writeEndElement();
    // Base64 lets arbitrary bytes pass through XML text; the reader decodes it again.
    if (!m_oCustomData.isEmpty())
        oXml.writeTextElement(QStringLiteral("CustomData"), QString::fromLatin1(m_oCustomData.toBase64()));
    oXml.writeEmptyElement(QStringLiteral("Cache"));
    return true;
}

// Expects the reader on the outer "Recipe" start element. Without a name the result is null and
// the reader has not moved. The voxel size comes from the caller, not from the file.
std::shared_ptr<CRecipe> CRecipe::poReadXml(CProjectFileReader& oReader, float fVoxelsPerUnit)
{
    QXmlStreamReader& oXml = oReader.oXml();
    if (!oXml.attributes().hasAttribute(QLatin1String("name")))
        return {};
    auto poRecipe =
        std::make_shared<CRecipe>(oXml.attributes().value(QLatin1String("name")).toString(), fVoxelsPerUnit);
    while (oXml.readNextStartElement())
    {
        const QStringView strName = oXml.name();
        // The caller has already entered the outer "Recipe", so a match here is the nested one
        // with the steps.
        if (bIs(strName, "Recipe"))
        {
            while (oXml.readNextStartElement())
            {
                if (!bIs(oXml.name(), "Step"))
                {
                    oXml.skipCurrentElement();
                    continue;
                }
                // A step that cannot be read is dropped and the rest are kept: of three steps, the
                // second without a command, two remain in their order.
                if (std::shared_ptr<CRecipeStep> poStep = CRecipeStep::poReadXml(oReader))
                    poRecipe->m_oSteps.push_back(std::move(poStep));
            }
        }
        else if (bIs(strName, "CustomData"))
            poRecipe->m_oCustomData = QByteArray::fromBase64(oXml.readElementText().toUtf8());
        else if (bIs(strName, "Cache"))
        {
            while (oXml.readNextStartElement())
            {
                if (!bIs(oXml.name(), "Item"))
                {
                    oXml.skipCurrentElement();
                    continue;
                }
                QString strKey;
                // Items go into the global operand cache rather than the recipe, so they outlive
                // it; an unreadable item is passed over.
                if (std::shared_ptr<IOperand::IItem> poItem = pxReadItemFromProjectFile(oReader, strKey))
                    COperandCache::oGlobal().Store(strKey, std::move(poItem));
            }
        }
        else if (bIs(strName, "MaterialOverrides"))
        {
            // Keys are stored in lower case, so attributes that differ only in case fall together
            // and the later one wins.
            for (const QXmlStreamAttribute& oAttribute : oXml.attributes())
                poRecipe->m_oMaterialOverrides[oAttribute.name().toString().toLower()] =
                    oAttribute.value().toString();
            // Reading attributes does not move the reader. Without this skip the next
            // readNextStartElement would meet this element's end, return false and end the loop
            // before the elements that follow.
            oXml.skipCurrentElement();
        }
        else
            oXml.skipCurrentElement();
    }
    return poRecipe;
}

} // namespace Kv
