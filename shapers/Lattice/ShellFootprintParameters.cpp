/*
 * Declares the angle, axis and seam parameters that define a shell footprint and reads the two
 * axis choices from a call. The constructor attaches the parameters to the owner's list, with
 * documentation in a full or a shorter wording, and bAxes later fetches the axes in the form the
 * footprint code takes.
 */
#include "Lattice/ShellFootprintParameters.h"

#include "Runtime/Translation.h"

namespace Kv
{

namespace
{
// Used both as the parameter's name and inside the upper threshold's documentation, so the two
// cannot drift apart.
constexpr QLatin1String s_strLower("fLowerAngleThreshold");

// The thresholds share one line, the upper's, which names the lower one too.
SDocLine oThresholdsLine(CShellFootprintParams::EWording eWording)
{
    const QString strAfterName = QStringLiteral(" and `") + s_strLower + QStringLiteral("` ");
    if (eWording == CShellFootprintParams::EWording::eFull)
        return SDocLine{
            YTr("are used to delimit the upper and lower edges of the shell, which are placed wherever "
                "the surface normal's angle relative to the plane perpendicular to the chosen axis "
                "crosses the respective threshold."),
            strAfterName};
    return SDocLine{
        YTr("delimit the upper and lower edges of the shell, placed wherever the surface normal's "
            "angle relative to the plane perpendicular to the chosen axis crosses the respective "
            "threshold."),
        strAfterName};
}

SDocLine oAxisLine(CShellFootprintParams::EWording eWording)
{
    if (eWording == CShellFootprintParams::EWording::eFull)
        return SDocLine{
            YTr("the axis of the cylindrical shell, e.g. Z. The U coordinate will be oriented around "
                "the axis, the V coordinate along the axis, and the W coordinate away from the axis.")};
    return SDocLine{YTr("the axis of the cylindrical shell, e.g. Z. U is oriented around the axis, V along "
                        "it, W away from it.")};
}
} // namespace

// The lower threshold gets no documentation line of its own, because oThresholdsLine covers both.
// Both angles are limited to 0 to 90 degrees.
CShellFootprintParams::CShellFootprintParams(CParameterList* poOwner, EWording eWording)
    : m_fUpper(poOwner,
               SFloatSlider{QStringLiteral("fUpperAngleThreshold"), YTr("Upper angle threshold"), 35.0f, 0.0f,
                            90.0f, 0, QString(), 0.0f, 90.0f},
               oThresholdsLine(eWording)),
      m_fLower(poOwner, SFloatSlider{QString(s_strLower), YTr("Lower angle threshold"), 25.0f, 0.0f, 90.0f, 0,
                                     QString(), 0.0f, 90.0f}),
      m_eAxis(poOwner, SAxisChoice{QStringLiteral("strAxis"), YTr("Axis"), QStringLiteral("Z"), false},
              oAxisLine(eWording)),
      m_eSeam(
          poOwner,
          SAxisChoice{QStringLiteral("strSeamDirection"), YTr("Seam direction"), QStringLiteral("X+"), true},
          SDocLine{YTr("signed axis (e.g. X+) which determines the direction of the U coordinate seam.")})
{
}

// The outputs are written only when both reads succeed. The shell axis loses its sign through the
// modulo, so values 2 and 5 both give 2, while the seam keeps its sign.
bool CShellFootprintParams::bAxes(const CCall& oCall, const QString& strShaper, unsigned int* pnAxis,
                                  EYSignedAxis* peSeam) const
{
    // Starting values matching the declared defaults, Z and X+.
    EYSignedAxis eAxis = eYSignedAxisPosZ, eSeam = eYSignedAxisPosX;
    if (!oCall.bRead(m_eAxis, eAxis, strShaper) || !oCall.bRead(m_eSeam, eSeam, strShaper))
        return false;
    *pnAxis = unsigned(eAxis) % 3;
    *peSeam = eSeam;
    return true;
}

} // namespace Kv
