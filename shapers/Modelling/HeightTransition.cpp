#include "Modelling/HeightTransition.h"

#include "Framework/ShaperRegistration.h"
#include "Modelling/DensityCrossing.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Kv
{

namespace
{
KV_REGISTER_SHAPER(CHeightTransition, "HeightTransition", SHAPER_TYPE_FILTER);

// Half the density range over one voxel diagonal: the slope of a surface ramp.
constexpr float fRampSlope = 0.28867513f;

// A density scaled so that the column's peak reads as full.
TDensity tPeakScaled(TDensity t, unsigned d)
{
    return static_cast<TDensity>(std::min(65535u, unsigned(t) * 65535u / d));
}
} // namespace

QString CHeightTransition::strDescription()
{
    return YTr("Creates a transition from an object's top and bottom surfaces to flat planes over an area of "
               "the specified width, using an easing function.") +
           strParameterLines();
}

bool CHeightTransition::bInitialize(const YEnvironment& oArguments, CRecipe* poRecipe)
{
    CCall oCall = oCallFor(oArguments, poRecipe, m_poSource);
    if (!bBind(oCall))
        return false;
    const TY3Vector<float>& vecP1 = oCall[m_vecP1];
    const TY3Vector<float>& vecP2 = oCall[m_vecP2];
    const float fTop = oCall[m_fTopHeight], fBottom = oCall[m_fBottomHeight],
                fWidth = oCall[m_fWidthArgument];
    const float vpu = m_poSource->oVoxelSize().m_fVoxelsPerUnit;
    const float z0 = float(m_poSource->oDataWindow().vecMin.z);
    const float fTopIndex = fTop * vpu - 0.5f - z0;
    const float fBottomIndex = fBottom * vpu - 0.5f - z0;
    // The heights may come in either order.
    m_fTopIndex = std::max(fTopIndex, fBottomIndex);
    m_fBottomIndex = std::min(fTopIndex, fBottomIndex);
    m_fWidth = fWidth;
    m_fLineX = vecP1.x;
    m_fLineY = vecP1.y;
    const float dx = vecP2.x - vecP1.x, dy = vecP2.y - vecP1.y;
    m_fNormalX = -dy;
    m_fNormalY = dx;
    const float fLength = std::sqrt(dx * dx + dy * dy);
    if (fLength != 0.0f && fLength != 1.0f)
    {
        m_fNormalX /= fLength;
        m_fNormalY /= fLength;
    }
    m_pfnEasing = fnYEasing(unsigned(eYEasingFromString(oCall[m_strEasing])));
    m_bPreserveSlopes = oCall[m_bPreserveSlopesArgument];
    return true;
}

namespace
{

// Line value i, neighbours past the line's ends (of length L) reading as outside.
TDensity tLineAt(const TDensity* atLine, int L, int i)
{
    return i >= 0 && i < L ? atLine[i] : 0;
}

// The lowest crossing of half the peak d from below, from m0 on, and the slope sB from the
// first non-zero value up to it; both stay as they are without a crossing.
void LowestCrossing(const TDensity* atLine, int m0, int L, unsigned d, float& e, float& sB)
{
    const unsigned nHalf = d / 2;
    int a0 = -1;
    for (int i = m0; i < L; ++i)
    {
        if (a0 < 0 && atLine[i] != 0)
            a0 = i;
        if (atLine[i] > nHalf)
        {
            e = float(i) - fDensityGradient(tPeakScaled(atLine[i], d), tPeakScaled(tLineAt(atLine, L, i - 1), d));
            if (i != a0)
                sB = float(int(atLine[i]) - int(atLine[a0])) / float(d) / float(i - a0);
            return;
        }
    }
}

// The highest crossing of half the peak d from above, below m1, and the slope sT from the last
// non-zero value down to it; false without a crossing.
bool bHighestCrossing(const TDensity* atLine, int m1, int L, unsigned d, float& g, float& sT)
{
    const unsigned nHalf = d / 2;
    int a1 = -1;
    int j = m1 - 1;
    for (; j >= 0; --j)
    {
        if (a1 < 0 && atLine[j] != 0)
            a1 = j;
        if (atLine[j] > nHalf)
            break;
    }
    if (j < 0)
        return false;
    g = float(j) + fDensityGradient(tPeakScaled(atLine[j], d), tPeakScaled(tLineAt(atLine, L, j + 1), d));
    if (j != a1)
        sT = float(int(atLine[j]) - int(atLine[a1])) / float(d) / float(a1 - j);
    return true;
}

} // namespace

void CHeightTransition::ProcessLine(const TY2IntVector<int>& vecCross, TDensity* atLine)
{
    const float s = m_poSource->oVoxelSize().m_fVoxelSize;
    const float b = ((float(vecCross.x) + 0.5f) * s - m_fLineX) * m_fNormalX / m_fWidth +
                    ((float(vecCross.y) + 0.5f) * s - m_fLineY) * m_fNormalY / m_fWidth;
    if (b > 1.0f)
        return;
    const int L = int(m_nLineLength);
    const int m0 = std::max(0, m_iContentMin);
    const int m1 = std::min(L, m_iContentMax);
    if (m0 >= m1)
        return;
    unsigned d = *std::max_element(atLine + m0, atLine + m1);
    if (d < 2)
        return;
    if (d > 0x7FFF)
        d = 65535;
    float e = FLT_MAX, sB = fRampSlope;
    LowestCrossing(atLine, m0, L, d, e, sB);
    float g = 0, sT = fRampSlope;
    if (!bHighestCrossing(atLine, m1, L, d, g, sT))
        return;
    if (g < 0 || e > float(L))
        return;

    float r = m_fBottomIndex, o = m_fTopIndex;
    if (b > 0)
    {
        const float bEased = m_pfnEasing(b);
        r = (1 - bEased) * m_fBottomIndex + bEased * e;
        o = (1 - bEased) * m_fTopIndex + bEased * g;
    }
    float tT = fRampSlope, tB = fRampSlope;
    // A column whose surfaces meet keeps the plain slopes (its stretch has no measure).
    if (m_bPreserveSlopes && g > e)
    {
        // How much the column is squeezed or stretched.
        const float v = std::fabs((o - r) / (g - e));
        tT = std::min(sT / v, fRampSlope);
        tB = std::min(sB / v, fRampSlope);
    }
    const double dFirst = std::max(0.0, std::floor(double(std::min(r, e)) - 1.0 / double(tB)));
    const double dEnd = std::min(std::ceil(double(std::max(o, g)) + 1.0 / double(tT)) + 1.0, double(m1));
    if (!(dFirst < dEnd))
        return;
    const int iFirst = int(dFirst), iEnd = int(dEnd);
    const float fPeak = float(d) / 65535.0f;
    for (int l = iFirst; l < iEnd; ++l)
    {
        const float fRamp = std::min((float(l) - r) * tB, (o - float(l)) * tT) + 0.5f;
        const float f = std::min(std::clamp(fRamp, 0.0f, 1.0f) * fPeak, 1.0f);
        atLine[l] = static_cast<TDensity>(std::lrint(f * 65535.0f));
    }
}

} // namespace Kv
