// UV maps in project files: one empty element with the map's properties and one zip entry
// holding its image (PNG) or SVG document.
#include "UVMap/UVMap.h"

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "Math/Axis.h"
#include "Math/VectorFromString.h"

#include <QBuffer>
#include <QXmlStreamReader>

#include <array>

namespace Kv
{

namespace
{

const std::array<const char*, 6> s_apszChannels = {"auto", "red", "green", "blue", "alpha", "luma"};

QString strNumber(float f)
{
    return QString::number(double(f), 'g', 6);
}

QString strVector(const TY3Vector<float>& vec)
{
    return QString::asprintf("%g,%g,%g", double(vec.x), double(vec.y), double(vec.z));
}

QString strFlag(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// A document whose root element is "svg": what the map needs of an SVG source here.
bool bLooksLikeSvg(const QByteArray& ab)
{
    QXmlStreamReader oXml(ab);
    return oXml.readNextStartElement() && oXml.name().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool CUVMap::bChannelFromString(const QString& strText, EChannel& eChannel)
{
    for (size_t i = 0; i < s_apszChannels.size(); ++i)
        if (strText.trimmed().compare(QLatin1String(s_apszChannels[i]), Qt::CaseInsensitive) == 0)
        {
            eChannel = EChannel(i);
            return true;
        }
    eChannel = CHANNEL_AUTO;
    return false;
}

QString CUVMap::strChannelName(EChannel eChannel)
{
    const size_t i = size_t(eChannel);
    return QLatin1String(i < s_apszChannels.size() ? s_apszChannels[i] : s_apszChannels[0]);
}

bool CUVMap::WriteToXml(CProjectFileWriter& oWriter, const QString& strKey) const
{
    QXmlStreamWriter& oXml = oWriter.oXml();
    if (oImage.isNull())
    {
        if (!oWriter.oZip().bAddFile(strKey + QStringLiteral(".svg"), baSvgData.constData(),
                                     uint64_t(baSvgData.size())))
            return false;
        oXml.writeEmptyElement(QStringLiteral("SvgMap"));
    }
    else
    {
        QByteArray abPng;
        QBuffer oBuffer(&abPng);
        oBuffer.open(QIODevice::WriteOnly);
        if (!oImage.save(&oBuffer, "PNG") ||
            !oWriter.oZip().bAddFile(strKey + QStringLiteral(".png"), abPng.constData(),
                                     uint64_t(abPng.size())))
            return false;
        oXml.writeEmptyElement(QStringLiteral("ImageMap"));
    }
    // Relative sizes are fractions: 100 % is written "1%".
    oXml.writeAttribute(QStringLiteral("width"), strNumber(vecSize.x) + (bWidthPercent ? "%" : ""));
    oXml.writeAttribute(QStringLiteral("height"), strNumber(vecSize.y) + (bHeightPercent ? "%" : ""));
    oXml.writeAttribute(QStringLiteral("offsetU"), strNumber(vecOffset.x));
    oXml.writeAttribute(QStringLiteral("offsetV"), strNumber(vecOffset.y));
    oXml.writeAttribute(QStringLiteral("sourceChannel"), strChannelName(eSourceChannel));
    oXml.writeAttribute(QStringLiteral("blurRadius"), strNumber(fBlurRadius));
    oXml.writeAttribute(QStringLiteral("edgeFeatherL"), strNumber(fEdgeFeatherLeft));
    oXml.writeAttribute(QStringLiteral("edgeFeatherR"), strNumber(fEdgeFeatherRight));
    oXml.writeAttribute(QStringLiteral("edgeFeatherT"), strNumber(fEdgeFeatherTop));
    oXml.writeAttribute(QStringLiteral("edgeFeatherB"), strNumber(fEdgeFeatherBottom));
    oXml.writeAttribute(QStringLiteral("objectFeather"), strNumber(fObjectFeather));
    oXml.writeAttribute(QStringLiteral("rotation"), strNumber(fRotation));
    oXml.writeAttribute(QStringLiteral("direction"), strVector(vecDirection));
    oXml.writeAttribute(QStringLiteral("origin"), strVector(vecOrigin));
    oXml.writeAttribute(QStringLiteral("up"), strVector(vecUp));
    oXml.writeAttribute(QStringLiteral("absoluteOrigin"), strFlag(bAbsoluteOrigin));
    oXml.writeAttribute(QStringLiteral("repeatU"), strFlag(m_bRepeatU));
    oXml.writeAttribute(QStringLiteral("repeatV"), strFlag(m_bRepeatV));
    oXml.writeAttribute(QStringLiteral("invert"), strFlag(bInvert));
    oXml.writeAttribute(QStringLiteral("mirrorHorizontally"), strFlag(bMirroredHorizontally));
    oXml.writeAttribute(QStringLiteral("mirrorVertically"), strFlag(bMirroredVertically));
    return true;
}

std::shared_ptr<CUVMap> CUVMap::poFromXml(CProjectFileReader& oReader, const QString& strKey)
{
    QXmlStreamReader& oXml = oReader.oXml();
    const bool bSvg = oXml.name().compare(QLatin1String("SvgMap"), Qt::CaseInsensitive) == 0;
    if (!bSvg && oXml.name().compare(QLatin1String("ImageMap"), Qt::CaseInsensitive) != 0)
        return nullptr;
    const QXmlStreamAttributes aAttributes = oXml.attributes();
    oXml.skipCurrentElement();

    auto poMap = std::make_shared<CUVMap>();
    const QByteArray ab = oReader.oLoad(strKey + (bSvg ? QStringLiteral(".svg") : QStringLiteral(".png")));
    if (bSvg)
    {
        if (!bLooksLikeSvg(ab))
            return nullptr;
        poMap->baSvgData = ab;
    }
    else if (!poMap->oImage.loadFromData(ab, "PNG"))
        return nullptr;

    auto fNumber = [](const QString& str) { return str.trimmed().toFloat(); };
    auto bFlag = [](const QString& str)
    { return str.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0; };
    auto Size = [&](const QString& strText, float& fSize, bool& bPercent)
    {
        QString str = strText.trimmed();
        bPercent = str.endsWith(QLatin1Char('%'));
        if (bPercent)
            str.chop(1);
        fSize = fNumber(str);
    };
    for (const QXmlStreamAttribute& oAttribute : aAttributes)
    {
        const QString strName = oAttribute.name().toString().toLower();
        const QString strValue = oAttribute.value().toString();
        auto Vector = [&](TY3Vector<float>& vec) { return bYVectorFromString(strValue, &vec); };
        if (strName == "width")
            Size(strValue, poMap->vecSize.x, poMap->bWidthPercent);
        else if (strName == "height")
            Size(strValue, poMap->vecSize.y, poMap->bHeightPercent);
        else if (strName == "offsetu")
            poMap->vecOffset.x = fNumber(strValue);
        else if (strName == "offsetv")
            poMap->vecOffset.y = fNumber(strValue);
        else if (strName == "sourcechannel")
            bChannelFromString(strValue, poMap->eSourceChannel);
        else if (strName == "blurradius")
            poMap->fBlurRadius = fNumber(strValue);
        else if (strName == "objectfeather")
            poMap->fObjectFeather = fNumber(strValue);
        else if (strName == "rotation")
            poMap->fRotation = fNumber(strValue);
        else if (strName == "edgefeather")
            poMap->fEdgeFeatherLeft = poMap->fEdgeFeatherRight = poMap->fEdgeFeatherTop =
                poMap->fEdgeFeatherBottom = fNumber(strValue);
        else if (strName == "edgefeathersides")
        {
            const int iSides = strValue.trimmed().toInt(nullptr, 10);
            float* apf[4] = {&poMap->fEdgeFeatherLeft, &poMap->fEdgeFeatherRight, &poMap->fEdgeFeatherTop,
                             &poMap->fEdgeFeatherBottom};
            for (int i = 0; i < 4; ++i)
                if (!(iSides & (1 << i)))
                    *apf[i] = 0;
        }
        else if (strName == "edgefeatherl")
            poMap->fEdgeFeatherLeft = fNumber(strValue);
        else if (strName == "edgefeatherr")
            poMap->fEdgeFeatherRight = fNumber(strValue);
        else if (strName == "edgefeathert")
            poMap->fEdgeFeatherTop = fNumber(strValue);
        else if (strName == "edgefeatherb")
            poMap->fEdgeFeatherBottom = fNumber(strValue);
        else if (strName == "axis")
        {
            static const TY3Vector<float> s_avecAxes[6] = {{1, 0, 0},  {0, 1, 0},  {0, 0, 1},
                                                           {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
            poMap->vecDirection = s_avecAxes[eYAxisFromString(strValue, nullptr, eYSignedAxisNegZ)];
        }
        else if (strName == "direction" || strName == "origin" || strName == "up")
        {
            TY3Vector<float>& vec = strName == "direction" ? poMap->vecDirection
                                    : strName == "origin"  ? poMap->vecOrigin
                                                           : poMap->vecUp;
            if (!Vector(vec))
                return nullptr;
        }
        else if (strName == "absoluteorigin")
            poMap->bAbsoluteOrigin = bFlag(strValue);
        else if (strName == "invert")
            poMap->bInvert = bFlag(strValue);
        else if (strName == "mirrorhorizontally")
            poMap->bMirroredHorizontally = bFlag(strValue);
        else if (strName == "mirrorvertically")
            poMap->bMirroredVertically = bFlag(strValue);
        else if (strName == "repeatu")
            poMap->m_bRepeatU = bFlag(strValue);
        else if (strName == "repeatv")
            poMap->m_bRepeatV = bFlag(strValue);
        else if (strName == "repeat")
            poMap->m_bRepeatU = poMap->m_bRepeatV = bFlag(strValue);
    }
    return poMap;
}

} // namespace Kv
