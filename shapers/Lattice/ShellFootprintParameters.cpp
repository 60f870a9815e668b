#include "Lattice/ShellFootprintParameters.h"

#include "Runtime/Translation.h"

namespace Kv
{

CShellFootprintParams::CShellFootprintParams(CParameterList* poOwner)
    : m_fUpper(poOwner, SFloatSlider{QStringLiteral("fUpperAngleThreshold"), YTr("Upper angle threshold"),
                                     35.0f, 0.0f, 90.0f, 0, QString(), 0.0f, 90.0f}),
      m_fLower(poOwner, SFloatSlider{QStringLiteral("fLowerAngleThreshold"), YTr("Lower angle threshold"),
                                     25.0f, 0.0f, 90.0f, 0, QString(), 0.0f, 90.0f}),
      m_oAxis(poOwner, SAxisChoice{QStringLiteral("strAxis"), YTr("Axis"), QStringLiteral("Z"), false}),
      m_oSeam(poOwner, SAxisChoice{QStringLiteral("strSeamDirection"), YTr("Seam direction"),
                                   QStringLiteral("X+"), true})
{
}

bool CShellFootprintParams::bAxes(const CCall& oCall, const QString& strShaper, unsigned int* pnAxis,
                                  EYSignedAxis* peSeam) const
{
    return bAxes(oCall[m_oAxis], oCall[m_oSeam], strShaper, pnAxis, peSeam);
}

bool CShellFootprintParams::bAxes(const CAxisChoice& oAxis, const CAxisChoice& oSeam,
                                  const QString& strShaper, unsigned int* pnAxis, EYSignedAxis* peSeam)
{
    EYSignedAxis eAxis = eYSignedAxisPosZ, eSeam = eYSignedAxisPosX;
    if (!oAxis.bAxis(strShaper, &eAxis) || !oSeam.bAxis(strShaper, &eSeam))
        return false;
    *pnAxis = unsigned(eAxis) % 3;
    *peSeam = eSeam;
    return true;
}

} // namespace Kv
