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

// The position in this table is the numeric value of the EChannel, since both directions cast
// between index and enum. A new channel must take the same place here and in the enum, and "auto"
// must stay first because it doubles as the fallback name.
const std::array<const char*, 6> s_apszChannels = {"auto", "red", "green", "blue", "alpha", "luma"};

// Six significant digits hide the noise of the float to double step: 0.1f is 0.10000000149 as a
// double but is written "0.1". Large values switch to exponent form, so 1234567 becomes
// "1.23457e+06", which toFloat() reads back with that rounding.
QString strNumber(float f)
{
    return QString::number(double(f), 'g', 6);
}

// Components are joined by commas without spaces and rounded to six significant digits like the
// single numbers. The reader parses this form with bYVectorFromString().
QString strVector(const TY3Vector<float>& vec)
{
    return QString::asprintf("%g,%g,%g", double(vec.x), double(vec.y), double(vec.z));
}

QString strFlag(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Letter case and surrounding blanks don't matter. The output is written on both paths: unknown
// text sets CHANNEL_AUTO and returns false, so a caller that ignores the result still gets a valid
// channel.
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

// Drops the success flag, so the caller can't tell the text "auto" from an unknown name.
CUVMap::EChannel CUVMap::eChannelFromString(const QString& strText)
{
    EChannel e = CHANNEL_AUTO;
    bChannelFromString(strText, e);
    return e;
}

QString CUVMap::strChannelName(EChannel eChannel)
{
    // The cast to an unsigned type turns a negative value into a huge index, so the single
    // comparison below catches values on both sides of the table.
    const size_t i = size_t(eChannel);
    return QLatin1String(i < s_apszChannels.size() ? s_apszChannels[i] : s_apszChannels[0]);
}

// The zip entry is stored before the element is started, so a failed entry returns false without
// leaving an element that points to nothing. The image decides the kind: SVG data is written just
// when there is no image. The key isn't stored in the element, so poFromXml() has to be given the
// same one.
bool CUVMap::WriteToXml(CProjectFileWriter& oWriter, const QString& strKey) const
{
    QXmlStreamWriter& oXml = oWriter.oXml();
    if (m_oImage.isNull())
    {
        if (!oWriter.oZip().bAddFile(strKey + QStringLiteral(".svg"), m_baSvgData.constData(),
                                     uint64_t(m_baSvgData.size())))
            return false;
        // The attributes further down attach to the element started last, so one of the two
        // writeEmptyElement() calls must come before them.
        oXml.writeEmptyElement(QStringLiteral("SvgMap"));
    }
    else
    {
        // The image is encoded in memory first because the zip call takes a finished block and its
        // size.
        QByteArray abPng;
        QBuffer oBuffer(&abPng);
        oBuffer.open(QIODevice::WriteOnly);
        if (!m_oImage.save(&oBuffer, "PNG") ||
            !oWriter.oZip().bAddFile(strKey + QStringLiteral(".png"), abPng.constData(),
                                     uint64_t(abPng.size())))
            return false;
        oXml.writeEmptyElement(QStringLiteral("ImageMap"));
    }
    // Relative sizes are fractions: 100 % is written "1%".
    oXml.writeAttribute(QStringLiteral("width"), strNumber(m_vecSize.x) + (m_bWidthPercent ? "%" : ""));
    oXml.writeAttribute(QStringLiteral("height"), strNumber(m_vecSize.y) + (m_bHeightPercent ? "%" : ""));
    oXml.writeAttribute(QStringLiteral("offsetU"), strNumber(m_vecOffset.x));
    oXml.writeAttribute(QStringLiteral("offsetV"), strNumber(m_vecOffset.y));
    oXml.writeAttribute(QStringLiteral("sourceChannel"), strChannelName(m_eSourceChannel));
    oXml.writeAttribute(QStringLiteral("blurRadius"), strNumber(m_fBlurRadius));
    // The four sides are written one by one. The reader also takes a common "edgeFeather" value
    // and a mask of sides, neither of which is written here.
    oXml.writeAttribute(QStringLiteral("edgeFeatherL"), strNumber(m_fEdgeFeatherLeft));
    oXml.writeAttribute(QStringLiteral("edgeFeatherR"), strNumber(m_fEdgeFeatherRight));
    oXml.writeAttribute(QStringLiteral("edgeFeatherT"), strNumber(m_fEdgeFeatherTop));
    oXml.writeAttribute(QStringLiteral("edgeFeatherB"), strNumber(m_fEdgeFeatherBottom));
    oXml.writeAttribute(QStringLiteral("objectFeather"), strNumber(m_fObjectFeather));
    oXml.writeAttribute(QStringLiteral("rotation"), strNumber(m_fRotation));
    oXml.writeAttribute(QStringLiteral("direction"), strVector(m_vecDirection));
    oXml.writeAttribute(QStringLiteral("origin"), strVector(m_vecOrigin));
    oXml.writeAttribute(QStringLiteral("up"), strVector(m_vecUp));
    oXml.writeAttribute(QStringLiteral("absoluteOrigin"), strFlag(m_bAbsoluteOrigin));
    oXml.writeAttribute(QStringLiteral("repeatU"), strFlag(m_bRepeatU));
    oXml.writeAttribute(QStringLiteral("repeatV"), strFlag(m_bRepeatV));
    oXml.writeAttribute(QStringLiteral("invert"), strFlag(m_bInvert));
    oXml.writeAttribute(QStringLiteral("mirrorHorizontally"), strFlag(m_bMirroredHorizontally));
    oXml.writeAttribute(QStringLiteral("mirrorVertically"), strFlag(m_bMirroredVertically));
    return true;
}

// Returns null for a foreign element name, for image or SVG data that can't be loaded, and for a
// malformed vector. In the first case the reader hasn't moved, so the caller can still handle the
// element; in the other cases the element has already been skipped.
std::shared_ptr<CUVMap> CUVMap::poFromXml(CProjectFileReader& oReader, const QString& strKey)
{
    QXmlStreamReader& oXml = oReader.oXml();
    const bool bSvg = oXml.name().compare(QLatin1String("SvgMap"), Qt::CaseInsensitive) == 0;
    if (!bSvg && oXml.name().compare(QLatin1String("ImageMap"), Qt::CaseInsensitive) != 0)
        return nullptr;
    // The attributes belong to the current start element, so they are copied before
    // skipCurrentElement() moves the reader to its end.
    const QXmlStreamAttributes aAttributes = oXml.attributes();
    oXml.skipCurrentElement();

    auto poMap = std::make_shared<CUVMap>();
    const QByteArray ab = oReader.oLoad(strKey + (bSvg ? QStringLiteral(".svg") : QStringLiteral(".png")));
    if (bSvg)
    {
        poMap->m_baSvgData = ab;
        // Asking for the SVG object here makes unusable data fail at load time and not at first
        // use.
        if (!poMap->poSvg())
            return nullptr;
    }
    else if (!poMap->m_oImage.loadFromData(ab, "PNG"))
        return nullptr;

    // toFloat() gives 0 for text it can't parse, so a bad number becomes 0 and doesn't reject the
    // map.
    auto fNumber = [](const QString& str) { return str.trimmed().toFloat(); };
    // Everything but the word "false", in upper or lower case, switches the flag on, even "0".
    auto bFlag = [](const QString& str)
    { return str.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0; };
    auto Size = [&](const QString& strText, float& fSize, bool& bPercent)
    {
        // Blanks go first, otherwise one after the percent sign would hide it. "0.5%" gives the
        // size 0.5 with the percent flag set, which means half, as the number is not divided by
        // 100.
        QString str = strText.trimmed();
        bPercent = str.endsWith(QLatin1Char('%'));
        if (bPercent)
            str.chop(1);
        fSize = fNumber(str);
    };
    for (const QXmlStreamAttribute& oAttribute : aAttributes)
    {
        // Names are compared in lower case, so the spelling of capitals in the file is free.
        // Unknown names are passed over, and properties without an attribute keep the values of a
        // new CUVMap.
        const QString strName = oAttribute.name().toString().toLower();
        const QString strValue = oAttribute.value().toString();
        auto Vector = [&](TY3Vector<float>& vec) { return bYVectorFromString(strValue, &vec); };
        if (strName == "width")
            Size(strValue, poMap->m_vecSize.x, poMap->m_bWidthPercent);
        else if (strName == "height")
            Size(strValue, poMap->m_vecSize.y, poMap->m_bHeightPercent);
        else if (strName == "offsetu")
            poMap->m_vecOffset.x = fNumber(strValue);
        else if (strName == "offsetv")
            poMap->m_vecOffset.y = fNumber(strValue);
        else if (strName == "sourcechannel")
            bChannelFromString(strValue, poMap->m_eSourceChannel);
        else if (strName == "blurradius")
            poMap->m_fBlurRadius = fNumber(strValue);
        else if (strName == "objectfeather")
            poMap->m_fObjectFeather = fNumber(strValue);
        else if (strName == "rotation")
            poMap->m_fRotation = fNumber(strValue);
        else if (strName == "edgefeather")
            poMap->m_fEdgeFeatherLeft = poMap->m_fEdgeFeatherRight = poMap->m_fEdgeFeatherTop =
                poMap->m_fEdgeFeatherBottom = fNumber(strValue);
        else if (strName == "edgefeathersides")
        {
            // Bits 0 to 3 stand for left, right, top and bottom, and a clear bit sets its side to
            // 0. The value 5 has bits 0 and 2, so left and top stay while right and bottom become
            // 0. This changes the widths read so far, so it takes effect on "edgeFeather" only
            // when it follows that attribute.
            const int iSides = strValue.trimmed().toInt(nullptr, 10);
            float* apf[4] = {&poMap->m_fEdgeFeatherLeft, &poMap->m_fEdgeFeatherRight,
                             &poMap->m_fEdgeFeatherTop, &poMap->m_fEdgeFeatherBottom};
            for (int i = 0; i < 4; ++i)
                if (!(iSides & (1 << i)))
                    *apf[i] = 0;
        }
        else if (strName == "edgefeatherl")
            poMap->m_fEdgeFeatherLeft = fNumber(strValue);
        else if (strName == "edgefeatherr")
            poMap->m_fEdgeFeatherRight = fNumber(strValue);
        else if (strName == "edgefeathert")
            poMap->m_fEdgeFeatherTop = fNumber(strValue);
        else if (strName == "edgefeatherb")
            poMap->m_fEdgeFeatherBottom = fNumber(strValue);
        else if (strName == "axis")
        {
            // The result of eYAxisFromString() is used as the index, so the order +x, +y, +z, -x,
            // -y, -z must match the values of the signed axis enum.
            static const TY3Vector<float> s_avecAxes[6] = {{1, 0, 0},  {0, 1, 0},  {0, 0, 1},
                                                           {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
            poMap->m_vecDirection = s_avecAxes[eYAxisFromString(strValue, nullptr, eYSignedAxisNegZ)];
        }
        else if (strName == "direction" || strName == "origin" || strName == "up")
        {
            TY3Vector<float>& vec = strName == "direction" ? poMap->m_vecDirection
                                    : strName == "origin"  ? poMap->m_vecOrigin
                                                           : poMap->m_vecUp;
            // Unlike a bad number, a malformed vector rejects the whole map.
            if (!Vector(vec))
                return nullptr;
        }
        else if (strName == "absoluteorigin")
            poMap->m_bAbsoluteOrigin = bFlag(strValue);
        else if (strName == "invert")
            poMap->m_bInvert = bFlag(strValue);
        else if (strName == "mirrorhorizontally")
            poMap->m_bMirroredHorizontally = bFlag(strValue);
        else if (strName == "mirrorvertically")
            poMap->m_bMirroredVertically = bFlag(strValue);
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
