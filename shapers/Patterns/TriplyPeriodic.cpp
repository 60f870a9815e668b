/*
 * Turns a position into a density for a sheet around a periodic level set. Initialization converts
 * the period, thickness and bias into a frequency and a ramp slope; evaluation adds the
 * modulation, settles on one or two frequencies and asks the subclass for the value at each. The
 * subclasses differ in the periodic function and in how the thickness enters. Results are not
 * clamped to the range 0 to 1.
 */
#include "Patterns/TriplyPeriodic.h"

#include "DensityField/DensityField.h"
#include "Framework/CallArguments.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{
bool bRefuse(const char* szName)
{
    YSetError(YTr("Pattern: missing or invalid value for parameter '") + QString::fromLatin1(szName) +
              QStringLiteral("'."));
    return false;
}
} // namespace

TShaperParameterList CTriplyPeriodic::aGetParameters()
{
    // These keys are the strings bInitialize reads, so a rename has to be made in both places.
    return {std::make_shared<CFloatEditBoxParameter>(QStringLiteral("fPeriod"), YTr("Period"), 0.0f, 1,
                                                     QString()),
            std::make_shared<CFloatEditBoxParameter>(QStringLiteral("fThickness"), YTr("Thickness"), 0.0f, 1,
                                                     QString()),
            std::make_shared<CFloatEditBoxParameter>(QStringLiteral("fIsosurfaceBias"),
                                                     YTr("Isosurface Bias"), 0.0f, 1, QString())};
}

bool CTriplyPeriodic::bInitialize(std::shared_ptr<CDensityField> poField, CRecipe*,
                                  const YEnvironment& oArguments)
{
    double dPeriod = 0, dThickness = 0, dBias = 0;
    // The negated comparison refuses NaN as well as 0. No member changes until all three numbers
    // have passed.
    if (!bReadNumber(oArguments, QStringLiteral("fPeriod"), dPeriod) || !(std::fabs(dPeriod) > 1e-12))
        return bRefuse("fPeriod");
    if (!bReadNumber(oArguments, QStringLiteral("fThickness"), dThickness) ||
        !(std::fabs(dThickness) > 1e-12))
        return bRefuse("fThickness");
    if (!bReadNumber(oArguments, QStringLiteral("fIsosurfaceBias"), dBias))
        return bRefuse("fIsosurfaceBias");
    // A period of 10 gives about 0.628, so p.x = 10 brings the phase to 2 pi, one whole cell.
    m_fK = float(2.0 * M_PI / dPeriod);
    m_fThickness = float(dThickness);
    m_fBias = float(dBias);
    const float fDiagonal = poField ? poField->oVoxelSize().m_fVoxelDiagonal : 0.0f;
    // A diagonal of 0.2 gives a slope of 2.5, so the value falls from 0.5 at the sheet's face to 0
    // at a distance of 0.2 beyond it.
    m_fSlope = 0.5f / fDiagonal;
    return true;
}

float CTriplyPeriodic::fEvaluate(const TY3Vector<float>& p, const float* m)
{
    // Four floats are read from m; four zeros give the unmodulated sheet.
    const float b = m_fBias + m[3];
    const float t = m_fThickness + m[0];
    const float s = m[1];
    const float w = m[2];
    float k1 = m_fK, k2 = m_fK, c = 0;
    if (!(s == 0))
    {
        float a;
        const float fAbs = std::fabs(s);
        // With s = 2.25 and w = 1, a is 2 and c is 0.25. Without a width c stays 0 and the scale
        // is rounded, so 2.5 becomes 3.
        if (w > 1e-6f)
        {
            a = std::floor(fAbs);
            c = (fAbs - a - w / 2) / w + w / 2;
        }
        else
            a = std::floor(fAbs + 0.5f);
        if (s < 0)
        {
            // A negative s raises the frequency and shrinks the cells: -2 gives k1 = 2K and k2 =
            // 3K, where +2 gives K / 2 and K / 3.
            k1 = m_fK * a;
            k2 = m_fK + m_fK * a;
        }
        else
        {
            k1 = m_fK / a;
            k2 = m_fK / (a + 1);
        }
    }
    if (c == 0)
        return fValue(p, k1, b, t);
    // Taking the larger value joins the two sheets. At c = 0.25 the k2 sheet has weight 0.5 and
    // the k1 sheet weight 1; at 0.5 both have weight 1.
    return std::max(fValue(p, k2, b, t) * std::min(1.0f, 2 * c),
                    fValue(p, k1, b, t) * std::min(1.0f, 2 * (1 - c)));
}

