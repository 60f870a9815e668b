#pragma once

// Relaxes the texture coordinates of a deformed mesh: every UV edge is a spring whose rest
// length follows its 3D length (divided by the mean 3D-to-UV ratio, so the map keeps its
// overall scale). Springs only contract. Grey masks hold UV regions in place per axis
// (black fixed, white free), and pinned seams keep the borders of the UV islands. The
// result is a copy of the assembly with new UVs; positions and topology stay.

#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

#include <cstdint>

namespace Kv
{

class CUVRelax : public TTypedShaper<CUVRelax>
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

    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    // Stores the relaxed copy, placed like the input, as result 0. An assembly whose first
    // solid has no UVs comes back as an unchanged copy.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CAssemblyInstance> m_poInput{this, SAssemblyInput{QStringLiteral("asmInput")},
                                        SDocLine{YTr("the input assembly containing UV coordinates.")}};
    // At least 1.
    TParam<int> m_nIterations{
        this, SIntEdit{QStringLiteral("iIterations"), YTr("Iterations"), 1000, QString(), 1},
        SDocLine{YTr("number of relaxation iterations to be performed. Should be in the thousands.")}};
    TParam<bool> m_bPinSeams{this, SToggle{QStringLiteral("bPinSeams"), YTr("Pin seams"), false},
                             SDocLine{YTr("preserve the position of seams in the UV map.")}};
    // Optional: an absent or empty argument is no mask.
    TParam<CUVMap> m_poMaskU{
        this, SMapInput{QStringLiteral("mapMaskU"), true},
        SDocLine{YTr(
            "(optional) image mask for the U coordinate, where black = fixed in place, white = movable.")}};
    TParam<CUVMap> m_poMaskV{this, SMapInput{QStringLiteral("mapMaskV"), true},
                             SDocLine{YTr("(optional) image mask for the V coordinate.")}};
};

} // namespace Kv
