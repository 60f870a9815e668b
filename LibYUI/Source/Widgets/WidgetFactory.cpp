/*
 * Builds an element from XML together with its named positions, commands and children. The reader
 * moves forward only, so attributes are taken before the children are read, and nested elements
 * are created with the new element as their parent.
 */
#include "WidgetFactory.h"

#include "ElementPosition.h"
#include "Runtime/Script.h"

#include <QXmlStreamReader>

YWidgetFactory::YWidgetFactory(const char* szTag) : m_strTag(QString::fromLatin1(szTag)) {}

// Matches the tag with exact case, while "position" and "command" below are recognised in any
// case.
bool YWidgetFactory::bIsOwnTag(const QXmlStreamReader& oReader) const
{
    return oReader.isStartElement() && oReader.name() == m_strTag;
}

void YWidgetFactory::AddChild(const std::shared_ptr<YElement>& poParent, const std::shared_ptr<YElement>& poChild)
{
    if (poParent && poChild)
        poParent->InsertChild(poChild);
}

// Both attributes are required; a command lacking either one is left out silently.
void YWidgetFactory::AddCommand(YElement& oElement, const QXmlStreamAttributes& oAttributes)
{
    if (!oAttributes.hasAttribute(QStringLiteral("name")) || !oAttributes.hasAttribute(QStringLiteral("script")))
        return;
    oElement.AddCommand(oAttributes.value(QStringLiteral("name")).toString(),
                        YScript::poFromText(oAttributes.value(QStringLiteral("script")).toString(),
                                            QStringLiteral("$This")));
}

void YWidgetFactory::AddPosition(YElement& oElement, const std::shared_ptr<YElement::CPosition>& poPosition)
{
    oElement.AddNamedPosition(poPosition);
}

void YWidgetFactory::SetInitialPosition(YElement& oElement, const QString& strName)
{
    oElement.UseNamedPosition(strName);
}

// The reader must stand on the element's start tag. The result of fnMake is used without a null
// test, so it has to return an element.
std::shared_ptr<YElement> YWidgetFactory::poBuild(QXmlStreamReader& oReader, YElement* poParent,
                                                  const FMake& fnMake, const FOwnChild& fnOwnChild) const
{
    // Styles fill in what the element does not set itself; the element stores only what the
    // file says.
    QXmlStreamAttributes oStyled = oReader.attributes();
    if (poParent)
        poParent->ApplyStyle(oStyled);
    const std::shared_ptr<YElement> po = fnMake(poParent, oStyled);
    po->SetClassName(m_strTag);
    // Must happen before the loop, while the reader still holds this element's attributes. A value
    // that only a style supplies reaches fnMake and the common attributes but is not stored.
    po->SetStoredAttributes(oReader.attributes());
    po->ParseCommonAttributes(oStyled);

    // Ends at this element's own end tag or on a read error. Each branch has to consume its child
    // up to the end tag, otherwise the child's contents would be taken for children of this
    // element.
    while (oReader.readNextStartElement())
    {
        if (oReader.name().compare(QLatin1String("position"), Qt::CaseInsensitive) == 0)
        {
            const std::shared_ptr<YElement::CPosition> poPosition = YElement::CPosition::poFromXml(oReader.attributes());
            // A position without a name could not be selected later, so it is dropped.
            if (poPosition && !poPosition->strName().isEmpty())
                AddPosition(*po, poPosition);
            oReader.skipCurrentElement();
        }
        else if (oReader.name().compare(QLatin1String("command"), Qt::CaseInsensitive) == 0)
        {
            AddCommand(*po, oReader.attributes());
            oReader.skipCurrentElement();
        }
        else if (po->bHandleSpecialChild(oReader, po.get()))
            continue;
        else if (std::shared_ptr<YElement> poChild = CFactory::poCreate(oReader, po.get()))
            AddChild(po, poChild);
        else if (fnOwnChild && fnOwnChild(oReader, *po))
            continue;
        else
            oReader.skipCurrentElement();
    }
    // Named positions are all known now, also those written after the attribute.
    if (oStyled.hasAttribute(QStringLiteral("position")))
        SetInitialPosition(*po, oStyled.value(QStringLiteral("position")).toString());
    return po;
}
