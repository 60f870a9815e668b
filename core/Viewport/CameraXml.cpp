// The camera's pose in project files.

#include "Viewport/Camera.h"

#include "Math/VectorFromString.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace Kv
{

namespace
{

// Accepts surrounding blanks. toFloat also parses words such as "inf" and "nan", hence the finite
// check; on failure *pf is left untouched.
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

// Saves the goal, so a project written during a transition stores where the camera is heading. %g
// keeps six significant digits: 1234.567 is written as 1234.57.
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
    // Everything is parsed before anything is kept, and the reader always leaves the
    // element, so that a bad element neither half-changes the pose nor derails the reader.
    const QXmlStreamAttributes oAttributes = oReader.attributes();
    bool bOk = true;
    // One missing attribute makes bOk false, which also short-circuits the parsing below.
    for (const char* sz : {"target", "rotationX", "rotationZ", "distance"})
        bOk = bOk && oAttributes.hasAttribute(QLatin1String(sz));
    // A scratch copy: a failure at the third value leaves the first two only in here.
    SCameraPose oPose = m_oGoal;
    bOk = bOk && bYVectorFromString(oAttributes.value(QLatin1String("target")).toString(), &oPose.target) &&
          bNumber(oAttributes.value(QLatin1String("rotationX")).toString(), &oPose.rotationX) &&
          bNumber(oAttributes.value(QLatin1String("rotationZ")).toString(), &oPose.rotationZ) &&
          bNumber(oAttributes.value(QLatin1String("distance")).toString(), &oPose.distance);
    // Runs on success and failure alike, before the early return.
    oReader.skipCurrentElement();
    if (!bOk)
        return false;
    m_oGoal = oPose;
    // Jumps, which also ends a pose transition that was still running; the perspective amount is
    // not touched.
    Commit(true);
    return true;
}

} // namespace Kv
