#pragma once

// Refines a mesh a number of times, into Bezier triangles shaped by the vertex normals or
// by Catmull-Clark subdivision.

#include "Framework/Shaper.h"

namespace Kv
{

class CSubdivideMesh : public IFilter
{
public:
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    // Reads "asmInput", "iIterations" (1 to 5) and "strMethod" ("Bezier" in any case, else
    // Catmull-Clark); stores the refined assembly, unplaced, as result 0.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
