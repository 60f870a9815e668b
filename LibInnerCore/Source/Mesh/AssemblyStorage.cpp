// An assembly in a project file: each of its solids written once as its own element
// before the "Assembly" element that lists them by uuid, with the intent, the name it was
// imported from and the computed orientations. Bounds are written for information only.

#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "Math/VectorFromString.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace Kv
{

namespace
{

// "%g,%g,%g" in the C locale, whatever the process's locale.
QString strVectorText(const TY3Vector<float>& vec)
{
    // %g keeps six significant digits, so a component is rounded on its way to the file:
    // 0.12345678 is written as 0.123457.
    return QString::asprintf("%g,%g,%g", double(vec.x), double(vec.y), double(vec.z));
}

} // namespace

bool CAssembly::bSaveToProjectFile(CProjectFileWriter& oWriter, const QUuid& oUuid)
{
    // The uuids are gathered in a first pass because each solid's own element goes into the same
    // XML stream and has to be finished before the Assembly element is opened.
    std::vector<QUuid> aoSolids;
    aoSolids.reserve(m_apoSolids.size());
    for (const std::shared_ptr<CSolid>& poSolid : m_apoSolids)
    {
        bool bStored = false;
        const QUuid oSolid = oWriter.oObjectStore().oStoreObject<CSolid>(poSolid, nullptr, &bStored);
        // A solid the store reports as already stored is not written again, only referred to. A
        // failure here returns before any of the Assembly element is written, but solids written
        // earlier stay in the stream.
        if (!bStored && !poSolid->bSaveToProjectFile(oWriter, oSolid))
            return false;
        aoSolids.push_back(oSolid);
    }

    QXmlStreamWriter& oXml = oWriter.oXml();
    oXml.writeStartElement(QStringLiteral("Assembly"));
    oXml.writeAttribute(QStringLiteral("uuid"), oUuid.toString());
    oXml.writeAttribute(QStringLiteral("intent"), m_strIntent);
    if (m_oBox.bIsValid())
    {
        oXml.writeAttribute(QStringLiteral("boundsMin"), strVectorText(m_oBox.vecMin));
        oXml.writeAttribute(QStringLiteral("boundsMax"), strVectorText(m_oBox.vecMax));
    }
    if (!m_strImportedFromFile.isEmpty())
        oXml.writeAttribute(QStringLiteral("importedFromFile"), m_strImportedFromFile);
    // Only computed orientations are written, so a missing attribute means "not computed" to the
    // loader; with none computed the whole element is left out.
    if (std::find(m_abAlignmentComputed.begin(), m_abAlignmentComputed.end(), true) !=
        m_abAlignmentComputed.end())
    {
        // Attributes written after writeEmptyElement still belong to that element until the next
        // one starts, and it needs no writeEndElement.
        oXml.writeEmptyElement(QStringLiteral("Alignment"));
        for (int i = 0; i < nAlignmentHeuristics; ++i)
            if (m_abAlignmentComputed[size_t(i)])
                oXml.writeAttribute(strAlignmentHeuristic(i),
                                    strVectorText(m_avecAlignmentRotation[size_t(i)]));
    }
    for (const QUuid& oSolid : aoSolids)
    {
        oXml.writeEmptyElement(QStringLiteral("Part"));
        oXml.writeAttribute(QStringLiteral("solid"), oSolid.toString());
    }
    oXml.writeEndElement();
    return true;
}

// Expects the reader to stand on the Assembly start element. Null comes back when the uuid
// attribute is missing or no solid could be resolved; in the latter case oUuid has already been
// overwritten.
std::shared_ptr<CAssembly> CAssembly::poLoadFromProjectFile(CProjectFileReader& oReader, QUuid& oUuid)
{
    QXmlStreamReader& oXml = oReader.oXml();
    const QXmlStreamAttributes oAttributes = oXml.attributes();
    if (!oAttributes.hasAttribute(QLatin1String("uuid")))
        return nullptr;
    oUuid = QUuid(oAttributes.value(QLatin1String("uuid")).toString());

    auto poAssembly = std::make_shared<CAssembly>();
    poAssembly->m_strIntent = oAttributes.value(QLatin1String("intent")).toString();
    if (oAttributes.hasAttribute(QLatin1String("importedFromFile")))
        poAssembly->m_strImportedFromFile = oAttributes.value(QLatin1String("importedFromFile")).toString();

    // Rotations are held here until the loop is done, since the writer puts Alignment before the
    // Part elements: they are set once all solids have been added.
    std::array<bool, nAlignmentHeuristics> abAlignment{};
    std::array<TY3Vector<float>, nAlignmentHeuristics> avecAlignment{};
    while (oXml.readNextStartElement())
    {
        const QStringRef strName = oXml.name();
        const QXmlStreamAttributes oChild = oXml.attributes();
        if (strName.compare(QLatin1String("Part"), Qt::CaseInsensitive) == 0)
        {
            if (oChild.hasAttribute(QLatin1String("solid")))
            {
                const QUuid oSolid(oChild.value(QLatin1String("solid")).toString());
                // The solid must already be in the object store, which is why solids precede the
                // assembly in the file. A uuid that yields no solid is passed over and the rest
                // still load.
                if (std::shared_ptr<CSolid> poSolid = oReader.oObjectStore().poGetObject<CSolid>(oSolid))
                    poAssembly->AddSolid(std::move(poSolid));
            }
        }
        else if (strName.compare(QLatin1String("Alignment"), Qt::CaseInsensitive) == 0)
        {
            for (int i = 0; i < nAlignmentHeuristics; ++i)
            {
                const QString strHeuristic = strAlignmentHeuristic(i);
                // Text that does not parse as a vector leaves the flag false, so that orientation
                // counts as not computed and loading goes on.
                if (oChild.hasAttribute(strHeuristic) &&
                    bYVectorFromString(oChild.value(strHeuristic).toString(), &avecAlignment[size_t(i)]))
                    abAlignment[size_t(i)] = true;
            }
        }
        // Moves past the child's end tag, whatever the child was. Without this the next
        // readNextStartElement would meet that end tag, return false and end the loop after the
        // first child.
        oXml.skipCurrentElement();
    }
    for (int i = 0; i < nAlignmentHeuristics; ++i)
        if (abAlignment[size_t(i)])
            poAssembly->SetAlignmentRotation(i, avecAlignment[size_t(i)]);
    if (poAssembly->m_apoSolids.empty())
        return nullptr;
    return poAssembly;
}

} // namespace Kv
