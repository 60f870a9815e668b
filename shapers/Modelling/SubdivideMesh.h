#pragma once

// Refines a mesh a number of times, into Bezier triangles shaped by the vertex normals or
// by Catmull-Clark subdivision.

#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

namespace Kv
{

class CSubdivideMesh : public TTypedShaper<CSubdivideMesh>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    // Stores the refined assembly, unplaced, as result 0.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    // Its line runs on from the description's sentence.
    TParam<CAssemblyInstance> m_poInput{
        this, SAssemblyInput{QStringLiteral("asmInput")},
        SDocLine{.strText = YTr("input assembly to be subdivided."), .bNewLine = false}};
    // 1 to 5 (the panel starts at 0, which a call may not pass).
    TParam<int> m_iIterations{
        this, SIntEdit{QStringLiteral("iIterations"), YTr("Number of iterations"), 0, QString(), 1, 5},
        SDocLine{YTr("how many times should each triangle be divided.")}};
    // "Bezier" in any case, else Catmull-Clark.
    TParam<QString> m_strMethod{this,
                                SChoice{QStringLiteral("strMethod"),
                                        YTr("Method"),
                                        {QStringLiteral("Bezier"), QStringLiteral("Catmull-Clark")},
                                        {QStringLiteral("Bezier"), QStringLiteral("Catmull-Clark")},
                                        QString(),
                                        QString(),
                                        QString(),
                                        QString()},
                                SDocLine{YTr("Bezier = use Bezier triangles, Catmull-Clark (or any other "
                                             "value) = use Catmull-Clark subdivision.")}};
};

} // namespace Kv
