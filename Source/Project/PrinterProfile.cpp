#include "Project/PrinterProfile.h"

#include "Math/VectorFromString.h"

#include <QStringList>

namespace Kv
{

namespace
{

const QString* pstrFind(const std::map<QString, QString>& o, const QString& strKey)
{
    auto it = o.find(strKey.toLower());
    return it == o.end() ? nullptr : &it->second;
}

// "a, b": exactly two parts, each a decimal int (0 when not a number).
bool bTwoInts(const QString& strValue, int* an)
{
    const QStringList astr = strValue.split(QLatin1Char(','));
    if (astr.size() != 2)
        return false;
    for (int i = 0; i < 2; ++i)
        an[i] = astr[i].trimmed().toInt(nullptr, 10);
    return true;
}

} // namespace

QString CPrinterFamily::strGetProperty(const QString& strKey, const QString& strDefault) const
{
    const QString* pstr = pstrFind(m_oProperties, strKey);
    return pstr ? *pstr : strDefault;
}

QString CPrinter::strGetProperty(const QString& strKey, const QString& strDefault) const
{
    if (const QString* pstr = pstrFind(m_oProperties, strKey))
        return *pstr;
    return m_pxFamily ? m_pxFamily->strGetProperty(strKey, strDefault) : strDefault;
}

bool CPrinter::bGetProperty(const QString& strKey, bool bDefault) const
{
    const QString str = strGetProperty(strKey, bDefault ? QStringLiteral("true") : QStringLiteral("false"));
    return !(str.isEmpty() || str == QLatin1String("0") ||
             str.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

double CPrinter::dGetProperty(const QString& strKey, double dDefault) const
{
    bool bOk = false;
    const double d = strGetProperty(strKey, QString()).trimmed().toDouble(&bOk);
    return bOk ? d : dDefault;
}

void CPrinter::SetProperty(const QString& strKey, const QString& strValue)
{
    m_oProperties[strKey.toLower()] = strValue;
}

void CPrinter::SetPrintVolume(const TY3Vector<float>& vecPrintVolume)
{
    const bool bNegative = vecPrintVolume.x < 0 || vecPrintVolume.y < 0 || vecPrintVolume.z < 0;
    m_vecPrintVolume = bNegative ? TY3Vector<float>(0, 0, 0) : vecPrintVolume;
}

void CPrinter::ApplyAttribute(const QString& strName, const QString& strValue)
{
    if (strName.compare(QLatin1String("printVolume"), Qt::CaseInsensitive) == 0)
    {
        TY3Vector<float> vec;
        if (bYVectorFromString(strValue, &vec))
            m_vecPrintVolume = m_vecDefaultPrintVolume = vec;
    }
    else if (strName.compare(QLatin1String("opticalResolution"), Qt::CaseInsensitive) == 0)
        bTwoInts(strValue, m_anOpticalResolution);
    else if (strName.compare(QLatin1String("imagePadding"), Qt::CaseInsensitive) == 0)
        bTwoInts(strValue, m_anImagePadding);
}

} // namespace Kv
