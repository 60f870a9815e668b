// The "Lattice" element of project files and its binary entry: the cached box, then the
// node and beam records byte for byte.

#include "LatticeInstance/Lattice.h"

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <bit>
#include <cstring>

namespace Kv
{

static_assert(std::endian::native == std::endian::little, "the records are stored little-endian as they lie");

namespace
{

// Saving and loading both build the entry name here; a change would make entries in existing
// project files impossible to find.
QString strEntryName(const QUuid& oUuid)
{
    return QStringLiteral("lattices/") + oUuid.toString();
}

} // namespace

// Writes the XML element with the counts, then the binary entry they describe. The element goes
// out first, so it is already in the XML when a false result reports a failed entry.
bool CLattice::bSaveToProjectFile(CProjectFileWriter& oWriter, const QUuid& oUuid) const
{
    QXmlStreamWriter& oXml = oWriter.oXml();
    oXml.writeEmptyElement(QStringLiteral("Lattice"));
    oXml.writeAttribute(QStringLiteral("uuid"), oUuid.toString());
    oXml.writeAttribute(QStringLiteral("intent"), m_strIntent);
    oXml.writeAttribute(QStringLiteral("nodes"), QString::number(m_aNodes.size()));
    oXml.writeAttribute(QStringLiteral("beams"), QString::number(m_aBeams.size()));

    YZipWriter& oZip = oWriter.oZip();
    if (!oZip.bOpenEntry(strEntryName(oUuid)))
        return false;
    // Six floats, 24 bytes; the loader relies on that number as the offset of the node records.
    const float afBox[6] = {m_oBBox.vecMin.x, m_oBBox.vecMin.y, m_oBBox.vecMin.z,
                            m_oBBox.vecMax.x, m_oBBox.vecMax.y, m_oBBox.vecMax.z};
    // The structs go out as they lie in memory, padding included, so any change to the members of
    // SNode or SBeam changes the file format.
    bool bOk =
        oZip.bWriteEntryData(reinterpret_cast<const char*>(afBox), sizeof afBox) &&
        oZip.bWriteEntryData(reinterpret_cast<const char*>(m_aNodes.data()), m_aNodes.size() * sizeof(SNode));
    if (bOk && !m_aBeams.empty())
        bOk = oZip.bWriteEntryData(reinterpret_cast<const char*>(m_aBeams.data()),
                                   m_aBeams.size() * sizeof(SBeam));
    // The entry is closed even after a failed write, and both results must be good.
    const bool bClosed = oZip.bCloseEntry();
    return bOk && bClosed;
}

// Expects the reader to stand on the start of the element. Null means missing attributes, bad
// counts, a short entry or a beam naming a missing node; oUuid may have been set by then.
std::shared_ptr<CLattice> CLattice::poLoadFromProjectFile(CProjectFileReader& oReader, QUuid& oUuid)
{
    QXmlStreamReader& oXml = oReader.oXml();
    const QXmlStreamAttributes aAttributes = oXml.attributes();
    if (!aAttributes.hasAttribute(QStringLiteral("uuid")) ||
        !aAttributes.hasAttribute(QStringLiteral("nodes")) ||
        !aAttributes.hasAttribute(QStringLiteral("beams")))
        return {};
    oUuid = QUuid(aAttributes.value(QStringLiteral("uuid")).toString());
    bool bNodes = false, bBeams = false;
    const uint64_t nNodes = aAttributes.value(QStringLiteral("nodes")).toULongLong(&bNodes, 10);
    const uint64_t nBeams = aAttributes.value(QStringLiteral("beams")).toULongLong(&bBeams, 10);
    // Node indices have 32 bits. The limit also keeps the size computed below from overflowing 64
    // bits.
    if (!bNodes || !bBeams || nNodes > 0xFFFFFFFFu || nBeams > 0xFFFFFFFFu)
        return {};
    // The whole entry is read first: the counts are only believed when the data is there.
    QByteArray baEntry;
    if (!oReader.oZip().bReadFile(strEntryName(oUuid), baEntry))
        return {};
    const uint64_t nNeeded = 24 + nNodes * sizeof(SNode) + nBeams * sizeof(SBeam);
    // Only too little data is refused; extra bytes at the end are ignored.
    if (uint64_t(baEntry.size()) < nNeeded)
        return {};
    auto poLattice = std::make_shared<CLattice>();
    poLattice->m_strIntent = aAttributes.value(QStringLiteral("intent")).toString();
    const char* p = baEntry.constData();
    float afBox[6];
    std::memcpy(afBox, p, sizeof afBox);
    // The box is taken as stored and not computed again from the nodes.
    poLattice->m_oBBox =
        TYAxisAlignedBox<float>({afBox[0], afBox[1], afBox[2]}, {afBox[3], afBox[4], afBox[5]});
    poLattice->m_aNodes.resize(size_t(nNodes));
    poLattice->m_aBeams.resize(size_t(nBeams));
    // An empty vector's data may be null, which memcpy must not get even for no bytes.
    if (nNodes > 0)
        std::memcpy(poLattice->m_aNodes.data(), p + 24, size_t(nNodes) * sizeof(SNode));
    if (nBeams > 0)
        std::memcpy(poLattice->m_aBeams.data(), p + 24 + nNodes * sizeof(SNode),
                    size_t(nBeams) * sizeof(SBeam));
    // Every operation indexes nodes through the beams: a file naming missing nodes is refused.
    for (const SBeam& oBeam : poLattice->m_aBeams)
        if (oBeam.nStartNode >= nNodes || oBeam.nEndNode >= nNodes)
            return {};
    // Moves the reader to the end of the element, so that the caller can go on with what follows.
    // The null returns above leave it where it was.
    oXml.skipCurrentElement();
    return poLattice;
}

} // namespace Kv
