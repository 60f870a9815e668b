/*
 * Writes sliced layers as an EOS SLI file: header, layer index, then one record per layer. The
 * constructor reserves zeroed room for the header and index and writes an empty layer at height 0.
 * EncodeLayer turns polygons into bytes in a run, WriteLayers appends the run and notes where its
 * layers start, and bClose goes back to fill in the index and header. Runs may be encoded in
 * parallel but must be written in layer order, because the index follows the order of writing.
 */
#include "SliceFiles/SLIFileHandler.h"

#include "SliceFiles/CLIFileHandler.h"

#include <cmath>
#include <cstring>

namespace Kv
{

namespace
{

template <typename T> void PutValue(QByteArray& ab, int iOffset, T t)
{
    std::memcpy(ab.data() + iOffset, &t, sizeof t);
}

template <typename T> void AppendValue(QByteArray& ab, T t)
{
    ab.append(reinterpret_cast<const char*>(&t), sizeof t);
}

} // namespace

CSLIFileHandler::CSLIFileHandler(const QString& strFileName, unsigned int nLayers, const TYIntegerBox<int>& oBox,
                                 const CVoxelSize& oVoxelSize, const TY3Vector<float>& vecPrintVolume)
    : YSafeSaveFile(strFileName)
{
    // Half the print volume in hundredths of a unit, which moves the origin from the centre to the
    // corner: a width of 250 gives 12500.
    m_iOffsetX = int32_t(std::floor(double(vecPrintVolume.x) * 100.0 * 0.5 + 0.5));
    m_iOffsetY = int32_t(std::floor(double(vecPrintVolume.y) * 100.0 * 0.5 + 0.5));
    m_iScale = int32_t(std::floor(double(oVoxelSize.m_fVoxelsPerUnit) * 1024.0 + 0.5));

    m_abHeader = QByteArray(nHeaderSize, '\0');
    const QByteArray abMagic = QByteArray("EOS 1993 SLI FILE").leftJustified(40, ' ');
    std::memcpy(m_abHeader.data(), abMagic.constData(), 40);
    m_abHeader[40] = char(103);
    m_abHeader[42] = char(1);
    PutValue<int32_t>(m_abHeader, 44, nOffsetBase);
    m_abHeader[48] = char(16);
    m_abHeader[53] = char(228);
    PutValue<int32_t>(m_abHeader, 60, nHeaderSize - nOffsetBase);
    const QByteArray abName = strFileName.toUtf8().left(40);
    std::memcpy(m_abHeader.data() + 64, abName.constData(), size_t(abName.size()));
    // Provisional, with one entry added for the empty base layer; bClose replaces it with the real
    // count.
    PutValue<int32_t>(m_abHeader, 104, int32_t(nLayers + 1));
    PutValue<float>(m_abHeader, 148, 0.01f);
    const float s = oVoxelSize.m_fVoxelSize;
    const float fHalfX = vecPrintVolume.x / 2, fHalfY = vecPrintVolume.y / 2;
    PutValue<float>(m_abHeader, 152, float(oBox.vecMin.x) * s + fHalfX);
    PutValue<float>(m_abHeader, 156, float(oBox.vecMax.x) * s + fHalfX);
    PutValue<float>(m_abHeader, 160, float(oBox.vecMin.y) * s + fHalfY);
    PutValue<float>(m_abHeader, 164, float(oBox.vecMax.y) * s + fHalfY);
    PutValue<float>(m_abHeader, 168, float(oBox.vecMin.z) * s);
    PutValue<float>(m_abHeader, 172, float(oBox.vecMax.z) * s);

    if (!bOpen())
        return;
    // Header block and index are filled in when the file is closed.
    bWrite(QByteArray(qsizetype(nHeaderSize) + 6 * (qsizetype(nLayers) + 1), '\0'));
    m_nIndexRoom = size_t(nLayers) + 1;
    m_aIndex.reserve(m_nIndexRoom);
    // Has to come before the write below, since it takes the current position as the start of the
    // record.
    AddIndexEntry(0);
    // The same 13 bytes that EncodeLayer produces for a layer without polygons.
    QByteArray abEmpty(13, '\0');
    abEmpty[0] = char(1);
    abEmpty[12] = char(2);
    bWrite(abEmpty);
}

uint16_t CSLIFileHandler::nPlacedX(int64_t x) const
{
    return CCLIFileHandler::nPlacedContourPoint(x, m_iOffsetX, m_iScale);
}

uint16_t CSLIFileHandler::nPlacedY(int64_t y) const
{
    return CCLIFileHandler::nPlacedContourPoint(y, m_iOffsetY, m_iScale);
}

std::vector<CZSliceIntContour::TPolygon>
CSLIFileHandler::aLayerPolygons(const std::shared_ptr<CDensityField::CZSlice>& poSlice)
{
    std::vector<CZSliceIntContour::TPolygon> aPolygons;
    CZSliceIntContour::poFromSlice(poSlice, 0)->ToPolygons(aPolygons, 0.02);
    return aPolygons;
}

void CSLIFileHandler::AddLayer(const std::shared_ptr<CDensityField::CZSlice>& poSlice, float fHeight)
{
    std::vector<CZSliceIntContour::TPolygon> aPolygons = aLayerPolygons(poSlice);
    SLayerRun oRun;
    EncodeLayer(oRun, aPolygons, fHeight);
    WriteLayers(oRun);
}

// Changes only the run and the polygons it is given, not the handler, so different runs can be
// encoded at the same time. A layer with a single triangle takes 12 + 4 + 12 + 1 = 29 bytes.
void CSLIFileHandler::EncodeLayer(SLayerRun& oRun, std::vector<CZSliceIntContour::TPolygon>& aPolygons,
                                  float fHeight) const
{
    // A record: 1 and 11 zero bytes, per polyline 3, 0, its point count and the points' x
    // and y (16 bits each), then 2.
    QByteArray& ab = oRun.abRecords;
    // Kept as an offset and not a pointer, because each resize may move the buffer.
    qsizetype iAt = ab.size();
    ab.resize(iAt + 12);
    std::memset(ab.data() + iAt, 0, 12);
    ab.data()[iAt] = char(1);
    iAt += 12;
    for (CZSliceIntContour::TPolygon& aPolygon : aPolygons)
    {
        // The point count is stored in 16 bits. A polygon the limiter rejects is left out and not
        // counted.
        if (!bLimitPolygonPoints(aPolygon, 65535))
            continue;
        ++oRun.nPolylines;
        ab.resize(iAt + 4 + 4 * qsizetype(aPolygon.size()));
        char* p = ab.data() + iAt;
        p[0] = char(3);
        p[1] = char(0);
        const uint16_t nPoints = uint16_t(aPolygon.size());
        std::memcpy(p + 2, &nPoints, 2);
        p += 4;
        for (const auto& o : aPolygon)
        {
            const uint16_t an[2] = {nPlacedX(o.x), nPlacedY(o.y)};
            std::memcpy(p, an, 4);
            p += 4;
        }
        iAt = p - ab.data();
    }
    ab.append(char(2));
    // Height in steps of 0.01, so 0.3 is stored as 30. Values above 655.35 do not fit, and the
    // caller has to rule them out beforehand.
    oRun.aLayers.push_back({size_t(ab.size()), uint16_t(std::lround(fHeight / 0.01f))});
}

bool CSLIFileHandler::WriteLayers(const SLayerRun& oRun)
{
    if (!isOpen())
        return false;
    // Taken before the run is written, so it is the start of its first record, counted from
    // nOffsetBase.
    const qint64 iBase = pos() - nOffsetBase;
    size_t nStart = 0;
    for (const SLayerRun::SLayer& o : oRun.aLayers)
    {
        m_aIndex.push_back({o.nHeight, int32_t(iBase + qint64(nStart))});
        // A layer starts where the one before it ended: ends of 13 and 42 give starts of 0 and 13
        // within the run.
        nStart = o.nEnd;
    }
    m_nPolylines += oRun.nPolylines;
    return bWrite(oRun.abRecords);
}

void CSLIFileHandler::AddIndexEntry(uint16_t nHeight)
{
    m_aIndex.push_back({nHeight, int32_t(pos() - nOffsetBase)});
}

bool CSLIFileHandler::bClose()
{
    if (!isOpen())
        return false;
    // The room for the index was fixed in the constructor and the records follow directly, so
    // extra entries would overwrite the first of them.
    if (m_aIndex.size() > m_nIndexRoom)
        Fail(QStringLiteral("more layers than the index has room for"));
    QByteArray abIndex;
    abIndex.reserve(qsizetype(m_aIndex.size()) * 6);
    for (const SIndexEntry& o : m_aIndex)
    {
        AppendValue<uint16_t>(abIndex, o.nHeight);
        AppendValue<int32_t>(abIndex, o.iOffset);
    }
    // Counts the entries really made, the base layer included, which can be fewer than were
    // announced.
    PutValue<int32_t>(m_abHeader, 104, int32_t(m_aIndex.size()));
    PutValue<int32_t>(m_abHeader, 108, int32_t(m_nPolylines));
    PutValue<int32_t>(m_abHeader, 56, int32_t(nHeaderSize + abIndex.size() - nOffsetBase));
    // The index goes in behind the header block, then the header at the start; both overwrite the
    // zeros reserved for them.
    if (!seek(nHeaderSize) || !bWrite(abIndex) || !seek(0) || !bWrite(m_abHeader))
        Fail(QStringLiteral("the header could not be written"));
    return bCommit();
}

} // namespace Kv
