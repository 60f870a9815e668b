/*
 * Writes an operand item as an Item element of a project file and builds an item again from such
 * an element. The hash attribute carries the key under which the caller keeps the item, and the
 * reader hands it back for comparison. Solids, assemblies, lattices and density fields pass
 * through the reader's object store under a QUuid, by which other parts of the element refer to
 * them. Both directions report failure by their result, and the caller has to discard what was
 * written or read so far.
 */
#include "GeometryInstance/ItemStorage.h"

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "DensityField/DensityField.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "UVMap/UVMap.h"

namespace Kv
{

namespace
{

// Letter case is ignored, so "assembly" and "Assembly" name the same element here.
bool bNamed(const QStringRef& str, const char* psz)
{
    return str.compare(QLatin1String(psz), Qt::CaseInsensitive) == 0;
}

} // namespace

bool bWriteItemToProjectFile(const std::shared_ptr<IOperand::IItem>& poItem, CProjectFileWriter& oWriter,
                             const QString& strHash)
{
    if (!poItem)
        return false;
    const IOperand::EOperandType eType = poItem->eOperandType();
    auto* poInstance = dynamic_cast<CGeometryInstance*>(poItem.get());
    auto* poDensity = dynamic_cast<CDensityInstance*>(poItem.get());
    auto* poMap = dynamic_cast<CUVMap*>(poItem.get());
    // The declared type and the class found by the cast must agree, because the branches below
    // work through the cast pointers. A density instance without a field is refused as well, since
    // its field is dereferenced later. Nothing has been written at this point, so a refusal leaves
    // the XML untouched.
    const bool bWritable =
        ((eType == IOperand::OPERAND_TYPE_ASSEMBLY || eType == IOperand::OPERAND_TYPE_LATTICE) &&
         poInstance) ||
        (eType == IOperand::OPERAND_TYPE_DENSITY && poDensity && poDensity->poField()) ||
        (eType == IOperand::OPERAND_TYPE_MAP && poMap);
    if (!bWritable)
        return false;
    QXmlStreamWriter& oXml = oWriter.oXml();
    oXml.writeStartElement(QStringLiteral("Item"));
    oXml.writeAttribute(QStringLiteral("hash"), strHash);
    bool bOk = true;
    if (poDensity)
    {
        // Every swap file has a writer of its own, so the field gets a fresh identifier.
        const QUuid oUuid = QUuid::createUuid();
        oWriter.oObjectStore().oStoreObject(poDensity->poField(), &oUuid);
        oXml.writeAttribute(QStringLiteral("density"), oUuid.toString());
        bOk = poDensity->poField()->bSaveToProjectFile(oWriter, oUuid);
    }
    else if (poMap)
        bOk = poMap->WriteToXml(oWriter, strHash);
    else
        bOk = poInstance->bSaveToProjectFile(&oWriter);
    // The element is closed after a failed save too, which keeps the XML balanced.
    oXml.writeEndElement();
    return bOk;
}

// The reader must stand on the start of the Item element. The hash is handed out before the
// children are read, so a null result can come with strHash filled in; without a hash attribute
// strHash keeps its old value.
std::shared_ptr<IOperand::IItem> pxReadItemFromProjectFile(CProjectFileReader& oReader, QString& strHash)
{
    QXmlStreamReader& oXml = oReader.oXml();
    // Taken before the loop, because the reader's attributes change as soon as it moves on to a
    // child element.
    const QXmlStreamAttributes aAttributes = oXml.attributes();
    if (!aAttributes.hasAttribute(QStringLiteral("hash")))
    {
        oXml.skipCurrentElement();
        return {};
    }
    strHash = aAttributes.value(QStringLiteral("hash")).toString();
    const bool bDensity = aAttributes.hasAttribute(QStringLiteral("density"));
    const QUuid oDensity(aAttributes.value(QStringLiteral("density")).toString());

    std::shared_ptr<CAssemblyInstance> poAssemblyInstance;
    std::shared_ptr<CLatticeInstance> poLatticeInstance;
    std::shared_ptr<CUVMap> poMap;
    bool bFailed = false;
    while (oXml.readNextStartElement())
    {
        // The name refers to the reader's own storage and holds until the next read, so the
        // comparisons have to come before a loader moves the reader on.
        const QStringRef strName = oXml.name();
        QUuid oUuid;
        // Content elements go into the store under the identifier their loader reports, where a
        // reference to them can be resolved. They do not become the result themselves.
        if (bNamed(strName, "Assembly"))
        {
            if (auto po = CAssembly::poLoadFromProjectFile(oReader, oUuid))
                oReader.oObjectStore().oStoreObject(po, &oUuid);
            else
                bFailed = true;
        }
        else if (bNamed(strName, "Lattice"))
        {
            if (auto po = CLattice::poLoadFromProjectFile(oReader, oUuid))
                oReader.oObjectStore().oStoreObject(po, &oUuid);
            else
                bFailed = true;
        }
        else if (bNamed(strName, "Solid"))
        {
            if (auto po = CSolid::poLoadFromProjectFile(oReader, oUuid))
                oReader.oObjectStore().oStoreObject(po, &oUuid);
            else
                bFailed = true;
        }
        else if (bNamed(strName, "DensityField"))
        {
            if (auto po = CDensityField::poLoadFromProjectFile(oReader, &oUuid))
                oReader.oObjectStore().oStoreObject(po, &oUuid);
            else
                bFailed = true;
        }
        else if (bNamed(strName, "AssemblyInstance"))
        {
            poAssemblyInstance = CAssemblyInstance::poLoadFromProjectFile(oReader);
            bFailed |= !poAssemblyInstance;
        }
        else if (bNamed(strName, "LatticeInstance"))
        {
            poLatticeInstance = CLatticeInstance::poLoadFromProjectFile(oReader);
            bFailed |= !poLatticeInstance;
        }
        else if (bNamed(strName, "ImageMap") || bNamed(strName, "SvgMap"))
        {
            // The map gets the hash of the surrounding Item, the same value that was passed to
            // WriteToXml on saving.
            poMap = CUVMap::poFromXml(oReader, strHash);
            bFailed |= !poMap;
        }
        else
        {
            // Unknown elements are skipped with their children and do not spoil the item.
            oXml.skipCurrentElement();
            continue;
        }
        // A reader that gave up may stand inside its element: a damaged item reads as none.
        if (bFailed)
            return {};
    }
    // The loop also ends on malformed or cut-off XML, so its end alone does not prove that the
    // item was read in full.
    if (oXml.hasError())
        return {};
    // A density item has no instance element; the attribute decides, ahead of anything the loop
    // found. The lookup waits until here because the field itself is a child of the Item and
    // enters the store during the loop.
    if (bDensity)
    {
        auto poField = oReader.oObjectStore().poGetObject<CDensityField>(oDensity);
        if (!poField)
            return {};
        return std::make_shared<CDensityInstance>(std::move(poField), nullptr);
    }
    if (poAssemblyInstance)
        return poAssemblyInstance;
    if (poLatticeInstance)
        return poLatticeInstance;
    // Null if the element held neither an instance nor a map.
    return poMap;
}

} // namespace Kv
