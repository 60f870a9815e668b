// A solid in a project file: an empty "Solid" element with the counts in the manifest and
// one binary entry "meshes/<uuid>" holding every array back to back, little-endian, empty
// arrays left out. The reader treats the file as outside input: sections are read in
// bounded chunks, so memory follows the bytes actually present rather than the counts,
// and every stored index is checked before the solid is handed out.

#include "Mesh/Solid.h"

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <bit>
#include <optional>

// Arrays go to and from the file as raw memory. On a big-endian machine a stored index 1 would be
// read as 0x01000000.
static_assert(std::endian::native == std::endian::little, "solids are stored in the machine's byte order");

namespace Kv
{

namespace
{

using SInfo = CSolid::STriangleInfo;

// Saving and loading both build the name here from the parsed QUuid, so the spelling of the
// attribute in the manifest does not matter as long as it parses to the same value.
QString strEntryName(const QUuid& oUuid)
{
    return QStringLiteral("meshes/") + oUuid.toString();
}

template <class T> bool bWriteSection(YZipWriter& oZip, const std::vector<T>& a)
{
    // The elements are written byte for byte, so the memory layout of T, STriangleInfo included,
    // is part of the file format. An empty array succeeds without writing, and its count of 0
    // makes the reader skip it too.
    return a.empty() || oZip.bWriteEntryData(reinterpret_cast<const char*>(a.data()), a.size() * sizeof(T));
}

template <class T> bool bWriteValue(YZipWriter& oZip, const T& t)
{
    return oZip.bWriteEntryData(reinterpret_cast<const char*>(&t), sizeof(T));
}

// Reads n items into a, growing it chunk by chunk as the bytes arrive.
template <class T> bool bReadSection(YZipReader& oZip, std::vector<T>& a, uint64_t n)
{
    constexpr uint64_t nChunkBytes = uint64_t(1) << 26;
    // A chunk is at most 64 MiB, which is 16,777,216 items of four bytes, so 40,000,000 floats
    // take two full chunks and one of 6,445,568. The limit also keeps the byte count within 32
    // bits, and the minimum of one item guarantees progress.
    constexpr uint64_t nChunkItems = std::max<uint64_t>(1, nChunkBytes / sizeof(T));
    a.clear();
    while (a.size() < n)
    {
        const size_t nOld = a.size();
        const uint64_t nNow = std::min<uint64_t>(n - nOld, nChunkItems);
        a.resize(nOld + size_t(nNow));
        const uint32_t nBytes = uint32_t(nNow * sizeof(T));
        // A short read means the entry ends before its counts do; the array is then partly filled
        // and the caller has to drop it.
        if (oZip.nRead(a.data() + nOld, nBytes) != nBytes)
            return false;
    }
    return true;
}

template <class T> bool bReadValue(YZipReader& oZip, T& t)
{
    return oZip.nRead(&t, sizeof(T)) == sizeof(T);
}

// An unsigned decimal attribute; absent or malformed: nullopt.
std::optional<uint64_t> onCount(const QXmlStreamAttributes& oAttributes, const char* szName)
{
    const QStringView str = oAttributes.value(QLatin1String(szName));
    bool bOk = false;
    const qulonglong n = str.toULongLong(&bOk, 10);
    // The text must be bare digits: "12" passes, "+12" and " 12" do not. An absent attribute gives
    // an empty view, which fails the conversion.
    if (!bOk || str.startsWith(u'+') || str.startsWith(u'-') || str.trimmed() != str)
        return std::nullopt;
    return uint64_t(n);
}

bool bEdgeInRange(uint64_t nKey, uint32_t nVertices)
{
    // An edge key holds one vertex index in each 32-bit half. With 8 vertices, 0x0000000200000007
    // names vertices 2 and 7 and passes; an 8 in either half fails.
    return uint32_t(nKey >> 32) < nVertices && uint32_t(nKey) < nVertices;
}

// Every stored index names something that exists.
bool bIndicesInRange(const CSolid& o)
{
    const uint32_t nVertices = o.nVertexCount();
    const uint32_t nTriangles = o.nTriangleCount();
    for (uint32_t n : o.aTriangles)
        if (n >= nVertices)
            return false;
    for (const SInfo& oInfo : o.aTriangleInfos)
    {
        for (uint32_t k = 0; k < oInfo.nNeighbourCount(); ++k)
            if (oInfo.anNeighbours[k] >= nTriangles)
                return false;
        if (oInfo.nMark != SInfo::nNone && oInfo.nMark >= nTriangles)
            return false;
    }
    for (const std::vector<uint64_t>* pa : {&o.aBoundaryEdges, &o.aFixedEdges, &o.aUnfixedEdges})
        for (uint64_t n : *pa)
            if (!bEdgeInRange(n, nVertices))
                return false;
    for (uint32_t n : o.aUnfixedVertices)
        if (n >= nVertices)
            return false;
    // With an empty palette any colour index at all fails here.
    for (uint32_t n : o.aTriangleColorIndices)
        if (n >= o.aTriangleColors.size())
            return false;
    return true;
}

} // namespace

// Writes the counts to the manifest and the arrays to one archive entry; the two are useless
// apart, as the entry has no lengths of its own. The manifold step comes first because it can
// change the edge lists being counted, and if it fails nothing has been written yet.
bool CSolid::bSaveToProjectFile(CProjectFileWriter& oWriter, const QUuid& oUuid)
{
    bEdgesAnalysed = false;
    if (!EnforceManifoldness())
        return false;

    QXmlStreamWriter& oXml = oWriter.oXml();
    auto WriteCount = [&](const char* szName, uint64_t n)
    { oXml.writeAttribute(QLatin1String(szName), QString::number(qulonglong(n))); };
    // The attributes have to follow at once: QXmlStreamWriter accepts them only until something
    // else is written.
    oXml.writeEmptyElement(QStringLiteral("Solid"));
    oXml.writeAttribute(QStringLiteral("uuid"), oUuid.toString());
    WriteCount("vertices", nVertexCount());
    // The reader uses this one count for the records and, times three, for the corner indices, so
    // aTriangles must hold three corners per record.
    WriteCount("triangles", aTriangleInfos.size());
    oXml.writeAttribute(QStringLiteral("watertight"),
                        bWatertight ? QStringLiteral("true") : QStringLiteral("false"));
    WriteCount("BoundaryEdges", aBoundaryEdges.size());
    WriteCount("fixedEdges", aFixedEdges.size());
    WriteCount("unfixedEdges", aUnfixedEdges.size());
    WriteCount("unfixedVertices", aUnfixedVertices.size());
    WriteCount("triangleUVs", aTriangleUVs.size() / 6);
    // Colours have four floats per vertex; the count is the float count over three, which
    // the reader turns back into four per vertex.
    WriteCount("vertexColors", aVertexColors.size() / 3);
    WriteCount("vertexNormals", aVertexNormals.size());
    if (!aTriangleColors.empty())
    {
        QStringList astr;
        for (const QString& str : aTriangleColors)
            astr << str;
        // The indices refer to positions in this list, so its order must be kept, and a colour
        // name containing a comma would shift the ones after it.
        oXml.writeAttribute(QStringLiteral("triangleColors"), astr.join(QLatin1Char(',')));
        WriteCount("triangleColorIdx", aTriangleColorIndices.size());
    }

    YZipWriter& oZip = oWriter.oZip();
    if (!oZip.bOpenEntry(strEntryName(oUuid)))
        return false;
    const float afBox[6] = {oBoundingBox.vecMin.x, oBoundingBox.vecMin.y, oBoundingBox.vecMin.z,
                            oBoundingBox.vecMax.x, oBoundingBox.vecMax.y, oBoundingBox.vecMax.z};
    const float afCenter[3] = {vecCenterOfMass.x, vecCenterOfMass.y, vecCenterOfMass.z};
    // The order of these calls is the file format and must match poLoadFromProjectFile call for
    // call. The first failure stops the chain, and the colour indices go in only with a palette,
    // as their count does.
    const bool bOk = bWriteSection(oZip, aVertices) && bWriteSection(oZip, aTriangles) &&
                     bWriteValue(oZip, afBox) && bWriteSection(oZip, aTriangleInfos) &&
                     bWriteValue(oZip, afCenter) && bWriteValue(oZip, dVolume) &&
                     bWriteValue(oZip, dSurfaceArea) && bWriteSection(oZip, aBoundaryEdges) &&
                     bWriteSection(oZip, aFixedEdges) && bWriteSection(oZip, aUnfixedEdges) &&
                     bWriteSection(oZip, aUnfixedVertices) && bWriteSection(oZip, aTriangleUVs) &&
                     bWriteSection(oZip, aVertexColors) &&
                     (aTriangleColors.empty() || bWriteSection(oZip, aTriangleColorIndices)) &&
                     bWriteSection(oZip, aVertexNormals);
    // Closing is a statement of its own so that the entry is closed even after a failed write.
    const bool bClosed = oZip.bCloseEntry();
    return bOk && bClosed;
}

// Expects the XML reader on the start of a Solid element and returns nullptr for anything it
// cannot use. oUuid is set as soon as the four required attributes are present, so it may have
// changed even when the load fails.
std::shared_ptr<CSolid> CSolid::poLoadFromProjectFile(CProjectFileReader& oReader, QUuid& oUuid)
{
    QXmlStreamReader& oXml = oReader.oXml();
    const QXmlStreamAttributes oAttributes = oXml.attributes();
    for (const char* sz : {"uuid", "vertices", "triangles", "watertight"})
        if (!oAttributes.hasAttribute(QLatin1String(sz)))
            return nullptr;
    oUuid = QUuid(oAttributes.value(QLatin1String("uuid")).toString());
    const std::optional<uint64_t> onVertices = onCount(oAttributes, "vertices");
    const std::optional<uint64_t> onTriangles = onCount(oAttributes, "triangles");
    // Indices are 32-bit.
    if (!onVertices || !onTriangles || *onVertices > 0xFFFFFFFFu || *onTriangles > 0xFFFFFFFFu)
        return nullptr;
    // Held in 64 bits, so that products such as 6 * nTriangles, at most 25,769,803,770, cannot
    // wrap.
    const uint64_t nVertices = *onVertices;
    const uint64_t nTriangles = *onTriangles;
    // A malformed optional count is treated like an absent one: it becomes 0 and its section is
    // not read.
    auto nOptional = [&](const char* szName) { return onCount(oAttributes, szName).value_or(0); };
    const uint64_t nBoundary = nOptional("BoundaryEdges");
    const uint64_t nFixed = nOptional("fixedEdges");
    const uint64_t nUnfixed = nOptional("unfixedEdges");
    const uint64_t nUnfixedVertices = nOptional("unfixedVertices");
    const uint64_t nUVs = nOptional("triangleUVs");
    const uint64_t nColors = nOptional("vertexColors");
    const uint64_t nNormals = nOptional("vertexNormals");
    // Hole patching once left the UVs and colour indices of the triangles it added out;
    // such arrays are padded. Longer ones, colours that are not four per vertex and
    // normals that are not one per vertex cannot be used.
    if (nUVs > nTriangles || (nColors != 0 && nColors != 4 * nVertices / 3) ||
        (nNormals != 0 && nNormals != nVertices))
        return nullptr;

    // Created with zero sizes because the counts are only claims so far; bReadSection grows the
    // arrays.
    auto poSolid = std::make_shared<CSolid>(0, 0);
    CSolid& o = *poSolid;
    uint64_t nColorIndices = 0;
    const QString strPalette = oAttributes.value(QLatin1String("triangleColors")).toString();
    if (!strPalette.isEmpty())
    {
        // Empty parts are kept so that positions hold: in "red,,blue" index 2 still means blue.
        for (const QString& str : strPalette.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive))
            o.aTriangleColors.push_back(str);
        nColorIndices = nOptional("triangleColorIdx");
        if (nColorIndices > nTriangles)
            return nullptr;
    }
    o.bWatertight =
        oAttributes.value(QLatin1String("watertight")).compare(QLatin1String("true"), Qt::CaseInsensitive) ==
        0;

