#pragma once

// Relaxes the texture coordinates of a deformed mesh: every UV edge is a spring whose rest
// length follows its 3D length (divided by the mean 3D-to-UV ratio, so the map keeps its
// overall scale). Springs only contract. Grey masks hold UV regions in place per axis
// (black fixed, white free), and pinned seams keep the borders of the UV islands. The
// result is a copy of the assembly with new UVs; positions and topology stay.

#include "Framework/Shaper.h"

#include <cstdint>

namespace Kv
{

class CUVRelax : public IFilter
{
public:
    // Welding of triangle corners into UV vertices: a stored entry stands for a query when
    // it belongs to the same mesh vertex and lies closer than 1e-3 in UV (squared distance
    // below 1e-6). The visitor sees candidate entries one by one; it keeps the first match
    // and answers false (stop), otherwise true (go on).
    struct SUVVertexMatch
    {
        float u = 0, v = 0;
        uint32_t nVertex = 0;
        int64_t iFound = -1;

        bool operator()(float fEntryU, float fEntryV, uint32_t nEntryVertex, int64_t iEntry);
    };

    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    // Reads "asmInput", "iIterations" (at least 1), "bPinSeams" and the optional masks
    // "mapMaskU" and "mapMaskV"; stores the relaxed copy, placed like the input, as result 0.
    // An assembly whose first solid has no UVs comes back as an unchanged copy.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
