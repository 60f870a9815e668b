// Lattice files: lattice XML and DXF drawings (the DXF callbacks are in DXFReader.cpp).

#include "LatticeInstance/Lattice.h"

#include "DXFReader.h"
#include "Runtime/AssetProvider.h"
#include "Runtime/Error.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"

#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include <dl_dxf.h>

namespace Kv
{

namespace
{

// A missing attribute or text that is no number becomes 0. Finiteness is left for the caller to
// test.
float fAttribute(const QXmlStreamAttributes& aAttributes, const char* szName)
{
    return aAttributes.value(QLatin1String(szName)).toFloat();
}

// A node index attribute: 0 when missing, false when present and not an unsigned decimal.
bool bNodeIndex(const QXmlStreamAttributes& aAttributes, const char* szName, uint32_t& n)
{
    const QLatin1String strName(szName);
    if (!aAttributes.hasAttribute(strName))
    {
        n = 0;
        return true;
    }
    bool bOk = false;
    // With base 10 fixed, texts such as "-1" or "0x1" are refused instead of being read some other
    // way.
    n = aAttributes.value(strName).toUInt(&bOk, 10);
    return bOk;
}

// Two decimals without an exponent, for the report line: 2.5 becomes "2.50".
QString strFixed(float f)
{
    return QString::number(double(f), 'f', 2);
}

} // namespace

// Chooses the reader by the text after the last dot, ignoring case, so "Part.DXF" goes to the DXF
// reader. An unknown suffix gives null, and no error is set here.
std::shared_ptr<CLattice> CLattice::poLoadFromFile(const QString& strPath)
{
    const QString strSuffix = QFileInfo(strPath).suffix().toLower();
    if (strSuffix == QLatin1String("dxf"))
        return poReadDXF(strPath);
    if (strSuffix == QLatin1String("ltcx"))
        return poReadLatticeXML(strPath);
    static const char* const aszPointSuffixes[] = {"asc", "pts", "xyz", "pty", "ptcld"};
    for (const char* sz : aszPointSuffixes)
        if (strSuffix == QLatin1String(sz))
            return poReadPointFile(strPath, nullptr);
    return {};
}

// Reads node and beam elements in one pass, at whatever depth they stand. Null comes back only
// when no bytes could be loaded; broken XML ends the loop and keeps what was read, so the result
// may be partial or empty.
std::shared_ptr<CLattice> CLattice::poReadLatticeXML(const QString& strPath)
{
    const QByteArray abBytes = oYLoadAsset(strPath);
    // An empty file is reported in the same way as one that cannot be opened.
    if (abBytes.isEmpty())
    {
        YSetError(strPath + QStringLiteral(": ") + YTr("Error opening file."));
        return {};
    }
    auto poLattice = std::make_shared<CLattice>();
    QXmlStreamReader oXml(abBytes);
    while (!oXml.atEnd() && !oXml.hasError())
    {
        if (oXml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Refers to text held by the reader, so it is good only until the next readNext.
        const QStringRef strName = oXml.name();
        const QXmlStreamAttributes aAttributes = oXml.attributes();
        if (strName == QLatin1String("node"))
        {
            SNode oNode;
            oNode.vecPosition = {fAttribute(aAttributes, "x"), fAttribute(aAttributes, "y"),
                                 fAttribute(aAttributes, "z")};
            oNode.fRadius = fAttribute(aAttributes, "rad");
            // A coordinate that is not a finite number ends the reading like broken XML:
            // the nodes read so far are kept, nothing infinite reaches boxes or voxelizers.
            if (!std::isfinite(oNode.vecPosition.x) || !std::isfinite(oNode.vecPosition.y) ||
                !std::isfinite(oNode.vecPosition.z) || !std::isfinite(oNode.fRadius))
                break;
            // The place in this list is the index that n1 and n2 refer to, counted from 0. Leaving
            // out a single node in the middle would shift all later ones and join beams to the
            // wrong nodes.
            poLattice->m_aNodes.push_back(oNode);
        }
        else if (strName == QLatin1String("beam"))
        {
            uint32_t n1 = 0, n2 = 0;
            // Beams may only join nodes read before them (a missing index is 0): anything
            // else would index past the node list, and is skipped, with a warning that names
            // the beam.
            if (!bNodeIndex(aAttributes, "n1", n1) || !bNodeIndex(aAttributes, "n2", n2) ||
                n1 >= poLattice->m_aNodes.size() || n2 >= poLattice->m_aNodes.size())
            {
                YReportWarning(
                    strPath +
                    YTr(": the beam at line %1 (n1=\"%2\", n2=\"%3\") names no node among the %4 read "
                        "before it, and is left out")
                        .arg(oXml.lineNumber())
                        .arg(aAttributes.value(QLatin1String("n1")).toString(),
                             aAttributes.value(QLatin1String("n2")).toString())
                        .arg(qulonglong(poLattice->m_aNodes.size())));
                continue;
            }
            SBeam oBeam;
            oBeam.nStartNode = n1;
            oBeam.nEndNode = n2;
            // The radii are copied from the nodes as they are now; a later change to a node does
            // not reach the beam. Attributes of the beam element other than n1 and n2 are not
            // used.
            oBeam.fStartRadius = poLattice->m_aNodes[n1].fRadius;
            oBeam.fEndRadius = poLattice->m_aNodes[n2].fRadius;
            poLattice->m_aBeams.push_back(oBeam);
        }
    }
    // The records were pushed straight into the vectors, so whatever is cached from them has to be
    // dropped before the lattice is handed out.
    poLattice->InvalidateCaches();
    return poLattice;
}

// Lets dxflib parse the bytes and call back into oReader, which gathers nodes and beams. Null
// means that loading or parsing failed, with the error set; a drawing without usable entities
// gives an empty lattice and an information line.
std::shared_ptr<CLattice> CLattice::poReadDXF(const QString& strPath)
{
    const QByteArray abBytes = oYLoadAsset(strPath);
    if (abBytes.isEmpty())
    {
        YSetError(strPath + QStringLiteral(": ") + YTr("Error opening file."));
        return {};
    }
    // The length is passed explicitly, so a zero byte in the data does not cut the text short.
    std::stringstream oStream(std::string(abBytes.constData(), size_t(abBytes.size())));
    CDXFReader oReader;
    DL_Dxf oDxf;
    if (!oDxf.in(oStream, &oReader))
    {
        YSetError(strPath + QStringLiteral(": ") + YTr("Error parsing file."));
        return {};
    }
    // Must come before poTakeLattice, so that a polyline still pending when the input ends gets
    // into the lattice.
    oReader.FlushPolyline();
    std::shared_ptr<CLattice> poLattice = oReader.poTakeLattice();
    if (poLattice->m_aNodes.empty() && poLattice->m_aBeams.empty())
    {
        YReportInfo(strPath +
                    YTr(": DXF file contains no supported geometry (requires LINE or POLYLINE entities)"));
        return poLattice;
    }
    // Starting from the first node instead of zero keeps the origin out of the box: nodes at x = 5
    // and x = 8 report X[5.00,8.00]. The box spans node centres only and leaves the radii out. It
    // serves the report and is not stored in the lattice.
    TY3Vector<float> vecMin = poLattice->m_aNodes.front().vecPosition, vecMax = vecMin;
    for (const SNode& oNode : poLattice->m_aNodes)
        for (int i = 0; i < 3; ++i)
        {
            vecMin[i] = std::min(vecMin[i], oNode.vecPosition[i]);
            vecMax[i] = std::max(vecMax[i], oNode.vecPosition[i]);
        }
    YReportInfo(strPath + YTr(" loaded: ") + QString::number(qulonglong(poLattice->m_aNodes.size())) +
                YTr(" nodes, ") + QString::number(qulonglong(poLattice->m_aBeams.size())) +
                YTr(" beams. BBox: X[") + strFixed(vecMin.x) + "," + strFixed(vecMax.x) + "] Y[" +
                strFixed(vecMin.y) + "," + strFixed(vecMax.y) + "] Z[" + strFixed(vecMin.z) + "," +
                strFixed(vecMax.z) + "]");
    return poLattice;
}

} // namespace Kv