    YZipReader& oZip = oReader.oZip();
    if (!oZip.bOpenEntry(strEntryName(oUuid)))
        return nullptr;
    float afBox[6];
    float afCenter[3];
    bool bOk = bReadSection(oZip, o.aVertices, 3 * nVertices) &&
               bReadSection(oZip, o.aTriangles, 3 * nTriangles) && bReadValue(oZip, afBox) &&
               bReadSection(oZip, o.aTriangleInfos, nTriangles) && bReadValue(oZip, afCenter) &&
               bReadValue(oZip, o.dVolume) && bReadValue(oZip, o.dSurfaceArea) &&
               bReadSection(oZip, o.aBoundaryEdges, nBoundary) && bReadSection(oZip, o.aFixedEdges, nFixed) &&
               bReadSection(oZip, o.aUnfixedEdges, nUnfixed) &&
               bReadSection(oZip, o.aUnfixedVertices, nUnfixedVertices) &&
               bReadSection(oZip, o.aTriangleUVs, 6 * nUVs) &&
               bReadSection(oZip, o.aVertexColors, nColors ? 4 * nVertices : 0) &&
               (o.aTriangleColors.empty() || bReadSection(oZip, o.aTriangleColorIndices, nColorIndices)) &&
               bReadSection(oZip, o.aVertexNormals, nNormals);
    // The entry is closed before the result is looked at, so a failed read does not leave it open.
    oZip.CloseEntry();
    if (!bOk)
        return nullptr;
    // afBox and afCenter have values only once the whole chain has succeeded, so they are copied
    // after the check.
    o.oBoundingBox = {{afBox[0], afBox[1], afBox[2]}, {afBox[3], afBox[4], afBox[5]}};
    o.vecCenterOfMass = {afCenter[0], afCenter[1], afCenter[2]};
    // With 12 triangles and 10 stored UV sets, 60 floats grow to 72, the last 12 being zero. An
    // absent array stays empty. Missing colour indices likewise become 0, the first palette
    // colour.
    if (nUVs != 0)
        o.aTriangleUVs.resize(6 * nTriangles, 0.0f);
    if (!o.aTriangleColors.empty() && nColorIndices != 0)
        o.aTriangleColorIndices.resize(nTriangles, 0);
    // Checked after the padding, so the filled-in indices are covered as well.
    if (!bIndicesInRange(o))
        return nullptr;
    // Moves the XML reader to the end of the element. This happens only on success; after a
    // nullptr it still stands on the start.
    oXml.skipCurrentElement();
    return poSolid;
}

} // namespace Kv
