/*
 * Writes slice contours as a CLI file, in text or binary form. The constructor writes the header
 * and an empty layer at height 0; the caller then has layers contoured into chunks of 16-bit
 * words, passes the chunks to WriteLayers from bottom to top, and ends with bClose. The chunks
 * have the same layout for both forms: binary output stores the words as they are, text output
 * parses them back into lines. Coordinates and heights count hundredths of a unit.
 */
#include "SliceFiles/CLIFileHandler.h"

#include "Runtime/Error.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"
#include "SliceFiles/LayerRuns.h"
#include "SliceFiles/SliceContour.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kv
{

namespace
{

constexpr uint16_t nStartLayerLong = 127;
constexpr uint16_t nStartPolylineShort = 129;
// What one chunk reserves at most ahead of filling it.
constexpr size_t nReserveLimit = size_t(1) << 22;

void AppendFloat(CCLIFileHandler::TChunk& aChunk, float f)
{
    // Low word first. Together with the low byte first order in WriteLayers this gives a
    // little-endian float in the file; fWordsToFloat reverses it.
    uint32_t n;
    std::memcpy(&n, &f, sizeof n);
    aChunk.push_back(uint16_t(n & 0xFFFF));
    aChunk.push_back(uint16_t(n >> 16));
}

float fWordsToFloat(uint16_t nLow, uint16_t nHigh)
{
    const uint32_t n = uint32_t(nLow) | (uint32_t(nHigh) << 16);
    float f;
    std::memcpy(&f, &n, sizeof f);
    return f;
}

// "%f" cut after the second decimal (no rounding).
QByteArray abLayerLine(float fHeight)
{
    // Six decimals are printed, then the text is cut two places after the point: 0.129 becomes
    // "0.129000" and then "0.12".
    QByteArray ab = QByteArray::number(double(fHeight), 'f', 6);
    const int iPoint = ab.indexOf('.');
    if (iPoint >= 0)
        ab.truncate(iPoint + 3);
    return "$$LAYER/" + ab + "\n";
}

// A bound of the box in whole units: truncated toward zero. The voxels per unit are taken
// as a whole number, unless the field has fewer than one voxel per unit.
int64_t iWholeUnits(int iBound, float fVoxelsPerUnit)
{
    // With 2.5 voxels per unit, v is 2 and a bound of 7 gives 3. With 0.5, v is 0 and the second
    // branch gives 14.
    const int64_t v = int64_t(fVoxelsPerUnit);
    if (v >= 1)
        return int64_t(iBound) / v;
    return int64_t(std::trunc(double(iBound) / double(fVoxelsPerUnit)));
}

} // namespace

CCLIFileHandler::CCLIFileHandler(const QString& strFileName, int nLayers, bool bASCII)
    : YSafeSaveFile(strFileName), m_bASCII(bASCII)
{
    // After a failed open nothing is written, and WriteLayers and bClose return false for as long
    // as the file is not open.
    if (!bOpen())
        return;
    WriteHeader(nLayers);
    WriteGeometryStart();
}

void CCLIFileHandler::WriteHeader(int nLayers)
{
    QByteArray ab = "$$HEADERSTART\n";
    ab += m_bASCII ? "$$ASCII\n" : "$$BINARY\n";
    ab += "$$UNITS/" + QByteArray::number(0.01, 'f', 6) + "\n";
    ab += "$$VERSION/200\n";
    // One more than the caller's count, for the empty layer at height 0 that WriteGeometryStart
    // adds.
    ab += "$$LAYERS/" + QByteArray::number(nLayers + 1) + "\n";
    // In binary form the first command word follows the last letter directly; a line break here
    // would be read as data.
    ab += m_bASCII ? "$$HEADEREND\n" : "$$HEADEREND";
    seek(0);
    bWrite(ab);
}

void CCLIFileHandler::WriteGeometryStart()
{
    if (m_bASCII)
    {
        bWrite(QByteArray("$$GEOMETRYSTART\n$$LAYER/0\n"));
        return;
    }
    TChunk a{nStartLayerLong};
    AppendFloat(a, 0.0f);
    WriteLayers(a);
}

CCLIFileHandler::SPlacement CCLIFileHandler::oFitToBuildVolume(const CVoxelSize& oVoxelSize,
                                                                const TY3Vector<float>& vecPrintVolume,
                                                                const TYIntegerBox<int>& oBox)
{
    SPlacement o;
    // Voxels per unit in 1/1024 steps, rounded: 20 voxels per unit give 20480. nPlaced divides by
    // this.
    o.iScale = int32_t(std::floor(double(oVoxelSize.m_fVoxelsPerUnit) * 1024.0 + 0.5));
    const float v = oVoxelSize.m_fVoxelsPerUnit;
    const int64_t aiMin[3] = {iWholeUnits(oBox.vecMin.x, v), iWholeUnits(oBox.vecMin.y, v),
                              iWholeUnits(oBox.vecMin.z, v)};
    const int64_t aiMax[3] = {iWholeUnits(oBox.vecMax.x, v), iWholeUnits(oBox.vecMax.y, v),
                              iWholeUnits(oBox.vecMax.z, v)};
    const double adVolume[3] = {vecPrintVolume.x, vecPrintVolume.y, vecPrintVolume.z};
    // An object larger than the volume on some axis sets the error once, but a placement is still
    // worked out and returned.
    for (int k = 0; k < 3; ++k)
        if (std::floor(adVolume[k] + 0.5) < double(aiMax[k] - aiMin[k]))
        {
            YSetError(YTr("CLI Export: Object to large for the set print volume size."));
            break;
        }
    bool bShifted = false;
    int32_t* aiOffset[2] = {&o.iOffsetX, &o.iOffsetY};
    for (int k = 0; k < 2; ++k)
    {
        // Only an axis that reaches below zero is moved. In a volume of 100, a box from -20 to 30
        // gets offset 5000, half the volume, since 5000 + 3000 stays under 10000. A box up to 60
        // would reach 11000, so it gets 2000 instead, which puts its minimum at 0 and causes the
        // warning.
        if (aiMin[k] >= 0)
            continue;
        const int64_t iHalf = int64_t(std::floor(adVolume[k] * 100.0 * 0.5 + 0.5));
        const int64_t iFull = int64_t(std::floor(adVolume[k] * 100.0 + 0.5));
        if (iHalf + aiMax[k] * 100 < iFull)
            *aiOffset[k] = int32_t(iHalf);
        else
        {
            *aiOffset[k] = int32_t(-aiMin[k] * 100);
            bShifted = true;
        }
    }
    if (bShifted)
        YReportWarning(
            YTr("CLI Export: Relative object position on the build plate has been changed to fit the "
                "build volume."));
    return o;
}

uint16_t CCLIFileHandler::nPlaced(int64_t iCoordinate, int32_t iOffset, int32_t iScale)
{
    // With scale 20480 and offset 5000, coordinate 10240 gives 5000 + 50 = 5050. Multiplying in 64
    // bits before dividing keeps the fraction, a zero scale yields the bare offset, and the clamp
    // stops values from wrapping in the 16-bit word.
    const int64_t i = int64_t(iOffset) + (iScale != 0 ? iCoordinate * 100 / iScale : 0);
    return uint16_t(std::clamp<int64_t>(i, 0, 65535));
}

void CCLIFileHandler::ContourSlice(const SPlacement& oPlacement, TChunk& aChunk,
                                   const std::shared_ptr<CDensityField::CZSlice>& poSlice, float fHeight)
{
    std::vector<CZSliceIntContour::TPolygon> aPolygons;
    CZSliceIntContour::poFromSlice(poSlice, 0)->ToPolygons(aPolygons, 0.02);
    // A layer is the command word and two words of height; each polygon adds its command, id,
    // direction, point count and then x, y pairs. WriteLayers relies on exactly this order.
    aChunk.push_back(nStartLayerLong);
    AppendFloat(aChunk, fHeight * 100.0f);
    uint16_t nId = 0;
    for (CZSliceIntContour::TPolygon& aPolygon : aPolygons)
    {
        // Ids run from 1 within a layer and may not wrap to 0, so polygons past number 65535 are
        // left out. The point count must fit one word too, and a polygon that cannot be limited to
        // that is skipped without using up an id.
        if (nId == 65535 || !bLimitPolygonPoints(aPolygon, 65535))
            continue;
        aChunk.push_back(nStartPolylineShort);
        aChunk.push_back(++nId);
        aChunk.push_back(uint16_t(iPolygonDirection(aPolygon)));
        aChunk.push_back(uint16_t(aPolygon.size()));
        for (const auto& p : aPolygon)
        {
            aChunk.push_back(nPlacedContourPoint(p.x, oPlacement.iOffsetX, oPlacement.iScale));
            aChunk.push_back(nPlacedContourPoint(p.y, oPlacement.iOffsetY, oPlacement.iScale));
        }
    }
}

void CCLIFileHandler::ContourSlicesParallel(int nLayers, std::vector<TChunk>& aChunks, size_t nWordsPerLayer,
                                            const std::function<void(TChunk&, int, int)>& fnFill)
{
    SliceFiles::FillLayerRuns(nLayers, aChunks,
                              [&](TChunk& aChunk, int iBegin, int iEnd)
                              {
                                  // The cap of 4194304 words keeps a chunk's advance reserve at 8
                                  // MiB; a fuller chunk simply grows. Shrinking afterwards asks
                                  // for the unused part back.
                                  aChunk.reserve(
                                      std::min(size_t(iEnd - iBegin) * nWordsPerLayer, nReserveLimit));
                                  fnFill(aChunk, iBegin, iEnd);
                                  aChunk.shrink_to_fit();
                              });
}

bool CCLIFileHandler::WriteLayers(const TChunk& aChunk)
{
    if (!isOpen())
        return false;
    if (!m_bASCII)
    {
        QByteArray ab(qsizetype(aChunk.size() * 2), '\0');
        for (size_t k = 0; k < aChunk.size(); ++k)
        {
            // Bytes are split by hand, low one first, so the file does not depend on the byte
            // order of the machine.
            ab.data()[2 * k] = char(aChunk[k] & 0xFF);
            ab.data()[2 * k + 1] = char(aChunk[k] >> 8);
        }
        return bWrite(ab);
    }
    QByteArray ab;
    size_t k = 0;
    // A chunk has to begin with a layer command, or no text comes out of it. The length tests keep
    // each read inside the chunk.
    while (k + 3 <= aChunk.size() && aChunk[k] == nStartLayerLong)
    {
        ab += abLayerLine(fWordsToFloat(aChunk[k + 1], aChunk[k + 2]));
        k += 3;
        while (k + 4 <= aChunk.size() && aChunk[k] == nStartPolylineShort)
        {
            const size_t n = aChunk[k + 3];
            // A polyline whose points run past the end stops the parsing altogether: k still
            // stands on the polyline command, so the outer loop ends too.
            if (k + 4 + 2 * n > aChunk.size())
                break;
            ab += "$$POLYLINE/" + QByteArray::number(aChunk[k + 1]) + "," + QByteArray::number(aChunk[k + 2]) +
                  "," + QByteArray::number(qulonglong(n));
            for (size_t c = 0; c < 2 * n; ++c)
                ab += "," + QByteArray::number(aChunk[k + 4 + c]);
            ab += "\n";
            k += 4 + 2 * n;
        }
    }
    return bWrite(ab);
}

bool CCLIFileHandler::bClose()
{
    if (!isOpen())
        return false;
    // Only the text form has a closing line; the binary form ends with its last layer.
    if (m_bASCII)
        bWrite(QByteArray("$$GEOMETRYEND\n"));
    return bCommit();
}

} // namespace Kv
