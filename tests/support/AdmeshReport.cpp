/*
 * Runs admesh on a mesh file, waits for it to end, then picks each number out of the captured text
 * by its label.
 */
#include "support/AdmeshReport.h"

#include <QProcess>
#include <QRegularExpression>

namespace TestSupport
{

double SAdmeshReport::dValue(const QString& strLabel) const
{
    // Only the first match counts, so "Number of parts : 2   Volume : 8.5" gives 2 for "Number of
    // parts".
    const QRegularExpressionMatch m =
        QRegularExpression(QRegularExpression::escape(strLabel) + "\\s*[:=]\\s*([-0-9.e+]+)")
            .match(strOutput);
    return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
}

SAdmeshReport oAdmesh(const QString& strPath)
{
    QProcess oProcess;
    oProcess.setProcessChannelMode(QProcess::MergedChannels);
    oProcess.start(QStringLiteral("admesh"), {strPath});
    // Goes back with its -1 defaults if admesh cannot start or times out; QProcess's destructor
    // kills a child still running.
    SAdmeshReport o;
    // Meshes of a few million facets take admesh a while on a loaded machine.
    if (!oProcess.waitForFinished(300000))
        return o;
    o.iExit = oProcess.exitStatus() == QProcess::NormalExit ? oProcess.exitCode() : -1;
    o.strOutput = QString::fromUtf8(oProcess.readAll());
    // A missing label's -1.0 stays -1 through the cast.
    o.nFacets = int(o.dValue(QStringLiteral("Number of facets")));
    o.nParts = int(o.dValue(QStringLiteral("Number of parts")));
    o.nBackwardEdges = int(o.dValue(QStringLiteral("Backwards edges")));
    o.nEdgesFixed = int(o.dValue(QStringLiteral("Edges fixed")));
    o.dVolume = o.dValue(QStringLiteral("Volume"));
    o.dMinZ = o.dValue(QStringLiteral("Min Z"));
    return o;
}

} // namespace TestSupport
