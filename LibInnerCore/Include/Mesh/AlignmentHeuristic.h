#pragma once

// The alignment heuristics: how an assembly is turned to stand on the build plate. Printer
// and material profiles name them in their "alignment" attribute, assemblies cache one
// orientation per index and store it under the name.

#include <QString>

namespace Kv
{

enum EAlignmentHeuristic : int
{
    eAlignNone = 0,
    eAlignCenter = 1,
    eAlignStability = 2,
    eAlignOverhangs = 3,
    eAlignPlaneOrMinZ = 4,
    eAlignMaxZ = 5,
    eAlignMinZ = 6,
    eAlignConcaveUp = 7,
    eAlignConcaveUpMaxZ = 8
};

inline constexpr int nAlignmentHeuristics = 9;

// The name of index 0 to 8; the empty text for any other index.
QString strAlignmentHeuristic(int iHeuristic);
// The index of the name, compared without regard to letter case; 0 for an unknown name.
EAlignmentHeuristic eAlignmentHeuristicFromString(const QString& strName);

} // namespace Kv
