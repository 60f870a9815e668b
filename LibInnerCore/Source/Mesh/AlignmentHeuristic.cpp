/*
 * Converts alignment heuristics between integer index and text through one shared table, so a name
 * produced here reads back, in any letter case, as the same value.
 */
#include "Mesh/AlignmentHeuristic.h"

namespace Kv
{

namespace
{

// Order matters: the position is cast directly to EAlignmentHeuristic.
const char* const aszHeuristicNames[nAlignmentHeuristics] = {
    "none", "center", "stability", "overhangs", "planeOrMinZ", "maxZ", "minZ", "concaveUp", "concaveUpMaxZ"};

} // namespace

QString strAlignmentHeuristic(int iHeuristic)
{
    if (iHeuristic < 0 || iHeuristic >= nAlignmentHeuristics)
        return {};
    return QString::fromLatin1(aszHeuristicNames[iHeuristic]);
}

EAlignmentHeuristic eAlignmentHeuristicFromString(const QString& strName)
{
    for (int i = 0; i < nAlignmentHeuristics; ++i)
        if (strName.compare(QLatin1String(aszHeuristicNames[i]), Qt::CaseInsensitive) == 0)
            return EAlignmentHeuristic(i);
    return eAlignNone;
}

} // namespace Kv
