// Density fields in project files: one DensityField element in the manifest, an allocation
// entry with one bit per brick, and one entry per brick holding its record.

#include "DensityField/DensityField.h"
#include "GridStorageAliases.h"

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "Archive/ZipEntry.h"
#include "Archive/ZipReader.h"
#include "Archive/ZipWriter.h"
#include "Concurrency/ThreadPool.h"
#include "Math/IntVectorText.h"
#include "Runtime/Error.h"
#include "SparseGrid/GridWalk.h"

#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <thread>
#include <vector>

namespace Kv
{

namespace
{
const QString s_strElement = QStringLiteral("DensityField");

QString strAllocationEntry(const QString& strUuid)
{
    return QStringLiteral("voxels/") + strUuid + QStringLiteral("/bricks/allocation");
}

QString strBrickEntry(const QString& strUuid, uint32_t nBrick)
{
    return QStringLiteral("voxels/%1/bricks/data/%2").arg(strUuid).arg(nBrick);
}

QString strIntVector(const TY3IntVector<int>& vec)
{
    return QStringLiteral("%1,%2,%3").arg(vec.x).arg(vec.y).arg(vec.z);
}

// The shortest text that reads back as the same float, independent of the locale.
QString strExactFloat(float f)
{
    char ac[32];
    const auto oResult = std::to_chars(ac, ac + sizeof(ac), f);
    return QString::fromLatin1(ac, int(oResult.ptr - ac));
}

// Reads exactly nCount bytes of the open entry.
bool bReadExactly(YZipReader& oZip, void* pBuffer, uint32_t nCount)
{
    return oZip.nRead(pBuffer, nCount) == nCount;
}

// A refused archive: the reason goes to the error report, the caller gets no field.
std::shared_ptr<CDensityField> poRefuse(const QString& strReason)
{
    YSetError(QStringLiteral("DensityField: ") + strReason);
    return nullptr;
}

// Reads one brick record from the open entry into a brick of a field nobody else sees yet.
bool bReadBrickRecord(YZipReader& oZip, CDensityField::CBrick& oBrick, bool bAllocated)
{
    TDensity tValue = 0;
    if (!bAllocated)
    {
        if (!bReadExactly(oZip, &tValue, 2))
            return false;
        SDensity::SetToConstantValue(oBrick, tValue);
        return true;
    }
    if (!SDensity::bTryAllocate(oBrick))
        return false;
    uint8_t aBits[CDensityField::nBrickGrains / 8];
    if (!bReadExactly(oZip, aBits, sizeof(aBits)))
        return false;
    // A run of constant grains is read in one piece: inflating two bytes at a time costs
    // a call each, more than the bytes themselves.
    TDensity atRun[CDensityField::nBrickGrains];
    // Grains read with one value throughout, for the brick's Simplify below.
    uint64_t anUniform[CDensityField::nBrickGrains / 64] = {};
    for (uint32_t g = 0; g < CDensityField::nBrickGrains;)
    {
        if (aBits[g >> 3] & (1u << (g & 7)))
        {
            CDensityField::CGrain& oGrain = SDensity::oGrain(oBrick, g);
            // The block is read over whole: no need to fill it with the constant first.
            if (!SDensity::bAllocate(oGrain, false) || !bReadExactly(oZip, SDensity::ptBlock(oGrain), 8192))
                return false;
            SDensity::InvalidateStatistics(oGrain);
            // Analysed while its values are still in the cache, as Simplify would later.
            SDensity::AnalyzeGrains(oBrick, g, g + 1, anUniform);
            ++g;
            continue;
        }
        uint32_t nEnd = g + 1;
        while (nEnd < CDensityField::nBrickGrains && !(aBits[nEnd >> 3] & (1u << (nEnd & 7))))
            ++nEnd;
        if (!bReadExactly(oZip, atRun, 2 * (nEnd - g)))
            return false;
        for (uint32_t i = 0; g < nEnd; ++g, ++i)
            SDensity::SetToConstantValue(SDensity::oGrain(oBrick, g), atRun[i]);
    }
    // The brick's figures are those of its former constant: they are summed again, also
    // when every grain turned out constant, and the uniform grains are folded, as the
    // field's Simplify does for a brick whose statistics are stale.
    SDensity::MarkChanged(oBrick);
    SDensity::InvalidateStatistics(oBrick);
    try
    {
        SDensity::FinishSimplify(oBrick, anUniform);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

// Reads the brick entries of version 2.0 on the pool: every worker opens the archive once
// more and takes the next brick until none is left, so that inflating runs on all cores.
// Reports the failed entry of the lowest brick number (missing, or too short) as the
// serial reading would, and gives false then.
template <class FAllocated>
bool bReadBrickEntries(YZipReader& oZip, CDensityField& oField, const QString& strUuid,
                       const FAllocated& fnAllocated)
{
    const uint32_t nBricks = oField.nBricks();
    // Lowest failure so far as 2 * brick + (1 when the entry was there but too short).
    const uint64_t nNone = uint64_t(2) * nBricks;
    std::atomic<uint64_t> nFailure{nNone};
    auto fnNoteFailure = [&nFailure](uint64_t nCode)
    {
        uint64_t nOld = nFailure.load();
        while (nCode < nOld && !nFailure.compare_exchange_weak(nOld, nCode))
            ;
    };
    // The calling thread reads from the archive it was given; every worker that takes a
    // brick opens the archive once more for itself.
    const std::thread::id oCaller = std::this_thread::get_id();
    YThreadPool* poPool = YThreadPool::poGlobal();
    std::vector<std::unique_ptr<YZipReader>> apReaders(poPool->nThreadCount());
    const GridWalk::ERun eRun =
        YThreadPool::bOnWorker() || nBricks <= 1 ? GridWalk::ERun::eHere : GridWalk::ERun::ePool;
    GridWalk::bForEachBrick(
        oField, eRun,
        [&](const GridWalk::SBrick& o)
        {
            YZipReader* poReader = &oZip;
            if (std::this_thread::get_id() != oCaller)
            {
                const unsigned nWorker = YThreadPool::iCurrentThreadIndex();
                if (nWorker >= apReaders.size())
                    return fnNoteFailure(uint64_t(2) * o.nBrick), false;
                std::unique_ptr<YZipReader>& poOwn = apReaders[nWorker];
                if (!poOwn)
                {
                    poOwn = std::make_unique<YZipReader>();
                    if (!oZip.bOpenAgain(*poOwn))
                    {
                        poOwn.reset();
                        return fnNoteFailure(uint64_t(2) * o.nBrick), false;
                    }
                }
                poReader = poOwn.get();
            }
            if (!poReader->bOpenEntry(strBrickEntry(strUuid, o.nBrick)))
                fnNoteFailure(uint64_t(2) * o.nBrick);
            else if (!bReadBrickRecord(*poReader, SDensity::oBrick(oField, o.nBrick), fnAllocated(o.nBrick)))
                fnNoteFailure(uint64_t(2) * o.nBrick + 1);
            poReader->CloseEntry();
            return nFailure.load() == nNone;
        });
    const uint64_t nCode = nFailure.load();
    if (nCode == nNone)
        return true;
    const QString strEntry = strBrickEntry(strUuid, uint32_t(nCode / 2));
    YSetError(QStringLiteral("DensityField: entry %1 ").arg(strEntry) +
              (nCode & 1 ? QStringLiteral("too short, or out of memory") : QStringLiteral("missing")));
    return false;
}

// Window corners so far out that widening them to whole bricks would overflow.
bool bCornerInRange(int i)
{
    return i > std::numeric_limits<int>::min() + 256 && i < std::numeric_limits<int>::max() - 256;
}
} // namespace

namespace
{
// The brick's stored record (constant value, or grain bits and grains), appended.
bool bSaveToZipEntry(const CDensityField::CBrick& oBrick, YZipEntry& oEntry)
{
    constexpr uint32_t nBrickGrains = CDensityField::nBrickGrains;
    if (!oBrick.bHasGrains())
    {
        const TDensity tValue = oBrick.tConstant();
        return oEntry.bSetData(reinterpret_cast<const char*>(&tValue), 2);
    }
    uint8_t aBits[nBrickGrains / 8] = {};
    uint64_t nRecordBytes = sizeof(aBits);
    for (uint32_t g = 0; g < nBrickGrains; ++g)
    {
        const bool bData = oBrick.oGrain(g).bHasData();
        if (bData)
            aBits[g >> 3] |= uint8_t(1u << (g & 7));
        nRecordBytes += bData ? 8192 : 2;
    }
    oEntry.Reserve(nRecordBytes);
    if (!oEntry.bSetData(reinterpret_cast<const char*>(aBits), sizeof(aBits)))
        return false;
    // Runs of constant grains go to the compressor in one piece: two bytes at a time, the
    // calls would cost more than compressing them. The stream is the same either way.
    TDensity atRun[nBrickGrains];
    uint32_t nRun = 0;
    for (uint32_t g = 0; g < nBrickGrains; ++g)
    {
        const CDensityField::CGrain& oGrain = oBrick.oGrain(g);
        if (!oGrain.bHasData())
        {
            atRun[nRun++] = oGrain.tConstant();
            continue;
        }
        if (nRun != 0 && !oEntry.bSetData(reinterpret_cast<const char*>(atRun), 2 * uint64_t(nRun)))
            return false;
        nRun = 0;
        if (!oEntry.bSetData(reinterpret_cast<const char*>(oGrain.pData()), 8192))
            return false;
    }
    return nRun == 0 || oEntry.bSetData(reinterpret_cast<const char*>(atRun), 2 * uint64_t(nRun));
}
} // namespace

bool CDensityField::bSaveToProjectFile(CProjectFileWriter& oWriter, const QUuid& oUuid) const
{
    if (!oWriter.bIsOpen())
        return false;
    const QString strUuid = oUuid.toString();
    QXmlStreamWriter& oXml = oWriter.oXml();
    oXml.writeEmptyElement(s_strElement);
    oXml.writeAttribute(QStringLiteral("uuid"), strUuid);
    oXml.writeAttribute(QStringLiteral("dataMin"), strIntVector(m_oDataWindow.vecMin));
    oXml.writeAttribute(QStringLiteral("dataMax"), strIntVector(m_oDataWindow.vecMax));
    oXml.writeAttribute(QStringLiteral("voxelsPerUnit"), strExactFloat(m_oVoxelSize.m_fVoxelsPerUnit));
    oXml.writeAttribute(QStringLiteral("gradientsValid"),
                        m_bGradientsValid ? QStringLiteral("true") : QStringLiteral("false"));
    oXml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    // Only fields whose outside is not empty carry it, so the usual element is unchanged.
    if (tBorderValue() != 0)
        oXml.writeAttribute(QStringLiteral("borderValue"), QString::number(tBorderValue()));

    YZipWriter& oZip = oWriter.oZip();
    if (!oZip.bOpenEntry(strAllocationEntry(strUuid)))
        return false;
    std::vector<char> acBits((m_nBricks + 7) / 8, 0);
    GridWalk::bForEachBrick(*this, GridWalk::ERun::eHere,
                            [&](const GridWalk::SBrick& o)
                            {
                                if (m_paBricks[o.nBrick].bHasGrains())
                                    acBits[o.nBrick >> 3] |= char(1u << (o.nBrick & 7));
                            });
    const bool bBits = acBits.empty() || oZip.bWriteEntryData(acBits.data(), acBits.size());
    if (!oZip.bCloseEntry() || !bBits)
        return false;

    // Entries are created here, in brick order, which is their order in the archive.
    std::vector<std::shared_ptr<YZipEntry>> aEntries(m_nBricks);
    if (!GridWalk::bForEachBrick(*this, GridWalk::ERun::eHere,
                                 [&](const GridWalk::SBrick& o) {
                                     return bool(aEntries[o.nBrick] =
                                                     oZip.oAddEntry(strBrickEntry(strUuid, o.nBrick)));
                                 }))
        return false;
    // The bricks are compressed by the pool's workers and by the caller, which would
    // otherwise only wait: each takes the next brick until none is left. A field of as
    // many bricks as there are threads is then compressed in one round, not in two.
    return GridWalk::bForEachBrick(*this, GridWalk::ERun::ePool,
                                   [&](const GridWalk::SBrick& o)
                                   { return bSaveToZipEntry(m_paBricks[o.nBrick], *aEntries[o.nBrick]); });
}

std::shared_ptr<CDensityField> CDensityField::poLoadFromProjectFile(CProjectFileReader& oReader,
                                                                    QUuid* poUuid)
{
    QXmlStreamReader& oXml = oReader.oXml();
    const QXmlStreamAttributes oAttributes = oXml.attributes();
    for (const char* pszName : {"uuid", "dataMin", "dataMax", "voxelsPerUnit"})
        if (!oAttributes.hasAttribute(QLatin1String(pszName)))
            return poRefuse(QStringLiteral("attribute %1 missing").arg(QLatin1String(pszName)));

    const QString strUuid = oAttributes.value(QLatin1String("uuid")).toString();
    const QUuid oUuid(strUuid);
    if (oUuid.isNull() && QString(strUuid).remove(QRegularExpression("[{}0-]")).size() != 0)
        return poRefuse(QStringLiteral("uuid \"%1\" cannot be read").arg(strUuid));
    const QString strVersion = oAttributes.hasAttribute(QLatin1String("version"))
                                   ? oAttributes.value(QLatin1String("version")).toString()
                                   : QStringLiteral("1.0");
    if (strVersion != QLatin1String("1.0") && strVersion != QLatin1String("2.0"))
        return poRefuse(QStringLiteral("unknown version \"%1\"").arg(strVersion));

    bool bOk = false;
    const float fVoxelsPerUnit = oAttributes.value(QLatin1String("voxelsPerUnit")).toFloat(&bOk);
    if (!bOk || !std::isfinite(fVoxelsPerUnit) || fVoxelsPerUnit <= 1e-6f)
        return poRefuse(QStringLiteral("voxelsPerUnit is not a positive number"));
    int aiMin[3], aiMax[3];
    if (!bParseIntVectorText(oAttributes.value(QLatin1String("dataMin")).toString(), aiMin) ||
        !bParseIntVectorText(oAttributes.value(QLatin1String("dataMax")).toString(), aiMax))
        return poRefuse(QStringLiteral("the data window cannot be read"));
    for (int i = 0; i < 3; ++i)
        if (!bCornerInRange(aiMin[i]) || !bCornerInRange(aiMax[i]))
            return poRefuse(QStringLiteral("the data window lies out of range"));
    const TYIntegerBox<int> oWindow({aiMin[0], aiMin[1], aiMin[2]}, {aiMax[0], aiMax[1], aiMax[2]});
    if (!CVoxelSize::bIsSaneDataWindow(CVoxelSize::oExpandToBricks(oWindow)))
        return nullptr;
    TDensity tBorder = 0;
    if (oAttributes.hasAttribute(QLatin1String("borderValue")))
    {
        tBorder = oAttributes.value(QLatin1String("borderValue")).toUShort(&bOk);
        if (!bOk)
            return poRefuse(QStringLiteral("borderValue is no density"));
    }
    if (poUuid)
        *poUuid = oUuid;

    std::shared_ptr<CDensityField> poField;
    try
    {
        poField = std::make_shared<CDensityField>(oWindow, CVoxelSize(fVoxelsPerUnit));
        poField->Clear(0);
        poField->SetBorderValue(tBorder);
    }
    catch (const std::bad_alloc&)
    {
        return poRefuse(QStringLiteral("Out of memory"));
    }
    if (oAttributes.hasAttribute(QLatin1String("gradientsValid")) &&
        oAttributes.value(QLatin1String("gradientsValid"))
                .compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        poField->m_bGradientsValid = false;

    YZipReader& oZip = oReader.oZip();
    const uint32_t nBricks = poField->m_nBricks;
    std::vector<uint8_t> aBits((nBricks + 7) / 8, 0);
    auto bAllocated = [&](uint32_t n) { return (aBits[n >> 3] >> (n & 7)) & 1; };
    const bool bSingleEntry = strVersion == QLatin1String("1.0");
    const QString strFirst = bSingleEntry ? QStringLiteral("voxels/") + strUuid : strAllocationEntry(strUuid);
    if (!oZip.bOpenEntry(strFirst))
        return poRefuse(QStringLiteral("entry %1 missing").arg(strFirst));
    if (!aBits.empty() && !bReadExactly(oZip, aBits.data(), uint32_t(aBits.size())))
    {
        oZip.CloseEntry();
        return poRefuse(QStringLiteral("entry %1 too short").arg(strFirst));
    }
    if (bSingleEntry)
    {
        const bool bRead = GridWalk::bForEachBrick(
            *poField, GridWalk::ERun::eHere,
            [&](const GridWalk::SBrick& o)
            { return bReadBrickRecord(oZip, poField->m_paBricks[o.nBrick], bAllocated(o.nBrick)); });
        oZip.CloseEntry();
        if (!bRead)
            return poRefuse(QStringLiteral("entry %1 too short, or out of memory").arg(strFirst));
    }
    else
    {
        oZip.CloseEntry();
        if (!bReadBrickEntries(oZip, *poField, strUuid, bAllocated))
            return nullptr;
    }

    poField->Simplify(nullptr, true);
    oXml.skipCurrentElement();
    return poField;
}

} // namespace Kv
