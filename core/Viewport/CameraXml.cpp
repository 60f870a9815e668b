// The camera's pose in project files.

#include "Viewport/Camera.h"

#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace Kv
{

namespace
{

bool bNumber(const QString& str, float* pf)
{
    bool bOk = false;
    const float f = str.trimmed().toFloat(&bOk);
    if (!bOk || !std::isfinite(f))
        return false;
    *pf = f;
    return true;
}

} // namespace

void CCamera::WriteXml(QXmlStreamWriter& oWriter) const
{
    const auto strNumber = [](float f) { return QString::asprintf("%g", double(f)); };
    oWriter.writeEmptyElement(QStringLiteral("Camera"));
    oWriter.writeAttribute(QStringLiteral("target"),
                           QString::asprintf("%g,%g,%g", double(m_oGoal.target.x), double(m_oGoal.target.y),
                                             double(m_oGoal.target.z)));
    oWriter.writeAttribute(QStringLiteral("rotationX"), strNumber(m_oGoal.rotationX));
    oWriter.writeAttribute(QStringLiteral("rotationZ"), strNumber(m_oGoal.rotationZ));
    oWriter.writeAttribute(QStringLiteral("distance"), strNumber(m_oGoal.distance));
}

bool CCamera::bReadXml(QXmlStreamReader& oReader)
{
    const QXmlStreamAttributes oAttributes = oReader.attributes();
    for (const char* sz : {"target", "rotationX", "rotationZ", "distance"})
        if (!oAttributes.hasAttribute(QLatin1String(sz)))
            return false;
    const QStringList astrTarget =
        oAttributes.value(QLatin1String("target")).toString().split(QLatin1Char(','));
    TY3Vector<float> vecTarget;
    float fRotationX = 0, fRotationZ = 0, fDistance = 0;
    if (astrTarget.size() != 3 || !bNumber(astrTarget[0], &vecTarget.x) ||
        !bNumber(astrTarget[1], &vecTarget.y) || !bNumber(astrTarget[2], &vecTarget.z) ||
        !bNumber(oAttributes.value(QLatin1String("rotationX")).toString(), &fRotationX) ||
        !bNumber(oAttributes.value(QLatin1String("rotationZ")).toString(), &fRotationZ) ||
        !bNumber(oAttributes.value(QLatin1String("distance")).toString(), &fDistance))
        return false;
    SetTarget(vecTarget, true);
    SetRotation(fRotationX, fRotationZ, true);
    SetDistance(fDistance, true);
    return true;
}

} // namespace Kv
