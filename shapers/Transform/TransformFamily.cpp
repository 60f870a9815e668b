/*
 * These helpers give the shapers of this family a common error format, type rules and vector turn.
 * The type helpers edit the parameter lists in place and look only at the first parameter and the
 * first return.
 */
#include "Transform/TransformFamily.h"

#include "Framework/ShaperParameter.h"
#include "Runtime/Error.h"

#include <cmath>

namespace Kv
{

void ReportShaperError(const QString& strShaper, const QString& strMessage)
{
    YSetError(strShaper + QStringLiteral(": ") + strMessage);
}

void BindReturnToInput(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns)
{
    // Either list may be empty, in which case nothing is bound.
    if (!apoParameters.empty() && !apoReturns.empty())
        apoReturns.front()->BindTypeTo(apoParameters.front());
}

void RestrictInputKinds(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns,
                        std::initializer_list<const char*> aszKinds)
{
    if (apoParameters.empty())
        return;
    std::vector<QString>& astrKinds = apoParameters.front()->astrAllowedTypes;
    // The earlier kinds are dropped, not extended, so a second call replaces the first.
    astrKinds.clear();
    for (const char* sz : aszKinds)
        astrKinds.push_back(QLatin1String(sz));
    BindReturnToInput(apoParameters, apoReturns);
}

TY3Vector<float> vecTurnedByEuler(const TY3Vector<float>& v, const TY3Vector<float>& vecDegrees)
{
    constexpr float fPi = 3.1415927f;
    TY3Vector<float> o = v;
    const float ax = vecDegrees.x * fPi / 180.0f, ay = vecDegrees.y * fPi / 180.0f,
                az = vecDegrees.z * fPi / 180.0f;
    // Each turn works on the result of the one before, so the order counts: (0, 1, 0) turned by 90
    // degrees about X becomes (0, 0, 1), which a following Z turn leaves as it is.
    if (std::fabs(vecDegrees.x) > 1e-6f)
    {
        const float c = std::cos(ax), s = std::sin(ax);
        o = TY3Vector<float>(o.x, o.y * c - o.z * s, o.y * s + o.z * c);
    }
    if (std::fabs(vecDegrees.y) > 1e-6f)
    {
        const float c = std::cos(ay), s = std::sin(ay);
        o = TY3Vector<float>(o.x * c + o.z * s, o.y, -o.x * s + o.z * c);
    }
    if (std::fabs(vecDegrees.z) > 1e-6f)
    {
        const float c = std::cos(az), s = std::sin(az);
        o = TY3Vector<float>(o.x * c - o.y * s, o.x * s + o.y * c, o.z);
    }
    return o;
}

} // namespace Kv
