#include "Mesh/AlignmentHeuristic.h"

namespace Kv
{

namespace
{

const char* const c_aszNames[c_nAlignmentHeuristics] = {
    "none", "center", "stability", "overhangs", "planeOrMinZ", "maxZ", "minZ", "concaveUp", "concaveUpMaxZ"};

} // namespace

QString strAlignmentHeuristic(int iHeuristic)
{
    if (iHeuristic < 0 || iHeuristic >= c_nAlignmentHeuristics)
        return {};
    return QString::fromLatin1(c_aszNames[iHeuristic]);
}

EAlignmentHeuristic eAlignmentHeuristicFromString(const QString& strName)
{
    for (int i = 0; i < c_nAlignmentHeuristics; ++i)
        if (strName.compare(QLatin1String(c_aszNames[i]), Qt::CaseInsensitive) == 0)
            return EAlignmentHeuristic(i);
    return eAlignNone;
}

} // namespace Kv