float CGyroid::fValue(const TY3Vector<float>& p, float q, float b, float t) const
{
    const float X = q * p.x, Y = q * p.y, Z = q * p.z;
    const float f = std::sin(X) * std::cos(Y) + std::sin(Y) * std::cos(Z) + std::cos(X) * std::sin(Z);
    // Dividing by q turns a difference in function value into a length, since the function changes
    // q times as fast per unit of p.
    const float d = std::fabs((f - b) / q);
    const double dT = double(t) * 0.5 * std::sqrt(2.0);
    return float(0.5 - (double(d) - dT) * double(m_fSlope));
}

float CSchwarzP::fValue(const TY3Vector<float>& p, float q, float b, float t) const
{
    const float f = std::cos(q * p.x) + std::cos(q * p.y) + std::cos(q * p.z);
    const float d = std::fabs(f - b) / q;
    return 0.5f - (d - t * 0.5f) * m_fSlope;
}

float CSchwarzD::fValue(const TY3Vector<float>& p, float q, float b, float t) const
{
    const float X = q * p.x, Y = q * p.y, Z = q * p.z;
    const float sx = std::sin(X), sy = std::sin(Y), sz = std::sin(Z);
    const float cx = std::cos(X), cy = std::cos(Y), cz = std::cos(Z);
    const float f = sx * sy * sz + sx * cy * cz + cx * sy * cz + cx * cy * sz;
    const float d = std::fabs(f - b) / q;
    // Takes the full t from the distance, where CSchwarzP and CLidinoid take half of it.
    return 0.5f - (d - t) * m_fSlope;
}

float CLidinoid::fValue(const TY3Vector<float>& p, float q, float b, float t) const
{
    const float X = q * p.x, Y = q * p.y, Z = q * p.z;
    const float sx = std::sin(X), sy = std::sin(Y), sz = std::sin(Z);
    const float cx = std::cos(X), cy = std::cos(Y), cz = std::cos(Z);
    const float s2x = std::sin(2 * X), s2y = std::sin(2 * Y), s2z = std::sin(2 * Z);
    const float c2x = std::cos(2 * X), c2y = std::cos(2 * Y), c2z = std::cos(2 * Z);
    const float f =
        0.25f * ((s2x * cy * sz + s2y * cz * sx + s2z * cx * sy) - (c2x * c2y + c2y * c2z + c2z * c2x));
    const float d = std::fabs((f - b) / q);
    return 0.5f - (d - t * 0.5f) * m_fSlope;
}

QString CGyroid::strDescription()
{
    return YTr("The gyroid pattern is an infinitely connected triply periodic minimal surface.");
}
QString CLidinoid::strDescription()
{
    return YTr("The lidinoid pattern is an infinitely connected triply periodic minimal surface.");
}
QString CSchwarzP::strDescription()
{
    return YTr("The Schwarz Primitive pattern is an infinitely connected triply periodic minimal surface.");
}
QString CSchwarzD::strDescription()
{
    return YTr("The Schwarz Diamond pattern is an infinitely connected triply periodic minimal surface.");
}

KV_REGISTER_SHAPER(CGyroid, "Gyroid", SHAPER_TYPE_PATTERN);
KV_REGISTER_SHAPER(CLidinoid, "Lidinoid", SHAPER_TYPE_PATTERN);
KV_REGISTER_SHAPER(CSchwarzP, "SchwarzP", SHAPER_TYPE_PATTERN);
KV_REGISTER_SHAPER(CSchwarzD, "SchwarzD", SHAPER_TYPE_PATTERN);

} // namespace Kv
